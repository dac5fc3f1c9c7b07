#pragma once

// The water of a tile: one flat-shaded quad per 4-unit cell under water, with the cell's look
// and the depth of the water at each corner. Corners are not shared between cells.

#include <cstdint>

#include "qm_render/scene/mesh_data.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::scene {

// 28 bytes: tile-local position on the surface, the look's four bytes (deep colour index,
// shallow colour index, transparency, shore band) as one word from the low byte up, its flow
// on the ground plane and the water's depth over the ground.
struct WaterMeshVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t look = 0;
    float flow_x = 0.0f;
    float flow_z = 0.0f;
    float depth = 0.0f;
    friend bool operator==(const WaterMeshVertex&, const WaterMeshVertex&) = default;
};
static_assert(sizeof(WaterMeshVertex) == 28);

// The look of cells whose look byte is 0 or past the tile's looks.
inline constexpr std::uint32_t kDefaultWaterLook = 0x20800000;

// Empty when the tile has no water.
MeshData water_mesh(const SceneTile& tile);

}  // namespace qm::scene
