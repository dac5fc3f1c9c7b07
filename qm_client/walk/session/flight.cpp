/*
 * Works out a flight's position from the route and the tick number, without stepping from an
 * earlier position. ride_state turns the ticks since departure into path time, poses the route
 * there and settles the character on the ground once the route's time is used up. own_flight looks
 * up the rider that flying_at tests.
 */
#include "qm_client/walk/session/flight.hpp"

#include <algorithm>
#include <span>

#include "qm_client/walk/session/step_tuning.hpp"
#include "qm_formats/continent.hpp"
#include "qm_move/session_queries.hpp"

namespace qm::flight {
namespace {

// Route time runs at 20 path ticks a second whatever the tick rate.
constexpr std::uint64_t kPathUnitsPerSecond = 20 * 65536;

}  // namespace

std::optional<MoveState> ride_state(const session::Rider& rider, std::uint32_t n, std::uint32_t tick_hz,
                                    const CollisionWorld& world, const Mover& mover, const MoveState& own) {
    if (tick_hz == 0 || !rider.route || rider.route->path.path.empty()) return std::nullopt;
    // The signed difference keeps the order right across a wrap: n 2 and departure 4294967295 give
    // 3.
    if (static_cast<std::int32_t>(n - rider.departure) < 0) return std::nullopt;
    const std::span<const PathNode> path = rider.route->path.path;
    std::uint64_t total = 0;
    for (const PathNode& node : path) total += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    total *= 65536;
    // Multiplying before dividing keeps the fraction of a path tick: 1 tick at 40 a second is
    // 32768, half a path tick.
    const auto elapsed = [&](std::uint32_t t) {
        return std::uint64_t{t - rider.departure} * kPathUnitsPerSecond / tick_hz;
    };
    const auto path_time = [&](std::uint32_t t) {
        const std::uint64_t e = std::min(elapsed(t), total);
        return rider.reverse ? total - e : e;
    };
    const auto pose = [&](std::uint64_t p) {
        return p == total ? path.back().position : continent::pose_on_path(path, p).position;
    };

    MoveState out;
    if (elapsed(n) < total) {
        out.platform = rider.route->path.id;
        out.position = pose(path_time(n));
        out.mode = MoveMode::Fly;
        out.grounded = false;
    } else {
        // Only the first tick that uses up the route sets the character down; if n - 1 had done so
        // already, the ride is over.
        if (static_cast<std::int32_t>(n - 1 - rider.departure) >= 0 && elapsed(n - 1) >= total) return std::nullopt;
        const Position end = pose(path_time(n));
        // The opposite end of the route from the landing point, or the same point when the route
        // takes no time.
        const Position other = !rider.reverse && total != 0 ? continent::pose_on_path(path, 0).position
                                                            : path.back().position;
        out.position = move::settle_point(world, end, other, session::body_of(mover), rider.byte);
        out.platform.reset();
        out.mode = MoveMode::Walk;
        out.grounded = true;
    }
    // A roll still running counts as ended and starts the full cooldown, which then loses one for
    // this tick.
    const std::uint8_t cooldown = own.roll.ticks_left != 0 ? mover.roll.cooldown_ticks : own.roll.cooldown_left;
    out.roll.cooldown_left = cooldown == 0 ? 0 : static_cast<std::uint8_t>(cooldown - 1);
    return out;
}

const session::Rider* own_flight(const session::Session& s) {
    const auto it = s.riders.find(s.own_character);
    return it == s.riders.end() ? nullptr : &it->second;
}

// The arrival tick itself still counts as flying.
bool flying_at(const session::Session& s, std::uint32_t n) {
    const session::Rider* rider = own_flight(s);
    return rider != nullptr && static_cast<std::int32_t>(rider->arrival - n) >= 0;
}

}  // namespace qm::flight
