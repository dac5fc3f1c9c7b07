// One movement step on the collision test block: walking on flat ground, walking into the wall
// and flying, each measured against one terrain lookup timed in the same run. `ratio` is the
// step's time over the lookup's; flat ground should stay within 5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "qm_move/primitives.hpp"
#include "qm_move/step.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace {

using namespace qm;

// The block without its pond's water, its switches and its platform: no water source and
// nothing that moves, the world the fast walk is made for.
const CollisionWorld& dry_world() {
    static const CollisionWorld w = [] {
        packgen::CollisionBlock block = packgen::collision_block();
        block.tiles[7].water.reset();
        block.continent.platforms.clear();
        for (auto& t : block.tiles) {
            for (auto& p : t.prisms) p.switch_id.reset();
            for (auto& c : t.cylinders) c.switch_id.reset();
        }
        return move_testing::block_world(block);
    }();
    return w;
}

const CollisionWorld& world() { return move_testing::sample_world(); }

MoveTuning tuning() {
    Mover m;
    m.body = {0.4f, 1.8f, 0.5f, 0.3f, 0.2f, 0.7f, 20.0f, 6.0f, 1.0f};
    m.speeds = {5.0f, 2.0f, 3.0f, 2.0f, 8.0f};
    m.may_fly = true;
    m.roll = RollParameters{3.0f, 6, 10, 4};
    return move::make_tuning(m, 20, 4096).value_or(MoveTuning{});
}

// Nanoseconds of one terrain lookup, over points spread across the centre tile.
double lookup_nanoseconds() {
    constexpr int kLookups = 1 << 20;
    const CollisionWorld& w = world();
    float sum = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLookups; ++i) {
        const float x = 64.0f + static_cast<float>(i & 255) * 0.37f;
        const float z = 64.0f + static_cast<float>((i >> 8) & 255) * 0.41f;
        const TerrainSample s = move::terrain_sample(w, x, z);
        sum += s.height;
    }
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::nano>(stop - start).count() / kLookups;
}

void step_case(benchmark::State& state, const MoveState& start, const InputCommand& command, bool dry = false) {
    const CollisionWorld& w = dry ? dry_world() : world();
    const MoveTuning t = tuning();
    const double baseline = lookup_nanoseconds();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        StepOutcome out = move::step(w, start, command, t);
        benchmark::DoNotOptimize(out);
    }
    const auto end = std::chrono::steady_clock::now();
    const double step = std::chrono::duration<double, std::nano>(end - begin).count() /
                        static_cast<double>(state.iterations());
    state.counters["ratio"] = step / baseline;
}

MoveState walker(float x, float y, float z) {
    MoveState s;
    s.position = Position{x, y, z};
    s.grounded = true;
    s.mode = MoveMode::Walk;
    return s;
}

void BM_TerrainSample(benchmark::State& state) {
    const CollisionWorld& w = world();
    float x = 100.0f;
    for (auto _ : state) {
        const TerrainSample s = move::terrain_sample(w, x, 100.0f);
        benchmark::DoNotOptimize(s);
        x = x < 400.0f ? x + 0.37f : 100.0f;
    }
}
BENCHMARK(BM_TerrainSample);

void BM_StepFlatGround(benchmark::State& state) {
    step_case(state, walker(100.0f, 10.0f, 100.0f), InputCommand{0, 0, 127, 0, 0});
}
BENCHMARK(BM_StepFlatGround);
void BM_StepFlatDry(benchmark::State& state) {
    step_case(state, walker(100.0f, 10.0f, 100.0f), InputCommand{0, 0, 127, 0, 0}, true);
}
BENCHMARK(BM_StepFlatDry);

void BM_StepIntoTheWall(benchmark::State& state) {
    step_case(state, walker(205.0f, 10.0f, 299.6f), InputCommand{16384 - 2048, 0, 127, 0, 0});
}
BENCHMARK(BM_StepIntoTheWall);

void BM_StepFlying(benchmark::State& state) {
    MoveState s;
    s.position = Position{100.0f, 30.0f, 100.0f};
    s.mode = MoveMode::Fly;
    InputCommand c{0, 4000, 127, 0, 0};
    c.flag_b = true;
    step_case(state, s, c);
}
BENCHMARK(BM_StepFlying);

}  // namespace

BENCHMARK_MAIN();
