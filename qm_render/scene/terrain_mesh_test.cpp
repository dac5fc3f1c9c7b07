// test-labels: ground
#include "qm_render/scene/terrain_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qm_render/scene/testing/forest_fixture.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::scene {
namespace {

// n counts vertices, not bytes. Copying out avoids reading a TerrainVertex in place from a byte
// array.
TerrainVertex vertex_at(const MeshData& mesh, std::size_t n) {
    TerrainVertex v;
    std::memcpy(&v, mesh.vertices.data() + n * sizeof v, sizeof v);
    return v;
}

std::size_t triangles(const std::vector<std::uint32_t>& indices) { return indices.size() / 3; }

// A flat tile without holes: 4 triangles in an inner block, 7 in a border block (one edge
// keeps its four points), 10 in a corner block.
constexpr std::size_t kFlatTriangles = 4 * 10 + 4 * 30 * 7 + 30 * 30 * 4;

// The sample sits in column 8, shared by chunks 16 and 17, and in row 9, which is inside both. Its
// two copies must agree on height and cover yet carry their own chunk's layers.
TEST(TerrainMesh, CopiesEachSampleIntoEveryChunkThatHoldsIt) {
    SceneTile tile = testing::bare_tile({2, -1});
    const std::size_t s = 9 * 129 + 8;  // chunk 17's sample (0, 1), chunk 16's (8, 1)
    tile.server.ground[s] = 7.5f;
    tile.client.ground_normals[s] = {1, 2, 3, 4};
    tile.client.ground_cover[s] = 0x1234;
    tile.client.chunks[17].layers = {5, 6, 255, 255};
    // Local sample (0, 1) is entry 9 * 1 + 0 of the chunk's 81.
    tile.client.chunks[17].samples[9] = {10, 245, 0, 0};
    std::vector<LitterTexel> texels(kLitterTexelCount, LitterTexel{0, 0});
    texels[s] = {90, 33};

    // The same tile is built with and without texels, so the litter bytes can be compared on
    // otherwise equal input.
    const MeshData plain = terrain_mesh(tile, {});
    const MeshData littered = terrain_mesh(tile, texels);
    ASSERT_EQ(plain.vertex_count, kTerrainVertexCount);
    // 28 bytes a vertex: three floats and four groups of four bytes.
    ASSERT_EQ(plain.vertices.size(), 20'736u * 28);
    EXPECT_EQ(plain.indices.size(), kFullDetailIndices);
    EXPECT_EQ(plain.indices.size(), 98'304u);
    EXPECT_EQ(std::vector<std::uint32_t>(plain.indices.begin(), plain.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 9, 1, 1, 9, 10}));

    const TerrainVertex in17 = vertex_at(littered, terrain_vertex_index(17, 0, 1));
    // Positions are 4 units a sample: column 8 gives x = 32 and row 9 gives z = 36.
    EXPECT_EQ(in17, (TerrainVertex{32.0f,
                                   7.5f,
                                   36.0f,
                                   {1, 2, 3, 4},
                                   {5, 6, 255, 255},
                                   {10, 245, 0, 0},
                                   {0x34, 90, 33, 0}}));
    const TerrainVertex in16 = vertex_at(littered, terrain_vertex_index(16, 8, 1));
    EXPECT_EQ(in16.y, 7.5f);
    EXPECT_EQ(in16.layers, tile.client.chunks[16].layers);
    EXPECT_EQ(in16.extra, (std::array<std::uint8_t, 4>{0x34, 90, 33, 0}));
    // Without texels the litter bytes are 0.
    EXPECT_EQ(vertex_at(plain, terrain_vertex_index(17, 0, 1)).extra,
              (std::array<std::uint8_t, 4>{0x34, 0, 0, 0}));
    // The last vertex is sample (8, 8) of chunk 255, at 4 * (120 + 8) = 512, the far corner of the
    // tile.
    const TerrainVertex last = vertex_at(plain, kTerrainVertexCount - 1);
    EXPECT_EQ(last.x, 512.0f);
    EXPECT_EQ(last.z, 512.0f);
}

TEST(TerrainMesh, LeavesOutHoleCellsAndAnAllHoleTileHasNoTriangles) {
    SceneTile tile = testing::bare_tile({0, 0});
    packgen::set_cell(tile.server.blocked, 9, 0);  // chunk 1, cell (1, 0)
    const MeshData one = terrain_mesh(tile, {});
    EXPECT_EQ(one.indices.size(), kFullDetailIndices - 6);
    // Chunk 1's first row of cells: cell 0, then cell 2.
    const std::size_t chunk1 = 64 * 6;
    // Chunk 0 has no holes, so its 64 cells of 6 indices come first. Chunk 1 then starts at vertex
    // 81, and the cell at vertex 82 is skipped, which puts 83 next.
    EXPECT_EQ(one.indices[chunk1], 81u);
    EXPECT_EQ(one.indices[chunk1 + 6], 83u);

    // Blocking all cells empties the index list but leaves the vertices in place, so vertex
    // numbering does not depend on holes.
    tile.server.blocked.bytes.fill(0xFF);
    const MeshData none = terrain_mesh(tile, {});
    EXPECT_EQ(none.vertex_count, 20'736u);
    EXPECT_EQ(none.vertices.size(), 20'736u * 28);
    EXPECT_TRUE(none.indices.empty());
    // Holes make all blocks full, and a full block skips its hole cells, so nothing is drawn
    // whatever the tolerance.
    for (const float tolerance : {0.5f, 1.0f, 2.0f, 4.0f}) {
        EXPECT_TRUE(coarse_ground_indices(tile, tolerance).empty()) << tolerance;
    }
}

TEST(CoarseGround, AFlatTileIsAllFansWithCornersOfTenAndInnerBlocksOfFour) {
    const SceneTile tile = testing::bare_tile({0, 0}, 3.0f);
    for (const float tolerance : {0.5f, 1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(tolerance);
        const std::vector<std::uint32_t> indices = coarse_ground_indices(tile, tolerance);
        // 40 + 840 + 3600 = 4480 triangles, against 32,768 in full detail.
        ASSERT_EQ(triangles(indices), kFlatTriangles);
        // Block (0, 0) comes first: ten triangles round chunk 0's vertex (2, 2), outline
        // (0,0) (1,0) (2,0) (3,0) (4,0) (4,4) (0,4) (0,3) (0,2) (0,1).
        const std::uint32_t centre = terrain_vertex_index(0, 2, 2);
        for (std::size_t t = 0; t < 10; ++t) EXPECT_EQ(indices[3 * t], centre) << t;
        EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.begin() + 6),
                  (std::vector<std::uint32_t>{
                      centre, terrain_vertex_index(0, 1, 0), terrain_vertex_index(0, 0, 0), centre,
                      terrain_vertex_index(0, 2, 0), terrain_vertex_index(0, 1, 0)}));
        // Triangle 4 runs from outline point (4, 0) straight to (4, 4), since the neighbour on
        // that side is a fan too and the edge needs no points between.
        EXPECT_EQ(indices[3 * 4 + 1], terrain_vertex_index(0, 4, 4));
        // The eleventh triangle belongs to the next block, which shows that the first one ended
        // after ten.
        EXPECT_NE(indices[3 * 10], centre);
    }
}

TEST(CoarseGround, AHoleMakesItsBlockFullAndItsNeighboursKeepTheSharedEdge) {
    SceneTile tile = testing::bare_tile({0, 0});
    // 21 / 4 and 22 / 4 both round down to 5. The ground is flat, so the hole alone can make this
    // block full.
    packgen::set_cell(tile.server.blocked, 21, 22);  // block (5, 5), an inner one
    const std::vector<std::uint32_t> indices = coarse_ground_indices(tile, 4.0f);
    // The block draws its 15 other cells (30 triangles), each neighbour 3 more than a fan.
    EXPECT_EQ(triangles(indices), kFlatTriangles - 4 + 30 + 4 * 3);

    // Block (6, 5) lies in chunk 2 * 16 + 3 at offset (0, 4): its edge towards block (5, 5)
    // carries the points (0, 1), (0, 2) and (0, 3).
    const std::uint32_t chunk = 2 * 16 + 3;
    const std::uint32_t centre = terrain_vertex_index(chunk, 2, 6);
    std::vector<std::uint32_t> edge;
    for (std::size_t t = 0; t < triangles(indices); ++t) {
        // Fan triangles start with their block's centre, so this picks out block (6, 5).
        if (indices[3 * t] != centre) continue;
        for (const std::uint32_t q : {5u, 6u, 7u}) {
            // The third index is the current outline point. In chunk coordinates the block's rows
            // 1 to 3 are 5 to 7, as it starts at row 4.
            if (indices[3 * t + 2] == terrain_vertex_index(chunk, 0, q)) edge.push_back(q);
        }
    }
    // The order is descending because the outline runs round the block and takes this edge from
    // (0, 4) back towards (0, 0).
    EXPECT_EQ(edge, (std::vector<std::uint32_t>{7, 6, 5}));
}

// Checks that the comparison is strict and ignores the sign of the deviation. nextafter gives the
// closest float above 0.5, so the cases straddle the limit as tightly as possible. A full block
// has 32 triangles in place of 4, and its four neighbours gain 3 each, 4520 in all.
TEST(CoarseGround, OnlyADeviationBeyondTheToleranceMakesABlockFull) {
    struct Case {
        const char* what;
        float height;
        std::size_t triangles;
    };
    const Case cases[] = {
        {"exactly at the tolerance", 0.5f, kFlatTriangles},
        {"just beyond it", std::nextafter(0.5f, 1.0f), kFlatTriangles - 4 + 32 + 4 * 3},
        {"just beyond it downwards", -std::nextafter(0.5f, 1.0f), kFlatTriangles - 4 + 32 + 4 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneTile tile = testing::bare_tile({0, 0});
        // Sample (1, 1) of block (5, 5): only that block's fan passes over it.
        tile.server.ground[21 * 129 + 21] = c.height;
        // The single-sample test and the whole list must agree: the block turns full exactly when
        // this sample deviates.
        EXPECT_EQ(fan_deviates(tile, 5, 5, 1, 1, 0.5f), c.triangles != kFlatTriangles);
        EXPECT_EQ(triangles(coarse_ground_indices(tile, 0.5f)), c.triangles);
    }
    // A slope is a fan at every tolerance.
    SceneTile slope = testing::bare_tile({0, 0});
    // Heights climb from 0 to 32 along x, far more than the tolerance, but they form a plane.
    // Steps of 0.25 are exact in floating point, so the input itself carries no rounding error.
    for (std::size_t z = 0; z < 129; ++z) {
        for (std::size_t x = 0; x < 129; ++x)
            slope.server.ground[z * 129 + x] = 0.25f * static_cast<float>(x);
    }
    // The count equals that of flat ground, so the measure is distance from the fan and not a
    // difference in height.
    EXPECT_EQ(triangles(coarse_ground_indices(slope, 0.5f)), kFlatTriangles);
}

}  // namespace
}  // namespace qm::scene
