// test-labels: pick
#include "qm_client/walk/pick/sites.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_formats/plant.hpp"

namespace qm::pick {
namespace {

constexpr std::uint16_t kBerry = 501;    // class 1: harvestable
constexpr std::uint16_t kBramble = 502;  // class 1
constexpr std::uint16_t kFlower = 503;   // class 2
constexpr std::uint16_t kOak = 601;      // class 0: a tree

// One site of the plant or tree layer. The state's high four bits are the stage, with 0x80 for
// unusable, and its low four the slot: 0x41 is stage 4 in slot 1.
struct Site {
    std::uint32_t number;
    Position local;
    std::uint8_t state;  // as the world last sent it
};

struct TileSpec {
    TileKey key;
    std::vector<Site> plants;
    std::vector<Site> trees;
    std::vector<formats::PlantAnchor> placed;
};

// The stage is only filled in; trees_within goes by an anchor's species and position.
formats::PlantAnchor placed(std::uint16_t species, Position local) {
    formats::PlantAnchor anchor;
    anchor.species = species;
    anchor.stage = 5;
    anchor.position = local;
    return anchor;
}

plant::PlantSites site_list(const std::vector<Site>& sites) {
    std::vector<plant::PlantSite> list;
    for (const Site& s : sites) list.push_back({s.number, s.local, 0});
    return plant::bucket_sites(std::move(list));
}

// The states of every chunk that holds one of the sites, in the chunk's site order.
void give_states(gpu::TileGpu& tile, const plant::PlantSites& list, std::uint8_t layer, const std::vector<Site>& sites) {
    // Looked up by number because the bucketed list need not keep the order the sites were written
    // in. Numbers must therefore be unique within a layer of a tile: of two equal ones, the later
    // state would serve both.
    std::map<std::uint32_t, std::uint8_t> by_number;
    for (const Site& s : sites) by_number[s.number] = s.state;
    // A chunk without sites gets no push, so its state list stays as it was.
    for (std::uint32_t chunk = 0; chunk < plant::kChunkCount; ++chunk) {
        for (const plant::PlantSite& site : plant::chunk_sites(list, chunk)) {
            tile.site_states[chunk][layer].push_back(by_number.at(site.grid_index));
        }
    }
}

// Builds the scene first and the states last, because the state lists belong to the gpu tiles that
// plain_continent makes. States are matched to specs by index, so tile i of the continent must be
// spec i.
gpu::ContinentGpu continent_of(const std::vector<TileSpec>& specs) {
    scene::Scene scene;
    for (const auto& [code, klass] : std::map<std::uint16_t, std::uint8_t>{
             {kBerry, 1}, {kBramble, 1}, {kFlower, 2}, {kOak, 0}}) {
        scene.species[code].species = code;
        scene.species[code].plant_class = klass;
    }
    for (const TileSpec& spec : specs) {
        scene::SceneTile tile;
        tile.key = spec.key;
        // Slot 3 of the plants is empty.
        tile.client.slot_tables[kPlantLayer] = {kBerry, kBramble, kFlower};
        tile.client.slot_tables[kTreeLayer] = {kOak};
        // Each layer starts as an empty bucketed list, so the layers no test fills have that form
        // too; the two that the queries read are replaced next.
        for (plant::PlantSites& list : tile.client.plant_sites) list = plant::bucket_sites({});
        tile.client.plant_sites[kPlantLayer] = site_list(spec.plants);
        tile.client.plant_sites[kTreeLayer] = site_list(spec.trees);
        tile.client.anchors = spec.placed;
        scene.tiles.push_back(std::move(tile));
    }
    gpu::ContinentGpu continent = gpu::plain_continent(std::move(scene));
    for (std::size_t slot = 0; slot < specs.size(); ++slot) {
        const formats::ClientTile& client = continent.scene.tiles[slot].client;
        give_states(continent.tiles[slot], client.plant_sites[kPlantLayer], kPlantLayer, specs[slot].plants);
        give_states(continent.tiles[slot], client.plant_sites[kTreeLayer], kTreeLayer, specs[slot].trees);
    }
    return continent;
}

// The ids in list order, so a comparison checks the sorting as well as the choice of plants.
std::vector<std::uint64_t> plant_ids(const std::vector<PlantEntry>& list) {
    std::vector<std::uint64_t> ids;
    for (const PlantEntry& e : list) ids.push_back(e.id);
    return ids;
}

TEST(PlantsWithin, APlayerOnACellBorderLooksAtTheThreeCellsFromTheOneItStandsIn) {
    // x = 64.0 is cell 2: cells 1 to 3 are looked at, whatever the radius.
    const auto continent = continent_of({{{0, 0},
                                          {{1, {16.0f, 0.0f, 16.0f}, 0x40},
                                           {2, {48.0f, 0.0f, 16.0f}, 0x40},
                                           {3, {80.0f, 0.0f, 16.0f}, 0x40},
                                           {4, {112.0f, 0.0f, 16.0f}, 0x40},
                                           {5, {144.0f, 0.0f, 16.0f}, 0x40}},
                                          {},
                                          {}}});
    // The radius would reach sites 1 and 5, at 48 m and 80 m, but they lie in cells 0 and 4. Site
    // 4, also 48 m away, is in cell 3 and is listed.
    const auto list = plants_within(continent, Position{64.0f, 0.0f, 16.0f}, 100.0f);
    // Two at 16 m: equal distances go by id.
    EXPECT_EQ(plant_ids(list), (std::vector<std::uint64_t>{2, 3, 4}));
    ASSERT_EQ(list.size(), 3u);
    // 48 - 64 = -16, and squared that is 256.
    EXPECT_EQ(list[0].squared_distance, 256.0f);
    EXPECT_EQ(list[0].position, (std::array<double, 3>{48.0, 0.0, 16.0}));
    EXPECT_EQ(list[0].species, kBerry);
}

TEST(PlantsWithin, OnlyRipePlantsOfHarvestableSpeciesWithShortSiteNumbersAreListed) {
    struct Case {
        const char* what;
        std::uint32_t number;
        std::uint8_t state;
        bool listed;
    };
    // Each case puts a single site in the tile, so its number and state alone decide. 0xC0 is the
    // ripe berry's 0x40 with the unusable bit set, and 0x3FFF and 0x4000 stand on either side of
    // the limit.
    const Case cases[] = {
        {"ripe berry", 10, 0x40, true},
        {"ripe bramble", 11, 0x41, true},
        {"ripe flower of class 2", 12, 0x42, false},
        {"ripe in an empty slot", 13, 0x43, false},
        {"a berry not yet ripe", 14, 0x30, false},
        {"a berry past ripe", 15, 0x50, false},
        {"no usable site", 16, 0xC0, false},
        {"the last short site number", 0x3FFF, 0x41, true},
        {"site number 0x4000", 0x4000, 0x41, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto continent = continent_of({{{0, 0}, {{c.number, {20.0f, 1.0f, 12.0f}, c.state}}, {}, {}}});
        // The site is 4 m off in x and in z at equal height, so the squared distance is 16 + 16 =
        // 32, far below the reach of 900.
        const auto list = plants_within(continent, Position{16.0f, 1.0f, 16.0f}, 30.0f);
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            // Tile (0, 0) adds nothing to the id, which leaves the bare site number.
            EXPECT_EQ(list[0].id, c.number);
            EXPECT_EQ(list[0].species, c.state == 0x40 ? kBerry : kBramble);
            EXPECT_EQ(list[0].squared_distance, 32.0f);
        }
    }
}

TEST(PlantsWithin, BucketsWithoutStatesAndSitesPastTheStateListAreLeftOut) {
    auto continent = continent_of({{{0, 0},
                                    {{1, {10.0f, 0.0f, 10.0f}, 0x40},
                                     {2, {11.0f, 0.0f, 10.0f}, 0x40},
                                     {3, {12.0f, 0.0f, 10.0f}, 0x40},
                                     {4, {40.0f, 0.0f, 10.0f}, 0x40}},
                                    {},
                                    {}}});
    // Site 3 is only 4 m from the player and would lead the list if it still had a state.
    continent.tiles[0].site_states[0][kPlantLayer].pop_back();  // bucket 0 names two of its three
    // Site 4 stands at x = 40, which is cell 1. At 24 m it is within the radius, so it is the
    // empty state list that leaves it out.
    continent.tiles[0].site_states[1][kPlantLayer].clear();     // bucket 1 has none: withdrawn
    const auto list = plants_within(continent, Position{16.0f, 0.0f, 10.0f}, 30.0f);
    // Site 2 is 5 m away and site 1 is 6 m, so the order is the reverse of their numbers.
    EXPECT_EQ(plant_ids(list), (std::vector<std::uint64_t>{2, 1}));
}

TEST(PlantsWithin, IdsHoldNegativeTilesAsSixteenBitsAndPositionsAreWorldPositions) {
    const auto continent = continent_of({{{-1, 2}, {{7, {500.0f, 3.0f, 6.0f}, 0x40}}, {}, {}}});
    // x = -10 falls in cell -1, which is column 15 of tile -1, and z = 1030 in cell 32, the first
    // row of tile 2. The plant's world x is -512 + 500 = -12, 2 m from the player, and its z is
    // 1024 + 6 = 1030.
    const auto list = plants_within(continent, Position{-10.0f, 3.0f, 1030.0f}, 5.0f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 0xFFFF'0002'0007u);
    EXPECT_EQ(list[0].position, (std::array<double, 3>{-12.0, 3.0, 1030.0}));
    EXPECT_EQ(list[0].squared_distance, 4.0f);
}

// Apart from the oak at x = 25, everything here lies within 4 m of (16, 0, 16), so a query from
// there with that radius picks sites by state and placed plants by species. Site 5's 0xA0 is stage
// 2 with the unusable bit set.
std::vector<TileSpec> grove() {
    return {{{0, 0},
             {},
             {{1, {19.9f, 0.0f, 16.0f}, 0x20},
              {2, {16.0f, 0.0f, 18.0f}, 0x60},
              {3, {17.0f, 0.0f, 16.0f}, 0x70},
              {4, {16.0f, 0.0f, 17.0f}, 0x10},
              {5, {15.0f, 0.0f, 16.0f}, 0xA0},
              {6, {16.0f, 0.0f, 19.0f}, 0x50}},
             {placed(kOak, {16.0f, 0.0f, 15.0f}), placed(kBerry, {16.0f, 0.0f, 16.5f}),
              placed(kOak, {25.0f, 0.0f, 16.0f})}}};
}

TEST(TreesWithin, SitesOfStagesTwoToSixNearestFirstThenTheLandmarks) {
    // The oak at x = 25 is 9 m away and drops out by distance. The sites left are 2 at 2 m, 6 at 3
    // m and 1 at 3.9 m.
    const auto list = trees_within(continent_of(grove()), Position{16.0f, 0.0f, 16.0f}, 4.0f);
    ASSERT_EQ(list.size(), 4u);
    // The felled tree (stage 6) is a log; stages 7 and 1 and unusable sites are not listed.
    EXPECT_EQ(list[0], (TreeEntry{TreeTag::site, 0x8000'0000'0000'0002u, {16.0, 0.0, 18.0}, 4.0f, 0}));
    EXPECT_EQ(list[1].id, 0x8000'0000'0000'0006u);
    EXPECT_EQ(list[1].standing, 1);
    EXPECT_EQ(list[2].id, 0x8000'0000'0000'0001u);
    // 19.9 has no exact float, so this distance is compared with a tolerance while the whole-metre
    // ones are compared exactly.
    EXPECT_NEAR(list[2].squared_distance, 3.9f * 3.9f, 1e-4f);
    // The landmark at 1 m comes after the site at 3.9 m; the placed berry bush is no tree.
    EXPECT_EQ(list[3], (TreeEntry{TreeTag::landmark, 0, {16.0, 0.0, 15.0}, 1.0f, 1}));
}

TEST(TreesWithin, LandmarksOfEveryTileLookedAtGoByDistanceThenTileOrder) {
    const auto continent = continent_of({{{0, 0}, {}, {}, {placed(kOak, {3.0f, 0.0f, 16.0f}), placed(kOak, {2.0f, 0.0f, 16.0f})}},
                                         {{-1, 0}, {}, {}, {placed(kOak, {511.0f, 0.0f, 16.0f})}},
                                         {{2, 0}, {}, {}, {placed(kOak, {0.0f, 0.0f, 16.0f})}}});
    // From x = 1 the oaks at 2 and 3 are 1 m and 2 m away. The one at local 511 of tile -1 has
    // world x -1, also 2 m away, so it ties with the oak at 3.
    const auto list = trees_within(continent, Position{1.0f, 0.0f, 16.0f}, 1000.0f);
    std::vector<double> xs;
    for (const TreeEntry& e : list) {
        EXPECT_EQ(e.tag, TreeTag::landmark);
        xs.push_back(e.position[0]);
    }
    // Tile (2, 0) is not among the tiles of the nine cells; at 2 m tile -1 comes before tile 0.
    EXPECT_EQ(xs, (std::vector<double>{2.0, -1.0, 3.0}));
}

TEST(SiteQueries, TilesBeyondSixteenBitsGiveNoSitesButKeepTheirLandmarks) {
    const Site plant{1, {16.0f, 0.0f, 17.0f}, 0x40};
    const Site tree{2, {16.0f, 0.0f, 18.0f}, 0x30};
    // 32767 is the last tile number that fits 16 signed bits; the other two are the first ones
    // past each end.
    for (const std::int32_t x : {32767, 32768, -32769}) {
        SCOPED_TRACE(x);
        const bool fits = x == 32767;
        const auto continent = continent_of({{{x, 0}, {plant}, {tree}, {placed(kOak, {16.0f, 0.0f, 19.0f})}}});
        // Whole multiples of 16 at this size are exact in f32, so the distances below come out
        // exact even this far from the origin.
        const Position own{static_cast<float>(x) * 512.0f + 16.0f, 0.0f, 16.0f};
        EXPECT_EQ(plants_within(continent, own, 5.0f).size(), fits ? 1u : 0u);
        const auto trees = trees_within(continent, own, 5.0f);
        // The landmark is there for all three tiles; the tree site adds a second entry only where
        // the tile number fits.
        ASSERT_EQ(trees.size(), fits ? 2u : 1u);
        EXPECT_EQ(trees.back().tag, TreeTag::landmark);
        EXPECT_EQ(trees.back().squared_distance, 9.0f);
    }
}

TEST(SiteQueries, WithoutAnOwnCharacterBothListsAreEmpty) {
    std::vector<TileSpec> tiles = grove();
    // The grove has no plants, so a ripe berry is put at the player's feet. The check with a
    // position then finds it, which shows that the empty lists after it are due to the missing
    // character.
    tiles[0].plants = {{1, {16.0f, 0.0f, 16.0f}, 0x40}};
    const auto continent = continent_of(tiles);
    EXPECT_FALSE(plants_within(continent, Position{16.0f, 0.0f, 16.0f}, 4.0f).empty());
    EXPECT_TRUE(plants_within(continent, std::nullopt, 4.0f).empty());
    EXPECT_TRUE(trees_within(continent, std::nullopt, 4.0f).empty());
}

TEST(SiteQueries, AWalkThatDrawsNoContinentListsNothing) {
    walk::Walk walk = walk_testing::make_walk(std::filesystem::temp_directory_path() / "no-packs-here");
    // An own character is set, so the lists are not empty merely for want of one.
    walk.frame.own = walk::OwnReport{};
    EXPECT_TRUE(plants_within(walk, 30.0f).empty());
    EXPECT_TRUE(trees_within(walk, 30.0f).empty());
}

}  // namespace
}  // namespace qm::pick
