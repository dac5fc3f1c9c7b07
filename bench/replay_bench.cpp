// Re-prediction of 60 unanswered inputs on the collision test block, beside the 60 bare
// movement steps of the same states and commands timed in the same run. `ratio` is the
// replay's time over the bare steps'. The block's world has a door, a tree and a moving
// platform, which the replay moves on at every tick as the server does; the second case takes
// the platform out to show what the replay itself adds to the steps, and the third times only
// the world's advance of those 60 ticks (switches, trees, platform) over the same bare steps.
#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/replay.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_core/result.hpp"
#include "qm_move/platforms.hpp"
#include "qm_move/step.hpp"

namespace {

using namespace qm;

// A session that walked 60 unanswered steps, with the bare steps of the same inputs.
struct Walked {
    session_testing::SessionRig rig = session_testing::SessionRig::make();
    std::vector<InputCommand> commands;
    MoveState start;
    MoveTuning tuning;

    explicit Walked(bool with_platform) {
        session::Session& s = *rig.session;
        session_testing::make_ready(s, {100, 10, 100});
        if (!with_platform) s.world->platforms.platforms.clear();
        rig.host_link->lock()->input = session_testing::walking(2000);
        for (int i = 0; i < 60; ++i) check(session::step_movement(s).has_value(), "the walk steps");
        rig.take_events();
        rig.take_commands();
        for (const auto& input : s.input_history) commands.push_back(input.command);
        start = *s.authoritative_state;
        tuning = *s.tuning;
    }

    session::Session& session() { return *rig.session; }

    void bare() const {
        const CollisionWorld& world = *rig.session->world;
        MoveState at = start;
        for (const InputCommand& c : commands) at = move::step(world, at, c, tuning).state;
        benchmark::DoNotOptimize(at);
    }
};

void replay_case(benchmark::State& state, bool with_platform) {
    Walked walked(with_platform);
    session::Session& s = walked.session();
    auto bare = [&] { walked.bare(); };
    auto replay = [&] {
        check(session::replay_inputs(s).has_value(), "the replay runs");
        benchmark::DoNotOptimize(s.own_state);
    };
    for (auto _ : state) replay();
    state.counters["ratio"] = 1.0 / bench::speed_ratio(replay, bare);
}

void BM_ReplaySixtyInputs(benchmark::State& state) { replay_case(state, true); }
BENCHMARK(BM_ReplaySixtyInputs)->Unit(benchmark::kMicrosecond);

void BM_ReplaySixtyInputsNoPlatform(benchmark::State& state) { replay_case(state, false); }
BENCHMARK(BM_ReplaySixtyInputsNoPlatform)->Unit(benchmark::kMicrosecond);

// The world's advance alone for the replay's 60 ticks, on a copy of the session's world.
void BM_AdvanceSixtyTicks(benchmark::State& state) {
    Walked walked(true);
    session::Session& s = walked.session();
    CollisionWorld world = *s.world;
    const dynamic::SwitchSchedule schedule;
    std::set<std::uint64_t> applied;
    auto bare = [&] { walked.bare(); };
    auto advance = [&] {
        for (const auto& input : s.input_history) {
            check(dynamic::advance_platforms(world, schedule, applied, input.tick - s.tick_origin,
                                             session::platform_clock(s, input.tick - 1), s.time_scale, {})
                      .has_value(),
                  "the world advances");
        }
        benchmark::DoNotOptimize(world.platforms.time);
    };
    for (auto _ : state) advance();
    state.counters["ratio"] = 1.0 / bench::speed_ratio(advance, bare);
}
BENCHMARK(BM_AdvanceSixtyTicks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
