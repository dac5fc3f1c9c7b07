#include <benchmark/benchmark.h>

#include <string_view>

#include "qm_render/front/text.hpp"

namespace {

using qm::text::FontChoice;

constexpr std::string_view line = "The market square opens at dawn, friends";  // 40 characters
static_assert(line.size() == 40);

// Every call misses: the sizes cycle through more keys than the cache holds, so each
// measurement shapes the text, inserts and evicts.
void BM_MeasureWidthCold(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const float size = 16.0f + static_cast<float>(i) / 1024.0f;
        i = (i + 1) % 1024;
        benchmark::DoNotOptimize(qm::text::measure_width(line, size, FontChoice::InterRegular, 0.0f));
    }
}
BENCHMARK(BM_MeasureWidthCold);

// Every call after the first hits: hashing the text and one lookup.
void BM_MeasureWidthWarm(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qm::text::measure_width(line, 16.0f, FontChoice::InterRegular, 0.0f));
    }
}
BENCHMARK(BM_MeasureWidthWarm);

}  // namespace

BENCHMARK_MAIN();
