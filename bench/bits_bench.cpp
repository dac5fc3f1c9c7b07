// Bit reader throughput over a datagram-sized payload, with a plain copy of the same bytes
// as the ceiling to compare against.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qm_proto/wire/bits.hpp"

namespace {

constexpr std::size_t kPayloadBytes = 1200;

struct Payload {
    std::vector<std::uint32_t> widths;
    std::vector<std::uint8_t> bytes;
};

// Field widths as a snapshot mixes them: flags, small enums, quantised values, ids.
const Payload& payload() {
    static const Payload p = [] {
        constexpr std::array<std::uint32_t, 12> pattern{1, 3, 8, 16, 5, 32, 1, 12, 64, 7, 2, 20};
        Payload out;
        qm::wire::BitWriter writer;
        std::uint64_t value = 0x9E37'79B9'7F4A'7C15u;
        std::uint64_t left = 8 * kPayloadBytes;
        for (std::size_t i = 0; left > 0; ++i) {
            std::uint32_t n = pattern[i % pattern.size()];
            if (n > left) n = static_cast<std::uint32_t>(left);
            value = value * 6364136223846793005u + 1442695040888963407u;
            writer.write_bits(value, n);
            out.widths.push_back(n);
            left -= n;
        }
        out.bytes = std::move(writer).take();
        return out;
    }();
    return p;
}

void BM_BitReaderReadBits(benchmark::State& state) {
    const Payload& p = payload();
    if (p.bytes.size() != kPayloadBytes) {
        state.SkipWithError("payload size");
        return;
    }
    for (auto _ : state) {
        qm::wire::BitReader reader(p.bytes);
        std::uint64_t sum = 0;
        for (std::uint32_t n : p.widths) {
            auto v = reader.read_bits(n);
            sum += v ? *v : 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayloadBytes);
    state.counters["fields"] = static_cast<double>(p.widths.size());
}
BENCHMARK(BM_BitReaderReadBits);

void BM_MemcpyPayload(benchmark::State& state) {
    const Payload& p = payload();
    std::array<std::uint8_t, kPayloadBytes> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.bytes.data());
        std::memcpy(out.data(), p.bytes.data(), kPayloadBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_MemcpyPayload);

}  // namespace

BENCHMARK_MAIN();
