#pragma once

// What the world's frames do to the session: its own picture of the world (replication slots,
// switch and tree states with the ticks they change at, flights and mounts of the own
// character, the sky) kept up to date, a re-prediction where a change lands at or before the
// predicted tick, and each frame passed on to the walk as world events.

#include <cstdint>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_proto/wire/events.hpp"

namespace qm::session {

inline constexpr std::string_view kTreeSiteCountDiffers = "tree site count differs from collision pack";
inline constexpr std::string_view kTreeStateAbsentSlot = "tree state references absent slot";
inline constexpr std::string_view kUnknownFlightRoute = "unknown flight route";

Outcome<void> handle_server_event(Session& session, wire::ServerEvent event);

// The tick nearest `authoritative` whose low 8 bits are `low`.
std::uint32_t widen_tick(std::uint8_t low, std::uint32_t authoritative);

// Departure plus the route's length (path ticks, 20 a second) in server ticks, rounded up.
std::uint32_t flight_arrival(std::uint32_t departure, std::uint64_t length, std::uint32_t tick_hz);

struct TreeState {
    std::uint8_t stage = 0;  // 0 to 7, or 15 for an empty site
    std::uint8_t slot = 0;   // the species slot a growing tree names
    friend bool operator==(const TreeState&, const TreeState&) = default;
};

// A tree site's state byte: the stage in the high four bits and the species slot in the low.
Result<TreeState> read_tree_state(std::uint8_t byte);

}  // namespace qm::session
