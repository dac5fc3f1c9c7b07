/*
 * Works out the heading of a ridden route at a given tick, as an angle in radians. route_of finds
 * the character's route entry and accepts it only when that route's path is the collider
 * underfoot. pose_at_tick then turns the ticks since the route's start into places along the path
 * and takes the direction between two of them.
 */
#include "qm_client/walk/flight_heading.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "qm_formats/continent.hpp"

namespace qm::flight {

namespace {

struct Place {
    double x = 0.0;
    double z = 0.0;
    std::uint16_t heading = 0;
};

}  // namespace

const RouteEntry* route_of(const RidingRoutes& routes, bool on_collider, std::uint64_t collider,
                           std::uint64_t character) {
    if (!on_collider) return nullptr;
    const auto found = routes.find(character);
    if (found == routes.end() || !found->second.route) return nullptr;
    return found->second.route->path.id == collider ? &found->second : nullptr;
}

std::optional<double> pose_at_tick(const RouteEntry& entry, std::uint32_t tick, std::uint32_t tick_rate) {
    // The signed reading of the difference survives a wrapped tick counter: start 0xFFFFFFF0 and
    // tick 0x10 give 32. A tick before the start comes out negative and has no pose.
    const std::int64_t e = static_cast<std::int32_t>(tick - entry.start_tick);
    if (e < 0 || tick_rate == 0 || !entry.route) return std::nullopt;
    const auto& path = entry.route->path.path;
    if (path.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (const PathNode& node : path) length += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    // A route of no length has nowhere to go, and the path reader refuses to walk it.
    if (length == 0) return std::nullopt;
    length *= 65536;
    const bool reversed = entry.reverse != 0;

    // Places are counted in 1/65536 of a travel tick and stop at the route's end; a reversed route
    // counts down from it.
    const auto place = [&](std::int64_t k) {
        const std::uint64_t travelled = static_cast<std::uint64_t>(k) * kTravelPerSecond * 65536 / tick_rate;
        const std::uint64_t d = std::min(travelled, length);
        const std::uint64_t p = reversed ? length - d : d;
        if (p == length) {
            const PathNode& last = path.back();
            return Place{last.position.x, last.position.z, last.heading};
        }
        const continent::PathPose pose = continent::pose_on_path(path, p);
        return Place{pose.position.x, pose.position.z, pose.heading};
    };

    // Ticks are 32-bit, so k × 20 × 65536 stays well inside 64 bits.
    const Place here = place(e);
    const std::uint16_t h0 = reversed ? static_cast<std::uint16_t>(here.heading ^ 0x8000) : here.heading;
    // Looks a quarter second to either side, at least one tick. Where that covers no more than
    // 0.01, as at a wait, the stored heading decides, turned by half a circle on a reversed route.
    const std::int64_t q = std::max<std::int64_t>(tick_rate / 4, 1);
    const Place a = e >= q ? place(e - q) : here;
    const Place b = e + q > std::numeric_limits<std::uint32_t>::max() ? here : place(e + q);
    if (std::hypot(b.x - a.x, b.z - a.z) > 0.01) return std::atan2(b.z - a.z, b.x - a.x);
    return h0 * 2.0 * std::numbers::pi / 65536.0;
}

}  // namespace qm::flight
