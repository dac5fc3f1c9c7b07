// Placing a screen of texts with a warm glyph atlas, beside the same drawing plus shaping
// every line again, which is what each frame cost before shaped lines were kept (the
// baseline of its `ratio`).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_render/front/shaping.hpp"
#include "qm_render/front/text_draw.hpp"

namespace {

using qm::front::FrontText;
using qm::front::GlyphAtlas;
using qm::front::VectorInstance;

std::vector<FrontText> screen_texts() {
    const char* lines[] = {"Sign in",          "Mail me a code",         "Sign in with Apple",
                           "player@example.org", "Keep me signed in",    "Forgot your code?",
                           "Version 26.12.04", "The market square opens at dawn, friends",
                           "World down for maintenance", "Choose a world",  "Queue position 12",
                           "Loading the continent"};
    std::vector<FrontText> texts;
    float y = 10.0f;
    for (const char* line : lines) {
        FrontText text;
        text.text = line;
        text.rect = {20.0f, y, 600.0f, 30.0f};
        text.size = 18.0f;
        text.colour = {1, 1, 1, 1};
        texts.push_back(text);
        y += 32.0f;
    }
    return texts;
}

void BM_DrawScreenTexts(benchmark::State& state) {
    GlyphAtlas atlas = GlyphAtlas::create().value();
    const std::vector<FrontText> texts = screen_texts();
    std::vector<VectorInstance> out;
    const auto draw = [&] {
        out.clear();
        for (const FrontText& text : texts) (void)qm::text::draw_text(atlas, out, text, 1.0f);
        benchmark::DoNotOptimize(out.data());
    };
    const auto reshaping = [&] {
        out.clear();
        for (const FrontText& text : texts) {
            benchmark::DoNotOptimize(qm::text::shape(text.text, text.font).data());
            (void)qm::text::draw_text(atlas, out, text, 1.0f);
        }
        benchmark::DoNotOptimize(out.data());
    };
    draw();  // rasterise and keep everything once
    for (auto _ : state) draw();
    state.counters["ratio"] = qm::bench::speed_ratio(draw, reshaping);
}
BENCHMARK(BM_DrawScreenTexts);

}  // namespace

BENCHMARK_MAIN();
