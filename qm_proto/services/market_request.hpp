#pragma once

// The player's requests to the world's trading services (mail, auction, vendor, shrine) and
// the auction search, with the stream frame kind each travels in. Only ever written.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm {

// A request whose text a stream frame cannot carry (a mail body of up to 65535 characters,
// a long list of codes) is refused: nothing is sent for it.
inline constexpr std::string_view kMarketRequestTooLong = "market request exceeds frame limit";
inline constexpr std::string_view kAuctionQueryTooLong = "auction query exceeds frame limit";

// Such a refusal with the size that was written and the frame's limit.
struct TooLongForFrame {
    std::string_view refusal;  // kMarketRequestTooLong or kAuctionQueryTooLong
    std::size_t bytes = 0;
    std::size_t limit = 0;

    // "{refusal}: {bytes} bytes, at most {limit}", the error of the request's local answer.
    std::string text() const;

    friend bool operator==(const TooLongForFrame&, const TooLongForFrame&) = default;
};

// Whether an answer's error is the local refusal of a request too long for its frame.
bool is_too_long_for_frame(std::string_view error);

// What a market request asks. Mails, listings and stacks are named by the id and version
// that the answers last reported; prices and coin are copper.
struct ServiceRequest {
    struct Inbox {};
    struct Read {
        std::int64_t i = 0;  // the mail's id
    };
    struct Compose {};
    struct Send {
        std::string recipient{};
        std::string subject{};
        std::string body{};
        std::int64_t coin = 0;
        // Attached stacks as (item id, item version), in the order of the player's items.
        std::vector<std::pair<std::int64_t, std::int64_t>> stacks{};
    };
    struct TakeCoin {
        std::int64_t id = 0;
        std::int64_t version = 0;
    };
    struct TakeStack {
        std::int64_t id = 0;
        std::int64_t version = 0;
        std::int64_t item = 0;  // the attached stack's id
    };
    struct TakeAll {
        std::int64_t id = 0;
        std::int64_t version = 0;
    };
    struct SendBack {
        std::int64_t id = 0;
        std::int64_t version = 0;
    };
    struct Delete {
        std::int64_t id = 0;
        std::int64_t version = 0;
    };
    struct List {
        std::int64_t item = 0;
        std::int64_t version = 0;
        std::int64_t start = 0;
        std::optional<std::int64_t> buyout{};  // written as null when none
        std::uint8_t duration = 0;             // index into the service's durations
    };
    struct Bid {
        std::int64_t id = 0;
        std::int64_t version = 0;
        std::int64_t amount = 0;
    };
    struct Buyout {
        std::int64_t id = 0;
        std::int64_t version = 0;
    };
    struct Cancel {
        std::int64_t id = 0;
        std::int64_t version = 0;
    };
    struct MyListings {};
    struct MyBids {};
    struct VendorList {
        std::uint64_t resident = 0;
    };
    struct VendorSell {
        std::uint64_t resident = 0;
        std::int64_t item = 0;
        std::int64_t version = 0;
        std::int64_t quantity = 0;
    };
    struct VendorBuy {
        std::uint64_t resident = 0;
        std::uint32_t code = 0;
        std::int64_t quantity = 0;
    };
    struct VendorBuyBack {
        std::uint64_t resident = 0;
        std::uint32_t entry = 0;
    };
    struct ShrineFolio {};
    struct ShrineLearn {
        std::uint8_t place = 0;
    };

    using Union = std::variant<Inbox, Read, Compose, Send, TakeCoin, TakeStack, TakeAll, SendBack,
                               Delete, List, Bid, Buyout, Cancel, MyListings, MyBids, VendorList,
                               VendorSell, VendorBuy, VendorBuyBack, ShrineFolio, ShrineLearn>;

    Union value{};
};

struct MarketRequest {
    std::uint32_t request = 0;
    ServiceRequest action{};

    // Compact JSON text, the whole payload of the request's frame, or kMarketRequestTooLong.
    std::expected<std::string, TooLongForFrame> serialize() const;
};

struct AuctionQuery {
    std::uint32_t request = 0;
    std::optional<std::uint8_t> class_{};  // none: every class
    // Codes whose names hold the search text, ascending; none without search text. An empty
    // list (text matching nothing) is a different request from none.
    std::optional<std::vector<std::uint32_t>> codes{};
    std::uint32_t page = 0;

    // Compact JSON text, or kAuctionQueryTooLong.
    std::expected<std::string, TooLongForFrame> serialize() const;
};

// The stream frame kind that carries a request (a kind of `wire/frame.hpp`): by the type of
// its action for market requests.
std::uint16_t frame_kind(const ServiceRequest& action);
std::uint16_t frame_kind(const MarketRequest& request);
std::uint16_t frame_kind(const AuctionQuery& query);

// The request number after `last` on the one counter of market and auction requests:
// 0 is never handed out, so after the largest u32 comes 1.
std::uint32_t next_request_number(std::uint32_t last);

}  // namespace qm

namespace qm::json {

#define QM_SERVICE_UNIT(V)                           \
    template <>                                      \
    struct Record<qm::ServiceRequest::V> {           \
        static constexpr std::string_view name = #V; \
        static constexpr auto fields = std::tuple{}; \
    }

QM_SERVICE_UNIT(Inbox);
QM_SERVICE_UNIT(Compose);
QM_SERVICE_UNIT(MyListings);
QM_SERVICE_UNIT(MyBids);
QM_SERVICE_UNIT(ShrineFolio);

#undef QM_SERVICE_UNIT

// A mail or listing named by id and version alone.
#define QM_SERVICE_ID_VERSION(V)                                            \
    template <>                                                             \
    struct Record<qm::ServiceRequest::V> {                                  \
        using T = qm::ServiceRequest::V;                                    \
        static constexpr std::string_view name = #V;                        \
        static constexpr auto fields =                                      \
            std::tuple{field("id", &T::id), field("version", &T::version)}; \
    }

QM_SERVICE_ID_VERSION(TakeCoin);
QM_SERVICE_ID_VERSION(TakeAll);
QM_SERVICE_ID_VERSION(SendBack);
QM_SERVICE_ID_VERSION(Delete);
QM_SERVICE_ID_VERSION(Buyout);
QM_SERVICE_ID_VERSION(Cancel);

#undef QM_SERVICE_ID_VERSION

template <>
struct Record<qm::ServiceRequest::Read> {
    static constexpr std::string_view name = "Read";
    static constexpr auto fields = std::tuple{field("i", &qm::ServiceRequest::Read::i)};
};

template <>
struct Record<qm::ServiceRequest::Send> {
    using T = qm::ServiceRequest::Send;
    static constexpr std::string_view name = "Send";
    static constexpr auto fields =
        std::tuple{field("recipient", &T::recipient), field("subject", &T::subject),
                   field("body", &T::body), field("coin", &T::coin), field("stacks", &T::stacks)};
};

template <>
struct Record<qm::ServiceRequest::TakeStack> {
    using T = qm::ServiceRequest::TakeStack;
    static constexpr std::string_view name = "TakeStack";
    static constexpr auto fields =
        std::tuple{field("id", &T::id), field("version", &T::version), field("item", &T::item)};
};

template <>
struct Record<qm::ServiceRequest::List> {
    using T = qm::ServiceRequest::List;
    static constexpr std::string_view name = "List";
    static constexpr auto fields = std::tuple{
        field("item", &T::item), field("version", &T::version), field("start", &T::start),
        field("buyout", &T::buyout), field("duration", &T::duration)};
};

template <>
struct Record<qm::ServiceRequest::Bid> {
    using T = qm::ServiceRequest::Bid;
    static constexpr std::string_view name = "Bid";
    static constexpr auto fields =
        std::tuple{field("id", &T::id), field("version", &T::version), field("amount", &T::amount)};
};

template <>
struct Record<qm::ServiceRequest::VendorList> {
    static constexpr std::string_view name = "VendorList";
    static constexpr auto fields =
        std::tuple{field("resident", &qm::ServiceRequest::VendorList::resident)};
};

template <>
struct Record<qm::ServiceRequest::VendorSell> {
    using T = qm::ServiceRequest::VendorSell;
    static constexpr std::string_view name = "VendorSell";
    static constexpr auto fields =
        std::tuple{field("resident", &T::resident), field("item", &T::item),
                   field("version", &T::version), field("quantity", &T::quantity)};
};

template <>
struct Record<qm::ServiceRequest::VendorBuy> {
    using T = qm::ServiceRequest::VendorBuy;
    static constexpr std::string_view name = "VendorBuy";
    static constexpr auto fields = std::tuple{
        field("resident", &T::resident), field("code", &T::code), field("quantity", &T::quantity)};
};

template <>
struct Record<qm::ServiceRequest::VendorBuyBack> {
    using T = qm::ServiceRequest::VendorBuyBack;
    static constexpr std::string_view name = "VendorBuyBack";
    static constexpr auto fields =
        std::tuple{field("resident", &T::resident), field("entry", &T::entry)};
};

template <>
struct Record<qm::ServiceRequest::ShrineLearn> {
    static constexpr std::string_view name = "ShrineLearn";
    static constexpr auto fields =
        std::tuple{field("place", &qm::ServiceRequest::ShrineLearn::place)};
};

template <>
struct Variant<qm::ServiceRequest::Union> {
    static constexpr std::string_view name = "ServiceRequest";
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::array<std::string_view, 21> names{
        "Inbox",         "Read",        "Compose",    "Send",       "TakeCoin",   "TakeStack",
        "TakeAll",       "SendBack",    "Delete",     "List",       "Bid",        "Buyout",
        "Cancel",        "MyListings",  "MyBids",     "VendorList", "VendorSell", "VendorBuy",
        "VendorBuyBack", "ShrineFolio", "ShrineLearn"};
};

template <>
struct Record<qm::ServiceRequest> {
    static constexpr std::string_view name = "ServiceRequest";
    static constexpr bool transparent = true;
    static constexpr auto fields = std::tuple{field("action", &qm::ServiceRequest::value)};
};

template <>
struct Record<qm::MarketRequest> {
    using T = qm::MarketRequest;
    static constexpr std::string_view name = "MarketRequest";
    static constexpr auto fields =
        std::tuple{field("request", &T::request), field("action", &T::action)};
};

// "class" and "codes" are written as null when none, never left out.
template <>
struct Record<qm::AuctionQuery> {
    using T = qm::AuctionQuery;
    static constexpr std::string_view name = "AuctionQuery";
    static constexpr auto fields =
        std::tuple{field("request", &T::request), field("class", &T::class_),
                   field("codes", &T::codes), field("page", &T::page)};
};

}  // namespace qm::json
