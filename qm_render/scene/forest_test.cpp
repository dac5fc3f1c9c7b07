// test-labels: forest
#include "qm_render/scene/forest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_render/scene/reach.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::gpu {
namespace {

using testing::bare_tile;
using testing::set_sites;
using testing::site_at;
using testing::species_with;

constexpr std::uint16_t kOak = 40;
constexpr std::uint16_t kAsh = 41;
constexpr std::uint16_t kFern = 50;

// Tile (0, 0) between (-1, 0) and (1, 0). Its chunk 0 has three tree sites (oak at stage 4,
// ash at stage 4, empty), two fern sites at stage 3 and one placed oak; chunk 17 has one
// placed oak.
scene::Scene forest_scene() {
    scene::Scene scene;
    // The crown radius of 5 is what lets the oak site at x = 3 reach over the tile's edge at x =
    // 0.
    scene.species[kOak] = species_with(kOak, {.variants = 3, .canopy_radius = 5.0f});
    scene.species[kAsh] = species_with(kAsh);
    scene.species[kFern] = species_with(kFern, {.plant_class = 1});
    scene::SceneTile tile = bare_tile({0, 0});
    tile.client.slot_tables[0] = {kOak, kAsh};
    tile.client.slot_tables[1] = {kFern};
    // The third site is empty in the pack but still counts, so a tree report for this chunk needs
    // exactly three bytes.
    set_sites(tile, 0,
              {site_at(1, 3, 10, 0x40), site_at(2, 12, 20, 0x41), site_at(3, 20, 4, 0xF0)});
    set_sites(tile, 1, {site_at(5, 8, 8, 0x30), site_at(6, 16, 16, 0x30)});
    // Chunks are numbered row by row, 16 to a row: the oak at (40, 40) stands in column 1 of row
    // 1, which is chunk 17.
    tile.client.anchors = {{kOak, 2, 0, {25, 0, 25}, 0, 1.0f}, {kOak, 3, 1, {40, 0, 40}, 0, 1.0f}};
    // The order matters: it gives the tiles the slots 0, 1 and 2 that kCentre and the expected
    // sets of changed and dirty tiles rely on.
    scene.tiles = {bare_tile({-1, 0}), std::move(tile), bare_tile({1, 0})};
    return scene;
}

ContinentGpu forest_continent() { return plain_continent(forest_scene()); }

constexpr std::size_t kCentre = 1;  // the slot of tile (0, 0)

// The expected plants come from the scene's own function, so the tests that use this check which
// plants are drawn and in what order, not how one is placed.
std::vector<PlantInstance> placed_in(const ContinentGpu& continent, std::uint8_t chunk) {
    std::vector<PlantInstance> out;
    scene::append_placed_plants(out, continent.scene.tiles[kCentre], chunk,
                                continent.scene.species);
    return out;
}

TEST(TileSlots, FindTheFirstTileOfAKeyWithOrWithoutTheGrid) {
    scene::Scene scene;
    // The key (0, 0) appears twice, in slots 1 and 3; a lookup must give the first.
    for (const TileKey key : {TileKey{2, -1}, TileKey{0, 0}, TileKey{2, 1}, TileKey{0, 0}}) {
        scene.tiles.push_back(bare_tile(key));
    }
    scene::Scene scattered = scene;
    // One far tile stretches the key range so much that no grid is kept, and lookups have to work
    // without it.
    scattered.tiles.push_back(bare_tile({70000, 0}));
    const ContinentGpu dense = plain_continent(scene);
    ContinentGpu stale = plain_continent(scene);
    stale.scene.tiles.push_back(bare_tile({1, 1}));  // the grid no longer covers the tiles
    const ContinentGpu sparse = plain_continent(scattered);
    // The keys run from 0 to 2 in x and from -1 to 1 in z, so the grid has 3 by 3 cells, some of
    // them without a tile.
    EXPECT_EQ(dense.slot_grid.width, 3u);
    EXPECT_EQ(dense.slot_grid.depth, 3u);
    EXPECT_TRUE(sparse.slot_grid.slots.empty());
    // The key (1, 0) lies inside the grid but has no tile; (3, 0) and (0, -2) lie just outside.
    // The last key has the smallest 32-bit x, written as a difference because 2147483648 does not
    // fit an int, and must not wrap round into a cell.
    struct Case {
        TileKey key;
        std::optional<std::size_t> slot;
    } cases[] = {
        {{2, -1}, 0},
        {{0, 0}, 1},
        {{2, 1}, 2},
        {{1, 0}, std::nullopt},
        {{3, 0}, std::nullopt},
        {{0, -2}, std::nullopt},
        {{-2147483647 - 1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key.x) + ", " + std::to_string(c.key.z));
        // The grid, the lookup without one and the overload for a plain scene must agree on every
        // key.
        EXPECT_EQ(tile_slot(dense, c.key), c.slot);
        EXPECT_EQ(tile_slot(sparse, c.key), c.slot);
        EXPECT_EQ(tile_slot(dense.scene, c.key), c.slot);
    }
    EXPECT_EQ(tile_slot(sparse, {70000, 0}), 4u);
    // This tile was added after the grid was made, so the lookup must notice that the grid is out
    // of date and not answer that there is no such tile.
    EXPECT_EQ(tile_slot(stale, {1, 1}), 4u);
}

TEST(PlacedPlants, FallInTheirChunkAndNeedAMeshForTheirVariantAndStage) {
    scene::SpeciesMap species;
    // Two variants allow the indices 0 and 1, and only stages 1 and 2 have a mesh.
    species[kOak] = species_with(kOak, {.variants = 2, .stages = {1, 2}});
    scene::SceneTile tile = bare_tile({0, 0});
    // Positions outside the tile are clamped to its edge chunks. The four plants that must be left
    // out have x from 5 to 8 and so fall in chunk 16 with the first, where a wrongly accepted one
    // would raise the count.
    tile.client.anchors = {
        {kOak, 1, 0, {-3, 0, 40}, 0, 1.0f},   // column 0 of row 1
        {kOak, 1, 1, {600, 0, 40}, 0, 1.0f},  // column 15 of row 1
        {kOak, 1, 2, {5, 0, 40}, 0, 1.0f},    // variant equal to the mesh count
        {kOak, 8, 0, {6, 0, 40}, 0, 1.0f},    // stage 8
        {kOak, 3, 0, {7, 0, 40}, 0, 1.0f},    // a stage without a mesh
        {99, 1, 0, {8, 0, 40}, 0, 1.0f},      // an unknown species
    };
    const auto row_one = scene::tile_plants(tile, 16, species);
    ASSERT_EQ(row_one.size(), 1u);
    // Only the choice of chunk is clamped; the plant keeps its position outside the tile.
    EXPECT_EQ(row_one[0].x, -3.0f);
    const auto last_column = scene::tile_plants(tile, 31, species);
    ASSERT_EQ(last_column.size(), 1u);
    EXPECT_EQ(last_column[0].x, 600.0f);
    EXPECT_EQ(last_column[0].variant, 1);
}

TEST(LiveSwitch, SetsThePackForestAsideOnceForEveryTile) {
    ContinentGpu continent = forest_continent();
    // A copy, because the switch replaces the chunk lists.
    const ChunkLists pack = continent.tiles[kCentre].chunk_lists;
    ASSERT_EQ(pack[0].size(), 5u);  // two trees, two ferns, one placed oak
    // These flags describe the pack lists, so the switch has to drop them or the new lists would
    // pass as uploaded.
    continent.tiles[kCentre].chunk_uploads.emplace(kChunksPerTile, ChunkUpload{true});

    build_plant_instances(&continent);
    const TileGpu& tile = continent.tiles[kCentre];
    ASSERT_TRUE(tile.live());
    // The pack lists are kept whole, since a world restart puts them back.
    EXPECT_EQ(*tile.pack_lists, pack);
    EXPECT_EQ(tile.chunk_lists[0], placed_in(continent, 0));
    EXPECT_EQ(tile.chunk_lists[17], placed_in(continent, 17));
    EXPECT_TRUE(tile.chunk_lists[5].empty());
    ASSERT_EQ(tile.compositions.size(), 2u);  // only the chunks with placed plants
    EXPECT_EQ(tile.compositions.at(0), placed_in(continent, 0));
    EXPECT_FALSE(tile.chunk_uploads.has_value());
    // The neighbours switch too, although they have no plants at all.
    EXPECT_TRUE(continent.tiles[0].live() && continent.tiles[2].live());
    // No season built yet: the first build makes every tile.
    EXPECT_EQ(continent.season_built, kNoSeason);
    EXPECT_TRUE(continent.dirty_tiles.empty());

    // The second call must find every tile live and leave them as they are; setting the lists
    // aside again would replace the pack forest with the live one.
    const std::vector<TileGpu> after_first = continent.tiles;
    build_plant_instances(&continent);
    EXPECT_EQ(continent.tiles, after_first);
    EXPECT_TRUE(continent.dirty_tiles.empty());
    build_plant_instances(nullptr);
}

TEST(LiveSwitch, MarksSwitchedTilesDirtyOnceASeasonIsBuilt) {
    ContinentGpu continent = forest_continent();
    continent.season_built = 2;
    // Having pack lists set aside is what makes a tile live, so slot 0 is passed over and not
    // marked below.
    continent.tiles[0].pack_lists.emplace();  // already live
    build_plant_instances(&continent);
    // With a season built the switch keeps it and marks only the tiles it changed, so the rest
    // need not be made again.
    EXPECT_EQ(continent.season_built, 2u);
    EXPECT_EQ(continent.dirty_tiles, (std::set<std::uint64_t>{1, 2}));
}

TEST(WorldReset, RestoresThePackForestAndKeepsTheCover) {
    ContinentGpu continent = forest_continent();
    const ChunkLists pack = continent.tiles[kCentre].chunk_lists;
    build_plant_instances(&continent);
    // The report draws one oak where the pack has an oak and an ash, so the live lists differ from
    // the pack's before the restart.
    ASSERT_TRUE(build_forest_sites(&continent, 0, 0, 0, 0,
                                   std::vector<std::uint8_t>{0x40, 0xF0, 0xF0}, 1.0f));
    std::vector<std::uint8_t> cover(256, 7);
    set_tile_cover(&continent, 0, 0, cover);
    const std::vector<CrownSiteEntry> crowns = {{9, 0, 0x40}};
    ASSERT_TRUE(build_crown_sites(&continent, 0, 0, 0, crowns));
    continent.tiles[kCentre].chunk_uploads.emplace(kChunksPerTile, ChunkUpload{true});
    continent.season_built = 1;
    // The sets get different contents by hand, so that clearing, filling or swapping them would
    // show.
    continent.changed_tiles = {0, 1};
    continent.dirty_tiles = {2};

    forest::reset_world(&continent);
    const TileGpu& tile = continent.tiles[kCentre];
    EXPECT_FALSE(tile.live());
    EXPECT_EQ(tile.chunk_lists, pack);
    EXPECT_FALSE(has_site_states(tile.site_states));
    EXPECT_TRUE(tile.compositions.empty());
    EXPECT_TRUE(tile.transitions.empty());
    EXPECT_FALSE(tile.chunk_uploads.has_value());
    EXPECT_TRUE(std::ranges::equal(*tile.cover, cover));
    // The flag was set by set_tile_cover above and not yet taken back, so the restart must not
    // lose it.
    EXPECT_TRUE(tile.cover_changed);
    EXPECT_TRUE(continent.crown_histories.empty());
    // Forgetting the season makes the next season build cover every tile, so the restart needs no
    // dirty marks of its own.
    EXPECT_EQ(continent.season_built, kNoSeason);
    EXPECT_EQ(continent.changed_tiles, (std::set<std::uint64_t>{0, 1}));
    EXPECT_EQ(continent.dirty_tiles, (std::set<std::uint64_t>{2}));

    // The next plant event switches again.
    build_plant_instances(&continent);
    // The restart emptied pack_lists, so the tile counts as not yet switched and the event sets
    // its pack forest aside anew.
    EXPECT_TRUE(continent.tiles[kCentre].live());
    forest::reset_world(nullptr);
}

// The instance the centre tile's site of the class draws with a species and stage.
PlantInstance site_tree(const ContinentGpu& continent, std::uint8_t plant_class, std::size_t site,
                        std::uint16_t code, std::uint8_t stage) {
    // The given species and stage take the place of those in the site's state. The instance is
    // dereferenced unchecked, so the species must have a mesh at that stage.
    const scene::SceneTile& tile = continent.scene.tiles[kCentre];
    return *scene::site_instance(tile, plant_class,
                                 plant::chunk_sites(tile.client.plant_sites[plant_class], 0)[site],
                                 code, stage, continent.scene.species);
}

struct LiveForest : ::testing::Test {
    ContinentGpu continent = forest_continent();
    // Each test starts from live tiles that draw only placed plants and have no reports yet.
    void SetUp() override { build_plant_instances(&continent); }

    Result<void> report(std::uint8_t plant_class, std::vector<std::uint8_t> states, float time,
                        std::uint8_t chunk = 0) {
        // The span refers to the by-value vector, which lives until the call returns.
        return build_forest_sites(&continent, 0, 0, chunk, plant_class, states, time);
    }
    TileGpu& tile() { return continent.tiles[kCentre]; }
};

TEST_F(LiveForest, AFirstReportDrawsWithoutTransitionsALaterOneRecordsThem) {
    ASSERT_TRUE(report(0, {0x40, 0x41, 0xF0}, 1.0f));
    const PlantInstance oak = site_tree(continent, 0, 0, kOak, 4);
    const PlantInstance ash = site_tree(continent, 0, 1, kAsh, 4);
    // Trees come in site order, and the placed plants follow them.
    std::vector<PlantInstance> drawn = {oak, ash};
    for (const PlantInstance& p : placed_in(continent, 0)) drawn.push_back(p);
    EXPECT_EQ(tile().chunk_lists[0], drawn);
    // A first report has no earlier one to compare with, so nothing counts as having appeared. The
    // chunk still gets its list, which is empty.
    EXPECT_TRUE(tile().transitions.at(0).empty());

    ASSERT_TRUE(report(0, {0xF0, 0x41, 0xF0}, 2.5f));
    // The transition keeps the whole instance, as the oak is no longer in the chunk list by then.
    EXPECT_EQ(tile().transitions.at(0), (std::vector<PlantTransition>{{oak, 2.5f, kVanished}}));

    // The oak comes back, then goes again: one entry for it, the last.
    ASSERT_TRUE(report(0, {0x40, 0x41, 0xF0}, 3.0f));
    EXPECT_EQ(tile().transitions.at(0), (std::vector<PlantTransition>{{oak, 3.0f, kAppeared}}));
    ASSERT_TRUE(report(0, {0xF0, 0x41, 0xF0}, 4.0f));
    EXPECT_EQ(tile().transitions.at(0), (std::vector<PlantTransition>{{oak, 4.0f, kVanished}}));

    // A grown ash is another instance: the old one vanished, the new one appeared.
    ASSERT_TRUE(report(0, {0xF0, 0x61, 0xF0}, 5.0f));
    // 0x61 is stage 6 of slot 1. The stage is part of the instance, so growth takes two entries,
    // the vanished one first. The oak's entry from 4.0 stays, as this report does not touch it.
    const PlantInstance old_ash = ash;
    const PlantInstance grown_ash = site_tree(continent, 0, 1, kAsh, 6);
    EXPECT_EQ(
        tile().transitions.at(0),
        (std::vector<PlantTransition>{
            {oak, 4.0f, kVanished}, {old_ash, 5.0f, kVanished}, {grown_ash, 5.0f, kAppeared}}));
}

TEST_F(LiveForest, AnEmptyReportWithdrawsTheClassAndItsPendingTransitions) {
    ASSERT_TRUE(report(1, {0x30, 0xF0}, 1.0f));
    ASSERT_TRUE(report(1, {0x30, 0x30}, 2.0f));
    ASSERT_EQ(tile().transitions.at(0).size(), 1u);  // the second fern appeared
    // The ferns go without a vanished entry, and the second fern's appearance, still pending, is
    // dropped too.
    ASSERT_TRUE(report(1, {}, 3.0f));
    EXPECT_EQ(tile().chunk_lists[0], placed_in(continent, 0));
    EXPECT_TRUE(tile().transitions.at(0).empty());
    // States are stored by chunk first and plant class second.
    EXPECT_TRUE(tile().site_states[0][1].empty());
    // Withdrawing again changes nothing.
    const TileGpu before = tile();
    ASSERT_TRUE(report(1, {}, 4.0f));
    EXPECT_EQ(tile(), before);
}

TEST_F(LiveForest, RefusedReportsChangeNothing) {
    ASSERT_TRUE(report(0, {0x40, 0x41, 0xF0}, 1.0f));
    // The second report takes the ash away, so the tile holds a transition that a refused report
    // could disturb.
    ASSERT_TRUE(report(0, {0x40, 0xF0, 0xF0}, 2.0f));
    tile().cover_changed = true;
    const TileGpu before = tile();
    const auto changed = continent.changed_tiles;
    // The count is checked before any byte, so two bad bytes for three sites give the count error.
    // After that the bytes go in order: 0x85 is stage 8, 0xEF stage 14, 0x42 names slot 2 of a
    // table with two, and 0xF5 is an empty site naming slot 5.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> states;
        std::string_view error;
    } cases[] = {
        {"one byte too many", {0x40, 0x41, 0xF0, 0xF0}, kSiteCountDiffers},
        {"one too few, though every byte is bad", {0x85, 0xF5}, kSiteCountDiffers},
        {"a stage past 7", {0x40, 0x85, 0xF0}, kUnknownStage},
        {"0xEF", {0xEF, 0x40, 0xF0}, kUnknownStage},
        {"an empty species slot", {0x40, 0x42, 0xF0}, kSpeciesSlotAbsent},
        {"an empty site that names a slot", {0x40, 0xF5, 0xF0}, kEmptySiteSlot},
        {"the first bad byte decides", {0xF5, 0x85, 0x42}, kEmptySiteSlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(report(0, c.states, 9.0f), std::unexpected(c.error));
        EXPECT_EQ(tile(), before);
        // A refused report must not mark tiles for crowns either, so the set is compared apart
        // from the tile.
        EXPECT_EQ(continent.changed_tiles, changed);
    }
    EXPECT_EQ(report(5, {0x30, 0x30}, 9.0f), std::unexpected(kUnknownPlantClass));
    EXPECT_EQ(tile(), before);
}

TEST_F(LiveForest, UnknownSpeciesAndStagesWithoutMeshesDrawNothing) {
    // The slot still names the ash's code, so the report is accepted. Only the lookup of the
    // species fails, and the site draws nothing.
    continent.scene.species.erase(kAsh);
    continent.scene.species[kOak].stages[6].reset();
    ASSERT_TRUE(report(0, {0x60, 0x41, 0xF0}, 1.0f));
    EXPECT_EQ(tile().chunk_lists[0], placed_in(continent, 0));
}

TEST_F(LiveForest, ReportsForNoContinentOrAnUnloadedTileSucceed) {
    const std::vector<std::uint8_t> states = {0x40};
    EXPECT_TRUE(build_forest_sites(nullptr, 0, 0, 0, 0, states, 1.0f));
    // Class 9 is not a known plant class, yet the call succeeds: a tile that is not loaded ends it
    // before the class is checked.
    EXPECT_TRUE(build_forest_sites(&continent, 7, 7, 0, 9, states, 1.0f));
    EXPECT_FALSE(has_site_states(tile().site_states));
}

TEST_F(LiveForest, ChangedTreesMarkTheTilesTheirCrownsReach) {
    // The oak at x = 3 has a crown reach of 5: it reaches into tile (-1, 0), not (1, 0).
    ASSERT_TRUE(report(0, {0x40, 0xF0, 0xF0}, 1.0f));
    // The set holds tile slots: 0 is tile (-1, 0), reached because 3 - 5 = -2, and 1 is the tile
    // itself.
    EXPECT_EQ(continent.changed_tiles, (std::set<std::uint64_t>{0, 1}));
    continent.changed_tiles.clear();
    // The ash at x = 12 with a reach of 2 stays inside its tile.
    ASSERT_TRUE(report(0, {0x40, 0x41, 0xF0}, 2.0f));
    // Only the ash is new here. The oak stands as before, so slot 0 is not marked again.
    EXPECT_EQ(continent.changed_tiles, (std::set<std::uint64_t>{1}));
    continent.changed_tiles.clear();
    // Ferns mark no tile; an unchanged report marks none either.
    ASSERT_TRUE(report(1, {0x30, 0x30}, 3.0f));
    ASSERT_TRUE(report(0, {0x40, 0x41, 0xF0}, 4.0f));
    EXPECT_TRUE(continent.changed_tiles.empty());
}

TEST(CrownReach, WidestDiscTimesStageSizeAndScaleToHundredths) {
    scene::SpeciesMap species;
    // Variant 0 keeps the radius of 1.5, which gives 1.5 * 0.5 * 1 = 0.75 below.
    species[kOak] = species_with(kOak, {.variants = 2, .canopy_radius = 1.5f, .size = 0.5f});
    auto& discs = species[kOak].variants[1];
    // A disc reaches as far as its centre's horizontal distance from the foot plus its radius. For
    // (3, 4) and radius 1 that is 6, and 6 * 0.5 * 2 = 6 below.
    discs = {{{3.0f, 0.0f, 4.0f}, 1.0f, 1.0f},  // 5 + 1
             {{0.0f, 0.0f, 0.0f}, std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    const auto tree = [](std::uint16_t code, std::uint8_t variant, float scale) {
        return PlantInstance{0, 0, 0, 0, scale, 0, code, variant, 2};
    };
    EXPECT_EQ(crown_reach(species, tree(kOak, 0, 1.0f)), 0.75f);
    // Were the NaN radius to enter the maximum, it could replace the valid 6.
    EXPECT_EQ(crown_reach(species, tree(kOak, 1, 2.0f)), 6.0f);  // the NaN disc is passed over
    EXPECT_EQ(crown_reach(species, tree(kOak, 2, 1.0f)), 0.0f);  // no such variant
    EXPECT_EQ(crown_reach(species, tree(kAsh, 0, 1.0f)), 0.0f);  // no such species
}

TEST(RoundReach, RoundsHalfAwayFromZeroAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The reach is counted in hundredths in a 64-bit integer, so the largest and smallest results
    // are that type's limits divided by 100.
    const float most = static_cast<float>(std::numeric_limits<std::int64_t>::max()) / 100.0f;
    const float least = static_cast<float>(std::numeric_limits<std::int64_t>::min()) / 100.0f;
    // 0.125 is exact in binary, so 12.5 hundredths is a true half and goes to 13, or to -13 below
    // zero; 12.4 goes to 12. 1e30 is finite but beyond the integer's range, so it saturates like
    // infinity, and NaN gives 0.
    struct Case {
        float product, reach;
    } cases[] = {
        {5.0f, 5.0f}, {0.125f, 0.13f}, {-0.125f, -0.13f}, {0.124f, 0.12f},
        {nan, 0.0f},  {inf, most},     {-inf, least},     {1e30f, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        EXPECT_EQ(scene::round_reach(c.product), c.reach);
    }
}

}  // namespace
}  // namespace qm::gpu
