// test-labels: forest
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "qm_render/scene/overview_mesh.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"
#include "qm_render/scene/water_mesh.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::scene {
namespace {

// Copies the nth vertex out of the mesh's raw bytes. The copy avoids reading a Vertex in place,
// where the byte buffer promises neither its type nor its alignment.
template <typename Vertex>
Vertex vertex_at(const MeshData& mesh, std::size_t n) {
    Vertex v;
    EXPECT_LE((n + 1) * sizeof(Vertex), mesh.vertices.size());
    std::memcpy(&v, mesh.vertices.data() + n * sizeof(Vertex), sizeof(Vertex));
    return v;
}

// Gives twelve consecutive byte values, so a swapped channel or colour index shows up: base 10
// gives {10, 11, 12}, {13, 14, 15}, {16, 17, 18} and {19, 20, 21}.
formats::CellColours colours(std::uint8_t base) {
    formats::CellColours c;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto b = static_cast<std::uint8_t>(base + 3 * k);
        c.colours[k] = {b, static_cast<std::uint8_t>(b + 1), static_cast<std::uint8_t>(b + 2)};
    }
    return c;
}

formats::CellColours flat(std::uint8_t value) {
    formats::CellColours c;
    for (auto& rgb : c.colours) rgb = {value, value, value};
    return c;
}

// Ground at 10, no water; every vertex own colour 0, every chunk forest colour 255.
overview::OverviewTile overview_data() {
    overview::OverviewTile data;
    data.ground.assign(kOverviewVertices, 10.0f);
    // Minus infinity lies below any finite ground, so no vertex is wet until a test raises its
    // water.
    data.water.assign(kOverviewVertices, -std::numeric_limits<float>::infinity());
    data.sample_colours.assign(kOverviewVertices, flat(0));
    data.cell_colours.assign(256, flat(255));
    // Full strength in each chunk: with full cover the forest colour 255 replaces the ground
    // colour 0 entirely.
    data.cell_bytes.assign(256, 255);
    return data;
}

TEST(OverviewMesh, IsAFixedGridOfTwoTrianglesACell) {
    overview::OverviewTile data = overview_data();
    // Row 2, column 5 of the 33 x 33 grid. With 16 units between vertices it must land at x = 80,
    // z = 32.
    data.ground[33 * 2 + 5] = 42.0f;
    const MeshData mesh = overview_mesh(data, flat(1), nullptr);
    // 33 x 33 vertices of 24 bytes each, and 32 x 32 cells of 6 indices each.
    EXPECT_EQ(mesh.vertex_count, 1089u);
    EXPECT_EQ(mesh.vertices.size(), 1089u * 24);
    ASSERT_EQ(mesh.indices.size(), 6144u);
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 33, 1, 1, 33, 34}));
    // First vertex of the last cell, 1054; its far corner g + 34 = 1088 is the last vertex of the
    // grid.
    const std::uint32_t g = 33 * 31 + 31;
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.end() - 6, mesh.indices.end()),
              (std::vector<std::uint32_t>{g, g + 33, g + 1, g + 1, g + 33, g + 34}));
    const auto v = vertex_at<OverviewMeshVertex>(mesh, 33 * 2 + 5);
    EXPECT_EQ(v.x, 80.0f);
    EXPECT_EQ(v.y, 42.0f);
    EXPECT_EQ(v.z, 32.0f);
}

TEST(OverviewMesh, FadesTowardsTheForestByCoverAndStrength) {
    overview::OverviewTile data = overview_data();
    // Vertex 0 gets distinct colours, but chunk 0 at full strength and cover hides them until the
    // end of the test sets its strength to 0.
    data.sample_colours[0] = colours(10);
    data.cell_colours[255] = flat(200);
    // Chunk 1 loses its strength while its cover stays 255; chunks 2 and 3 below change cover and
    // keep full strength. Each factor is thus tested by itself.
    data.cell_bytes[1] = 0;
    std::array<std::uint8_t, 256> cover{};
    cover.fill(255);
    cover[2] = 0;
    cover[3] = 128;
    // Chunk 255 has its own forest colour, 200, so the last two cases can tell it from the other
    // chunks, with and without cover.
    cover[255] = 0;
    // Vertex (row i, column j): its chunk is min(j / 2, 15) + 16 min(i / 2, 15).
    struct Case {
        const char* what;
        std::size_t i, j;
        bool with_cover;
        formats::CellColours expected;
    } cases[] = {
        {"no cover list counts as full cover", 1, 4, false, flat(255)},
        {"full cover shows the forest colour", 0, 0, true, flat(255)},
        {"strength 0 keeps the ground colour", 0, 2, true, flat(0)},
        {"cover 0 keeps the ground colour", 0, 5, true, flat(0)},
        {"half cover", 1, 6, true, flat(128)},  // (255 x 32640 + 32512) / 65025
        {"row and column 32 belong to chunk 255", 32, 32, false, flat(200)},
        {"chunk 255 without cover", 32, 32, true, flat(0)},
    };
    // The mesh is built anew for each case because the cover argument differs. Row 1, column 6
    // falls in chunk 3, whose cover 128 times strength 255 gives the 32640 of the half-cover case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MeshData mesh = overview_mesh(data, flat(1), c.with_cover ? &cover : nullptr);
        const auto v = vertex_at<OverviewMeshVertex>(mesh, 33 * c.i + c.j);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(v.red[k], c.expected.colours[k].red);
            EXPECT_EQ(v.green[k], c.expected.colours[k].green);
            EXPECT_EQ(v.blue[k], c.expected.colours[k].blue);
        }
    }
    // Ground colour bytes 10, 11, 12, 13, ... go to red, green, blue by position.
    data.cell_bytes[0] = 0;
    // With no cover list and strength 0 in chunk 0, the ground colours of vertex 0 come through
    // unblended. Entry k of each channel array holds colour k, so red collects bytes 0, 3, 6 and
    // 9.
    const auto v = vertex_at<OverviewMeshVertex>(overview_mesh(data, flat(1), nullptr), 0);
    EXPECT_EQ(v.red, (std::array<std::uint8_t, 4>{10, 13, 16, 19}));
    EXPECT_EQ(v.green, (std::array<std::uint8_t, 4>{11, 14, 17, 20}));
    EXPECT_EQ(v.blue, (std::array<std::uint8_t, 4>{12, 15, 18, 21}));
}

TEST(OverviewMesh, WaterAboveTheGroundTakesTheWaterColour) {
    overview::OverviewTile data = overview_data();
    data.water[0] = 12.0f;
    data.water[1] = 10.0f;  // level with the ground: ground
    // A comparison with NaN is false, so this vertex must count as dry.
    data.water[2] = std::numeric_limits<float>::quiet_NaN();
    const MeshData mesh = overview_mesh(data, colours(50), nullptr);
    const auto wet = vertex_at<OverviewMeshVertex>(mesh, 0);
    EXPECT_EQ(wet.y, 12.0f);
    // The wet vertex keeps pure water colour although its chunk has full forest strength, so the
    // forest fade doesn't apply to water.
    EXPECT_EQ(wet.red, (std::array<std::uint8_t, 4>{50, 53, 56, 59}));
    for (const std::size_t n : {1, 2}) {
        const auto dry = vertex_at<OverviewMeshVertex>(mesh, n);
        EXPECT_EQ(dry.y, 10.0f);
        // Dry vertices of the same chunk do fade, fully, to the forest colour 255.
        EXPECT_EQ(dry.red, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    }
}

// Ground at 2 under a surface of 5, 6 or 7, so depths are 3, 4 or 5. The layer starts with no
// water cells; each test sets its own.
SceneTile watery_tile() {
    SceneTile tile = testing::bare_tile({0, 0}, 2.0f);
    tile::WaterLayer water;
    water.heights.resize(tile::kSampleCount);
    // The row length 129 is a multiple of 3, so the height depends on the column alone: columns 0,
    // 1 and 2 stand at 5, 6 and 7.
    for (std::size_t k = 0; k < water.heights.size(); ++k) water.heights[k] = 5.0f + float(k % 3);
    tile.server.water = water;
    tile.client.water_looks = {{{1, 2, 3, 4}, {0.5f, -0.25f}, 0}};
    return tile;
}

TEST(WaterMesh, OneQuadPerWaterCellWithItsLook) {
    EXPECT_EQ(water_mesh(testing::bare_tile({0, 0})), MeshData{});
    SceneTile tile = watery_tile();
    EXPECT_EQ(water_mesh(tile), MeshData{});  // water, but no cell under it
    // Cells are given as x, z. The mesh goes row by row, so (3, 2) owns vertices 0 to 3, (0, 5)
    // owns 4 to 7 and (1, 5) owns 8 to 11.
    packgen::set_cell(tile.server.water->cells, 3, 2);
    packgen::set_cell(tile.server.water->cells, 0, 5);
    packgen::set_cell(tile.server.water->cells, 1, 5);
    // Look bytes count from 1: byte 1 selects the tile's single look, and byte 2 on the next line
    // has none to select.
    tile.client.water_look_cells[3 + 128 * 2] = 1;
    tile.client.water_look_cells[0 + 128 * 5] = 2;  // past the looks
    const MeshData mesh = water_mesh(tile);
    ASSERT_EQ(mesh.vertex_count, 12u);
    EXPECT_EQ(mesh.vertices.size(), 12u * 28);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7, 8, 10,
                                                        9, 9, 10, 11}));
    const auto& heights = tile.server.water->heights;
    // Expected vertex at sample column i, row j: positions are 4 units apart and depth is the
    // surface less the ground height 2.
    const auto corner = [&](std::size_t i, std::size_t j, std::uint32_t look, float fx, float fz) {
        const float surface = heights[i + 129 * j];
        return WaterMeshVertex{4.0f * float(i), surface, 4.0f * float(j), look, fx, fz,
                               surface - 2.0f};
    };
    // Look bytes 1, 2, 3, 4 are packed from the low byte up into 0x04030201.
    EXPECT_EQ(vertex_at<WaterMeshVertex>(mesh, 0), corner(3, 2, 0x04030201, 0.5f, -0.25f));
    EXPECT_EQ(vertex_at<WaterMeshVertex>(mesh, 1), corner(4, 2, 0x04030201, 0.5f, -0.25f));
    EXPECT_EQ(vertex_at<WaterMeshVertex>(mesh, 2), corner(3, 3, 0x04030201, 0.5f, -0.25f));
    EXPECT_EQ(vertex_at<WaterMeshVertex>(mesh, 3), corner(4, 3, 0x04030201, 0.5f, -0.25f));
    EXPECT_EQ(vertex_at<WaterMeshVertex>(mesh, 4), corner(0, 5, kDefaultWaterLook, 0, 0));
    // Last corner of cell (1, 5), whose look byte was not set here; it takes the default look with
    // no flow.
    EXPECT_EQ(vertex_at<WaterMeshVertex>(mesh, 11), corner(2, 6, kDefaultWaterLook, 0, 0));
}

TEST(WaterMesh, AFullyFloodedTileHasNoSharedCorners) {
    SceneTile tile = watery_tile();
    // Sets every cell bit, the largest mesh a tile can give: 128 x 128 cells of 4 vertices and 6
    // indices. Shared corners would leave only 129 x 129 = 16641 vertices.
    tile.server.water->cells.bytes.fill(0xFF);
    const MeshData mesh = water_mesh(tile);
    EXPECT_EQ(mesh.vertex_count, 65536u);
    EXPECT_EQ(mesh.vertices.size(), 65536u * 28);
    EXPECT_EQ(mesh.indices.size(), 98304u);
    EXPECT_EQ(mesh.indices.back(), 65535u);
}

}  // namespace
}  // namespace qm::scene
