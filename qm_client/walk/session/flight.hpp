#pragma once

// The own character on a flight route: from its departure to its arrival the route alone
// gives its state, and at the arrival tick it is set down on the ground.

#include <cstdint>
#include <optional>

#include "qm_client/walk/session/session.hpp"
#include "qm_core/move_state.hpp"
#include "qm_move/world.hpp"
#include "qm_proto/play/movement_records.hpp"

namespace qm::flight {

// The state at tick n, or none before the departure and after the arrival tick.
std::optional<MoveState> ride_state(const session::Rider& rider, std::uint32_t n, std::uint32_t tick_hz,
                                    const CollisionWorld& world, const Mover& mover, const MoveState& own);

// The own character's flight, when it has one.
const session::Rider* own_flight(const session::Session& session);

// Whether the own character's flight has not arrived by tick n (arrival − n ≥ 0).
bool flying_at(const session::Session& session, std::uint32_t n);

}  // namespace qm::flight
