// Reading the client's art files: a client tile of 64 building parts of 4,096 vertices each
// (about 8.6 MB), the sample library and a three-variant tree species. Reports bytes per
// second of input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qm_formats/client_tile.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/library.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/library_writer.hpp"

namespace {

// Takes the sample tile for its other contents, swaps in 64 copies of one enlarged part and
// returns the written file. The sample must have at least one part, as the first is used as the
// template.
std::vector<std::uint8_t> town_tile() {
    qm::formats::ClientTile tile = qm::packgen::sample_client_tile({4, 7});
    qm::formats::StaticPart part = tile.parts.front();
    part.vertices.clear();
    part.indices.clear();
    for (std::uint32_t i = 0; i < 4096; ++i) {
        // The vertices form a flat grid of 64 by 64: vertex 130 lies at x 2, z 2, with texture
        // coordinates of 2/64 each.
        const float x = static_cast<float>(i % 64);
        const float z = static_cast<float>(i / 64);
        part.vertices.push_back({{x, 0.0f, z}, 0xFF7FFF7Fu, {x / 64.0f, z / 64.0f}, 0x00808080u});
    }
    // Each triangle takes three consecutive vertices, which makes 1,365 triangles and 4,095
    // indices; vertex 4,095 is left over and no triangle refers to it.
    for (std::uint32_t i = 0; i + 2 < 4096; i += 3)
        part.indices.insert(part.indices.end(), {i, i + 1, i + 2});
    tile.parts.assign(64, part);
    return qm::packgen::write_client_tile(tile);
}

// The reader is a parameter so that the three formats share one loop. Its result must convert to
// bool, false meaning the bytes were refused.
template <typename Read>
void read_bytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes, Read read) {
    for (auto _ : state) {
        auto result = read(bytes);
        if (!result) state.SkipWithError("refused");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void BM_ReadClientTile(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count. The
    // static keeps the file from being written again, and the writing stays outside the timed
    // loop.
    static const std::vector<std::uint8_t> bytes = town_tile();
    read_bytes(state, bytes, qm::formats::read_client_tile);
}
BENCHMARK(BM_ReadClientTile)->Unit(benchmark::kMillisecond);

void BM_ReadLibrary(benchmark::State& state) {
    static const std::vector<std::uint8_t> bytes =
        qm::packgen::write_library(qm::packgen::sample_library());
    read_bytes(state, bytes, qm::library::read_library);
}
BENCHMARK(BM_ReadLibrary)->Unit(benchmark::kMicrosecond);

void BM_ReadFoliage(benchmark::State& state) {
    static const std::vector<std::uint8_t> bytes =
        qm::packgen::write_foliage(qm::packgen::sample_foliage(12, 0, 3));
    read_bytes(state, bytes, qm::foliage::read_foliage);
}
BENCHMARK(BM_ReadFoliage)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
