// test-labels: plants gpu
#include "qm_render/world/plant_events.hpp"

#include <gtest/gtest.h>

#include "qm_render/scene/testing/forest_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::forest {
namespace {

// In the wrapping case the signed tick is 2^31 + 20 when read as unsigned; less 2^31 - 1 that
// leaves 21 ticks, or 21/20 s at 20 ticks a second.
TEST(PlacedTime, TheEventsTickOnTheWalksClock) {
    EXPECT_FLOAT_EQ(placed_time(50.0f, 140, 100, 20), 48.0f);
    EXPECT_EQ(placed_time(50.0f, 90, 100, 20), 50.0f) << "a tick still to come is now";
    EXPECT_FLOAT_EQ(placed_time(50.0f, 140, 100, 0), 10.0f) << "a rate of 0 counts as 1";
    // Ticks past 2^31 wrap as the world's do.
    EXPECT_FLOAT_EQ(placed_time(50.0f, -2147483647 - 1 + 20, 2147483647u, 20), 50.0f - 21.0f / 20.0f);
}

// SetUp makes a renderer with no continent and load() adds one with a single bare tile at (0, 0),
// so a test can apply events before and after.
class PlantEvents : public world::testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        make_renderer(8, 8);
    }
    void load() {
        scene::Scene scene;
        scene.tiles.push_back(qm::testing::bare_tile({0, 0}));
        renderer().install_continent(gpu::plain_continent(std::move(scene)));
    }
};

TEST_F(PlantEvents, AnUnknownPlantClassIsRefusedEvenWithoutAContinent) {
    const Sites sites{.tile_x = 0, .tile_z = 0, .plant_class = 5};
    EXPECT_EQ(apply_plant_event(renderer(), sites, 1.0f, 0, 20), std::unexpected(std::string(foliage::kUnknownPlantClass)));
    // Class 4 is the last one accepted, and with no continent the event succeeds without doing
    // anything.
    EXPECT_TRUE(apply_plant_event(renderer(), Sites{.plant_class = 4}, 1.0f, 0, 20).has_value());
    load();
    EXPECT_FALSE(apply_plant_event(renderer(), sites, 1.0f, 0, 20).has_value());
}

TEST_F(PlantEvents, TheFirstEventSwitchesToTheWorldsForestAndOverviewColoursMarkTheTile) {
    load();
    // The reference stays good through the test because no other continent is installed after it.
    const gpu::ContinentGpu& continent = *renderer().continent();
    EXPECT_FALSE(continent.tiles[0].live());
    // A tile that is not loaded changes nothing and is no error.
    EXPECT_TRUE(apply_plant_event(renderer(), OverviewColours{5, 5, std::vector<std::uint8_t>(256, 1)}, 1.0f, 0, 20));
    // The event named tile (5, 5), yet tile (0, 0) is live now: the switch covers the whole
    // continent.
    EXPECT_TRUE(continent.tiles[0].live());
    EXPECT_FALSE(continent.tiles[0].cover_changed);
    EXPECT_TRUE(apply_plant_event(renderer(), OverviewColours{0, 0, std::vector<std::uint8_t>(255, 1)}, 1.0f, 0, 20));
    EXPECT_FALSE(continent.tiles[0].cover_changed) << "255 bytes are ignored";
    // The colours are taken only at the full size, one byte for each of the tile's 16 x 16 chunks.
    EXPECT_TRUE(apply_plant_event(renderer(), OverviewColours{0, 0, std::vector<std::uint8_t>(256, 1)}, 1.0f, 0, 20));
    EXPECT_TRUE(continent.tiles[0].cover_changed);
}

}  // namespace
}  // namespace qm::forest
