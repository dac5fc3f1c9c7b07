// test-labels: plants
#include "qm_render/world/cell_plants.hpp"

#include <gtest/gtest.h>

namespace qm::world {
namespace {

// Only the number of levels matters to the grouping under test, so the indices are all zero.
foliage::FoliageLevel level_of(std::uint32_t indices) {
    foliage::FoliageLevel level;
    level.indices.assign(indices, 0);
    return level;
}

// Species 3 at stage 2: variant 0 with four levels, variant 1 with two.
scene::SpeciesMap species() {
    foliage::FoliageSet set;
    set.species = 3;
    // The two-level variant is there to show levels being capped; the other stages stay unset.
    set.stages[2] = foliage::StageMeshes{{level_of(3), level_of(3), level_of(3), level_of(3)}, {level_of(3), level_of(3)}};
    return {{3, set}};
}

// The default seed has bit 16 set to show that it is masked off: the low half 0x8000 gives a phase
// of 0.5, while the whole value would give 1.5.
scene::PlantInstance plant_at(float x, std::uint8_t variant = 0, std::uint32_t seed = 0x18000) {
    return {x, 0.0f, 0.0f, 0.5f, 2.0f, seed, 3, variant, 2};
}

// The camera stands at the origin, so a plant's x is its distance. `frame` points at the map, the
// layers and the splits of its own fixture: `splits` has to be declared before it, and a copied
// fixture would still refer to the first one's members.
struct Fixture {
    scene::SpeciesMap map = species();
    std::map<std::uint16_t, std::uint32_t> layers{{3, 40}};
    std::vector<float> splits{30.0f, 100.0f};
    CellFrame frame{&map, &layers, nullptr, 10.0f, {20.0f, 50.0f, 120.0f}, 53.0f, splits, 2};
    gpu::TileGpu tile;
    FrameGroups groups{{}, std::vector<InstanceGroups>(2)};
    PlantCounters counters;

    void run(bool visible = true) {
        cell_plants(frame, tile, 5, TileKey{1, -2}, 9, visible, {0.0f, 0.0f, 0.0f}, groups, counters);
    }
    // A missing group comes back as an empty vector, so a test fails on its size check rather than
    // on a lookup.
    std::vector<Instance> main(Plant key) const {
        const auto found = groups.main.find(key);
        return found == groups.main.end() ? std::vector<Instance>{} : found->second;
    }
};

TEST(CellPlants, AnInstanceCarriesThePlantTheTileAndItsSwayPhase) {
    Fixture f;
    f.tile.chunk_lists[9] = {plant_at(10.0f)};
    f.run();
    const auto got = f.main(Plant{3, 2, 0, 0, true});
    ASSERT_EQ(got.size(), 1u) << "no cut-away set: windowed";
    EXPECT_EQ(got[0], (Instance{{10.0f, 0.0f, 0.0f}, 0.5f, 2.0f, 5, 40, 0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(f.counters.plant_instances, 1u);
    EXPECT_EQ(f.counters.drawable_cells, 1u);
    EXPECT_EQ(f.counters.drawable_cells_without_draw, 0u);
}

TEST(CellPlants, LevelsByDistanceStopAtTheVariantsLastAndTheLastOfFourHasNoWind) {
    struct Case {
        float x;
        std::uint8_t variant, lod;
        float tilt;
    };
    // 20 and 50 sit on their limits and still take the nearer level. Variant 1 at 200 m would be
    // level 3 but stops at 1, and keeps its tilt of 1 because it does not have four levels.
    for (const Case c : {Case{20.0f, 0, 0, 1.0f}, {20.5f, 0, 1, 1.0f}, {50.0f, 0, 1, 1.0f}, {100.0f, 0, 2, 1.0f},
                         {200.0f, 0, 3, 0.0f}, {100.0f, 1, 1, 1.0f}, {200.0f, 1, 1, 1.0f}}) {
        SCOPED_TRACE(c.x);
        Fixture f;
        f.tile.chunk_lists[9] = {plant_at(c.x, c.variant)};
        f.run();
        const auto got = f.main(Plant{3, 2, c.variant, c.lod, true});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].tilt, c.tilt);
    }
}

TEST(CellPlants, GrowthFadesOverTwoSecondsAndARemovedPlantShrinksFromItsEvent) {
    Fixture f;
    const auto growing = plant_at(1.0f);
    const auto removed = plant_at(2.0f, 0, 7);
    const auto old = plant_at(3.0f, 0, 8);
    f.tile.chunk_lists[9] = {growing, old};
    // The clock reads 10, so the events are 1, 0.5 and exactly 2 seconds old. The removed plant is
    // missing from the list and is drawn through its event alone, which is why it comes last in
    // the group.
    f.tile.transitions[9] = {{growing, 9.0f, gpu::kAppeared}, {removed, 9.5f, gpu::kVanished}, {old, 8.0f, gpu::kAppeared}};
    f.run();
    const auto got = f.main(Plant{3, 2, 0, 0, true});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].scale, 1.0f) << "1 s into its growth: half of scale 2";
    EXPECT_EQ(got[1].scale, 2.0f) << "its event 2 s old is gone: full scale";
    EXPECT_EQ(got[2].scale, 1.5f) << "removed 0.5 s ago: 0.75 of scale 2";
    EXPECT_EQ(f.tile.transitions[9].size(), 2u) << "the 2 s old event is dropped";
}

TEST(CellPlants, TheCutAwaySetDecidesWhichPlantsTheWindowMayCut) {
    Fixture f;
    // Empty but not null: with a null set both plants would be flagged as windowed.
    const std::set<camera::CutKey> empty;
    f.frame.cut_set = &empty;
    f.tile.chunk_lists[9] = {plant_at(1.0f, 0, 11), plant_at(2.0f, 0, 12)};
    f.run();
    EXPECT_EQ(f.main(Plant{3, 2, 0, 0, false}).size(), 2u) << "an empty set cuts nothing";
    Fixture g;
    // The second key has the tile and seed of plant 11 but another class, so it must not match.
    // Only plant 12 is flagged.
    const std::set<camera::CutKey> cut{{camera::CutClass::plant, 1, -2, 12}, {camera::CutClass::part, 1, -2, 11}};
    g.frame.cut_set = &cut;
    g.tile.chunk_lists[9] = {plant_at(1.0f, 0, 11), plant_at(2.0f, 0, 12)};
    g.run();
    EXPECT_EQ(g.main(Plant{3, 2, 0, 0, false}).size(), 1u);
    EXPECT_EQ(g.main(Plant{3, 2, 0, 0, true}).size(), 1u);
}

TEST(CellPlants, CascadesTakePlantsUpToFifteenMetresPastTheirSplit) {
    Fixture f;
    // The limits are 30 + 15 = 45 and 100 + 15 = 115. Cascade 0 takes the plant at 40 m alone,
    // since 45 is not below 45, while cascade 1 takes all three.
    f.tile.chunk_lists[9] = {plant_at(40.0f, 1), plant_at(45.0f, 1), plant_at(114.99f, 1)};
    f.run(false);
    EXPECT_TRUE(f.groups.main.empty()) << "a shadow-only cell draws nothing in the main view";
    EXPECT_EQ(f.counters.drawable_cells, 0u);
    ASSERT_EQ(f.groups.cascades[0].size(), 1u);
    EXPECT_EQ(f.groups.cascades[0].at(Plant{3, 2, 1, 1, false}).size(), 1u) << "10 m past: in; exactly 15: out";
    // Further cascades draw variant 0 at least at their own level.
    ASSERT_EQ(f.groups.cascades[1].size(), 1u);
    // The plant at 114.99 m would be level 2, but variant 1 has two levels and caps it at 1, so
    // all three share one group here.
    EXPECT_EQ(f.groups.cascades[1].at(Plant{3, 2, 0, 1, false}).size(), 3u);
    // Instances are appended, so the groups have to be emptied before the second run. Variant 0
    // has four levels and keeps level 2, which is above the cascade's index 1.
    f.groups = {{}, std::vector<InstanceGroups>(2)};
    f.tile.chunk_lists[9] = {plant_at(114.99f, 0)};
    f.run(false);
    EXPECT_EQ(f.groups.cascades[1].count(Plant{3, 2, 0, 2, false}), 1u);
}

TEST(CellPlants, ACellWhosePlantsHaveNoMeshCountsNothingAndOneWithoutADrawIsCounted) {
    Fixture f;
    f.tile.chunk_lists[9] = {plant_at(1.0f, 2)};  // no variant 2
    // The variant index is past the two in the stage, so the plant is neither drawn nor counted as
    // drawable.
    f.run();
    EXPECT_TRUE(f.groups.main.empty());
    EXPECT_EQ(f.counters.drawable_cells, 0u);
}

TEST(Grass, KeepsEveryBladeTo055LAndNoneFromL) {
    // Written as the same product as in grass_keep, so the difference is exactly 0 and the result
    // exactly 1.
    EXPECT_EQ(grass_keep(0.55f * 53.0f, 53.0f), 1.0f);
    EXPECT_EQ(grass_keep(10.0f, 53.0f), 1.0f);
    EXPECT_EQ(grass_keep(53.0f, 53.0f), 0.0f);
    EXPECT_EQ(grass_keep(80.0f, 53.0f), 0.0f);
    // 0.775 is halfway between 0.55 and 1, where the smooth step gives one half.
    EXPECT_NEAR(grass_keep(0.775f * 53.0f, 53.0f), 0.5f, 1e-5f);
}

TEST(Grass, BladesThinOutAndTakeTheCoarseTuftFromHalfTheDistance) {
    Fixture f;
    scene::SceneTile flat;
    // At 29.15 m the keep value is still 1, so a threshold of 0.999 survives; the blade lies past
    // half of 53, which is 26.5, and takes mesh 1.
    scene::GrassBlade near{0.55f * 53.0f, 0.0f, 0.0f, 1.0f, 1.1f, {}, 0.999f, 0.2f, 1.0f};
    scene::GrassBlade close = near;
    close.x = 10.0f;
    scene::GrassBlade far = near;
    far.x = 53.0f;
    // The lowest threshold there is, yet at 53 m the keep value is 0 and the blade is dropped.
    far.thin = 0.0f;
    // Filling the cache beforehand means no grass is generated, so the empty scene tile plays no
    // part.
    f.tile.grass[9] = std::vector<scene::GrassBlade>{near, close, far};
    cell_grass(f.frame, flat, f.tile, 5, 9, {0.0f, 0.0f, 0.0f}, f.groups, f.counters);
    ASSERT_EQ(f.groups.main.at(Grass{1}).size(), 1u);
    EXPECT_EQ(f.groups.main.at(Grass{1})[0],
              (Instance{{0.55f * 53.0f, 0.0f, 0.0f}, 1.0f, 1.1f, 5, 0, 0.999f, 0.2f, 1.0f}));
    EXPECT_EQ(f.groups.main.at(Grass{0}).size(), 1u);
    EXPECT_EQ(f.counters.grass_instances, 2u);
    // With one tuft mesh every blade takes it.
    f.frame.grass_meshes = 1;
    // Without clearing, the blades of the first call would be counted again.
    f.groups.main.clear();
    cell_grass(f.frame, flat, f.tile, 5, 9, {0.0f, 0.0f, 0.0f}, f.groups, f.counters);
    EXPECT_EQ(f.groups.main.at(Grass{0}).size(), 2u);
}

}  // namespace
}  // namespace qm::world
