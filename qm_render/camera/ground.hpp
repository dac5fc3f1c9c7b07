#pragma once

// Ground queries on a tile's height grid and the even-odd polygon test of ground zones.

#include <span>

#include "qm_core/tiles.hpp"

namespace qm::camera {

// The ground height at a tile-local point over the 129 x 129 corner heights (sample (i, j)
// at index i + 129 j), two triangles per 4 m cell split from (cx + 1, cz) to (cx, cz + 1).
// A point outside the tile is clamped onto its edge cells; a coordinate that is not a number
// counts as 0. `heights` must hold 129 x 129 samples.
float ground_height(std::span<const float> heights, float x, float z);

// Even-odd test in f64; an empty polygon contains nothing.
bool point_in_polygon(std::span<const Vec2> polygon, double x, double z);

}  // namespace qm::camera
