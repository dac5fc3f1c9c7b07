#pragma once

// The heading of a character carried along a flight route, so that it faces its direction of
// travel: the route of a riding character and its heading at a world tick.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "qm_formats/continent.hpp"
#include "qm_proto/tables/flight_routes.hpp"

namespace qm::flight {

struct RouteEntry {
    std::shared_ptr<const FlightRoute> route;  // its path's id is the carrying vehicle
    std::uint32_t start_tick = 0;
    std::uint8_t reverse = 0;
};

using RidingRoutes = std::map<std::uint64_t, RouteEntry>;

// Units along a path travelled each second, in 1/65536.
inline constexpr std::uint64_t kTravelPerSecond = 20;

// The character's route, only while it stands on the collider that carries it.
const RouteEntry* route_of(const RidingRoutes& routes, bool on_collider, std::uint64_t collider,
                           std::uint64_t character);

// Where the route has carried its rider `ticks` ticks after departure, run backward on a
// reversed entry; the last node once the whole route is travelled. None at a tick rate of 0
// or on a path without nodes.
std::optional<continent::PathPose> route_point(const RouteEntry& entry, std::uint64_t ticks, std::uint32_t tick_rate);

// Radians: the direction of travel at tick t over half a second, or the path's own heading
// where the character does not move. None before the start, at a tick rate of 0 or on a path
// without nodes or without length.
std::optional<double> pose_at_tick(const RouteEntry& entry, std::uint32_t tick, std::uint32_t tick_rate);

}  // namespace qm::flight
