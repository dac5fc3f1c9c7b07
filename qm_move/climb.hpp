#pragma once

// One tick on a climb surface: up or down it, under any ceiling, landing on what lies below,
// stepping over its top or letting go below its bottom.

#include "qm_core/move_state.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// `contact` is the surface the search found this tick and `cache` what that search recorded.
StepOutcome climb_step(const CollisionWorld& world, const MoveState& state, float climb_axis,
                       const ClimbContact& contact, const MoveTuning& tuning,
                       const ContactCache& cache);

}  // namespace qm::move
