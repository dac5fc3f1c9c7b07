#pragma once

// The world's answers to the trading requests and the service panel that opens a trading
// service, each the whole payload of one stream frame (kinds `wire::kKindMarketReply`,
// `kKindAuctionPage` and `kKindServicePanel`). Only ever read by the client. The settings-sync
// answer (`kKindSettingsAnswer`) is `settings_sync::Response`.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_proto/play/items.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/services/mail.hpp"
#include "qm_proto/services/shrine.hpp"
#include "qm_proto/services/vendor.hpp"

namespace qm {

// The answer to a `MarketRequest`. Both lists are always present, empty where they do not
// apply.
struct MarketReply {
    std::uint32_t request = 0;
    std::optional<std::string> error{};  // none on success, else a refusal code
    std::vector<MailHeader> inbox{};
    std::optional<MailView> mail{};
    std::vector<Listing> listings{};
    std::optional<VendorList> vendor{};
    std::optional<ShrineFolio> shrine{};

    static json::Result<MarketReply> from_json(std::string_view text);

    friend bool operator==(const MarketReply&, const MarketReply&) = default;
};

// One page of an auction search.
struct AuctionPage {
    std::uint32_t request = 0;
    std::optional<std::string> error{};
    std::vector<Listing> rows{};
    bool more = false;  // a further page follows

    static json::Result<AuctionPage> from_json(std::string_view text);

    friend bool operator==(const AuctionPage&, const AuctionPage&) = default;
};

// Which trading service opens, and its limits. It answers no request.
struct ServicePanel {
    std::uint8_t kind = 0;  // 0 none, 1 mail, any other the auction
    std::uint16_t attachments = 0;
    std::uint16_t subject_chars = 0;
    std::uint16_t body_chars = 0;
    std::array<std::int32_t, 3> durations{};  // seconds
    std::array<std::int64_t, 3> deposits{};   // copper, by the duration of the same index

    static json::Result<ServicePanel> from_json(std::string_view text);

    friend bool operator==(const ServicePanel&, const ServicePanel&) = default;
};

}  // namespace qm

// "vendor" and "shrine" may be left off the array form, so it holds five to seven values.
template <>
struct qm::json::Record<qm::MarketReply> {
    using T = qm::MarketReply;
    static constexpr std::string_view name = "MarketReply";
    static constexpr auto fields = std::tuple{field("request", &T::request),
                                              field("error", &T::error),
                                              field("inbox", &T::inbox),
                                              field("mail", &T::mail),
                                              field("listings", &T::listings),
                                              field("vendor", &T::vendor, kDefault),
                                              field("shrine", &T::shrine, kDefault)};
};

template <>
struct qm::json::Record<qm::AuctionPage> {
    using T = qm::AuctionPage;
    static constexpr std::string_view name = "AuctionPage";
    static constexpr auto fields =
        std::tuple{field("request", &T::request), field("error", &T::error),
                   field("rows", &T::rows), field("more", &T::more)};
};

template <>
struct qm::json::Record<qm::ServicePanel> {
    using T = qm::ServicePanel;
    static constexpr std::string_view name = "ServicePanel";
    static constexpr auto fields = std::tuple{field("kind", &T::kind),
                                              field("attachments", &T::attachments),
                                              field("subject_chars", &T::subject_chars),
                                              field("body_chars", &T::body_chars),
                                              field("durations", &T::durations),
                                              field("deposits", &T::deposits)};
};
