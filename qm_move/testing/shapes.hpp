#pragma once

// Small shapes that several movement tests place in their worlds.

#include <cstdint>

#include "qm_move/world.hpp"

namespace qm::move_testing {

// A flat-topped box prism over the rectangle (x0, z0)-(x1, z1).
inline tile::Prism box(std::uint64_t id, float x0, float z0, float x1, float z1, float bottom,
                       float top) {
    tile::Prism p;
    p.id = id;
    p.vertex_count = 4;
    p.vertices[0] = {x0, z0};
    p.vertices[1] = {x1, z0};
    p.vertices[2] = {x1, z1};
    p.vertices[3] = {x0, z1};
    p.y_min = bottom;
    p.top = TopPlane{0.0f, 0.0f, top};
    return p;
}

}  // namespace qm::move_testing
