// The tile ground's hot paths beside their floors: a litter item hopping in wind 1 beside the
// same item at rest (wind 0); the kicked-cell query on an untouched cell among 1,000 kicks
// beside the 18 lookups it may make in a map of that size; one tile's ground rebuilt on the
// processor with 50 trees round it (upload left out) beside its terrain mesh alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_render/kicks/kicks.hpp"
#include "qm_render/litter/litter.hpp"
#include "qm_render/scene/scene_meshes.hpp"
#include "qm_render/scene/terrain_mesh.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"
#include "qm_render/scene/testing/ground_fixture.hpp"

namespace {

using namespace qm;

constexpr std::uint16_t kOak = 40;

void BM_PlaceLitterInWind(benchmark::State& state) {
    const scene::SceneTile tile = testing::bare_tile({3, -2}, 5.0f);
    std::uint32_t tick = 0;
    std::uint16_t item = 0;
    // Both sides draw on the same tick and item counters, so the calls keep moving through new
    // inputs whichever side runs. The wind is the one argument that differs by side.
    const auto place = [&](float wind) {
        tick += 7;
        item = static_cast<std::uint16_t>((item + 1) % 24);
        // The tick serves twice: wrapped to 16 bits it chooses the cell, and unwrapped it is the
        // time. Steps of 7 move the cell on with each call.
        auto placed = litter::place_litter(tile, static_cast<std::uint16_t>(tick % 65'536), item,
                                           tick, 20, wind);
        benchmark::DoNotOptimize(placed);
    };
    const auto ours = [&] { place(1.0f); };
    const auto baseline = [&] { place(0.0f); };
    for (auto _ : state) ours();
    state.counters["ratio"] = bench::speed_ratio(ours, baseline);
}
BENCHMARK(BM_PlaceLitterInWind);

void BM_UntouchedCellAmongKicks(benchmark::State& state) {
    // Nine tiles from (-1, -1) to (1, 1), of which index 4 is the centre. The litter maps stay
    // empty, one for each tile.
    const std::vector<scene::SceneTile> tiles = testing::flat_tiles(-1, 1);
    std::vector<litter::LitterMap> maps(tiles.size());
    kicks::LitterKicks kicks;
    std::vector<kicks::ServerKick> confirmed;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        // Every kicked cell in the tiles' first 100 rows.
        const auto cell = static_cast<std::uint16_t>((i * 37) % 25'600);
        // The tile coordinates cycle through all nine tiles: kick 5 goes to tile (1, 0), cell 185.
        // As 37 has no factor in common with 25,600, the 1,000 cells all differ and no kick
        // replaces another.
        confirmed.push_back({static_cast<std::int32_t>(i % 3) - 1,
                             static_cast<std::int32_t>(i / 3 % 3) - 1,
                             cell,
                             0,
                             {1000, 200, static_cast<std::uint8_t>(i % 8)}});
    }
    kicks.begin(tiles, 1000, 20, confirmed);
    // With too few kicks stored, both sides would be timed on a smaller map than intended. The
    // limit of 900 leaves some slack below the 1,000 sent.
    if (kicks.server.size() < 900) {
        state.SkipWithError("the kicks did not go in");
        return;
    }
    const kicks::KickMap& map = kicks.server;
    // Both sides advance this counter, which walks columns 10 to 209 of row 200. The kicks end at
    // row 99, so a cell asked for here has none.
    std::uint64_t step = 0;
    // Cells far from every kick, inside the centre tile.
    const auto cell_of = [&] { return 200 * 256 + 10 + (++step % 200); };
    const auto ours = [&] {
        auto got = kicks::cell_after_kicks(kicks, tiles, maps, 4, cell_of());
        benchmark::DoNotOptimize(got);
    };
    const auto baseline = [&] {
        const std::uint64_t c = cell_of();
        int found = 0;
        // The keys run down one column, from row 200 to row 217, all below the kicked rows, so
        // each lookup is a miss. Adding up the results keeps the lookups from being dropped.
        for (std::uint64_t k = 0; k < 18; ++k) found += map.contains({4, c + k * 256});
        benchmark::DoNotOptimize(found);
    };
    for (auto _ : state) ours();
    state.counters["ratio"] = bench::speed_ratio(ours, baseline);
}
BENCHMARK(BM_UntouchedCellAmongKicks);

// Builds all nine tiles once as a check, then times the centre tile alone, the one that holds the
// trees.
void BM_TileGroundRebuild(benchmark::State& state) {
    gpu::ContinentGpu continent = testing::ground_continent(
        testing::flat_tiles(-1, 1), {testing::tree_species(kOak, {.crown = 6.0f})});
    for (std::uint32_t i = 0; i < 50; ++i) {
        // The two multipliers scatter the trees between 20 and 489 on each axis without a random
        // source. Tree 5 stands at x 35, z 285, and the last argument runs from 2 to 4.
        const float x = 20.0f + static_cast<float>((i * 97) % 470);
        const float z = 20.0f + static_cast<float>((i * 53) % 470);
        testing::plant(continent.tiles[4],
                       testing::tree_at(kOak, x, z, static_cast<std::uint8_t>(2 + i % 3)));
    }
    const std::vector<std::uint64_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::set<std::uint64_t> every(all.begin(), all.end());
    std::size_t bytes = 0;
    // The callback receives each finished mesh in place of an upload; here it adds up the vertex
    // bytes.
    gpu::build_ground_meshes(continent, all, every, 0, [&](std::uint64_t, scene::MeshData& mesh) {
        bytes += mesh.vertices.size();
    });
    // `vertices` holds raw bytes, so nine tiles of 20,736 vertices at 28 bytes each come to
    // 5,225,472.
    if (bytes != 9u * 20'736u * 28u) {
        state.SkipWithError("the first build did not make nine tiles");
        return;
    }
    const std::vector<std::uint64_t> centre = {4};
    const auto ours = [&] {
        // Finding the tiles whose trees matter to the centre is done inside the timed work, so its
        // cost counts towards the rebuild.
        const std::set<std::uint64_t> trees = gpu::neighbourhood_tiles(continent.scene.tiles, {4});
        gpu::build_ground_meshes(continent, centre, trees, 0,
                                 [](std::uint64_t, scene::MeshData& mesh) {
                                     benchmark::DoNotOptimize(mesh.vertices.data());
                                 });
    };
    const auto baseline = [&] {
        // The same centre tile, meshed without any trees, so the ratio shows what the rest of the
        // rebuild adds.
        auto mesh = scene::terrain_mesh(continent.scene.tiles[4], {});
        benchmark::DoNotOptimize(mesh.vertices.data());
    };
    for (auto _ : state) ours();
    state.counters["ratio"] = bench::speed_ratio(ours, baseline);
}
BENCHMARK(BM_TileGroundRebuild);

}  // namespace

BENCHMARK_MAIN();
