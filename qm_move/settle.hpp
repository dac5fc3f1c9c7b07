#pragma once

// Settling a body at a target: pushes out of blocking colliders, its support, and whether it
// is stuck on a slope.

#include <cstdint>

#include "qm_core/mover_body.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// The length of the largest push out of a blocking solid collider; 0 when none.
float max_penetration(const CollisionWorld& world, const Position& point, const MoverBody& body);

// Pushes a body moved from (start_x, start_z) out of blocking colliders at `target` (x and
// z changed in place) and finds its support and ceiling; `contacts` and `slid` count on.
SettleResult settle_body(const CollisionWorld& world, Position& target, float start_x,
                         float start_z, TerrainSample& terrain, float y, std::int32_t contacts,
                         bool slid, const MoverBody& body, bool slope_handling);

// Whether a body on a too-steep support cannot slide down it this step.
bool slope_stuck(const CollisionWorld& world, const Position& point, const TerrainSample& terrain,
                 MoverBody body, float tick_seconds);

}  // namespace qm::move
