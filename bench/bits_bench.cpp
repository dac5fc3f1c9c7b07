// Bit reader throughput over a datagram-sized payload, beside an unchecked shift-and-mask
// loop over the same widths (the baseline of its `ratio`) and a plain copy of the bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_proto/wire/bits.hpp"

namespace {

// The four-byte equality check in BM_BitReaderReadBits, the byte rates and the size of the copy
// buffer rest on this one number, and payload() writes exactly eight times as many bits.
constexpr std::size_t kPayloadBytes = 1200;

struct Payload {
    std::vector<std::uint32_t> widths;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> padded;  // the bytes and nine zero bytes, for unchecked loads
};

// Field widths as a snapshot mixes them: flags, small enums, quantised values, ids.
const Payload& payload() {
    static const Payload p = [] {
        // One round of the pattern is 171 bits. The 9,600 bits of the payload take 56 full rounds
        // (9,576 bits) and leave 24, which become fields of 1, 3, 8 and a shortened 12, so there
        // are 676 fields in all.
        constexpr std::array<std::uint32_t, 12> pattern{1, 3, 8, 16, 5, 32, 1, 12, 64, 7, 2, 20};
        Payload out;
        qm::wire::BitWriter writer;
        std::uint64_t value = 0x9E37'79B9'7F4A'7C15u;
        std::uint64_t left = 8 * kPayloadBytes;
        for (std::size_t i = 0; left > 0; ++i) {
            std::uint32_t n = pattern[i % pattern.size()];
            // The last field is cut to the bits that remain. Without this the unsigned `left`
            // would wrap below zero and the loop would run on past the payload.
            if (n > left) n = static_cast<std::uint32_t>(left);
            value = value * 6364136223846793005u + 1442695040888963407u;
            writer.write_bits(value, n);
            out.widths.push_back(n);
            left -= n;
        }
        out.bytes = std::move(writer).take();
        out.padded = out.bytes;
        // A field can start in the last byte, where the eight-byte load and the extra byte after
        // it reach eight bytes past the end. The added bytes are zero, so they put nothing into a
        // value.
        out.padded.resize(out.bytes.size() + 9);
        return out;
    }();
    return p;
}

std::uint64_t reader_sum(const Payload& p) {
    qm::wire::BitReader reader(p.bytes);
    std::uint64_t sum = 0;
    for (std::uint32_t n : p.widths) {
        auto v = reader.read_bits(n);
        // A refused read adds 1 and the pass goes on, so the sum depends on the outcome of each
        // read and none can be dropped as unused.
        sum += v ? *v : 1;
    }
    return sum;
}

// The same fields with no bounds, width or error handling, from a zero-padded copy.
std::uint64_t unchecked_sum(const Payload& p) {
    const std::uint8_t* bytes = p.padded.data();
    std::uint64_t position = 0;
    std::uint64_t sum = 0;
    for (std::uint32_t n : p.widths) {
        const std::uint8_t* at = bytes + position / 8;
        const auto offset = static_cast<std::uint32_t>(position % 8);
        std::uint64_t window;
        // Copying the bytes avoids an unaligned load through a cast pointer. The shift below takes
        // the first byte as the lowest bits, which holds on a little-endian host.
        std::memcpy(&window, at, sizeof window);
        std::uint64_t v = window >> offset;
        // The first 64-bit field starts at bit 78, so its offset is 6 and the window gives 58
        // bits; the ninth byte, shifted left by 58, supplies the other 6. At offset 0 the branch
        // is not taken, as widths stop at 64, so there is no shift by 64.
        if (offset + n > 64) v |= std::uint64_t{at[8]} << (64 - offset);
        // A 64-bit field needs no mask, and shifting by 64 to make one would be undefined.
        if (n < 64) v &= (std::uint64_t{1} << n) - 1;
        sum += v;
        position += n;
    }
    return sum;
}

void BM_BitReaderReadBits(benchmark::State& state) {
    const Payload& p = payload();
    // Both loops must give the same sum before anything is timed, otherwise the ratio would
    // compare different work.
    if (p.bytes.size() != kPayloadBytes || reader_sum(p) != unchecked_sum(p)) {
        state.SkipWithError("payload size or the baseline disagrees");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.bytes.data());
        benchmark::DoNotOptimize(reader_sum(p));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayloadBytes);
    state.counters["fields"] = static_cast<double>(p.widths.size());
    // The result is the baseline's time over the reader's, so a value below 1 means the reader is
    // the slower of the two.
    state.counters["ratio"] = qm::bench::speed_ratio(
        [&] {
            benchmark::DoNotOptimize(p.bytes.data());
            benchmark::DoNotOptimize(reader_sum(p));
        },
        [&] {
            benchmark::DoNotOptimize(p.padded.data());
            benchmark::DoNotOptimize(unchecked_sum(p));
        });
}
BENCHMARK(BM_BitReaderReadBits);

void BM_UncheckedShiftMask(benchmark::State& state) {
    const Payload& p = payload();
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.padded.data());
        benchmark::DoNotOptimize(unchecked_sum(p));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_UncheckedShiftMask);

void BM_MemcpyPayload(benchmark::State& state) {
    const Payload& p = payload();
    std::array<std::uint8_t, kPayloadBytes> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.bytes.data());
        std::memcpy(out.data(), p.bytes.data(), kPayloadBytes);
        benchmark::DoNotOptimize(out.data());
        // Nothing reads the copied bytes afterwards, so the compiler has to be told that memory is
        // observed or it could drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_MemcpyPayload);

}  // namespace

BENCHMARK_MAIN();
