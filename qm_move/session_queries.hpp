#pragma once

// What the session asks of the world outside a movement step: the switch a body touches,
// the climb surface under a probe and a free place to stand.

#include <cstdint>
#include <optional>

#include "qm_core/mover_body.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// The ordinary switch whose collider the body touches within margin m, the nearest first.
std::optional<std::uint64_t> touched_switch(const CollisionWorld& world, const Position& position,
                                            const MoverBody& body, float m);

ClimbContact probe_surface(const CollisionWorld& world, const Position& position,
                           const MoverBody& body);

// A free standing point within n units of p, nearest first; p itself when it is free.
Position settle_point(const CollisionWorld& world, const Position& p, const Position& fallback,
                      const MoverBody& body, std::uint8_t n);

}  // namespace qm::move
