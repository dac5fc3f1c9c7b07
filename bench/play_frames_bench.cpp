// The JSON frames of play: writing typical play and townsfolk requests, and reading a play
// event that fills a whole stream frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm_proto/wire/chat_frames.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/play_frames.hpp"

namespace {

void BM_WriteMoveRequest(benchmark::State& state) {
    // Built once outside the loop, so the time covers only the writing of the payload.
    const qm::PlayRequest request{1, 1200, 0, std::nullopt,
                                  qm::play_intent::Move{41, 3, qm::Place{0, 2}}};
    for (auto _ : state) {
        auto payload = qm::wire::write_play_request(request);
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_WriteMoveRequest);

void BM_WriteSayRequest(benchmark::State& state) {
    // The text is 209 characters: a long run that needs no escaping, then two quotes that do, so
    // the writer has to handle both.
    const qm::PlayRequest request{9, 4000, 0, std::nullopt,
                                  qm::play_intent::Say{std::string(200, 'a') + " \"quoted\""}};
    for (auto _ : state) {
        auto payload = qm::wire::write_play_request(request);
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_WriteSayRequest);

void BM_WriteTownsfolkLine(benchmark::State& state) {
    const qm::wire::TownsfolkRequestEntry entry{
        qm::wire::townsfolk_action::Line{"Where is the ferry to the eastern isles?"}, 12, 300, 10,
        1};
    for (auto _ : state) {
        auto payload = qm::wire::write_townsfolk_request(entry);
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_WriteTownsfolkLine);

// Items added until the next one would pass the frame limit.
std::vector<std::uint8_t> full_play_event() {
    const std::string head =
        R"({"press":7,"character":{"id":7,"name":"Ada","position":[1.5,2,-3],"heading":16384,"hp":40},)"
        R"("characters":[[7,"Ada",[1.5,2,-3],16384,40]],"bank_open":false,"error":0,"coin":123456,"items":[)";
    std::string items;
    for (int i = 0;; ++i) {
        // `next` is a trial copy with one more item, while `items` keeps the last version that
        // fitted. The comma is left out before the first item. Ids and kinds rise with i, while
        // slots repeat after 40 items.
        std::string next = items + (i ? "," : "") + R"({"id":)" + std::to_string(100000 + i) +
                           R"(,"kind":)" + std::to_string(3000 + i) +
                           R"(,"quantity":20,"version":3,"place":{"container":0,"slot":)" +
                           std::to_string(i % 40) + "}}";
        // The 2 reserves room for the closing "]}". A payload of exactly kMaxPayloadBytes is still
        // accepted, and this break is the loop's only exit.
        if (head.size() + next.size() + 2 > qm::wire::kMaxPayloadBytes) break;
        items = std::move(next);
    }
    const std::string text = head + items + "]}";
    return {text.begin(), text.end()};
}

void BM_ReadFullPlayEvent(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the payload is then built only once, before the timed loop.
    static const auto payload = full_play_event();
    for (auto _ : state) {
        auto event = qm::wire::read_play_event(payload);
        // Checked on every pass, so a payload the reader refuses is reported as an error and not
        // as a fast time.
        if (!event) state.SkipWithError("refused");
        benchmark::DoNotOptimize(event);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ReadFullPlayEvent);

}  // namespace

BENCHMARK_MAIN();
