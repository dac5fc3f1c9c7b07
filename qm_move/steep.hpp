#pragma once

// Terrain too steep to walk as a wall in the way of a horizontal move.

#include "qm_core/mover_body.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// Moves (x, z) from `start` toward `target`, stopping or sliding where terrain too steep
// to walk rises above the feet; `target` gets the result at the start's height and
// `terrain` the terrain under it.
void clip_to_steep_terrain(const CollisionWorld& world, TerrainSample& terrain,
                           const Position& start, Position& target, const MoverBody& body);

}  // namespace qm::move
