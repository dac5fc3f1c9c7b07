/*
 * Turns service points into interaction spots, one for one and in order. The kind crosses as a
 * bare number, so the two enums must number their services alike.
 */
#include "qm_client/walk/pick/spots.hpp"

namespace qm::pick {

// The conversion casts the kind without a lookup table. If one of these enumerators is renumbered
// on one side only, the build stops here instead of a mailbox quietly becoming a shrine.
static_assert(static_cast<std::uint8_t>(ServiceKind::Bank) == static_cast<std::uint8_t>(SpotKind::bank));
static_assert(static_cast<std::uint8_t>(ServiceKind::Flight) == static_cast<std::uint8_t>(SpotKind::flight));
static_assert(static_cast<std::uint8_t>(ServiceKind::Mailbox) == static_cast<std::uint8_t>(SpotKind::mailbox));
static_assert(static_cast<std::uint8_t>(ServiceKind::Auctioneer) == static_cast<std::uint8_t>(SpotKind::auctioneer));
static_assert(static_cast<std::uint8_t>(ServiceKind::Shrine) == static_cast<std::uint8_t>(SpotKind::shrine));

std::vector<InteractionSpot> spots_of_services(std::span<const formats::ServicePoint> points) {
    std::vector<InteractionSpot> spots;
    spots.reserve(points.size());
    for (const formats::ServicePoint& p : points) {
        spots.push_back({p.position.x, p.position.y, p.position.z, p.radius, static_cast<std::uint8_t>(p.kind)});
    }
    return spots;
}

}  // namespace qm::pick
