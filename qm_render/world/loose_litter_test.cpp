// test-labels: plants
#include "qm_render/world/loose_litter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "qm_render/scene/forest.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::world {
namespace {

constexpr std::uint16_t kOak = 4;

// Leaves at full shade in season 0 and bare in season 1: all of them fall in between.
foliage::FoliageSet oak() {
    foliage::FoliageSet set = qm::testing::species_with(kOak, {.canopy_radius = 2.0f});
    set.litter_meshes.resize(2);
    for (auto& mesh : set.litter_meshes) mesh.indices = {0, 1, 2};
    // One byte a season, the lowest for season 0: 0xFF there and 0 for season 1 shed the whole
    // crown. Equal bytes shed nothing.
    set.litter_code = 0x000000FF;
    return set;
}

// A changed hash would move the litter, so its values are pinned. They compare exactly: the
// numerators lie below 2^24 = 16777216, and dividing by a power of two loses no bits in a double.
TEST(PlacementHash, FixedVectors) {
    EXPECT_EQ(unit_hash(0), 0.0);
    EXPECT_EQ(unit_hash(1), 11818684.0 / 16777216.0);
    EXPECT_EQ(unit_hash(0xB), 15713982.0 / 16777216.0);
    EXPECT_EQ(unit_hash(12345), 1561259.0 / 16777216.0);
    EXPECT_EQ(unit_hash(0xDEADBEEFCAFEF00Dull), 15819357.0 / 16777216.0);
}

// The half rounds up before the one is added: 53 / 2 = 26.5 becomes 27, so 28, while 80 / 2 + 1 is
// 41.
TEST(GroundLitter, ReachIsHalfTheDistanceInCellsAndOneMore) {
    EXPECT_EQ(litter_reach(53.0f), 28);
    EXPECT_EQ(litter_reach(80.0f), 41);
}

// One bare tile with one litter map. `frame` points at `species` and is built from `phases`, so
// both must stay declared above it.
struct LitterFixture {
    gpu::ContinentGpu continent;
    scene::SpeciesMap species{{kOak, oak()}};
    std::vector<float> phases{0.5f};
    LitterFrame frame{&species, 100, 20, 0.0f, 0.0f, 53.0f, phases};

    LitterFixture() {
        scene::Scene scene;
        scene.tiles.push_back(qm::testing::bare_tile({0, 0}, 1.0f));
        continent = gpu::plain_continent(std::move(scene));
        continent.litter_maps.resize(1);
    }
    // `cell` is one index into a grid 256 cells wide, each 2 units across: 10 + 256 * 10 begins at
    // (20, 20), where the default camera stands.
    void litter_at(std::uint64_t cell, std::uint16_t density, std::uint16_t kind = kOak) {
        continent.litter_maps[0].density[cell] = density;
        continent.litter_maps[0].species[cell] = kind;
    }
    std::size_t items(std::array<float, 3> camera = {20.0f, 1.0f, 20.0f}) {
        InstanceGroups groups;
        PlantCounters counters;
        ground_litter(frame, continent, 0, camera, groups, counters);
        std::size_t n = 0;
        for (const auto& [key, list] : groups) {
            EXPECT_TRUE(std::holds_alternative<Litter>(key));
            n += list.size();
        }
        EXPECT_EQ(counters.litter_at_rest + counters.litter_moving, n);
        return n;
    }
};

// Density / 4 rounds up, then stops at 24: 5 gives 2, 93 gives 23.25 and so 24, and 400 would give
// 100 but stays at 24.
TEST(GroundLitter, ACellHoldsAnItemPerFourOfDensityUpTo24) {
    for (const auto& [density, want] : {std::pair{1, 1u}, {4, 1u}, {5, 2u}, {93, 24u}, {400, 24u}}) {
        SCOPED_TRACE(density);
        LitterFixture f;
        f.litter_at(10 + 256 * 10, static_cast<std::uint16_t>(density));
        EXPECT_EQ(f.items(), want);
    }
}

TEST(GroundLitter, SnowDepthOneBuriesEveryItemAndUnknownKindsShowNone) {
    LitterFixture f;
    f.litter_at(10 + 256 * 10, 93);
    f.litter_at(11 + 256 * 10, 93, 77);  // no such species
    f.frame.snow = 1.0f;
    EXPECT_EQ(f.items(), 0u);
    f.frame.snow = 0.0f;
    // Exactly 24 also shows that the cell of kind 77 added nothing, and that the zero above came
    // from the snow and not from an empty map.
    EXPECT_EQ(f.items(), 24u);
}

TEST(GroundLitter, OnlyCellsWithinReachAndItemsWithinTheDistanceShow) {
    LitterFixture f;
    // In view this cell would show 10 items. From x = 80 the camera is in cell 40, 30 cells off
    // and past the reach of 28; x = -200 is 100 cells before the tile begins.
    f.litter_at(10 + 256 * 10, 40);
    EXPECT_EQ(f.items({20.0f + 60.0f, 1.0f, 20.0f}), 0u) << "30 cells away";
    EXPECT_EQ(f.items({-200.0f, 1.0f, 20.0f}), 0u) << "the camera far off the tile's edge";
}

TEST(GroundLitter, TheSameTickPlacesTheSameBytes) {
    LitterFixture f;
    for (std::uint64_t c = 0; c < 40; ++c) f.litter_at(c * 257, 50);
    const auto bytes = [&] {
        InstanceGroups groups;
        PlantCounters counters;
        ground_litter(f.frame, f.continent, 0, {20.0f, 1.0f, 20.0f}, groups, counters);
        std::vector<std::byte> out;
        std::vector<FoliageDraw> draws;
        foliage_instances({&f.species, {}}, {}, out, groups, draws);
        return out;
    };
    const auto first = bytes();
    // Two empty buffers would compare equal and prove nothing.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, bytes());
}

TEST(LeafDrops, OnlyStagesTwoToFourOfSpeciesWithLeavesShed) {
    LitterFixture f;
    gpu::TileGpu tile;
    // A plant's last value is its stage. Each of the eight stages gets a chunk list of its own, so
    // the drops are expected in stage order.
    for (std::uint8_t stage = 0; stage < 8; ++stage)
        tile.chunk_lists[stage].push_back({10.0f, 1.0f, 10.0f, 0.0f, 1.0f, stage, kOak, 0, stage});
    // Stage 3 would shed; the species missing from the map is what keeps this plant out.
    tile.chunk_lists[9].push_back({10.0f, 1.0f, 10.0f, 0.0f, 1.0f, 99, 77, 0, 3});
    std::vector<LeafDrop> drops;
    leaf_drops(f.frame, tile, 3, {}, drops);
    ASSERT_EQ(drops.size(), 3u);
    EXPECT_EQ(drops[0].plant.stage, 2);
    EXPECT_EQ(drops[2].plant.stage, 4);
    EXPECT_EQ(drops[1].tile, 3u);
}

// A live tile with one tree site in chunk 5, whose tree the world fells at tick 3000 and
// grows again at 9000: the forest's own handlers keep the chunk's list and crown history.
struct FelledTree {
    static constexpr std::uint32_t kFelled = 3000, kRegrown = 9000;
    gpu::ContinentGpu continent;
    scene::SpeciesMap species{{kOak, oak()}};
    // Tick 12000 is 9000 after the felling, less than the 12100 ticks a leaf can last, so the
    // felled tree still counts.
    LitterFrame frame{&species, 12000, 20, 1.0f, 0.0f, 53.0f, {}};
    FelledTree() {
        scene::Scene scene;
        scene.species = species;
        scene::SceneTile tile = qm::testing::bare_tile({0, 0}, 1.0f);
        tile.client.slot_tables[0] = {kOak};
        qm::testing::set_sites(tile, 0, {qm::testing::site_at(40, 170.0f, 5.0f, 0x30)});
        scene.tiles = {std::move(tile)};
        continent = gpu::plain_continent(std::move(scene));
        gpu::build_plant_instances(&continent);
    }
    // Sets the site's present state: 0x30 is a tree of stage 3, 0x10 a sapling, 0xF0 a felled
    // tree. A failed ASSERT_TRUE leaves this helper but does not stop the calling test.
    void stand(std::uint8_t state) {
        const std::uint8_t states[] = {state};
        ASSERT_TRUE(gpu::build_forest_sites(&continent, 0, 0, 5, 0, states, 0.0f));
    }
    // An entry holds a tick, the site's index and the state the site had until that tick; the
    // tests list them oldest first.
    void history(std::vector<gpu::CrownSiteEntry> entries) {
        ASSERT_TRUE(gpu::build_crown_sites(&continent, 0, 0, 5, entries));
    }
    std::vector<LeafDrop> drops() {
        std::vector<LeafDrop> out;
        leaf_drops(frame, continent.tiles[0], 0, continent.crown_histories, out);
        return out;
    }
    // Builds the expected plant from its site at stage 3 and not from the live lists, so it can be
    // had after the felling too.
    scene::PlantInstance tree() const {
        const auto& tile = continent.scene.tiles[0];
        return *scene::site_instance(tile, 0, plant::chunk_sites(tile.client.plant_sites[0], 5)[0], kOak, 3,
                                     continent.scene.species);
    }
};

// Spans come newest first, and 0xFFFFFFFF means no end yet. For the regrown tree the present state
// opens at 9000. The entry at 9000 says 0xF0 stood before it, which sheds nothing, so 3000 to 9000
// has no span; the entry at 3000 says 0x30 stood before it and gives 0 to 3000.
TEST(LeafDrops, AFelledTreeShedsUntilItsFellingAndARegrownOneFromItsRegrowth) {
    struct Case {
        const char* what;
        std::uint8_t standing;  // the site's state now
        std::vector<gpu::CrownSiteEntry> history;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    } cases[] = {
        {"standing, no history", 0x30, {}, {{0, 0xFFFFFFFFu}}},
        {"felled", 0xF0, {{FelledTree::kFelled, 0, 0x30}}, {{0, FelledTree::kFelled}}},
        {"felled and grown again",
         0x30,
         {{FelledTree::kFelled, 0, 0x30}, {FelledTree::kRegrown, 0, 0xF0}},
         {{FelledTree::kRegrown, 0xFFFFFFFFu}, {0, FelledTree::kFelled}}},
        // A sapling sheds nothing, felled or standing.
        {"a felled sapling", 0xF0, {{FelledTree::kFelled, 0, 0x10}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FelledTree f;
        f.stand(c.standing);
        f.history(c.history);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
        for (const LeafDrop& d : f.drops()) {
            EXPECT_EQ(d.plant, f.tree());
            EXPECT_EQ(d.tile, 0u);
            spans.emplace_back(d.start, d.end);
        }
        EXPECT_EQ(spans, c.spans);
    }
}

TEST(LeafDrops, AFelledTreeLongerAgoThanTheLeavesLastIsNoLongerACandidate) {
    FelledTree f;
    f.stand(0xF0);
    f.history({{FelledTree::kFelled, 0, 0x30}});
    // 605 s at 20 ticks a second is 12100 ticks, so the tree drops out at tick 15100 and is still
    // listed at 15099.
    f.frame.tick = FelledTree::kFelled + 605 * 20;
    EXPECT_TRUE(f.drops().empty());
    f.frame.tick -= 1;
    EXPECT_EQ(f.drops().size(), 1u);
    // The world reset forgets the history with the live forest: the pack's tree stands again.
    forest::reset_world(&f.continent);
    const auto drops = f.drops();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].start, 0u);
    EXPECT_EQ(drops[0].end, 0xFFFFFFFFu);
}

struct Leaf {
    Instance instance;
    bool moving;
};

struct LeafFixture : LitterFixture {
    LeafDrop drop{0, {100.0f, 1.0f, 100.0f, 0.0f, 1.0f, 0x1234, kOak, 0, 3}, 0, 0xFFFFFFFFu};
    std::array<double, 3> camera{100.0, 1.0, 100.0};

    LeafFixture() { frame.wind = 1.0f; }
    std::vector<Leaf> leaves(std::uint32_t tick) {
        frame.tick = tick;
        // The phases must cover each period that can still have a leaf lying: a leaf lasts 12100
        // ticks and a period 600. At tick 12800, `first` is 700 / 600 = 1 and the current period
        // 21, so 21 entries. The comparison keeps the unsigned subtraction from wrapping early on.
        const std::uint64_t first = (tick > 12100 ? tick - 12100 : 0) / 600;
        phases.assign(tick / 600 - first + 1, 0.5f);
        frame.period_phases = phases;
        InstanceGroups groups;
        PlantCounters counters;
        falling_leaves(frame, continent.scene.tiles, std::span(&drop, 1), camera, groups, counters);
        std::vector<Leaf> out;
        for (const auto& [key, list] : groups)
            for (const Instance& i : list) out.push_back({i, false});
        EXPECT_EQ(counters.litter_moving + counters.litter_at_rest, out.size());
        // With one leaf, its motion is the counter's.
        if (out.size() == 1) out[0].moving = counters.litter_moving == 1;
        return out;
    }
};

TEST(FallingLeaves, ALeafFallsForThreeSecondsSinksFrom603AndIsGoneAt605) {
    LeafFixture f;
    // Within the first period only period 0 can drop: find its drop tick.
    std::optional<std::uint32_t> dropped;
    for (std::uint32_t t = 0; t < 600 && !dropped; ++t)
        if (!f.leaves(t).empty()) dropped = t;
    ASSERT_TRUE(dropped.has_value());
    const std::uint32_t t0 = *dropped;
    // The leaf must land before period 1 begins at tick 600, or a second leaf could break the
    // counts of one below.
    ASSERT_LT(t0 + 60, 600u);
    const auto falling = f.leaves(t0 + 40);
    ASSERT_EQ(falling.size(), 1u);
    EXPECT_TRUE(falling[0].moving) << "40 ticks old at 20 a second";
    const auto resting = f.leaves(t0 + 60);
    ASSERT_EQ(resting.size(), 1u);
    EXPECT_FALSE(resting[0].moving);
    const Instance rest = resting[0].instance;
    EXPECT_FLOAT_EQ(rest.position[1], 1.02f) << "on the ground";
    EXPECT_GT(falling[0].instance.position[1], rest.position[1]);
    EXPECT_LE(std::hypot(rest.position[0] - 100.0f, rest.position[2] - 100.0f), 2.0f + 1e-4f);

    // By now leaves of some twenty later periods lie around as well, so the first is known by its
    // exact x and z, which stay the same while it rests.
    const auto find = [&](std::uint32_t tick) -> std::optional<Instance> {
        for (const Leaf& leaf : f.leaves(tick))
            if (leaf.instance.position[2] == rest.position[2] && leaf.instance.position[0] == rest.position[0])
                return leaf.instance;
        return std::nullopt;
    };
    const auto at_603 = find(t0 + 603 * 20);
    ASSERT_TRUE(at_603.has_value());
    EXPECT_EQ(*at_603, rest) << "unchanged until 603 s";
    // Sinking moves it down, so look it up by its x alone.
    bool sunk = false;
    for (const Leaf& leaf : f.leaves(t0 + 604 * 20)) {
        if (leaf.instance.position[0] != rest.position[0]) continue;
        // One second into the two of sinking, the leaf is at half its scale.
        EXPECT_FLOAT_EQ(leaf.instance.position[1], 1.02f - 0.075f);
        EXPECT_FLOAT_EQ(leaf.instance.scale, rest.scale * 0.5f);
        sunk = true;
    }
    EXPECT_TRUE(sunk);
    for (const Leaf& leaf : f.leaves(t0 + 605 * 20)) EXPECT_NE(leaf.instance.position[0], rest.position[0]);
}

TEST(FallingLeaves, AFelledPlantDropsNothingFromItsEndAndARegrownOneNothingBeforeItsStart) {
    LeafFixture f;
    // At tick 12000 even the first leaf is younger than 12100 ticks, so none has gone yet. Period
    // 20 starts on this very tick and may or may not have dropped, hence 20 or 21 leaves and a
    // check for at least 20.
    const std::uint32_t now = 20 * 600;  // periods 0 to 20; period 20 has dropped only at its start
    const std::size_t all = f.leaves(now).size();
    EXPECT_GE(all, 20u) << "every period drops one leaf at full chance";
    f.drop.end = 600 * 5;
    EXPECT_EQ(f.leaves(now).size(), 5u) << "periods 0 to 4";
    f.drop.end = 0xFFFFFFFFu;
    f.drop.start = 600 * 5;
    EXPECT_EQ(f.leaves(now).size(), all - 5) << "periods 5 on";
    // Leaves land on their own tile whatever the reach.
    f.drop = {0, {0.5f, 1.0f, 511.5f, 0.0f, 9.0f, 0x99, kOak, 0, 3}, 0, 0xFFFFFFFFu};
    // The camera has to follow the plant: left behind, it would be too far off for the leaves to
    // show and the loop would check nothing.
    f.camera = {0.5, 1.0, 511.5};
    for (const Leaf& leaf : f.leaves(now)) {
        EXPECT_GE(leaf.instance.position[2], 0.0f);
        EXPECT_LE(leaf.instance.position[2], 511.99f);
    }
}

TEST(FallingLeaves, NoLossBetweenSeasonsDropsNoLeaf) {
    LeafFixture f;
    // `frame` holds a pointer to the map, so the change reaches it without being set again.
    f.species.at(kOak).litter_code = 0x80808080;
    EXPECT_TRUE(f.leaves(20 * 600).empty());
}

}  // namespace
}  // namespace qm::world
