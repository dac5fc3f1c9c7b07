#pragma once

// Doors, lifts, ferries and felled trees in the session's collision world: the acknowledged
// states set after a load or a change, and the world a prediction steps through at each tick,
// which is the world the server will have at that tick.

#include <cstdint>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"

namespace qm::session {

inline constexpr std::string_view kInvalidAuthoritativeTreeStage = "invalid authoritative tree stage";

// Sets the world to the acknowledged switch states and tree stages, poses the platforms at the
// authoritative tick and tells the walk; without a world it does nothing.
Outcome<void> apply_acknowledged_states(Session& session);

// The pending tree stages and switch changes of tick n, and the platforms moved on to it from
// the clock of tick n - 1; what changed is kept in the caches.
Outcome<void> advance_world(Session& session, std::uint32_t n);

// Undoes what the prediction changed: every cached switch and tree back to its acknowledged
// state, and both caches emptied.
Outcome<void> restore_acknowledged(Session& session);

}  // namespace qm::session
