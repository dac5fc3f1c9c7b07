#include "qm_proto/services/market_request.hpp"

#include <limits>

namespace qm {

static_assert(std::variant_size_v<ServiceRequest::Union> == 21);

std::string MarketRequest::serialize() const { return json::write(*this); }

std::string AuctionQuery::serialize() const { return json::write(*this); }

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
