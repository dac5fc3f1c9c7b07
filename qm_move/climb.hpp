#pragma once

// Climbing: the surface a body touches, the platforms above and below a climber, and one
// tick on a climb surface: up or down it, under any ceiling, landing on what lies below,
// stepping over its top or letting go below its bottom.

#include <cstdint>

#include "qm_core/move_state.hpp"
#include "qm_core/mover_body.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// The first climb surface the body touches, recording the solid colliders met on the way.
ClimbContact find_climb_surface(const CollisionWorld& world, const Position& position,
                                const MoverBody& body, ContactCache& cache);

// The lowest platform collider bottom above a climber's head, starting from `ceiling`.
float climb_ceiling_platforms(const CollisionWorld& world, const Position& position,
                              const MoverBody& body, float ceiling);

// The highest platform collider top under the centre within step_height of the feet,
// raising `height` and setting `owner`.
void climb_support_platforms(const CollisionWorld& world, const Position& position,
                             const MoverBody& body, float& height, std::uint32_t& owner);

// `contact` is the surface the search found this tick and `cache` what that search recorded.
StepOutcome climb_step(const CollisionWorld& world, const MoveState& state, float climb_axis,
                       const ClimbContact& contact, const MoveTuning& tuning,
                       const ContactCache& cache);

}  // namespace qm::move
