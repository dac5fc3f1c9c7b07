/*
 * Turns a tile's ground grids into one vertex buffer and the triangle lists that index it.
 * terrain_mesh writes vertices chunk by chunk, and coarse_ground_indices later relies on that
 * order through terrain_vertex_index, so the two must change together. Both start with
 * check_ground, because the loops after it index the grids without bounds checks. Holes come from
 * the same cell flags in both lists, so a blocked cell is left open at either level of detail.
 */
#include "qm_render/scene/terrain_mesh.hpp"

#include <cstring>

#include "qm_core/result.hpp"

namespace qm::scene {

namespace {

// 128 cells along a side need 129 samples. The same side is 16 chunks of 8 cells, or 32 blocks of
// 4.
constexpr std::uint32_t kGroundSamples = 129;
constexpr std::uint32_t kChunks = 256;
constexpr std::uint32_t kBlocks = 32;  // along each side
constexpr std::uint32_t kBlockCells = 4;

void check_ground(const SceneTile& tile) {
    const formats::ClientTile& client = tile.client;
    // Longer grids are accepted; the excess is not read.
    check(tile.server.ground.size() >= kGroundSamples * kGroundSamples &&
              client.ground_normals.size() >= kGroundSamples * kGroundSamples &&
              client.ground_cover.size() >= kGroundSamples * kGroundSamples && client.chunks.size() >= kChunks,
          "tile ground grids are short");
    for (const formats::TerrainChunk& chunk : client.chunks) {
        check(chunk.samples.size() >= formats::kChunkSamples, formats::kChunkSampleCount);
    }
}

bool hole(const SceneTile& tile, std::uint32_t x, std::uint32_t z) {
    return tile::cell_flag(tile.server.blocked, x, z);
}

// Appends the two triangles of the cell whose first corner is vertex v.
void append_cell(std::vector<std::uint32_t>& out, std::uint32_t v) {
    // Works within one chunk, whose rows are 9 vertices apart, so v must not lie in its last row
    // or column. Both triangles share the diagonal from v + 1 to v + 9.
    out.insert(out.end(), {v, v + 9, v + 1, v + 1, v + 9, v + 10});
}

}  // namespace

MeshData terrain_mesh(const SceneTile& tile, std::span<const LitterTexel> texels) {
    check_ground(tile);
    check(texels.empty() || texels.size() == kLitterTexelCount, "litter texels need 129 x 129");
    const formats::ClientTile& client = tile.client;
    MeshData mesh;
    mesh.vertices.resize(std::size_t{kTerrainVertexCount} * sizeof(TerrainVertex));
    mesh.indices.reserve(kFullDetailIndices);
    mesh.vertex_count = kTerrainVertexCount;
    std::uint8_t* out = mesh.vertices.data();
    for (std::uint32_t c = 0; c < kChunks; ++c) {
        const formats::TerrainChunk& chunk = client.chunks[c];
        // Chunks run along x first: chunk 17 starts at cell (8, 8).
        const std::uint32_t x0 = 8 * (c % 16);
        const std::uint32_t z0 = 8 * (c / 16);
        for (std::uint32_t g = 0; g <= 8; ++g) {
            for (std::uint32_t i = 0; i <= 8; ++i) {
                // Heights, normals, cover and texels use this tile-wide index, while the chunk's
                // weights use the local 9 * g + i. Chunk 17's sample (0, 1) is s = 9 * 129 + 8 =
                // 1169.
                const std::uint32_t s = (z0 + g) * kGroundSamples + x0 + i;
                TerrainVertex v;
                v.x = static_cast<float>(4 * (x0 + i));
                v.y = tile.server.ground[s];
                v.z = static_cast<float>(4 * (z0 + g));
                v.normal = client.ground_normals[s];
                v.layers = chunk.layers;
                v.weights = chunk.samples[9 * g + i];
                // The low byte of the cover word is kept: 0x1234 gives 0x34. Bytes of extra not
                // assigned here rely on TerrainVertex starting at zero.
                v.extra[0] = static_cast<std::uint8_t>(client.ground_cover[s] & 0xFF);
                if (!texels.empty()) {
                    v.extra[1] = texels[s][0];
                    v.extra[2] = texels[s][1];
                }
                // Vertices are appended in the order chunk, row, column, which is what makes the
                // index 81 * c + 9 * g + i valid.
                std::memcpy(out, &v, sizeof v);
                out += sizeof v;
            }
        }
        const std::uint32_t base = 81 * c;
        for (std::uint32_t j = 0; j < 8; ++j) {
            for (std::uint32_t k = 0; k < 8; ++k) {
                // Holes are looked up by tile-wide cell, triangles by chunk-local vertex. Cell (9,
                // 0) is cell (1, 0) of chunk 1, so its first vertex is 82.
                if (!hole(tile, x0 + k, z0 + j)) append_cell(mesh.indices, base + 9 * j + k);
            }
        }
    }
    return mesh;
}

// Does not check the grid size itself, so the ground must already hold 129 x 129 heights. With bx
// and bz up to 31 the last sample reached is 4 * 31 + 4 = 128.
bool fan_deviates(const SceneTile& tile, std::uint32_t bx, std::uint32_t bz, std::uint32_t column,
                  std::uint32_t row, float tolerance) {
    const std::span<const float> heights = tile.server.ground;
    Block block;
    block.x0 = kBlockCells * bx;
    block.z0 = kBlockCells * bz;
    block.side = kBlockCells;
    block.half = 2.0f;
    block.centre = heights[(block.z0 + 2) * kGroundSamples + block.x0 + 2];
    block.tolerance = tolerance;
    return block_deviates(heights.first(std::size_t{kGroundSamples} * kGroundSamples), block, column, row);
}

std::vector<std::uint32_t> coarse_ground_indices(const SceneTile& tile, float tolerance) {
    check_ground(tile);
    // All blocks are classified before any triangle is written, because a fan's edges depend on
    // neighbours on all four sides, including those that come later in the loop.
    std::array<bool, kBlocks * kBlocks> detailed{};
    for (std::uint32_t bz = 0; bz < kBlocks; ++bz) {
        for (std::uint32_t bx = 0; bx < kBlocks; ++bx) {
            bool d = false;
            // One hole settles the block, as a fan would cover it. The 25 samples are then tested
            // until one deviates.
            for (std::uint32_t q = 0; q < kBlockCells && !d; ++q) {
                for (std::uint32_t p = 0; p < kBlockCells && !d; ++p) {
                    d = hole(tile, kBlockCells * bx + p, kBlockCells * bz + q);
                }
            }
            for (std::uint32_t i = 0; i <= kBlockCells && !d; ++i) {
                for (std::uint32_t j = 0; j <= kBlockCells && !d; ++j) {
                    d = fan_deviates(tile, bx, bz, j, i, tolerance);
                }
            }
            detailed[bz * kBlocks + bx] = d;
        }
    }

    std::vector<std::uint32_t> out;
    struct Point {
        std::uint32_t p, q;
    };
    for (std::uint32_t bz = 0; bz < kBlocks; ++bz) {
        for (std::uint32_t bx = 0; bx < kBlocks; ++bx) {
            // A chunk holds 2 x 2 blocks, so a block's 5 x 5 points all lie in one chunk. Block
            // (6, 5) is in chunk 16 * 2 + 3 = 35 at offset (0, 4).
            const std::uint32_t c = 16 * (bz / 2) + bx / 2;
            const std::uint32_t ox = 4 * (bx % 2);
            const std::uint32_t oz = 4 * (bz % 2);
            const auto vertex = [&](Point at) {
                return terrain_vertex_index(c, ox + at.p, oz + at.q);
            };
            if (detailed[bz * kBlocks + bx]) {
                for (std::uint32_t q = 0; q < kBlockCells; ++q) {
                    for (std::uint32_t p = 0; p < kBlockCells; ++p) {
                        if (!hole(tile, kBlockCells * bx + p, kBlockCells * bz + q))
                            append_cell(out, vertex({p, q}));
                    }
                }
                continue;
            }
            // Valid inside the grid only; the border tests below short-circuit before a lookup
            // could leave it. Keeping an edge's points beside a full block makes both sides follow
            // the same line, which prevents cracks.
            const auto detailed_at = [&](std::int64_t x, std::int64_t z) {
                return detailed[static_cast<std::size_t>(z * kBlocks + x)];
            };
            // Each edge: its four points, and whether it keeps them all.
            const std::array<std::pair<std::array<Point, 4>, bool>, 4> edges{{
                {{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, bz == 0 || detailed_at(bx, bz - 1)},
                {{{{4, 0}, {4, 1}, {4, 2}, {4, 3}}}, bx == kBlocks - 1 || detailed_at(bx + 1, bz)},
                {{{{4, 4}, {3, 4}, {2, 4}, {1, 4}}}, bz == kBlocks - 1 || detailed_at(bx, bz + 1)},
                {{{{0, 4}, {0, 3}, {0, 2}, {0, 1}}}, bx == 0 || detailed_at(bx - 1, bz)},
            }};
            std::array<std::uint32_t, 16> outline{};
            std::size_t n = 0;
            for (const auto& [points, all] : edges) {
                // An edge lists its starting corner but not its end, which the next edge supplies,
                // so no corner is doubled. A block in the tile's corner with coarse neighbours has
                // 4 + 1 + 1 + 4 = 10 points.
                for (std::size_t k = 0; k < (all ? 4u : 1u); ++k) outline[n++] = vertex(points[k]);
            }
            const std::uint32_t centre = vertex({2, 2});
            for (std::size_t j = 0; j < n; ++j) {
                // The next outline point goes before the current one to give the same winding as
                // append_cell. The modulo closes the fan back to its first point.
                out.insert(out.end(), {centre, outline[(j + 1) % n], outline[j]});
            }
        }
    }
    return out;
}

}  // namespace qm::scene
