#pragma once

// The coarse overview of a tile: 33 x 33 vertices 16 units apart over the whole tile, each
// coloured by its ground, faded towards its chunk's forest colour by the chunk's cover, or
// the water colour where water stands above the ground.

#include <array>
#include <cstdint>

#include "qm_formats/overview.hpp"
#include "qm_render/scene/mesh_data.hpp"

namespace qm::scene {

inline constexpr std::uint32_t kOverviewVertices = 33 * 33;
inline constexpr std::size_t kOverviewIndices = 32 * 32 * 6;

// 24 bytes: tile-local position, then one word per channel holding the four colours' values
// of that channel (red of colours 0 to 3 from the low byte up, then green, then blue).
struct OverviewMeshVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::array<std::uint8_t, 4> red{};
    std::array<std::uint8_t, 4> green{};
    std::array<std::uint8_t, 4> blue{};
    friend bool operator==(const OverviewMeshVertex&, const OverviewMeshVertex&) = default;
};
static_assert(sizeof(OverviewMeshVertex) == 24);

// Without cover bytes every chunk counts as fully covered.
MeshData overview_mesh(const overview::OverviewTile& data, const formats::CellColours& water,
                       const std::array<std::uint8_t, 256>* cover);

}  // namespace qm::scene
