// test-labels: ground gpu
#include "qm_render/scene/scene_meshes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/scene/forest.hpp"
#include "qm_render/scene/shelter.hpp"
#include "qm_render/scene/terrain_mesh.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"
#include "qm_render/scene/testing/ground_fixture.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

constexpr std::uint16_t kOak = 40;

// Tiles x 0 to 3, z 0 to 2: slot 3x + z.
std::vector<scene::SceneTile> grid() {
    std::vector<scene::SceneTile> tiles;
    for (std::int32_t x = 0; x <= 3; ++x) {
        for (std::int32_t z = 0; z <= 2; ++z) tiles.push_back(qm::testing::bare_tile({x, z}));
    }
    return tiles;
}

// Holds only for the push order of grid(), with z running fastest: tile (2, 1) is slot 7.
std::uint64_t slot(std::int32_t x, std::int32_t z) { return static_cast<std::uint64_t>(3 * x + z); }

TEST(NeighbourhoodTiles, TakesEveryLoadedTileTouchingTheGivenOnes) {
    std::vector<scene::SceneTile> tiles = grid();
    // Becomes slot 12, far from the grid and at the largest x a key can hold.
    tiles.push_back(qm::testing::bare_tile({std::numeric_limits<std::int32_t>::max(), 0}));
    // The corner tile touches (0, 1), (1, 0) and (1, 1), which are slots 1, 3 and 4.
    EXPECT_EQ(neighbourhood_tiles(tiles, {slot(0, 0)}), (std::set<std::uint64_t>{0, 1, 3, 4}));
    EXPECT_EQ(neighbourhood_tiles(tiles, {slot(1, 1)}).size(), 9u);
    // Tile (0, 1) reaches the six tiles of x 0 and 1, tile (3, 0) the four of x 2 and 3 with z 0
    // and 1. The two blocks do not overlap, so the sum is 10.
    EXPECT_EQ(neighbourhood_tiles(tiles, {slot(0, 1), slot(3, 0)}).size(), 10u);
    // The column at x + 1 does not fit a 32-bit key and is skipped, and no other loaded tile is
    // near, so only the tile itself comes back.
    EXPECT_EQ(neighbourhood_tiles(tiles, {12}), (std::set<std::uint64_t>{12}));
    EXPECT_TRUE(neighbourhood_tiles(tiles, {}).empty());
}

TEST(TileDistance, MeasuresToTheBoxOverTheTileFromMinus1000To4000) {
    // Covers x from 1024 to 1536 and z from -512 to 0.
    const TileKey key{2, -1};
    // Over the square but 1,500 below the box's floor at -1000, so the height alone counts.
    EXPECT_EQ(tile_distance(key, {1200.0, -2500.0, -300.0}), 1500.0f);
    EXPECT_EQ(tile_distance(key, {1200.0, 4100.0, -300.0}), 100.0f);
    // On the corner of the square and within the height range: the border belongs to the box.
    EXPECT_EQ(tile_distance(key, {1024.0, 0.0, -512.0}), 0.0f);
    EXPECT_EQ(tile_distance(key, {1536.0 + 30.0, 0.0, 40.0}), 50.0f);  // 30 along x, 40 along z
}

TEST_F(GpuTest, UploadedMeshesHoldFourBytesAnIndex) {
    scene::MeshData mesh;
    mesh.vertices.assign(28 * 3, 7);
    mesh.vertex_count = 3;
    auto none = upload_mesh(device(), "terrain", mesh);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());  // vertices without indices make no buffers

    // Seven indices at four bytes each make the 28 bytes expected below; the three vertices at 28
    // bytes each make 84.
    mesh.indices = {0, 1, 2, 2, 1, 0, 1};
    auto made = upload_mesh(device(), "terrain", mesh);
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_TRUE(made->has_value());
    // The outer layer is the expected that carries an upload error, the inner one the optional
    // that is empty for a mesh without indices.
    const GpuMesh& gpu = **made;
    EXPECT_EQ(gpu.index_count, 7u);
    EXPECT_EQ(gpu.index_buffer.size(), 28u);
    EXPECT_EQ(gpu.vertex_buffer.size(), 84u);
    EXPECT_EQ(gpu.index_buffer.usage(), BufferUsage::index | BufferUsage::copy_dst);
    EXPECT_EQ(gpu.vertex_buffer.usage(), BufferUsage::vertex);
    EXPECT_EQ(gpu.index_buffer.label(), "terrain");
    EXPECT_EQ(gpu.vertex_buffer.label(), "terrain");
    // Indices without vertex bytes still get both buffers.
    mesh.vertices.clear();
    auto bare = upload_mesh(device(), "coarse", mesh);
    ASSERT_TRUE(bare.has_value() && bare->has_value());
    EXPECT_EQ((*bare)->vertex_buffer.size(), 0u);
}

class SceneMeshes : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        // Nothing is built here, so the first call() of a test takes the full path over all twelve
        // tiles.
        continent = qm::testing::ground_continent(grid(), {qm::testing::tree_species(kOak)});
    }

    // One call with the camera over the centre of tile (x, z).
    FrameStats call(std::uint64_t season = 0, double x = 256.0, double z = 256.0,
                    float range = 1e9f) {
        // Values no build leaves behind: the time is never negative and the grid has only twelve
        // tiles. Finding both unchanged shows that a call returned without building.
        FrameStats stats{12345, -1.0f};
        build_scene_meshes(continent, device(), season, {x, 100.0, z}, range, stats);
        return stats;
    }
    // The slot whose terrain buffers changed since `before`, or none.
    std::optional<std::uint64_t> rebuilt_since(const std::vector<TileGpu>& before) {
        std::optional<std::uint64_t> out;
        for (std::uint64_t s = 0; s < continent.tiles.size(); ++s) {
            // A rebuild makes new buffers even when the ground comes out the same, so the
            // comparison finds it. A tile with no terrain before and after, all holes, would go
            // unnoticed.
            if (continent.tiles[s].terrain != before[s].terrain) {
                EXPECT_FALSE(out.has_value()) << "a second tile " << s;
                out = s;
            }
        }
        return out;
    }

    ContinentGpu continent;
};

TEST_F(SceneMeshes, TheFirstCallBuildsEveryTileAndItsCoarseLevels) {
    // Turns every cell of the last tile, slot 11, into a hole.
    continent.scene.tiles[slot(3, 2)].server.blocked.bytes.fill(0xFF);
    // Stale marks from before the full build must not survive it, or those tiles would be built
    // twice.
    continent.dirty_tiles = {1, 2};
    // With range 0 and the camera far outside the grid, the per-frame path would find no tile to
    // build.
    const FrameStats stats = call(2, 1e6, 1e6, 0.0f);  // range and camera do not matter
    EXPECT_EQ(stats.tiles_built, 12u);
    EXPECT_GE(stats.scene_build_ms, 0.0f);
    EXPECT_EQ(continent.litter_maps.size(), 12u);
    EXPECT_TRUE(continent.dirty_tiles.empty());
    EXPECT_EQ(continent.season_built, 2u);
    // The first build in a season other than the one recorded counts as one season change.
    EXPECT_EQ(continent.season_epoch, 1u);
    for (std::uint64_t s = 0; s < 12; ++s) {
        SCOPED_TRACE(s);
        const TileGpu& tile = continent.tiles[s];
        ASSERT_EQ(tile.coarse_ground.size(), kCoarseLevels);
        if (s == slot(3, 2)) {
            // Every cell a hole: no "terrain" mesh, four empty coarse lists.
            EXPECT_FALSE(tile.terrain.has_value());
            for (const CoarseLevel& level : tile.coarse_ground) EXPECT_EQ(level.index_count, 0u);
            continue;
        }
        ASSERT_TRUE(tile.terrain.has_value());
        // 128 x 128 cells with two triangles of three indices each.
        EXPECT_EQ(tile.terrain->index_count, 98'304u);
        EXPECT_EQ(tile.terrain->vertex_buffer.size(), 20'736u * 28);
        EXPECT_EQ(tile.terrain->index_buffer.label(), "terrain");
        EXPECT_EQ(tile.coarse_ground[0].buffer.label(), "coarse ground");
        EXPECT_EQ(tile.coarse_ground[0].buffer.usage(), BufferUsage::index);
        // Flat ground meets every tolerance, so all four levels come out the same size.
        for (const CoarseLevel& level : tile.coarse_ground) {
            EXPECT_EQ(level.index_count, 13'440u);  // flat: all fans
            EXPECT_EQ(level.buffer.size(), 4u * 13'440u);
        }
    }
    // Nothing stale: later calls build nothing and leave the stats alone.
    EXPECT_EQ(call(2), (FrameStats{12345, -1.0f}));
}

TEST_F(GpuTest, AContinentWithoutTilesOnlyStoresTheSeason) {
    ContinentGpu empty;
    FrameStats stats{12345, -1.0f};
    build_scene_meshes(empty, device(), 2, {0.0, 0.0, 0.0}, 1e9f, stats);
    // With no tiles and no litter maps the counts agree, so the call takes the per-frame path: it
    // notes the season, lifts the wait and returns as nothing is stale.
    EXPECT_EQ(stats, (FrameStats{12345, -1.0f}));
    EXPECT_EQ(empty.season_built, 2u);
    EXPECT_EQ(empty.quiet_calls, kSettleCalls);
    // The season is now the one built, so this call only adds one quiet call, from 8 to 9.
    build_scene_meshes(empty, device(), 2, {0.0, 0.0, 0.0}, 1e9f, stats);
    EXPECT_EQ(empty.quiet_calls, kSettleCalls + 1);
    EXPECT_TRUE(empty.litter_maps.empty());
}

TEST_F(SceneMeshes, NineStaleTilesGoOneACallFromTheCallThatTakesThemIn) {
    call();
    const std::vector<TileGpu> built = continent.tiles;
    // The middle tile has all eight neighbours, which makes nine stale tiles, one short of a
    // burst. The call that takes them in therefore builds the first of them.
    continent.changed_tiles = {slot(1, 1)};
    std::set<std::uint64_t> rebuilt;
    for (int n = 0; n < 9; ++n) {
        const std::vector<TileGpu> before = continent.tiles;
        EXPECT_EQ(call().tiles_built, 1u) << n;
        const auto s = rebuilt_since(before);
        ASSERT_TRUE(s.has_value());
        // Nine calls have to yield nine different slots to fill the block compared below, so a
        // tile built twice would show.
        rebuilt.insert(*s);
        // The coarse levels stay as they were made.
        EXPECT_EQ(continent.tiles[*s].coarse_ground, built[*s].coarse_ground);
    }
    EXPECT_EQ(rebuilt, neighbourhood_tiles(continent.scene.tiles, {slot(1, 1)}));
    EXPECT_TRUE(continent.changed_tiles.empty());
    EXPECT_TRUE(continent.dirty_tiles.empty());
    EXPECT_EQ(call(), (FrameStats{12345, -1.0f}));
}

TEST_F(SceneMeshes, TenStaleTilesWaitForEightQuietCalls) {
    call();
    // The same pair as in the neighbourhood test: six tiles and four make exactly kBurstTiles.
    continent.changed_tiles = {slot(0, 1), slot(3, 0)};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(call(), (FrameStats{12345, -1.0f})) << n;  // the taking-in call and seven more
    }
    EXPECT_EQ(continent.dirty_tiles.size(), 10u);
    EXPECT_EQ(continent.quiet_calls, 7u);
    // A change in the meantime starts the wait again.
    continent.changed_tiles = {slot(0, 0)};
    // The tiles around (0, 0) are stale already, so the set stays at ten and only the quiet count
    // falls back to 0.
    EXPECT_EQ(call().tiles_built, 12345u);
    EXPECT_EQ(continent.quiet_calls, 0u);
    // Brings the quiet count to 7, one short of kSettleCalls.
    for (int n = 0; n < 7; ++n) EXPECT_EQ(call().tiles_built, 12345u) << n;
    EXPECT_EQ(call().tiles_built, 1u);  // quiet calls 8
    EXPECT_EQ(continent.dirty_tiles.size(), 9u);
    for (int n = 0; n < 9; ++n) EXPECT_EQ(call().tiles_built, 1u) << n;  // fewer than ten: no wait
    EXPECT_TRUE(continent.dirty_tiles.empty());
}

TEST_F(SceneMeshes, ASeasonChangeRebuildsEveryTileNearestFirstAtOnce) {
    call(0);
    const std::uint64_t epoch = continent.season_epoch;
    // Camera over tile (2, 1), a little towards (3, 1).
    const double x = 2 * 512 + 300.0, z = 512 + 256.0;
    std::vector<std::uint64_t> order;
    for (int n = 0; n < 12; ++n) {
        const std::vector<TileGpu> before = continent.tiles;
        // Twelve stale tiles would be a burst, yet the first call builds one, because a season
        // change lifts the wait.
        EXPECT_EQ(call(1, x, z).tiles_built, 1u);
        const auto s = rebuilt_since(before);
        ASSERT_TRUE(s.has_value());
        order.push_back(*s);
    }
    EXPECT_EQ(continent.season_built, 1u);
    // The season was recorded by the first of the twelve calls, so the other eleven do not raise
    // the epoch again.
    EXPECT_EQ(continent.season_epoch, epoch + 1);
    std::vector<std::uint64_t> want(12);
    for (std::uint64_t s = 0; s < 12; ++s) want[s] = s;
    // Uses the same formula as nearest_dirty, so equal distances come out equal here too.
    const auto centre_d2 = [&](std::uint64_t s) {
        const TileKey k = continent.scene.tiles[s].key;
        const double dx = x - (512.0 * k.x + 256.0), dz = z - (512.0 * k.z + 256.0);
        return dx * dx + dz * dz;
    };
    // The camera is level with the middle row, so tiles (x, 0) and (x, 2) are equally far. A
    // stable sort from ascending slots keeps the lower slot first, as nearest_dirty does.
    std::stable_sort(want.begin(), want.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return centre_d2(a) < centre_d2(b); });
    EXPECT_EQ(order, want);
    EXPECT_EQ(order.front(), slot(2, 1));
}

TEST_F(SceneMeshes, EquallyNearTilesGoLowerSlotFirstAndFarOnesWait) {
    call(0);
    // Set directly rather than through changed_tiles, so no neighbours join and two tiles stay
    // below the burst limit.
    continent.dirty_tiles = {slot(2, 0), slot(1, 0)};
    // Camera on the border of tiles (1, 0) and (2, 0), 1,500 below them.
    std::vector<TileGpu> before = continent.tiles;
    FrameStats stats{12345, -1.0f};
    // Both centres, at x 768 and 1280, are 256 away, so slot 3 goes before slot 6. The camera is
    // exactly 1,500 under both boxes, which also shows that the range limit is inclusive.
    build_scene_meshes(continent, device(), 0, {1024.0, -2500.0, 256.0}, 1500.0f, stats);
    EXPECT_EQ(stats.tiles_built, 1u);
    EXPECT_EQ(rebuilt_since(before), slot(1, 0));
    // Out of range: nothing is built, the stats and the stale tile stay.
    before = continent.tiles;
    stats = {12345, -1.0f};
    // One unit less range leaves the remaining tile, still 1,500 away, waiting.
    build_scene_meshes(continent, device(), 0, {1024.0, -2500.0, 256.0}, 1499.0f, stats);
    EXPECT_EQ(stats, (FrameStats{12345, -1.0f}));
    EXPECT_EQ(rebuilt_since(before), std::nullopt);
    EXPECT_EQ(continent.dirty_tiles, (std::set<std::uint64_t>{slot(2, 0)}));
}

TEST_F(SceneMeshes, AWorldResetForcesEveryTileAndClearsTheKicks) {
    call(3);
    // Filled in so that the reset has something to clear.
    continent.litter_kicks.period = 12'000;
    continent.litter_kicks.server[{0, 0}] = {1, 2, 3};
    gpu::build_plant_instances(&continent);  // the forest goes live: every tile marked
    EXPECT_EQ(continent.dirty_tiles.size(), 12u);
    forest::reset_world(&continent);
    EXPECT_EQ(continent.litter_kicks.period, 0u);
    EXPECT_TRUE(continent.litter_kicks.server.empty());
    // kNoSeason differs from season 3, so the next call sees a season change. The litter maps are
    // still there, which keeps it on the per-frame path with one tile a call.
    EXPECT_EQ(continent.season_built, kNoSeason);
    // The season forgotten: all tiles, nearest first, without the wait.
    EXPECT_EQ(call(3).tiles_built, 1u);
    EXPECT_EQ(continent.dirty_tiles.size(), 11u);
}

TEST_F(SceneMeshes, ATreesChangeReachesTheGroundOfItsTileAndItsNeighbours) {
    call();
    // A sapling on the edge of tile (1, 1) towards (2, 1), whose crown crosses the border.
    qm::testing::plant(continent.tiles[slot(1, 1)], qm::testing::tree_at(kOak, 511.5f, 100.0f, 3));
    continent.changed_tiles = {slot(1, 1)};
    // One call for each tile of the block; with fewer, tile (2, 1) might still hold its old litter
    // map.
    for (int n = 0; n < 9; ++n) call();
    const auto& mine = continent.litter_maps[slot(1, 1)];
    const auto& next = continent.litter_maps[slot(2, 1)];
    // A litter map has 256 texels across 512 units, two units each. The tree at x 511.5, z 100
    // falls in column 255, the last one, and row 50.
    EXPECT_GT(mine.density[50 * 256 + 255], 0);
    EXPECT_EQ(mine.species[50 * 256 + 255], kOak);
    // Column 0 of the next tile lies just across the border in the same row.
    EXPECT_GT(next.density[50 * 256 + 0], 0);
}

// The test pipeline draws what was uploaded: the shelter and litter bytes of every sample as
// the processor built them, the trunk's contact at its foot and the tree's litter under it.
TEST_F(SceneMeshes, TheCapturedGroundShowsTrunkContactAndLitterAtTheirSamples) {
    // Replaced before the first call, since the litter and shelter are built from the species as
    // they are at that moment.
    continent.scene.species[kOak] =
        qm::testing::tree_species(kOak, {.crown = 6.0f, .litter = 2000});
    qm::testing::plant(continent.tiles[slot(1, 1)], qm::testing::tree_at(kOak, 200.5f, 240.0f, 3));
    // Gives every seventh sample a cover value from 0 to 250, so the tile's cover is not uniform.
    for (std::size_t s = 0; s < 129 * 129; s += 7) {
        continent.scene.tiles[slot(1, 1)].client.ground_cover[s] =
            static_cast<std::uint16_t>(s % 251);
    }
    call();
    const TileGpu& tile = continent.tiles[slot(1, 1)];
    ASSERT_TRUE(tile.terrain.has_value());
    const std::vector<std::uint8_t> pixels = qm::testing::capture_ground(device(), *tile.terrain);
    // One pixel of four bytes for each of the 129 x 129 ground samples.
    ASSERT_EQ(pixels.size(), 129u * 129u * 4u);

    // The processor's own ground of the tile, built again.
    const auto texels =
        litter::build_litter_texels(continent.litter_maps[slot(1, 1)], continent.scene.species);
    // Follows the steps of build_ground_meshes with the stored litter map: texels, terrain mesh,
    // the trees of the 3 x 3 block, then the shelter for season 0. Another order or tree set would
    // give other bytes than the upload.
    scene::MeshData mesh = scene::terrain_mesh(continent.scene.tiles[slot(1, 1)], texels);
    std::vector<scene::PlacedFoliage> trees;
    scene::TileObjectIter iter =
        tile_objects(neighbourhood_tiles(continent.scene.tiles, {slot(1, 1)}), continent.tiles,
                     continent.scene.species);
    while (auto tree = iter.next_drawable()) trees.push_back(*tree);
    ASSERT_EQ(trees.size(), 1u);
    scene::bake_shelter(continent.scene.tiles, slot(1, 1), trees, continent.scene.species, 0, mesh);
    // Goes over vertices, not samples: where several vertices lie on one sample, each must carry
    // the same four bytes as its pixel.
    for (std::size_t v = 0; v < scene::kTerrainVertexCount; ++v) {
        scene::TerrainVertex vertex;
        // The vertices are stored as plain bytes, so each is copied out instead of being read
        // through a cast pointer.
        std::memcpy(&vertex, mesh.vertices.data() + v * sizeof vertex, sizeof vertex);
        // Samples are four units apart: x = 200 gives column 50.
        const std::size_t c = static_cast<std::size_t>(vertex.x / 4.0f);
        const std::size_t r = static_cast<std::size_t>(vertex.z / 4.0f);
        const std::uint8_t* pixel = pixels.data() + (r * 129 + c) * 4;
        ASSERT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4),
                  std::vector<std::uint8_t>(vertex.extra.begin(), vertex.extra.end()))
            << "sample " << c << ", " << r;
    }
    // Column 50, row 60 is the sample at (200, 240), half a unit from the trunk at x 200.5.
    const std::uint8_t* foot = pixels.data() + (60 * 129 + 50) * 4;
    // The last byte packs two values: the contact in its low three bits and the shade in its top
    // three, each from 0 to 7.
    EXPECT_EQ(foot[3] & 7, 7);   // contact 1
    EXPECT_EQ(foot[3] >> 5, 7);  // full shade in season 0
    EXPECT_GT(foot[1], 0);       // litter under the crown
    EXPECT_EQ(foot[2], 77);      // of the oak's litter colour
    // The sample at (40, 40) is about 256 units from the trunk, far outside the crown of 6, so
    // litter, contact and shade are all 0. The first byte is left out of the comparison.
    const std::uint8_t* away = pixels.data() + (10 * 129 + 10) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(away + 1, away + 4), (std::vector<std::uint8_t>{0, 0, 0}));
}

}  // namespace
}  // namespace qm::gpu
