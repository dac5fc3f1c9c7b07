// The map's discovery mask over the largest overview picture (2048 x 1536 texels, every other
// cell of the grid discovered), beside a plain copy of the same bytes. Its `ratio` is the mask's
// time over the copy's, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_client/map/model.hpp"

namespace {

struct Fixture {
    qm::map::OverviewPicture picture;
    qm::wire::DiscoveryGrid grid;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture out;
        qm::map::OverviewPicture& p = out.picture;
        p.width = 2048;
        p.height = 1536;
        p.metres_per_texel = 16.0;  // 32 texels a 512 m tile: 4 texels a 64 m cell
        p.origin_x = -16384.0;
        p.origin_z = 12288.0;
        p.rgba.resize(std::size_t{p.width} * p.height * 4);
        for (std::size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        // The grid covers the picture: 512 x 384 cells, half of them set.
        const std::uint16_t w = 512;
        const std::uint16_t h = 384;
        std::vector<std::uint8_t> bits(std::size_t{w} * h / 8, 0x55);
        out.grid = *qm::wire::DiscoveryGrid::create(static_cast<std::uint32_t>(-256), static_cast<std::uint32_t>(-192), w, h,
                                                    std::move(bits));
        return out;
    }();
    return f;
}

void BM_MaskUndiscovered(benchmark::State& state) {
    const Fixture& f = fixture();
    const qm::map::MapPalette& palette = qm::map::palette_for(true);
    for (auto _ : state) {
        std::vector<std::uint8_t> out = qm::map::mask_undiscovered(f.picture, f.grid, palette);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.picture.rgba.size()));
    const auto mask = [&] {
        std::vector<std::uint8_t> out = qm::map::mask_undiscovered(f.picture, f.grid, palette);
        benchmark::DoNotOptimize(out.data());
    };
    const auto copy = [&] {
        std::vector<std::uint8_t> out = f.picture.rgba;
        benchmark::DoNotOptimize(out.data());
    };
    // Above 1 the mask is slower than the copy by that factor.
    state.counters["ratio"] = 1.0 / qm::bench::speed_ratio(mask, copy);
}
BENCHMARK(BM_MaskUndiscovered)->Unit(benchmark::kMillisecond);

void BM_CopyPictureBytes(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::vector<std::uint8_t> out = f.picture.rgba;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.picture.rgba.size()));
}
BENCHMARK(BM_CopyPictureBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
