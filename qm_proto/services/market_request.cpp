#include "qm_proto/services/market_request.hpp"

#include <limits>

#include "qm_proto/wire/frame.hpp"

namespace qm {

static_assert(std::variant_size_v<ServiceRequest::Union> == 21);

namespace {

// The text, if the frame of its kind can carry it.
std::expected<std::string, std::string_view> within_frame(std::string text, std::uint16_t kind,
                                                          std::string_view too_long) {
    if (text.size() > wire::max_payload_bytes(kind)) return std::unexpected(too_long);
    return text;
}

}  // namespace

std::expected<std::string, std::string_view> MarketRequest::serialize() const {
    return within_frame(json::write(*this), frame_kind(*this), kMarketRequestTooLong);
}

std::expected<std::string, std::string_view> AuctionQuery::serialize() const {
    return within_frame(json::write(*this), frame_kind(*this), kAuctionQueryTooLong);
}

std::uint16_t frame_kind(const ServiceRequest& action) {
    // Variants 9 to 14 are the auction's, 15 to 18 the vendor's; mail and shrine share the
    // rest.
    const std::size_t index = action.value.index();
    if (index >= 9 && index <= 14) return kAuctionRequestKind;
    if (index >= 15 && index <= 18) return kVendorRequestKind;
    return kMailShrineRequestKind;
}

std::uint16_t frame_kind(const MarketRequest& request) { return frame_kind(request.action); }

std::uint16_t frame_kind(const AuctionQuery&) { return kAuctionQueryKind; }

std::uint32_t next_request_number(std::uint32_t last) {
    return last == std::numeric_limits<std::uint32_t>::max() ? 1 : last + 1;
}

}  // namespace qm
