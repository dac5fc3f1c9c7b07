#pragma once

// Small shapes that several movement tests place in their worlds.

#include <cstdint>

#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::move_testing {

// A flat-topped box prism over the rectangle (x0, z0)-(x1, z1).
inline tile::Prism box(std::uint64_t id, float x0, float z0, float x1, float z1, float bottom,
                       float top) {
    return packgen::box_prism(id, tile::Prism{}.kind, x0, z0, x1, z1, bottom, top);
}

}  // namespace qm::move_testing
