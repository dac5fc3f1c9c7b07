/*
 * Builds a tile's water surface by walking its cell bits row by row and giving each wet cell a
 * quad of its own. Every quad repeats its cell's look in four vertices, which is why neighbours
 * can't share corners. A tile without a water layer returns before the grid sizes are checked.
 */
#include "qm_render/scene/water_mesh.hpp"

#include "qm_core/result.hpp"

namespace qm::scene {

namespace {

constexpr std::size_t kCells = tile::kCellsPerSide;
constexpr std::size_t kSamples = tile::kSamplesPerSide;
constexpr float kCellSide = 4.0f;

struct Look {
    std::uint32_t colour = kDefaultWaterLook;
    float flow_x = 0.0f;
    float flow_z = 0.0f;
};

// Look bytes count from 1: byte 1 reads water_looks[0]. Testing for 0 and for bytes past the list
// keeps b - 1 in range.
Look cell_look(const formats::ClientTile& client, std::size_t cell) {
    const std::uint8_t b = client.water_look_cells[cell];
    if (b == 0 || b > client.water_looks.size()) return {};
    const formats::WaterLook& look = client.water_looks[b - 1];
    Look out;
    out.colour = std::uint32_t{look.look[0]} | std::uint32_t{look.look[1]} << 8 |
                 std::uint32_t{look.look[2]} << 16 | std::uint32_t{look.look[3]} << 24;
    out.flow_x = look.flow.x;
    out.flow_z = look.flow.z;
    return out;
}

}  // namespace

MeshData water_mesh(const SceneTile& tile) {
    MeshData mesh;
    if (!tile.server.water) return mesh;
    const tile::WaterLayer& water = *tile.server.water;
    const std::vector<float>& ground = tile.server.ground;
    check(water.heights.size() == kSamples * kSamples && ground.size() == kSamples * kSamples &&
              tile.client.water_look_cells.size() == kCells * kCells,
          "water grids have the wrong size");
    static constexpr std::size_t kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (std::size_t z = 0; z < kCells; ++z) {
        for (std::size_t x = 0; x < kCells; ++x) {
            const std::size_t cell = x + kCells * z;
            // One bit per cell, lowest bit first: cell (3, 2) is 3 + 128 x 2 = 259, so bit 3 of
            // byte 32.
            if (!((water.cells.bytes[cell / 8] >> (cell % 8)) & 1u)) continue;
            const Look look = cell_look(tile.client, cell);
            for (const auto& corner : kCorners) {
                const std::size_t i = x + corner[0];
                const std::size_t j = z + corner[1];
                const float surface = water.heights[i + kSamples * j];
                append_bytes(
                    mesh.vertices,
                    WaterMeshVertex{kCellSide * static_cast<float>(i), surface,
                                    kCellSide * static_cast<float>(j), look.colour, look.flow_x,
                                    look.flow_z, surface - ground[i + kSamples * j]});
            }
            // Read before the count grows: m is the quad's first vertex. The corner order above
            // makes m + 1 the next in x and m + 2 the next in z.
            const std::uint32_t m = mesh.vertex_count;
            mesh.indices.insert(mesh.indices.end(), {m, m + 2, m + 1, m + 1, m + 2, m + 3});
            mesh.vertex_count += 4;
        }
    }
    return mesh;
}

}  // namespace qm::scene
