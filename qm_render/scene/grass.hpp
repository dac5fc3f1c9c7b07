#pragma once

// Grass is stored nowhere: the blades of a chunk follow from the tile's grass densities,
// ground heights and the chunk's plants, the same on every client.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm_render/scene/scene.hpp"

namespace qm::scene {

// Laid out as the first ten values of a litter item.
struct GrassBlade {
    float x = 0.0f;  // tile-local foot
    float y = 0.0f;
    float z = 0.0f;
    float turn = 0.0f;   // radians in [0, 2 pi)
    float scale = 1.0f;  // in [0.8, 1.2)
    std::array<float, 2> unused{};
    float thin = 0.0f;  // uniform in [0, 1): the draw side thins grass against it
    float tilt = 0.0f;
    float one = 1.0f;
    friend bool operator==(const GrassBlade&, const GrassBlade&) = default;
};
static_assert(sizeof(GrassBlade) == 40);

// The blades of one chunk (0 to 255): `blades` per full-density cell, none on holes or under
// water; blades close to a plant mostly give way to it. A pure function of its inputs.
std::vector<GrassBlade> grass_instances(const SceneTile& tile, std::uint8_t chunk,
                                        std::span<const PlantInstance> obstacles,
                                        std::uint32_t blades);

}  // namespace qm::scene
