#pragma once

// The start of a tick near moving or switched colliders: a body rides its platform, then is
// pushed out of whatever came to overlap it.

#include "qm_core/move_state.hpp"
#include "qm_core/mover_body.hpp"
#include "qm_move/world.hpp"

namespace qm::dynamic {

struct CarryResult {
    MoveState state;
    bool pushed = false;
    friend bool operator==(const CarryResult&, const CarryResult&) = default;
};

struct EscapeCandidate {
    float distance = 0.0f;
    Position position;
    friend bool operator==(const EscapeCandidate&, const EscapeCandidate&) = default;
};

CarryResult carry_and_resolve(const CollisionWorld& world, MoveState state, const MoverBody& body);

}  // namespace qm::dynamic
