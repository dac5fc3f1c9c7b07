#pragma once

// The basic questions of a body against the world: overlap, support and the ground below.

#include <optional>

#include "qm_core/mover_body.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// Whether an upright cylinder of radius r from y to y + h at (x, z) meets a solid
// collider; terrain is not tested.
bool overlaps(const CollisionWorld& world, const Position& point, float r, float h);

// The highest support and lowest ceiling at the point; `sample` is the terrain sample at
// (x, z) and y is the feet.
Support support(const CollisionWorld& world, const Position& point, const MoverBody& body,
                const TerrainSample& sample);

// The support of a thin probe at the point.
std::optional<Ground> ground_below(const CollisionWorld& world, const Position& point,
                                   const MoverBody& body);

}  // namespace qm::move
