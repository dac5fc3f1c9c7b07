// test-labels: forest
#include "qm_render/scene/grass.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "qm_render/scene/testing/forest_fixture.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::scene {
namespace {

constexpr std::size_t kSide = tile::kSamplesPerSide;

// A tile rising along both axes, with the given grass density in the given cells.
SceneTile grassy_tile(TileKey key, std::initializer_list<std::array<std::size_t, 3>> cells) {
    SceneTile tile = testing::bare_tile(key);
    for (std::size_t j = 0; j < kSide; ++j) {
        for (std::size_t i = 0; i < kSide; ++i) {
            tile.server.ground[i + kSide * j] =
                0.5f * static_cast<float>(i) + static_cast<float>(j % 7);
        }
    }
    // The upper byte is set to 3 so that the expected counts hold only if the grass code masks it
    // away: density 16 is stored as 0x0310 and must still count as 16.
    for (const auto& [x, z, density] : cells) {
        tile.client.ground_cover[z * kSide + x] = static_cast<std::uint16_t>(0x0300 | density);
    }
    return tile;
}

std::size_t blades_in_cell(std::span<const GrassBlade> blades, std::size_t x, std::size_t z) {
    std::size_t n = 0;
    for (const GrassBlade& b : blades) {
        // Cells are 4 units wide and blade positions are not negative, so truncating the quotient
        // gives the cell: x = 10.73 lies in cell 2.
        n += static_cast<std::size_t>(b.x / 4.0f) == x && static_cast<std::size_t>(b.z / 4.0f) == z;
    }
    return n;
}

// With 16 blades per full cell the counts follow from integer division by 255: density 255 gives
// 16, 16 gives 1, 15 gives 0 and 128 gives 2048 / 255 = 8.
TEST(Grass, DensityGivesTheBladeCountAndHolesAndWaterGiveNone) {
    SceneTile tile = grassy_tile(
        {1, 2},
        {{0, 0, 255}, {1, 0, 16}, {2, 0, 15}, {3, 0, 255}, {4, 0, 255}, {7, 7, 128}, {8, 0, 255}});
    // This cell has full density, so its count of zero can come from the blocked bit alone.
    packgen::set_cell(tile.server.blocked, 3, 0);
    const auto open = grass_instances(tile, 0, {}, 16);
    EXPECT_EQ(blades_in_cell(open, 0, 0), 16u);
    EXPECT_EQ(blades_in_cell(open, 1, 0), 1u);
    EXPECT_EQ(blades_in_cell(open, 2, 0), 0u);
    EXPECT_EQ(blades_in_cell(open, 3, 0), 0u);  // a hole
    EXPECT_EQ(blades_in_cell(open, 7, 7), 8u);
    EXPECT_EQ(open.size(), 16u + 1u + 16u + 8u);  // cell (8, 0) is in chunk 1
    EXPECT_EQ(grass_instances(tile, 1, {}, 16).size(), 16u);

    tile::WaterLayer water;
    water.heights.assign(kSide * kSide, 100.0f);
    // Cell (4, 0) grew 16 blades while the tile was dry. The grass code looks at the cell bit of
    // the water layer, not at its heights.
    packgen::set_cell(water.cells, 4, 0);
    tile.server.water = water;
    EXPECT_EQ(blades_in_cell(grass_instances(tile, 0, {}, 16), 4, 0), 0u);
    EXPECT_EQ(grass_instances(tile, 0, {}, 0).size(), 0u);
}

TEST(Grass, BladesStandOnTheGroundWithTheirHashedValues) {
    const SceneTile tile = grassy_tile({1, 2}, {{2, 5, 16}, {4, 5, 16}, {0, 0, 255}});
    const auto blades = grass_instances(tile, 0, {}, 16);
    // Cells are walked row by row along x, so the 16 blades of cell (0, 0) come first, then one
    // each from (2, 5) and (4, 5). Index 16 is therefore the blade of cell (2, 5).
    ASSERT_EQ(blades.size(), 18u);
    // Cell (2, 5) of tile (1, 2), blade 0, worked out apart from this code.
    const GrassBlade& b = blades[16];
    EXPECT_EQ(b.x, 10.73003101348877f);
    EXPECT_EQ(b.z, 22.804637908935547f);
    EXPECT_EQ(b.turn, 4.708853721618652f);
    EXPECT_FLOAT_EQ(b.scale, 0.927308201789856f);
    EXPECT_EQ(b.thin, 0.08895289897918701f);
    for (const GrassBlade& g : blades) {
        EXPECT_FLOAT_EQ(g.y, tile.ground_height(g.x, g.z));
        EXPECT_GE(g.turn, 0.0f);
        EXPECT_LT(g.turn, 2.0f * std::numbers::pi_v<float>);
        EXPECT_GE(g.scale, 0.8f);
        EXPECT_LT(g.scale, 1.2f);
        EXPECT_EQ(g.unused, (std::array<float, 2>{}));
        EXPECT_EQ(g.tilt, 0.0f);
        EXPECT_EQ(g.one, 1.0f);
    }
    // The same inputs give the same blades; tiles 65,536 apart share the pattern.
    EXPECT_EQ(grass_instances(tile, 0, {}, 16), blades);
    // 2 - 65536 is -65534, whose low 16 bits are 2 again, and 1 + 65536 keeps 1, so both tiles
    // build the same keys.
    const SceneTile far =
        grassy_tile({1 + 65536, 2 - 65536}, {{2, 5, 16}, {4, 5, 16}, {0, 0, 255}});
    EXPECT_EQ(grass_instances(far, 0, {}, 16), blades);
    const SceneTile next = grassy_tile({2, 2}, {{2, 5, 16}, {4, 5, 16}, {0, 0, 255}});
    EXPECT_NE(grass_instances(next, 0, {}, 16), blades);
}

TEST(Grass, PlantsKeepMostBladesAwayInsideOneAndAHalfTimesTheirScale) {
    const SceneTile tile = grassy_tile({1, 2}, {{2, 5, 16}, {4, 5, 16}});
    const auto open = grass_instances(tile, 0, {}, 16);
    ASSERT_EQ(open.size(), 2u);
    const GrassBlade a = open[0];  // its keep-out value is 0.84: it stays near a plant
    const GrassBlade b = open[1];  // 0.38: it gives way
    // Of these values the grass code reads x, z and scale; the others have no effect on the
    // blades.
    const auto plant_at = [](float x, float z, float scale) {
        return PlantInstance{x, 0, z, 0, scale, 0, 1, 0, 0};
    };
    // Both plants stand exactly at their reach, 1.5 * 1 and 1.5 * 2. The test is strict, 2.25 >
    // 2.25 and 9 > 9 both fail, so neither blade is put to the draw.
    const std::vector<PlantInstance> at_the_edge = {plant_at(a.x, a.z + 1.5f, 1.0f),
                                                    plant_at(b.x, b.z + 3.0f, 2.0f)};
    EXPECT_EQ(grass_instances(tile, 0, at_the_edge, 16), open);
    // Now 1.4 squared is 1.96, below 2.25, and 2.9 squared is 8.41, below 9. Both blades are
    // inside, and the threshold of 0.7 keeps 0.84 and drops 0.38.
    const std::vector<PlantInstance> inside = {plant_at(a.x, a.z + 1.4f, 1.0f),
                                               plant_at(b.x, b.z + 2.9f, 2.0f)};
    EXPECT_EQ(grass_instances(tile, 0, inside, 16), (std::vector<GrassBlade>{a}));

    // Under one wide plant about 30 % of a full chunk survives.
    const SceneTile full = grassy_tile({1, 2}, {});
    SceneTile dense = full;
    for (auto& c : dense.client.ground_cover) c = 255;
    // The chunk spans 0 to 32 on both axes, so its corners lie about 22.6 from the plant, well
    // within the reach of 60. Each of the 64 * 16 blades is drawn for, and about 307 are expected
    // to stay.
    const std::vector<PlantInstance> canopy = {plant_at(16, 16, 40.0f)};
    const auto all = grass_instances(dense, 0, {}, 16);
    const auto kept = grass_instances(dense, 0, canopy, 16);
    ASSERT_EQ(all.size(), 1024u);
    EXPECT_GT(kept.size(), 250u);
    EXPECT_LT(kept.size(), 365u);
    // The survivors are a subsequence of the open blades.
    std::size_t i = 0;
    // The index only moves forward, so a survivor that was changed or reordered runs it to the end
    // and fails the assertion.
    for (const GrassBlade& k : kept) {
        while (i < all.size() && !(all[i] == k)) ++i;
        ASSERT_LT(i, all.size());
    }
}

}  // namespace
}  // namespace qm::scene
