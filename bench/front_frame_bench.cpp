// A typical interface screen built into vector instances on the CPU, with warm caches (glyphs,
// shaped lines, figure segments and the cursor raster kept from earlier frames), beside a
// memcpy of the same instance bytes in the same run.
//
//   ratio         the build's time as a multiple of the copy's (lower is better; at most 150)
//   instances     the screen's instance count
//   cold_ms       the first frame's build on an empty atlas (every glyph and the cursor
//                 rasterised, every line shaped), the best of a few
//   gpu_ms        the GPU time of drawing that screen offscreen, from the pass's timestamps
//                 (absent without a device with timestamps)
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_render/front/draw.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/front/glyph_atlas.hpp"

namespace {

using namespace qm::front;

constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;

const char* const kWords[] = {"market", "dawn",   "Calunde", "queue",   "world", "the",    "of",    "copper",
                              "shrine", "quest",  "mail",    "harbour", "a",     "moss",   "North", "lantern",
                              "12",     "sold",   "fern",    "tide",    "Loam",  "gate",   "river", "season"};

// A deterministic run of words of 10 to 40 characters.
std::string words(unsigned seed) {
    const std::size_t length = 10 + seed * 7 % 31;
    std::string out;
    unsigned i = seed;
    while (out.size() < length) {
        if (!out.empty()) out += ' ';
        out += kWords[i % std::size(kWords)];
        i = i * 1103515245u + 12345u;
        i >>= 3;
    }
    out.resize(length);
    return out;
}

FrontFrame typical_screen() {
    FrontFrame f;
    f.viewport = {kWidth, kHeight};
    f.scene = 3;
    f.still = true;
    f.clock = 0.0;
    for (int i = 0; i < 30; ++i) {
        FrontSurface s;
        s.rect = {10.0f + 40.0f * static_cast<float>(i % 10), 10.0f + 220.0f * static_cast<float>(i / 10), 380, 200};
        s.fill = {0.96f, 0.94f, 0.9f, 0.92f};
        s.border = {0.72f, 0.51f, 0.18f, 0.6f};
        s.border_width = 1.0f;
        s.shape = static_cast<std::uint8_t>(i % 3);
        s.radius = 6.0f;
        if (i % 4 == 0) s.shadow = SurfaceShadow{{0, 0, 0, 0.3f}, {0, 4}, 12};
        f.surfaces.push_back(s);
    }
    for (unsigned i = 0; i < 200; ++i) {
        FrontText t;
        t.text = words(i);
        t.rect = {20.0f + 300.0f * static_cast<float>(i % 4), 8.0f + 3.5f * static_cast<float>(i), 280, 40};
        t.size = 12.0f + static_cast<float>(i % 5) * 4.0f;
        t.font = static_cast<qm::text::FontChoice>(i % qm::text::font_count);
        t.align = static_cast<std::uint8_t>(i % 3);
        t.wrap = i % 20 == 0;  // ten paragraphs
        t.colour = {0.04f, 0.1f, 0.16f, 1};
        f.texts.push_back(std::move(t));
    }
    for (int i = 0; i < 8; ++i) {
        FrontControl c;
        c.kind = static_cast<std::uint8_t>(i % 5);
        c.label = i % 2 ? "Sign in" : "Choose a world";
        c.rect = {900, 60.0f + 60.0f * static_cast<float>(i), 320, 48};
        c.size = 18;
        c.hovered = i == 2;
        c.focused = i == 3;
        if (c.kind == 3) c.caret = 3;
        f.controls.push_back(c);
    }
    for (int i = 0; i < 50; ++i) {
        FrontMark m;
        m.kind = static_cast<std::uint8_t>((i * 7) % 101);
        m.position = {700.0f + 36.0f * static_cast<float>(i % 10), 500.0f + 36.0f * static_cast<float>(i / 10)};
        m.size = 24;
        m.colour = {0.9f, 0.8f, 0.6f, 1};
        m.angle = i % 5 == 0 ? 1.5707964f : 0.0f;
        f.marks.push_back(m);
    }
    FrontCursor cursor;
    cursor.kind = 1;
    cursor.badge = 2;
    cursor.size = 32;
    cursor.position = {640, 360};
    cursor.outline = {1, 1, 1, 1};
    cursor.fill = {0.04f, 0.1f, 0.16f, 1};
    f.cursor = cursor;
    return f;
}

void BM_TypicalFrontScreen(benchmark::State& state) {
    const FrontFrame frame = typical_screen();
    GlyphAtlas atlas = GlyphAtlas::create().value();
    BuildContext context;
    context.atlas = &atlas;
    DrawState draw_state;
    FrameBuild build = build_frame(draw_state, frame, context).value();  // warms every cache
    std::vector<VectorInstance> copy(build.instances.size());
    const auto ours = [&] {
        auto made = build_frame(draw_state, frame, context);
        benchmark::DoNotOptimize(made->instances.data());
    };
    const auto baseline = [&] {
        std::memcpy(copy.data(), build.instances.data(), build.instances.size() * sizeof(VectorInstance));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state) ours();
    state.counters["ratio"] = 1.0 / qm::bench::speed_ratio(ours, baseline);
    state.counters["instances"] = static_cast<double>(build.instances.size());

    double cold = 1e9;
    for (int round = 0; round < 3; ++round) {
        GlyphAtlas empty = GlyphAtlas::create().value();
        BuildContext first;
        first.atlas = &empty;
        DrawState fresh;
        const double start = qm::bench::thread_cpu_seconds();
        auto made = build_frame(fresh, frame, first);
        cold = std::min(cold, qm::bench::thread_cpu_seconds() - start);
        benchmark::DoNotOptimize(made->instances.data());
    }
    state.counters["cold_ms"] = cold * 1e3;

    auto renderer = create_front_renderer(static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight));
    if (renderer && renderer->gpu_timer()) {
        (void)renderer->measure_offscreen(frame);  // uploads the atlas once
        if (renderer->measure_offscreen(frame) && renderer->status().gpu_ms)
            state.counters["gpu_ms"] = *renderer->status().gpu_ms;
    }
}
BENCHMARK(BM_TypicalFrontScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
