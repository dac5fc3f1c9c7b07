// test-labels: forest
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "qm_render/scene/forest.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::gpu {
namespace {

using testing::bare_tile;
using testing::set_sites;
using testing::site_at;
using testing::species_with;

using Amounts = std::array<std::uint8_t, 8>;

// Tile (2, 3) with ten tree sites in chunk 5 and one placed tree there. Slots: 0 a group 1
// species, 1 a group 2 species, 2 a second group 2 species, 3 a species the foliage lacks.
// Sites 0 to 2 start with slot 0, sites 3 and 4 with slot 1, the rest empty.
struct Composition : ::testing::Test {
    // kFern has a species entry but stands in no tree slot, so group 3 exists in the foliage yet
    // can supply no tree on this tile.
    static constexpr std::uint16_t kBirch = 60, kPine = 61, kFir = 62, kLost = 63, kFern = 70;
    ContinentGpu continent;
    void SetUp() override {
        scene::Scene scene;
        scene.species[kBirch] = species_with(kBirch, {.group = 1});
        scene.species[kPine] = species_with(kPine, {.group = 2});
        scene.species[kFir] = species_with(kFir, {.group = 2});
        scene.species[kFern] = species_with(kFern, {.plant_class = 1, .group = 3});
        scene::SceneTile tile = bare_tile({2, 3});
        tile.client.slot_tables[0] = {kBirch, kPine, kFir, kLost};
        std::vector<plant::PlantSite> sites;
        for (std::uint32_t i = 0; i < 10; ++i) {
            // The high four bits of a state are the life stage, the low four the species slot:
            // 0x60 is stage 6 of slot 0, 0x51 stage 5 of slot 1, and 0xF0 an empty site.
            const std::uint8_t state = i < 3 ? 0x60 : i < 5 ? 0x51 : 0xF0;
            sites.push_back(site_at(100 + i, 160.0f + 3.0f * static_cast<float>(i), 5.0f, state));
        }
        set_sites(tile, 0, std::move(sites));
        // No site stands at x 170, z 20, so the placed birch can never be mistaken for a site's
        // tree when view_species compares positions.
        tile.client.anchors = {{kBirch, 6, 0, {170, 0, 20}, 0, 1.0f}};
        scene.tiles = {std::move(tile)};
        continent = plain_continent(std::move(scene));
        // The switch comes last because it works on the finished tiles. It leaves only the placed
        // birch in the chunk list and gives chunk 5 a first composition view.
        build_plant_instances(&continent);
    }
    TileGpu& tile() { return continent.tiles[0]; }
    const scene::SceneTile& scene_tile() const { return continent.scene.tiles[0]; }
    void compose(const Amounts& amounts) { apply_forest_composition(&continent, 2, 3, 5, amounts); }

    // The species each site of chunk 5 carries in the composition view, 0 for none.
    std::vector<std::uint16_t> view_species() {
        const auto sites = plant::chunk_sites(scene_tile().client.plant_sites[0], 5);
        std::vector<std::uint16_t> out(sites.size(), 0);
        // The placed tree gives chunk 5 a view from SetUp on, so at() finds one even before the
        // first compose.
        for (const PlantInstance& p : tile().compositions.at(5)) {
            for (std::size_t i = 0; i < sites.size(); ++i) {
                // Exact float comparison works because an instance carries the position of its
                // site unchanged. The placed birch matches no site and drops out here.
                if (sites[i].position.x == p.x && sites[i].position.z == p.z) out[i] = p.code;
            }
        }
        return out;
    }
    // Code 0 counts the sites left without a tree.
    std::size_t count(std::uint16_t code) { return std::ranges::count(view_species(), code); }
};

TEST_F(Composition, CoverIsTheSumOfTheAmountsCappedAt255) {
    compose({100, 100, 100, 0, 0, 0, 0, 0});
    ASSERT_TRUE(tile().cover.has_value());
    // The three amounts add up to 300, which must stop at 255 and not wrap round in the byte to
    // 44.
    EXPECT_EQ((*tile().cover)[5], 255);
    EXPECT_EQ((*tile().cover)[4], kNoCover);
    EXPECT_FALSE(tile().cover_changed);  // 255 is what the new list starts with
    compose({0, 20, 0, 3, 0, 0, 0, 0});
    // Group 3 has no tree species on this tile, yet its 3 counts towards the cover: 20 + 3 = 23.
    EXPECT_EQ((*tile().cover)[5], 23);
    EXPECT_TRUE(tile().cover_changed);
}

TEST_F(Composition, AmountsShareTheSitesBetweenGroups) {
    // 128 of 10 sites: (1280 + 127) / 255 = 5, the birch sites first.
    compose({0, 128, 0, 0, 0, 0, 0, 0});
    // Only sites 0 to 2 are birch in the pack, so the other two birches stand on sites that the
    // pack gives to another species or leaves empty.
    EXPECT_EQ(count(kBirch), 5u);
    const auto kept = view_species();
    EXPECT_TRUE(
        std::equal(kept.begin(), kept.begin() + 3, std::vector<std::uint16_t>(3, kBirch).begin()));

    // Two groups at 255: the first takes all ten, the second none.
    compose({0, 255, 255, 0, 0, 0, 0, 0});
    EXPECT_EQ(count(kBirch), 10u);
    compose({0, 0, 255, 255, 0, 0, 0, 0});
    // Pine and fir share group 2, so only their sum is fixed by the amount. Group 3 also asks for
    // 255 but has no tree species here.
    EXPECT_EQ(count(kPine) + count(kFir), 10u);
    // The two pine sites keep their pine.
    EXPECT_EQ(view_species()[3], kPine);
    EXPECT_EQ(view_species()[4], kPine);
}

TEST_F(Composition, GroupsWithoutSpeciesOnTheTileLeaveTheirSitesToTheNext) {
    // Group 3 has only a fern (not in the tree slots), group 0 none at all.
    compose({255, 0, 0, 255, 0, 0, 0, 0});
    // The amounts of 255 still count as cover, but no site gets a tree from them.
    EXPECT_EQ(count(0), 10u);
    compose({255, 0, 128, 255, 0, 0, 0, 0});
    // Group 0 comes first with 255 but uses up no site, so group 2 still gets its full share:
    // (1280 + 127) / 255 = 5.
    EXPECT_EQ(count(kPine) + count(kFir), 5u);
    EXPECT_EQ(view_species()[3], kPine);
}

TEST_F(Composition, TheViewIsStageFourTreesThenThePlacedPlants) {
    // The share is (260 + 127) / 255 = 1.
    compose({0, 26, 0, 0, 0, 0, 0, 0});  // one site
    const auto& view = tile().compositions.at(5);
    ASSERT_EQ(view.size(), 2u);
    // The chosen birch site is at stage 6 in the pack; a composition ignores that and draws stage
    // 4.
    EXPECT_EQ(view[0].stage, 4);
    EXPECT_EQ(view[0].code, kBirch);
    EXPECT_EQ(view[1], tile().chunk_lists[5].back());  // the placed birch
    // A species without a stage 4 mesh gives the site no instance.
    continent.scene.species[kBirch].stages[4].reset();
    // An amount of 27 still asks for one site, (270 + 127) / 255 = 1. The one entry left is the
    // placed birch, whose stage 6 mesh is untouched.
    compose({0, 27, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(tile().compositions.at(5).size(), 1u);
}

TEST_F(Composition, OnlyAChangedViewAsksForAnUpload) {
    compose({0, 128, 0, 0, 0, 0, 0, 0});
    // Marks every chunk as uploaded, so that a flag cleared by a later call shows.
    tile().chunk_uploads.emplace(kChunksPerTile, ChunkUpload{true});
    tile().cover_changed = false;
    // The copy covers the whole tile, so the comparison also catches a flag or list touched
    // without need.
    const TileGpu before = tile();
    compose({0, 128, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(tile(), before);
    // 129 still gives five sites: only the cover byte changes.
    compose({0, 129, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(tile().cover_changed);
    // The share is (1290 + 127) / 255 = 5 as before, so the view is equal and its upload stays
    // current.
    EXPECT_TRUE((*tile().chunk_uploads)[5].current);
    compose({0, 200, 0, 0, 0, 0, 0, 0});
    // Now (2000 + 127) / 255 = 8 sites carry a birch, so this chunk must be uploaded again while
    // its neighbour keeps its flag.
    EXPECT_FALSE((*tile().chunk_uploads)[5].current);
    EXPECT_TRUE((*tile().chunk_uploads)[4].current);
}

TEST_F(Composition, TileCoverTakesExactly256Bytes) {
    std::vector<std::uint8_t> cover(256, 9);
    set_tile_cover(&continent, 2, 3, std::span(cover).first(255));
    // A short list is dropped as a whole; it does not even create the cover.
    EXPECT_FALSE(tile().cover.has_value());
    set_tile_cover(&continent, 2, 3, cover);
    EXPECT_TRUE(std::ranges::equal(*tile().cover, cover));
    EXPECT_TRUE(tile().cover_changed);
    tile().cover_changed = false;
    set_tile_cover(&continent, 2, 3, cover);
    // The flag was cleared by hand above, so it would be set here if an equal list counted as a
    // change.
    EXPECT_FALSE(tile().cover_changed);
    cover[200] = 10;
    set_tile_cover(&continent, 2, 3, cover);
    EXPECT_EQ((*tile().cover)[200], 10);
    EXPECT_TRUE(tile().cover_changed);
    const TileGpu before = tile();
    // From here on each call names no continent or the unloaded tile (0, 0), and the loaded tile
    // must stay equal to its copy.
    set_tile_cover(nullptr, 2, 3, cover);
    set_tile_cover(&continent, 0, 0, std::vector<std::uint8_t>(256, 1));
    apply_forest_composition(nullptr, 2, 3, 5, {1});
    apply_forest_composition(&continent, 0, 0, 5, {1});
    EXPECT_EQ(tile(), before);
}

TEST_F(Composition, CrownHistoriesKeepEachTreesPreviousValue) {
    // 0x03 names slot 3, whose species has no entry, and 0x35 names slot 5, which is past the four
    // filled slots. A history accepts both, whereas a site report refuses an absent slot.
    const std::vector<CrownSiteEntry> entries = {{11, 0, 0x60}, {12, 3, 0x21}, {13, 0, 0x40},
                                                 {14, 5, 0xF0}, {15, 6, 0x03}, {16, 7, 0x35}};
    ASSERT_TRUE(build_crown_sites(&continent, 2, 3, 5, entries));
    // Histories are keyed by the tile's slot in the continent, here 0, and the chunk, not by the
    // tile's coordinates.
    const CrownHistory& history = continent.crown_histories.at({0, 5});
    const auto sites = plant::chunk_sites(scene_tile().client.plant_sites[0], 5);
    // The expected instance takes species and stage from the entry and not from the site's own
    // state. The result is dereferenced unchecked, so the species needs a mesh at that stage.
    const auto tree = [&](std::size_t site, std::uint16_t code, std::uint8_t stage) {
        return *scene::site_instance(scene_tile(), 0, sites[site], code, stage,
                                     continent.scene.species);
    };
    // Site 0 twice: the second entry's previous is the first's value. The empty site, the
    // empty slot and the species the foliage lacks add no record.
    EXPECT_EQ(history.records, (std::vector<CrownRecord>{{tree(0, kBirch, 6), 0, 11},
                                                         {tree(3, kPine, 2), 0, 12},
                                                         {tree(0, kBirch, 4), 11, 13}}));
    const auto key = [&](std::size_t site) {
        // The key is the low 32 bits of the site's hash.
        return static_cast<std::uint32_t>(scene::site_hash({2, 3}, 0, sites[site].grid_index));
    };
    // Sites 5, 6 and 7 have a last value although they add no record. Site 0 keeps 13, the later
    // of its two entries.
    EXPECT_EQ(history.last_values,
              (std::map<std::uint32_t, std::uint32_t>{
                  {key(0), 13}, {key(3), 12}, {key(5), 14}, {key(6), 15}, {key(7), 16}}));
    // A recorded tree's seed equals its key in last_values, so one leads to the other.
    EXPECT_EQ(history.records[0].instance.seed, key(0));
}

TEST_F(Composition, ARefusedCrownHistoryKeepsTheOneBefore) {
    const std::vector<CrownSiteEntry> first = {{1, 0, 0x60}};
    ASSERT_TRUE(build_crown_sites(&continent, 2, 3, 5, first));
    // A copy, because a reference would follow the stored history and could never differ from it.
    const CrownHistory kept = continent.crown_histories.at({0, 5});
    // Site 10 is the first index past the ten sites, 0xF1 is an empty site naming slot 1, and 0x80
    // is stage 8. Two of the lists begin with valid entries, so a history stored entry by entry
    // would show up as a difference.
    struct Case {
        const char* what;
        std::vector<CrownSiteEntry> entries;
        std::string_view error;
    } cases[] = {
        {"the fourth entry past the sites",
         {{1, 0, 0x60}, {2, 1, 0x60}, {3, 2, 0x60}, {4, 10, 0x60}},
         kUnknownCrownSite},
        {"an empty site naming a slot", {{1, 0, 0xF1}}, kEmptySiteSlot},
        {"a stage past 7", {{1, 0, 0x60}, {1, 1, 0x80}}, kUnknownStage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(build_crown_sites(&continent, 2, 3, 5, c.entries), std::unexpected(c.error));
        EXPECT_EQ(continent.crown_histories.at({0, 5}), kept);
    }
    EXPECT_TRUE(build_crown_sites(nullptr, 2, 3, 5, first));
    EXPECT_TRUE(build_crown_sites(&continent, 9, 9, 5, first));
    // The call for tile (9, 9) succeeded without adding a history.
    EXPECT_EQ(continent.crown_histories.size(), 1u);
    // An empty history replaces the one before.
    ASSERT_TRUE(build_crown_sites(&continent, 2, 3, 5, {}));
    // The chunk keeps its place in the map, with no records in it.
    EXPECT_TRUE(continent.crown_histories.at({0, 5}).records.empty());
}

}  // namespace
}  // namespace qm::gpu
