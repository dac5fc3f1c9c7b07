#pragma once

// qm_client/walk/receive holds what the receive step takes in from the world: the world events, the
// entity table's handlers, litter kicks and the kick state, and plant events.
//
// The receive step: the one place where what the session thread reports reaches the walk.
// Each call drains the walk's event channel without waiting, oldest first, and applies every
// event before taking the next; a session's failure ends the call at once and leaves what
// follows it in the channel.

#include <cstdio>
#include <expected>

#include "qm_client/walk/walk.hpp"

namespace qm::receive {

// Nothing, or the stop that ended the session. A closed or missing channel is not an error.
// Lines of the walk go to `out`; the entry ground's and refused values' to `err`.
std::expected<void, walk::Stopped> apply_world_events(walk::Walk& walk, std::FILE* out = stdout,
                                                      std::FILE* err = stderr);

// One event; kinds whose handling belongs elsewhere are dropped.
std::expected<void, walk::Stopped> apply_world_event(walk::Walk& walk, walk::WorldEvent event, std::FILE* out,
                                                     std::FILE* err = stderr);

// How far a server tick seen now lags the walk's tick anchor, in ticks.
double tick_lag(std::uint32_t anchor_tick, std::uint32_t tick, double seconds_since_anchor, std::uint32_t rate);

}  // namespace qm::receive
