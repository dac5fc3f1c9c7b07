#pragma once

// Where a body is in water: the water intervals above a point and the one that counts.

#include <optional>

#include "qm_move/world.hpp"

namespace qm {

// A vertical span of water above one point.
struct WaterInterval {
    float bottom = 0.0f;
    float top = 0.0f;
    friend bool operator==(const WaterInterval&, const WaterInterval&) = default;
};

namespace move {

// The terrain water over the sampled point, when its surface lies above the ground.
std::optional<WaterInterval> terrain_water(const CollisionWorld& world,
                                           const TerrainSample& sample);

// Whether the interval overlaps a body with feet v and height h by more than swim_depth.
bool water_counts(const WaterInterval& water, float v, float h, float swim_depth);

// The lowest the feet of a floating body may be and still have it swim.
float floating_level(const WaterInterval& water, float swim_depth);

// The qualifying water interval with the highest top around a body with feet v and
// height h at (x, z); `sample` is the terrain sample there.
std::optional<WaterInterval> water_top(const CollisionWorld& world, float x, float z, float v,
                                       float h, float swim_depth, const TerrainSample& sample);

}  // namespace move
}  // namespace qm
