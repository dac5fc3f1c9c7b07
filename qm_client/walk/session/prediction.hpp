#pragma once

// The own-state block of a snapshot: the server's state for a tick, whole or as a fingerprint,
// checked against the prediction for that tick, adopted as the new base, and the world changes
// and history it acknowledges moved out of the way before the own state is predicted again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_core/move_state.hpp"
#include "qm_move/move_check.hpp"
#include "qm_proto/wire/replica.hpp"

namespace qm::session {

inline constexpr std::string_view kInvalidAuthoritativeMovementState = "invalid authoritative movement state";

Outcome<void> take_own_state(Session& session, const wire::SnapshotUpdate& update);

// The trace line of a snapshot taken while the server's state or the prediction for its tick
// is rolling: "roll_comparison tick=7 server=Full(State { ... }, Some(0)) predicted=Some(RollState { ... })".
std::string roll_comparison_line(std::uint32_t tick, const move::MoveCheck& server,
                                 const std::optional<RollState>& predicted);

// No roll direction without a roll, at most one roll timer running, and finite floats.
bool valid_movement_state(const MoveState& state);

// Every field equal, floats by their bits.
bool same_state(const MoveState& a, const MoveState& b);

}  // namespace qm::session
