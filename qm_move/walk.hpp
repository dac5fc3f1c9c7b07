#pragma once

// The common grounded walk over open terrain, in one sub-step and without any collider search.

#include <optional>

#include "qm_core/move_state.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// Nothing when the step needs the full routine; `sample` is the terrain under the state.
std::optional<StepOutcome> walk_fast(const CollisionWorld& world, const MoveState& state,
                                     const StepInput& input, const MoveTuning& tuning,
                                     const TerrainSample& sample);

}  // namespace qm::move
