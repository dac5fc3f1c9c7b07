// test-labels: local_packs character_gpu globe
#include "qm_render/character/exported_tile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qm_formats/tile.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::gpu {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A tile with every cell blocked, so the ground adds nothing and a test sees just the cells it
// opens or the prisms it adds.
tile::ServerTile holed_tile() {
    tile::ServerTile t = packgen::flat_tile({0, 0}, 10.0f);
    t.blocked.bytes.fill(0xFF);
    return t;
}

// Goes through the written bytes, so each case also passes the tile reader before any mesh is
// built.
Result<LocalMesh> validate(const tile::ServerTile& t) { return validate_exported_tile(packgen::write_server_tile(t)); }

// The smallest and largest scaled coordinate on each axis.
std::pair<std::array<float, 3>, std::array<float, 3>> bounds(const LocalMesh& mesh) {
    // Starting from infinities lets the first vertex set both ends. A mesh that came back without
    // an error has at least one.
    std::array<float, 3> low{kInf, kInf, kInf};
    std::array<float, 3> high{-kInf, -kInf, -kInf};
    for (const LocalMeshVertex& v : mesh.vertices) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], v.position[a]);
            high[a] = std::max(high[a], v.position[a]);
        }
    }
    return {low, high};
}

TEST(ExportedTile, AFlatTileIsTwoUpwardTrianglesPerCellFillingTheCube) {
    // The second tile starts at x = -1536, z = 3584. Centring must remove that offset, so both
    // keys expect the same bounds.
    for (const TileKey key : {TileKey{0, 0}, TileKey{-3, 7}}) {
        SCOPED_TRACE(key.x);
        const auto mesh = validate(packgen::flat_tile(key, 10.0f));
        ASSERT_TRUE(mesh.has_value()) << mesh.error();
        EXPECT_EQ(mesh->tile, key);
        // 128 x 128 cells give 16,384 squares and so 32,768 triangles.
        ASSERT_EQ(mesh->vertices.size(), 3u * 32'768u);
        for (const LocalMeshVertex& v : mesh->vertices) {
            ASSERT_EQ(v.normal, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
            ASSERT_EQ(v.color, kGroundColour);
            // Every height is 10 and so is the centre's, which makes the difference exactly 0.
            ASSERT_EQ(v.position[1], 0.0f);
        }
        const auto [low, high] = bounds(*mesh);
        // The tile is 512 wide, so an edge lies 256 from the centre: 256 / 512 * 1.8 = 0.9.
        EXPECT_FLOAT_EQ(low[0], -0.9f);
        EXPECT_FLOAT_EQ(high[0], 0.9f);
        EXPECT_FLOAT_EQ(low[2], -0.9f);
        EXPECT_FLOAT_EQ(high[2], 0.9f);
    }
}

TEST(ExportedTile, GroundTrianglesFollowTheCornerHeightsAndSkipHoles) {
    tile::ServerTile t = holed_tile();
    // Only cell (1, 2) keeps its ground; its four corners at different heights.
    t.blocked.bytes[(1 + 128 * 2) / 8] &= static_cast<std::uint8_t>(~(1u << 1));
    // Heights are stored 129 to a row, one more than the cells, because neighbouring cells share
    // corners. Cell (1, 2) uses samples 259, 260, 388 and 389.
    t.ground[1 + 129 * 2] = 1.0f;
    t.ground[2 + 129 * 2] = 2.0f;
    t.ground[1 + 129 * 3] = 3.0f;
    t.ground[2 + 129 * 3] = 4.0f;
    const auto mesh = validate(t);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    ASSERT_EQ(mesh->vertices.size(), 6u);
    // Corners in the order A: (x0, h00, z0), (x0, h01, z1), (x1, h10, z0); B: (x1, h10, z0),
    // (x0, h01, z1), (x1, h11, z1); scaled around the cell's centre (6, 2.5, 10) by 1.8 / 4.
    const auto scaled = [](float x, float y, float z) {
        // The heights span just 3, so the cell's width of 4 sets the scale. Corner (4, 1, 8)
        // becomes (-0.9, -0.675, -0.9).
        return std::array<float, 3>{(x - 6.0f) / 4.0f * 1.8f, (y - 2.5f) / 4.0f * 1.8f, (z - 10.0f) / 4.0f * 1.8f};
    };
    const std::array<std::array<float, 3>, 6> corners{scaled(4, 1, 8),  scaled(4, 3, 12), scaled(8, 2, 8),
                                                      scaled(8, 2, 8),  scaled(4, 3, 12), scaled(8, 4, 12)};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(mesh->vertices[i].position[a], corners[i][a]);
        const auto& n = mesh->vertices[i].normal;
        // The two triangles lie in planes of their own here, so each normal is checked for unit
        // length and not against a fixed direction.
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-6f);
        EXPECT_GT(n[1], 0.0f) << "the ground faces up";
    }
}

TEST(ExportedTile, OnlySolidPrismsAreDrawn) {
    tile::ServerTile t = holed_tile();
    t.prisms.push_back(packgen::box_prism(1, tile::ColliderKind::solid, 10, 10, 20, 30, 5, 15));
    auto mesh = validate(t);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    EXPECT_EQ(mesh->vertices.size(), 3u * 12u);  // two caps of two, four walls of two
    for (const LocalMeshVertex& v : mesh->vertices) EXPECT_EQ(v.color, kSolidColour);
    // Its longest side (z, 20) spans the cube; the others keep their proportions.
    const auto [low, high] = bounds(*mesh);
    EXPECT_FLOAT_EQ(high[2] - low[2], 1.8f);
    // 10 units of the longest 20 give 10 / 20 * 1.8 = 0.9.
    EXPECT_FLOAT_EQ(high[0] - low[0], 0.9f);
    EXPECT_FLOAT_EQ(high[1] - low[1], 0.9f);

    // The box that was drawn above now counts as water, and a climb surface joins it. With all the
    // ground blocked, nothing is left to draw.
    t.prisms[0].kind = tile::ColliderKind::water_volume;
    t.prisms.push_back(packgen::box_prism(2, tile::ColliderKind::climb_surface, 40, 40, 50, 50, 5, 15));
    EXPECT_EQ(validate(t), std::unexpected(kNoDrawableGeometry));
}

TEST(ExportedTile, ATinyMeshIsScaledByTheLeastExtent) {
    tile::ServerTile t = holed_tile();
    // Floats near 100 lie about 7.6e-6 apart, so a corner can be rounded by 3.8e-6, or 0.0007
    // after scaling. The tolerance of 1e-3 leaves room for that.
    t.prisms.push_back(packgen::box_prism(1, tile::ColliderKind::solid, 100.0f, 100.0f, 100.004f, 100.004f, 5.0f,
                                          5.002f));
    const auto mesh = validate(t);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    const auto [low, high] = bounds(*mesh);
    // Each side well under 0.01: scaled by 1.8 / 0.01 = 180.
    EXPECT_NEAR(high[0] - low[0], 0.004f * 180.0f, 1e-3f);
    EXPECT_NEAR(high[1] - low[1], 0.002f * 180.0f, 1e-3f);
}

TEST(ExportedTile, GeometryFarFromTheOriginIsRefused) {
    // Bottom and top so high that their sum, and so the centre, overflows.
    tile::ServerTile t = holed_tile();
    // Each height fits a float by itself, but 2e38 + 3e38 passes the limit of about 3.4e38. The
    // span of 1e38 stays finite, so it is the infinite centre that makes the scaled heights
    // infinite.
    t.prisms.push_back(packgen::box_prism(1, tile::ColliderKind::solid, 0, 0, 4, 4, 2e38f, 3e38f));
    EXPECT_EQ(validate(t), std::unexpected(kGeometryOutOfRange));
}

TEST(ExportedTile, BytesThatAreNoTileGiveTheReadersText) {
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'Q', 'M', 'T', 'L', 9, 0, 0, 0},
          std::vector<std::uint8_t>(64, 0)}) {
        // The reader is asked directly for the expected text, so this test holds whatever its
        // wording is.
        const auto read = tile::read_server_tile(bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(validate_exported_tile(bytes), std::unexpected(read.error()));
    }
}

TEST(ExportedTile, ATriangleWithoutAUsableCrossProductFacesUp) {
    struct Case {
        const char* name;
        std::array<float, 3> p0, p1, p2;
        std::array<float, 3> normal;
    };
    // The second case is the first with its last two points swapped, which turns the normal over.
    // In the last, 3e38 * 3e38 becomes infinite, so the length is not finite and the fallback
    // applies.
    const Case cases[] = {
        {"flat", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"facing down", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"points on a line", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}},
        {"one point thrice", {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {0, 1, 0}},
        {"a cross product that overflows", {0, 0, 0}, {3e38f, 0, 0}, {0, 3e38f, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(internal::flat_normal(c.p0, c.p1, c.p2), c.normal);
    }
}

}  // namespace
}  // namespace qm::gpu
