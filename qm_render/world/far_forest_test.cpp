// test-labels: plants gpu
#include "qm_render/world/far_forest.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/scene/forest.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::world {
namespace {

constexpr std::uint16_t kPine = 6;

// One vertex a unit along x, normal +x; a last level of 6 indices cut at 3 and 6.
foliage::FoliageLevel last() {
    foliage::FoliageLevel level;
    foliage::FoliageVertex v;
    v.position = {1.0f, 2.0f, 0.0f};
    v.normal = 127u;  // x = 127
    // The low bits hold texture index 3 and the top byte the flag 1; the geometry test reads both
    // back from the baked vertex.
    v.packed = 3u | 1u << 24;
    level.vertices = {v, v, v};
    level.indices = {0, 1, 2, 2, 1, 0};
    level.clump_ends = {3, 6};
    return level;
}

scene::SpeciesMap pines() {
    // Variant 0 of stage 3 gets an empty level followed by last(), so code that picked any level
    // but the last would count and bake nothing.
    foliage::FoliageSet set = qm::testing::species_with(kPine, {.stages = {3}});
    (*set.stages[3])[0] = {foliage::FoliageLevel{}, last()};
    return {{kPine, set}};
}

// Each pine stands at height 1 and z 4 with scale 2, variant 0 and stage 3; the position along x
// and the turn vary.
scene::PlantInstance pine_at(float x, float turn = 0.0f) { return {x, 1.0f, 4.0f, turn, 2.0f, 1, kPine, 0, 3}; }

// Fixed values pin the mixing bit for bit, because the seeds must come out the same on every
// client.
TEST(FarForest, SeedsFollowTheSiteIndex) {
    EXPECT_EQ(far_seed(0), 0x4f4acdc6u);
    EXPECT_EQ(far_seed(1), 0x1c83654cu);
    EXPECT_EQ(far_seed(7), 0x4dac82eau);
}

TEST(FarForest, SlotCountsTakeTheLeafCutOfTheLastLevel) {
    const scene::SpeciesMap species = pines();
    // The third plant's code 99 is not in the species map and must add nothing. The two pines give
    // 2 x 3 vertices at any level, while their indices go from 2 x 6 to 2 x 3 at level 64, the
    // first cut.
    const std::vector<scene::PlantInstance> plants{pine_at(1), pine_at(2), {1, 1, 1, 0, 1, 1, 99, 0, 3}};
    EXPECT_EQ(foliage_slot_counts(plants, species, {{kPine, 0}}), (SlotCounts{6, 12})) << "level 0: the base count";
    EXPECT_EQ(foliage_slot_counts(plants, species, {{kPine, 64}}), (SlotCounts{6, 6})) << "cut 0";
    EXPECT_EQ(foliage_slot_counts(plants, species, {{kPine, 255}}), (SlotCounts{6, 12})) << "the last cut";
}

TEST(FarForest, SlotsOfAPackTileLieBackToBackSizedByTheirLists) {
    const scene::SpeciesMap species = pines();
    const scene::SceneTile scene_tile = qm::testing::bare_tile({0, 0});
    gpu::TileGpu tile;
    // The tile is not live, so the layout reads these lists. At level 64 a pine needs 3 vertices
    // and 3 indices: cell 1 takes 0-3, empty cell 2 starts at 3 with no room, cell 3 takes 3-9,
    // and the later slots start at 9.
    tile.chunk_lists[1] = {pine_at(40)};
    tile.chunk_lists[3] = {pine_at(100), pine_at(101)};
    const auto slots = far_forest_layout(scene_tile, tile, species, {{kPine, 64}});
    ASSERT_EQ(slots.size(), 256u);
    EXPECT_EQ(slots[1].vertex_room, 3u);
    EXPECT_EQ(slots[1].index_room, 3u);
    EXPECT_EQ(slots[2].first_index, 3u);
    EXPECT_EQ(slots[3].first_vertex, 3u);
    EXPECT_EQ(slots[3].index_room, 6u);
    EXPECT_EQ(slots[255].first_index, 9u);
    EXPECT_FALSE(slots[3].built);
}

TEST(FarForest, GeometryIsPlacedTurnedAndScaledAndKeepsWholePlantsWithinItsRoom) {
    const scene::SpeciesMap species = pines();
    const std::vector<scene::PlantInstance> plants{pine_at(10.0f, static_cast<float>(std::numbers::pi / 2)), pine_at(20)};
    gpu::FarForestSlot room{.vertex_room = 6, .index_room = 12};
    const SlotGeometry both = far_slot_geometry(plants, species, {{kPine, 0}}, 40, room);
    EXPECT_TRUE(both.fitted);
    ASSERT_EQ(both.vertices.size(), 6u * 20u);
    float p[3];
    std::memcpy(p, both.vertices.data(), 12);
    EXPECT_NEAR(p[0], 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p[1], 5.0f) << "1 + 2 x 2";
    EXPECT_NEAR(p[2], 6.0f, 1e-5f) << "a quarter turn takes +x to +z";
    // Byte 14 is the z component of the normal, after 12 bytes of position and the x and y
    // components; the quarter turn carries +x there.
    EXPECT_EQ(static_cast<std::int8_t>(both.vertices[14]), 127) << "the normal turns with it";
    EXPECT_EQ(both.vertices[16] | both.vertices[17] << 8, 43) << "layer 3 of a species from 40";
    EXPECT_EQ(both.vertices[18], 1) << "the flag byte";
    EXPECT_EQ(both.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0, 3, 4, 5, 5, 4, 3}));
    // After the first pine 4 of the 10 indices are left and the second needs 6, so it is dropped
    // whole although its vertices would fit.
    room.index_room = 10;
    const SlotGeometry one = far_slot_geometry(plants, species, {{kPine, 0}}, 40, room);
    EXPECT_FALSE(one.fitted);
    EXPECT_EQ(one.indices.size(), 6u) << "only whole plants";
}

// Builds far forest caches by hand, without laying out or baking plants, so that the gather can be
// tested alone. Each index equals its own position in the buffer, so the values read back show
// which source range they were copied from.
class FarGather : public gpu::testing::GpuTest {
protected:
    // A tile whose index buffer holds 0, 1, 2, ... and whose slots are the given runs.
    gpu::TileGpu tile_with(std::vector<std::pair<std::uint32_t, std::uint32_t>> slots, std::uint32_t indices) {
        gpu::TileGpu tile;
        gpu::FarForestCache cache;
        for (const auto& [first, count] : slots) cache.slots.push_back({.first_index = first, .index_count = count});
        std::vector<std::uint32_t> values(indices);
        std::iota(values.begin(), values.end(), 0u);
        cache.indices = *device().create_buffer(
            {"far forest", 4ull * indices, gpu::BufferUsage::index | gpu::BufferUsage::copy_dst | gpu::BufferUsage::copy_src});
        cache.vertices = *device().create_buffer({"far forest", 20, gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
        queue().write_buffer(*cache.indices, 0, std::as_bytes(std::span(values)));
        tile.far_forest = std::move(cache);
        return tile;
    }
    // The copies are only recorded by the gather; submitting the encoder here makes their result
    // readable through gathered().
    std::uint32_t gather(std::span<gpu::TileGpu> tiles, std::vector<FarForestDraw> picks, std::vector<FarDraw>& draws) {
        const gpu::CommandEncoder encoder = device().create_command_encoder({"gather"});
        const std::uint32_t copies = gather_far_forest(device(), encoder, tiles, picks, draws);
        queue().submit(encoder.finish());
        return copies;
    }
    std::vector<std::uint32_t> gathered(const gpu::TileGpu& tile, std::uint32_t count) {
        const auto bytes = gpu::testing::read_buffer(device(), *tile.far_forest->draw_indices, 0, 4ull * count);
        std::vector<std::uint32_t> out(count);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
};

TEST_F(FarGather, BackToBackSlotsMergeIntoOneCopyAndAGapMakesTwo) {
    std::vector<gpu::TileGpu> tiles;
    // Slots 3, 4, 5 back to back in tile 0; in tile 1 a gap lies between slots 4 and 5.
    tiles.push_back(tile_with({{0, 0}, {0, 0}, {0, 0}, {0, 2}, {2, 3}, {5, 1}}, 8));
    // The last slot starts at 6 where the one before ends at 5, so the ranges are 0-5 and 6-8.
    // Index 5 must not show up in the gathered list, and its 7 indices take 28 bytes.
    tiles.push_back(tile_with({{0, 0}, {0, 0}, {0, 0}, {0, 2}, {2, 3}, {6, 2}}, 8));
    std::vector<FarDraw> draws;
    EXPECT_EQ(gather(tiles, {{0, 3}, {0, 4}, {0, 5}}, draws), 1u);
    EXPECT_EQ(gather(tiles, {{1, 3}, {1, 4}, {1, 5}}, draws), 2u);
    EXPECT_EQ(draws, (std::vector<FarDraw>{{0, 6}, {1, 7}}));
    EXPECT_EQ(gathered(tiles[0], 6), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(gathered(tiles[1], 7), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(tiles[1].far_forest->draw_indices->size(), 28u);
}

// The first gather copies because the picks differ from the cache's empty ranges, the second finds
// them equal, and the third copies the same ranges again on the stale mark alone. `draws` is not
// cleared between calls, so it ends with one entry per call.
TEST_F(FarGather, TheSamePicksCopyOnceUntilTheTileChanges) {
    std::vector<gpu::TileGpu> tiles;
    tiles.push_back(tile_with({{0, 3}, {3, 3}}, 6));
    std::vector<FarDraw> draws;
    EXPECT_EQ(gather(tiles, {{0, 0}, {0, 1}}, draws), 1u);
    EXPECT_EQ(gather(tiles, {{0, 0}, {0, 1}}, draws), 0u);
    tiles[0].far_forest->stale = true;  // a slot was built
    EXPECT_EQ(gather(tiles, {{0, 0}, {0, 1}}, draws), 1u);
    EXPECT_EQ(draws.size(), 3u) << "every frame draws";
    // Empty picked slots give no draw; a tile without far forest is passed over.
    std::vector<gpu::TileGpu> empty;
    // The first tile's only slot has no indices and the second tile has no cache at all; neither
    // may cause a copy, a draw or a failed check.
    empty.push_back(tile_with({{0, 0}}, 1));
    empty.emplace_back();
    draws.clear();
    EXPECT_EQ(gather(empty, {{0, 0}, {1, 0}}, draws), 0u);
    EXPECT_TRUE(draws.empty());
}

TEST_F(FarGather, TheDrawIndexBufferGrowsToTheListAndIsReusedWhenSmaller) {
    std::vector<gpu::TileGpu> tiles;
    // The lists need 800, 1000 and 500 indices at 4 bytes each: 3200 bytes, then 4000, which
    // forces a new buffer, then 2000, which fits the one there.
    tiles.push_back(tile_with({{0, 800}, {800, 1000}, {1800, 500}}, 2300));
    std::vector<FarDraw> draws;
    gather(tiles, {{0, 0}}, draws);
    const gpu::Buffer first = *tiles[0].far_forest->draw_indices;
    EXPECT_EQ(first.size(), 3200u);
    gather(tiles, {{0, 1}}, draws);
    const gpu::Buffer second = *tiles[0].far_forest->draw_indices;
    EXPECT_EQ(second.size(), 4000u);
    gather(tiles, {{0, 2}}, draws);
    // Equal states mean the same underlying buffer. The readback below shows that the smaller list
    // was written over its start.
    EXPECT_EQ(tiles[0].far_forest->draw_indices->state(), second.state()) << "500 indices fit";
    const auto start = gathered(tiles[0], 2);
    EXPECT_EQ(start, (std::vector<std::uint32_t>{1800, 1801}));
}

TEST_F(FarGather, ACellGrownPastItsSlotIsLaidOutAgainAndAnUnchangedLeafLevelKeepsTheLayout) {
    const scene::SpeciesMap species = pines();
    const scene::SceneTile scene_tile = qm::testing::bare_tile({0, 0});
    gpu::TileGpu tile;
    tile.chunk_lists[4] = {pine_at(130)};
    const LeafLevelMap levels{{kPine, 0}};
    // A null layer map makes every species start at layer 0; the species and level maps are
    // dereferenced without a check and must be set.
    const FarFrame frame{&species, nullptr, &levels, season_key(levels)};
    PlantCounters plants;
    FarCounters counters;
    std::vector<FarForestDraw> picks;
    far_forest_cell(frame, device(), scene_tile, tile, 0, 4, picks, plants, counters);
    ASSERT_TRUE(tile.far_forest.has_value());
    EXPECT_EQ(tile.far_forest->slots[4].index_count, 6u);
    EXPECT_EQ(picks, (std::vector<FarForestDraw>{{0, 4}}));
    // One pine is 6 indices of 4 bytes and 3 vertices of 20 bytes, 84 bytes in all.
    EXPECT_EQ(counters.bytes, 6u * 4 + 3u * 20);
    const auto laid = tile.far_forest->indices->state();

    // The world grows a second tree in the cell: only whole plants that fit are written, and the
    // next frame lays the tile out with room for both.
    tile.chunk_lists[4].push_back(pine_at(140));
    (*tile.chunk_uploads)[4].current = false;  // as the forest marks a changed chunk
    // The slot has room for exactly one pine, so this build drops the second and sets `overrun`
    // but leaves the buffers alone. The next call replaces them and fits both, 12 indices.
    far_forest_cell(frame, device(), scene_tile, tile, 0, 4, picks, plants, counters);
    EXPECT_EQ(tile.far_forest->slots[4].index_count, 6u);
    EXPECT_TRUE(tile.far_forest->overrun);
    EXPECT_EQ(tile.far_forest->indices->state(), laid);
    far_forest_cell(frame, device(), scene_tile, tile, 0, 4, picks, plants, counters);
    EXPECT_FALSE(tile.far_forest->overrun);
    EXPECT_NE(tile.far_forest->indices->state(), laid);
    EXPECT_EQ(tile.far_forest->slots[4].index_count, 12u);
    const auto relaid = tile.far_forest->indices->state();

    // The same levels under another season phase keep the layout and the built slot.
    const FarFrame same{&species, nullptr, &levels, season_key(leaf_levels(species, 0.5f))};
    // The key follows the leaf levels and not the phase, so a season that moves without changing
    // any level must not cost a new layout.
    ASSERT_EQ(same.season_key, frame.season_key);
    tile.far_forest->stale = false;
    far_forest_cell(same, device(), scene_tile, tile, 0, 4, picks, plants, counters);
    EXPECT_EQ(tile.far_forest->indices->state(), relaid);
    EXPECT_FALSE(tile.far_forest->stale) << "nothing was built";
    // One for each of the four calls above, including the one that overran: a cell that draws only
    // some of its plants still counts as drawn.
    EXPECT_EQ(plants.drawable_cells, 4u);
    EXPECT_EQ(plants.drawable_cells_without_draw, 0u);
}

TEST_F(FarGather, AForestTileDrawsItsCompositionViewFarAndRebuildsAChunkTheForestChanged) {
    // Tile (0, 0) shows the world's forest: chunk 4 has two pack pines at stage 4 and an empty
    // site, and nothing else stands there until the world composes it.
    scene::Scene scene;
    // As in pines(), the first level is empty, but at stage 4, the stage that the two occupied
    // sites below carry.
    foliage::FoliageSet pine = qm::testing::species_with(kPine, {.stages = {4}});
    (*pine.stages[4])[0] = {foliage::FoliageLevel{}, last()};
    scene.species = {{kPine, pine}};
    scene::SceneTile forest_tile = qm::testing::bare_tile({0, 0});
    forest_tile.client.slot_tables[0] = {kPine};
    qm::testing::set_sites(forest_tile, 0,
                           {qm::testing::site_at(1, 130.0f, 4.0f, 0x40), qm::testing::site_at(2, 140.0f, 4.0f, 0x40),
                            qm::testing::site_at(3, 150.0f, 4.0f, 0xF0)});
    scene.tiles = {std::move(forest_tile)};
    gpu::ContinentGpu continent = gpu::plain_continent(std::move(scene));
    const scene::SpeciesMap& species = continent.scene.species;
    const LeafLevelMap levels{{kPine, 0}};
    const FarFrame frame{&species, nullptr, &levels, season_key(levels)};
    gpu::TileGpu& tile = continent.tiles[0];
    PlantCounters plants;
    FarCounters counters;
    std::vector<FarForestDraw> picks;
    // Draws cell 4 far and returns its slot's index count, which at level 0 is 6 for each pine
    // baked. Only the picks are cleared; the counters run on.
    const auto draw = [&] {
        picks.clear();
        far_forest_cell(frame, device(), continent.scene.tiles[0], tile, 0, 4, picks, plants, counters);
        return tile.far_forest->slots[4].index_count;
    };
    EXPECT_EQ(draw(), 12u) << "the pack forest's two pines";
    gpu::build_plant_instances(&continent);
    EXPECT_FALSE(tile.far_forest.has_value()) << "going live drops the far forest";
    // The trees the sites report stand near; far, a live cell shows only its composition view.
    tile.chunk_lists[4] = {pine_at(130), pine_at(140)};
    for (auto& p : tile.chunk_lists[4]) p.stage = 4;
    EXPECT_EQ(draw(), 0u);
    EXPECT_TRUE(picks.empty());

    // All three sites composed: the slot was sized for the two pack pines, so the build
    // overruns and the next frame lays the tile out with room for three.
    gpu::apply_forest_composition(&continent, 0, 0, 4, {255});
    ASSERT_EQ(tile.compositions.at(4).size(), 3u);
    // Three pines need 18 indices and the slot holds 12, so two are drawn in this frame and all
    // three after the new layout in the next.
    EXPECT_EQ(draw(), 12u);
    EXPECT_TRUE(tile.far_forest->overrun);
    EXPECT_EQ(draw(), 18u);
    EXPECT_EQ(picks, (std::vector<FarForestDraw>{{0, 4}}));
    tile.far_forest->stale = false;
    EXPECT_EQ(draw(), 18u);
    EXPECT_FALSE(tile.far_forest->stale) << "an unchanged chunk is not built again";

    // A thinner composition rebuilds the slot in place.
    const auto laid = tile.far_forest->indices->state();
    // One pine is left. A shorter list fits the slot, so it is baked again in the same buffers,
    // and the stale mark tells the gather to copy it again.
    gpu::apply_forest_composition(&continent, 0, 0, 4, {85});
    EXPECT_EQ(draw(), 6u);
    EXPECT_TRUE(tile.far_forest->stale);
    EXPECT_EQ(tile.far_forest->indices->state(), laid);

    // Leaving the live state drops the cache too, so the next call lays the tile out from its
    // plant lists again.
    forest::reset_world(&continent);
    EXPECT_FALSE(tile.far_forest.has_value());
    EXPECT_EQ(draw(), 12u) << "the pack forest again";
}

}  // namespace
}  // namespace qm::world
