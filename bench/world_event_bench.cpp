// World event decoding over full-size frames (about 4 KB each), the sizes the world stream
// carries at most.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"

namespace {

using qm::wire::ServerEvent;
namespace event = qm::wire::event;

constexpr std::size_t kFrameBytes = 4096;

// Adds elements until the payload would pass the frame limit.
template <typename Add>
std::vector<std::uint8_t> fill(ServerEvent value, Add add, const qm::wire::encode::Options& options = {}) {
    // Encoding the event before anything is added gives a payload to return even if the first
    // element already passes the limit.
    std::vector<std::uint8_t> payload = qm::wire::encode::encode_event(value, 10, options);
    for (std::uint32_t i = 0;; ++i) {
        ServerEvent next = value;
        add(next, i);
        auto bytes = qm::wire::encode::encode_event(next, 10, options);
        // The last payload that fitted is returned, and one of exactly 4096 bytes still counts as
        // fitting. The loop has no other exit, so add must make the encoding grow.
        if (bytes.size() > kFrameBytes) return payload;
        value = std::move(next);
        payload = std::move(bytes);
    }
}

// The kind has to match the event that was encoded, and the 10 repeats the one given to
// encode_event.
void decode(benchmark::State& state, std::uint16_t kind, const std::vector<std::uint8_t>& payload) {
    for (auto _ : state) {
        auto event = qm::wire::read_world_event(kind, payload, 10);
        benchmark::DoNotOptimize(event);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void BM_PlantStates(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count, and fill encodes the whole event again for each element.
    static const auto payload = fill(
        event::PlantStatesA{},
        [](ServerEvent& e, std::uint32_t i) {
            // Fifty entries in a row share the first field, while the third counts down from the
            // base tick: entry 120 gets 2 and 99880.
            std::get<event::PlantStatesA>(e).entries.push_back(
                {i / 50, 7, 100000 - i, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i % 8), 0x31});
        },
        {.base_tick = 100000});
    decode(state, 261, payload);
}
BENCHMARK(BM_PlantStates);

void BM_LitterMovers(benchmark::State& state) {
    static const auto payload = fill(
        event::LitterMoversA{},
        [](ServerEvent& e, std::uint32_t i) {
            qm::wire::LitterMover m;
            // Fills nine of the slots (0, 3, up to 24), with the mask keeping values within 0 to
            // 2047.
            for (std::size_t s = 0; s < 25; s += 3) m.slots[s] = static_cast<std::uint16_t>((i * 7 + s) & 0x7FF);
            m.mover_id = 1000 + i;
            m.offset_a = -3;
            m.offset_b = 4;
            m.first_amount = 2;
            // First ticks cycle through 5000 down to 4801, so end ticks reach at most 5002.
            m.first_tick = 5000 - i % 200;
            m.end_tick = m.first_tick + 2;
            std::get<event::LitterMoversA>(e).movers.push_back(m);
        },
        {.base_tick = 5000});
    decode(state, 276, payload);
}
BENCHMARK(BM_LitterMovers);

void BM_ChunkPlantRuns(benchmark::State& state) {
    qm::wire::chunk_plant::States states{0, {}};
    for (std::uint32_t i = 0; i < qm::wire::kMaxPlantSites; ++i) {
        // Each 97 sites start with 60 run bytes, then 37 values below 96.
        states.states.push_back(i % 97 < 60 ? qm::wire::kPlantRunByte : static_cast<std::uint8_t>(i % 0x60));
    }
    static const auto payload = qm::wire::encode::encode_event(event::ChunkPlants{1, 2, 0, 3, states}, 10);
    decode(state, 270, payload);
}
BENCHMARK(BM_ChunkPlantRuns);

}  // namespace

BENCHMARK_MAIN();
