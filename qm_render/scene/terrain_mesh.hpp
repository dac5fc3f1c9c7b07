#pragma once

// The ground geometry of one tile: 9 x 9 vertices per 32-unit chunk (each chunk repeats its
// border samples so that it carries its own ground layers), the full-detail triangle list
// and the coarser lists the draw side uses for distant tiles. Every list indexes the same
// vertices. Pure functions of the tile.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm_render/scene/mesh_data.hpp"
#include "qm_render/scene/scene.hpp"
#include "qm_render/scene/terrain_vertex.hpp"

namespace qm::scene {

inline constexpr std::uint32_t kTerrainVertexCount = 256 * 81;
inline constexpr std::size_t kFullDetailIndices = 128 * 128 * 6;
// One pair a height sample, 129 rows of 129: litter amount and litter class.
inline constexpr std::size_t kLitterTexelCount = 129 * 129;
using LitterTexel = std::array<std::uint8_t, 2>;

// The vertex of chunk-local sample (i along x, g along z, each 0 to 8) of chunk c.
constexpr std::uint32_t terrain_vertex_index(std::uint32_t chunk, std::uint32_t i,
                                             std::uint32_t g) {
    return 81 * chunk + 9 * g + i;
}

// 20,736 vertices with shelter 0 and the two triangles of every cell that is not a hole.
// Without texels (an empty span) the litter bytes are 0; otherwise there are 16,641.
MeshData terrain_mesh(const SceneTile& tile, std::span<const LitterTexel> texels);

// Whether sample (column, row), each 0 to 4, of the 4 x 4-cell block (bx, bz) lies more than
// the tolerance off the fan of four triangles from the block's centre to its corners.
bool fan_deviates(const SceneTile& tile, std::uint32_t bx, std::uint32_t bz, std::uint32_t column,
                  std::uint32_t row, float tolerance);

// A coarser list over the same vertices: blocks of 4 x 4 cells that lie within the tolerance
// of their fan are drawn as the fan, the others (and every block with a hole) in full; the
// edges a coarse block shares with a full one or the tile's border keep all their points.
std::vector<std::uint32_t> coarse_ground_indices(const SceneTile& tile, float tolerance);

}  // namespace qm::scene
