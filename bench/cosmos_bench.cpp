// Building a sign-in screen with the cosmos backdrop under it, full and reduced, beside the
// same screen without a backdrop (the baseline of its `ratio`: below 1, the share of the
// frame's CPU time the screen alone takes).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio.hpp"
#include "qm_render/front/cosmos.hpp"
#include "qm_render/front/draw.hpp"
#include "qm_render/front/glyph_atlas.hpp"

namespace {

using namespace qm::front;

// The screen is fixed apart from its time and its reduced-motion flag, which `run` sets, so both
// benchmarks draw the same contents.
FrontFrame sign_in_screen() {
    FrontFrame frame;
    frame.viewport = {1920, 1080};
    frame.scene = 1;
    frame.pointer = {0.34f, 0.47f};
    frame.pointer_present = true;
    frame.clock = 1.7e9;
    frame.sun_label = "THE SUN";
    frame.planet_label = "THE PLANET";
    for (int i = 0; i < 6; ++i) {
        FrontSurface panel;
        // The six panels start at y 200, 310 and so on to 750. Each is 90 high, which leaves gaps
        // of 20, and the last ends at 840, above the pedestal at 860.
        panel.rect = {1100, 200.0f + 110 * i, 560, 90};
        panel.shape = 1;
        panel.radius = 12;
        panel.fill = {0.97f, 0.95f, 0.92f, 0.96f};
        frame.surfaces.push_back(panel);
    }
    frame.pedestal = Rect{1240, 860, 280, 140};
    frame.emblems.push_back({.rect = {1230, 80, 300, 57}, .kind = 0});
    frame.emblems.push_back({.show_progress = true, .progress = 0.4f, .rect = {1330, 700, 88, 92}, .kind = 1});
    return frame;
}

// Builds the same frame through two contexts that share one draw state and one atlas, so what
// differs between them is the backdrop callback.
void run(benchmark::State& state, bool reduced) {
    FrontFrame frame = sign_in_screen();
    frame.reduced_motion = reduced;
    DrawState draw;
    GlyphAtlas atlas = GlyphAtlas::create().value();
    BuildContext with;
    with.atlas = &atlas;
    // The callback holds `draw` by reference, the same state that is passed to build_frame, so
    // `draw` must outlive the context.
    with.backdrop = [&](const FrontFrame& copy, bool single) { return cosmos::backdrop(copy, draw, single); };
    BuildContext without;
    without.atlas = &atlas;
    double t = 0;
    const auto frame_with = [&] {
        // Each build moves the clock on by a sixtieth of a second, and the build without a
        // backdrop advances the same clock. No frame repeats the time of the one before, so the
        // animation is worked out anew.
        frame.time = (t += 1.0 / 60);
        benchmark::DoNotOptimize(build_frame(draw, frame, with)->instances.data());
    };
    const auto frame_without = [&] {
        frame.time = (t += 1.0 / 60);
        benchmark::DoNotOptimize(build_frame(draw, frame, without)->instances.data());
    };
    for (auto _ : state) frame_with();
    state.counters["ratio"] = qm::bench::speed_ratio(frame_with, frame_without);
}

void BM_SignInScreenWithBackdrop(benchmark::State& state) { run(state, false); }
void BM_SignInScreenWithReducedBackdrop(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_SignInScreenWithBackdrop);
BENCHMARK(BM_SignInScreenWithReducedBackdrop);

}  // namespace

BENCHMARK_MAIN();
