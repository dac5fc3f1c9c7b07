/*
 * Turns trading requests into JSON and finds the frame kind that carries each one. Serializing
 * writes the text first, then measures it against the payload limit of its kind and returns either
 * the whole text or a refusal with both sizes. The kind follows from the type of the action alone.
 */
#include "qm_proto/services/market_request.hpp"

#include <limits>

#include "qm_proto/wire/frame.hpp"

namespace qm {

// Six auction, four vendor and eleven mail and shrine actions, as listed in kind_of.
static_assert(std::variant_size_v<ServiceRequest::Union> == 21);

namespace {

// The text, if the frame of its kind can carry it.
std::expected<std::string, TooLongForFrame> within_frame(std::string text, std::uint16_t kind,
                                                         std::string_view too_long) {
    const std::size_t limit = wire::max_payload_bytes(kind);
    // A text of exactly the limit passes. Sizes are bytes, so a character outside ASCII counts
    // more than once in UTF-8.
    if (text.size() > limit) return std::unexpected(TooLongForFrame{too_long, text.size(), limit});
    return text;
}

}  // namespace

std::string TooLongForFrame::text() const {
    return std::string(refusal) + ": " + std::to_string(bytes) + " bytes, at most " + std::to_string(limit);
}

// Matching the start is enough because text() puts the refusal before the sizes.
bool is_too_long_for_frame(std::string_view error) {
    return error.starts_with(kMarketRequestTooLong) || error.starts_with(kAuctionQueryTooLong);
}

std::expected<std::string, TooLongForFrame> MarketRequest::serialize() const {
    return within_frame(json::write(*this), frame_kind(*this), kMarketRequestTooLong);
}

std::expected<std::string, TooLongForFrame> AuctionQuery::serialize() const {
    return within_frame(json::write(*this), frame_kind(*this), kAuctionQueryTooLong);
}

namespace {

template <typename A, typename... Of>
constexpr bool is_one_of = (std::is_same_v<A, Of> || ...);

// The frame kind of each action, by its type, so that the order of the variant does not
// matter; an action left out of every list does not compile.
template <typename A>
constexpr std::uint16_t kind_of() {
    using R = ServiceRequest;
    if constexpr (is_one_of<A, R::List, R::Bid, R::Buyout, R::Cancel, R::MyListings, R::MyBids>) {
        return wire::kKindAuctionRequest;
    } else if constexpr (is_one_of<A, R::VendorList, R::VendorSell, R::VendorBuy,
                                   R::VendorBuyBack>) {
        return wire::kKindVendorRequest;
    } else {
        // Mail and shrine share a kind.
        static_assert(
            is_one_of<A, R::Inbox, R::Read, R::Compose, R::Send, R::TakeCoin, R::TakeStack,
                      R::TakeAll, R::SendBack, R::Delete, R::ShrineFolio, R::ShrineLearn>,
            "a market action without a frame kind");
        return wire::kKindMailRequest;
    }
}

}  // namespace

std::uint16_t frame_kind(const ServiceRequest& action) {
    // The visitor sees a const reference; without remove_cvref_t no type in the lists would match.
    return std::visit([](const auto& a) { return kind_of<std::remove_cvref_t<decltype(a)>>(); },
                      action.value);
}

std::uint16_t frame_kind(const MarketRequest& request) { return frame_kind(request.action); }

std::uint16_t frame_kind(const AuctionQuery&) { return wire::kKindAuctionSearch; }

// Never returns 0: after 4294967295 comes 1, and a last of 0 also gives 1.
std::uint32_t next_request_number(std::uint32_t last) {
    return last == std::numeric_limits<std::uint32_t>::max() ? 1 : last + 1;
}

}  // namespace qm
