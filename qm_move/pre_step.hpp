#pragma once

// The start of a tick that may not be an ordinary walk: the pass over moving colliders, then a
// climb or a flight that takes over the whole tick.

#include <variant>

#include "qm_core/move_state.hpp"
#include "qm_move/step.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// The tick is finished.
struct Done {
    StepOutcome outcome;
    friend bool operator==(const Done&, const Done&) = default;
};

// The routine steps on from this state; `dynamic_contact` says whether the moving-collider pass
// pushed the body.
struct Continue {
    MoveState state;
    bool dynamic_contact = false;
    friend bool operator==(const Continue&, const Continue&) = default;
};

using PreStepResult = std::variant<Done, Continue>;

// `run_dynamic`: whether moving or newly switched colliders may touch the body. The water
// source matters only to a flight, which may end in water.
PreStepResult pre_step(const CollisionWorld& world, MoveState state, const StepInput& input,
                       const MoveTuning& tuning, bool run_dynamic, WaterSource water);

namespace internal {
// ceil(v) as an unsigned count, saturating: NaN and anything below 1 give 0 (v is never
// negative here).
std::uint64_t ceil_count(float v);
// The forms of min and max that return the other operand when one is NaN; a tie keeps `a`.
float min_num(float a, float b);
float max_num(float a, float b);
}  // namespace internal

}  // namespace qm::move
