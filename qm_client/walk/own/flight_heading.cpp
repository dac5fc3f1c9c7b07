/*
 * Finds where a flight route has its rider and which way the rider faces. route_of picks the entry
 * for the vehicle stood on, route_point turns elapsed ticks into a place along the path, and
 * pose_at_tick compares the places on either side of a tick to get the heading from the movement
 * between them.
 */
#include "qm_client/walk/own/flight_heading.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "qm_formats/continent.hpp"

namespace qm::flight {

const RouteEntry* route_of(const RidingRoutes& routes, bool on_collider, std::uint64_t collider,
                           std::uint64_t character) {
    if (!on_collider) return nullptr;
    const auto found = routes.find(character);
    if (found == routes.end() || !found->second.route) return nullptr;
    return found->second.route->path.id == collider ? &found->second : nullptr;
}

std::optional<continent::PathPose> route_point(const RouteEntry& entry, std::uint64_t ticks, std::uint32_t tick_rate) {
    if (tick_rate == 0 || !entry.route) return std::nullopt;
    const auto& path = entry.route->path.path;
    if (path.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (const PathNode& node : path) length += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    length *= 65536;
    // Ticks are 32-bit, so k × 20 × 65536 stays well inside 64 bits.
    const std::uint64_t travelled = std::min(ticks * kTravelPerSecond * 65536 / tick_rate, length);
    // A reversed entry measures back from the end: at departure travelled is 0, so p equals the
    // length and the last node answers.
    const std::uint64_t p = entry.reverse != 0 ? length - travelled : travelled;
    if (p == length) return continent::PathPose{path.back().position, path.back().heading};
    return continent::pose_on_path(path, p);
}

std::optional<double> pose_at_tick(const RouteEntry& entry, std::uint32_t tick, std::uint32_t tick_rate) {
    // The signed difference survives the tick counter's wrap: tick 2 after a start at 4294967294
    // gives 4, while a tick before the start goes negative.
    const std::int64_t e = static_cast<std::int32_t>(tick - entry.start_tick);
    if (e < 0 || tick_rate == 0 || !entry.route) return std::nullopt;
    const auto& path = entry.route->path.path;
    if (path.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (const PathNode& node : path) length += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    // A route of no length has nowhere to go, and the path reader refuses to walk it.
    if (length == 0) return std::nullopt;
    const bool reversed = entry.reverse != 0;
    const auto place = [&](std::int64_t k) { return *route_point(entry, static_cast<std::uint64_t>(k), tick_rate); };
    const continent::PathPose here = place(e);
    // A full turn is 65536, so flipping the top bit faces a reversed rider the other way.
    const std::uint16_t h0 = reversed ? static_cast<std::uint16_t>(here.heading ^ 0x8000) : here.heading;
    // A quarter second each way, 5 ticks at 20 Hz, and at least 1 so that very low rates still
    // compare two places.
    const std::int64_t q = std::max<std::int64_t>(tick_rate / 4, 1);
    const continent::PathPose a = e >= q ? place(e - q) : here;
    const continent::PathPose b = e + q > std::numeric_limits<std::uint32_t>::max() ? here : place(e + q);
    const double dx = static_cast<double>(b.position.x) - a.position.x;
    const double dz = static_cast<double>(b.position.z) - a.position.z;
    if (std::hypot(dx, dz) > 0.01) return std::atan2(dz, dx);
    return h0 * 2.0 * std::numbers::pi / 65536.0;
}

}  // namespace qm::flight
