// The forest's hot paths beside their floors: a site report that changes nothing beside
// comparing the same two 64-byte lists, and the grass of a full-density chunk (1,024 blades)
// beside the 6,144 finaliser calls of six hashed values a blade.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_render/scene/forest.hpp"
#include "qm_render/scene/grass.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace {

using namespace qm;

constexpr std::uint16_t kOak = 40;
constexpr std::size_t kSites = 64;

// Nine live tiles with 64 tree sites in chunk 0; the reported tile (-1, -1) is the last one
// the key index looks at.
struct ReportedForest {
    gpu::ContinentGpu continent;
    // The states of the first report, one byte a site. An empty list means that report was
    // refused.
    std::vector<std::uint8_t> states;
};

// Builds the nine tiles and their plant instances, then sends one report for tile (-1, -1), so
// that the benchmark can repeat a report the forest already holds.
ReportedForest reported_forest() {
    scene::Scene scene;
    scene.species[kOak] = testing::species_with(kOak, {.variants = 3});
    // With x in the outer loop and z in the inner one, tile (-1, -1) is pushed first and has index
    // 0, which the transition check in the benchmark relies on.
    for (std::int32_t x = -1; x <= 1; ++x) {
        for (std::int32_t z = -1; z <= 1; ++z) {
            scene::SceneTile tile = testing::bare_tile({x, z});
            tile.client.slot_tables[0] = {kOak};
            std::vector<plant::PlantSite> sites;
            for (std::uint32_t i = 0; i < kSites; ++i) {
                // The sites form a grid of 8 by 8, 4 apart, from 0.5 to 28.5. Site 10 lies at 8.5
                // and 4.5.
                sites.push_back(testing::site_at(i, 0.5f + 4.0f * float(i % 8),
                                                 0.5f + 4.0f * float(i / 8), 0x60));
            }
            testing::set_sites(tile, 0, std::move(sites));
            scene.tiles.push_back(std::move(tile));
        }
    }
    ReportedForest out{gpu::plain_continent(std::move(scene)), {}};
    // Every third site gets the one state and the rest the other: 22 and 42 of the 64.
    for (std::size_t i = 0; i < kSites; ++i) out.states.push_back(i % 3 == 0 ? 0xF0 : 0x40);
    gpu::build_plant_instances(&out.continent);
    if (!gpu::build_forest_sites(&out.continent, -1, -1, 0, 0, out.states, 1.0f))
        out.states.clear();
    return out;
}

void BM_UnchangedSiteReport(benchmark::State& state) {
    ReportedForest forest = reported_forest();
    // The size tells whether the first report went in, as reported_forest clears the list when it
    // did not.
    if (forest.states.size() != kSites) {
        state.SkipWithError("the first report was refused");
        return;
    }
    const std::vector<std::uint8_t> copy = forest.states;
    // A second equal list in its own storage: the comparison finds no early difference and has to
    // go through all 64 bytes.
    const std::vector<std::uint8_t> other = forest.states;
    const auto ours = [&] {
        benchmark::DoNotOptimize(copy.data());
        // The states are those of the first report and only the last argument has moved, from 1 to
        // 2, so there is no site to change.
        auto done = gpu::build_forest_sites(&forest.continent, -1, -1, 0, 0, copy, 2.0f);
        benchmark::DoNotOptimize(done);
    };
    const auto baseline = [&] {
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(other.data());
        bool same = copy == other;
        benchmark::DoNotOptimize(same);
    };
    for (auto _ : state) ours();
    // Looked at once the loop is over, so that the check costs nothing in the timing. A recorded
    // transition would mean the loop had timed a report that changed something.
    if (!forest.continent.tiles[0].transitions.at(0).empty()) {
        state.SkipWithError("an unchanged report recorded a transition");
        return;
    }
    state.counters["ratio"] = bench::speed_ratio(ours, baseline);
}
BENCHMARK(BM_UnchangedSiteReport);

// Each step can be undone, since the multipliers are odd and the shifts exceed half the width.
// Different inputs therefore give different results.
std::uint64_t finalise(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}

void BM_FullChunkGrass(benchmark::State& state) {
    scene::SceneTile tile = testing::bare_tile({3, -2}, 5.0f);
    // Every cover entry is set to its highest value, and the check below confirms that this gives
    // the full count of blades before any timing.
    for (auto& cover : tile.client.ground_cover) cover = 255;
    if (scene::grass_instances(tile, 0, {}, 16).size() != 1024) {
        state.SkipWithError("a full chunk should hold 1,024 blades");
        return;
    }
    const auto ours = [&] {
        auto blades = scene::grass_instances(tile, 0, {}, 16);
        benchmark::DoNotOptimize(blades.data());
    };
    std::uint64_t seed = 0x1234;
    const auto baseline = [&] {
        // Hiding the seed from the compiler keeps it from working out the sum in advance, and
        // using the sum afterwards keeps the calls from being dropped.
        benchmark::DoNotOptimize(seed);
        std::uint64_t sum = 0;
        for (std::uint64_t i = 0; i < 6144; ++i) sum += finalise(seed + i);
        benchmark::DoNotOptimize(sum);
    };
    for (auto _ : state) ours();
    state.counters["ratio"] = bench::speed_ratio(ours, baseline);
}
BENCHMARK(BM_FullChunkGrass);

}  // namespace

BENCHMARK_MAIN();
