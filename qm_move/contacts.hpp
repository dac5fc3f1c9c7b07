#pragma once

// A body against the solid colliders near it: pushing out, the tests that reuse what one
// contact test recorded, blocking, no-fly areas and open sky.

#include "qm_core/mover_body.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// Pushes a body horizontally out of the colliders it meets and onto walkable terrain
// above its feet, filling the cache; on failure x and z go back to `previous`. The
// terrain is written only on success.
bool push_out(const CollisionWorld& world, Position& position, const Position& previous,
              const MoverBody& body, ContactCache& cache, TerrainSample& terrain);

Support support_cached(const CollisionWorld& world, const ContactCache& cache,
                       const Position& position, const MoverBody& body,
                       const TerrainSample& terrain);

bool blocked_cached(const CollisionWorld& world, const ContactCache& cache,
                    const Position& position, const MoverBody& body);

bool colliders_block(const CollisionWorld& world, const Position& position, const MoverBody& body);

// Colliders or terrain.
bool body_blocked(const CollisionWorld& world, const Position& position, const MoverBody& body);

bool in_no_fly_area(const CollisionWorld& world, const Position& position, float r);

// Nothing at all above y here: a cheap test before any flight search.
bool open_sky(const CollisionWorld& world, float x, float z, float r, float y);

}  // namespace qm::move
