/*
 * Times composing one crowded world HUD frame, with text measurements kept from earlier frames and
 * with them thrown away. The benchmarks start from the same filled state and run the same compose
 * step; they differ in whether the measure cache is replaced before it. That cache is not part of
 * the state, so it outlives a single benchmark, and each one has to bring it into the condition it
 * wants to time. The last benchmark measures both cases side by side and reports them as one
 * share.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_render/front/text.hpp"

namespace {

using qm::play::Play;

// A busy HUD: every slot of the three tiers filled, a tooltip, six chat lines and the open
// chat box, an interaction prompt at work with its track and a cast's progress panel over it,
// at 1920 x 1080.
Play dense_state() {
    Play play = Play::create(qm::formats::ItemTable{}, qm::formats::ItemNames{});
    play.snapshot.character = qm::Character{};
    play.panel_open = 0;
    // The window size matches the size given to compose_once, so the state and the composed frame
    // agree on the layout area.
    qm::play::note_window(play, 1920, 1080, 1.0);
    auto& hud = play.hud;
    for (std::size_t i = 0; i < hud.slots.size(); ++i) {
        hud.slots[i].icon = static_cast<std::uint8_t>(48 + i);
        hud.slots[i].name = "Ability " + std::to_string(i);
        // Key labels repeat from 1 to 8, so slot 9 shows "2" again.
        hud.slots[i].key.label = std::to_string(i % 8 + 1);
        // Every third slot cools down, starting with slot 0, which mixes cooling and ready slots
        // in one frame.
        hud.slots[i].cooling = i % 3 == 0;
        hud.slots[i].cooldown_seconds = static_cast<std::uint32_t>(i);
    }
    hud.tooltip_slot = 2;
    hud.tooltip = qm::world_hud::SlotTooltip{"Quick Cut", "A fast strike that opens a wound.",
                                             {"4 to 9 damage", "Instant", "Cooldown 6 s", "Reach 2 m"}};
    const char* words[] = {"Meet me by the old mill at dusk", "Anyone selling ironbark?", "On my way",
                           "The ferry leaves from the east pier", "Thanks!", "Wait for me by the gate"};
    for (int i = 0; i < 6; ++i) {
        hud.chat.lines.push_back({"Player" + std::to_string(i), words[i], {}, 1.0f,
                                  static_cast<qm::play::ChatChannel>(i % 3)});
    }
    hud.chat.shown = true;
    qm::world_hud::Prompt prompt;
    prompt.action_label = "Fell";
    prompt.target_name = "Old Alder";
    prompt.opening_label = "Felling";
    prompt.kind = 3;
    prompt.progress = 1;
    prompt.fraction = 0.4f;
    hud.prompt = prompt;
    hud.prompt_shown = true;
    hud.interact_key.label = "G";
    hud.progress_panel = qm::world_hud::ProgressPanel{"Flare", 0.6f};
    hud.time_line = "Midday · 12:00";
    hud.season_text = "Spring";
    return play;
}

// The frame is handed to the benchmark library so that the compiler cannot drop the work of
// composing it.
void compose_once(Play& play) {
    auto frame = qm::world_hud::compose(play, {1920, 1080}, 1.0f);
    benchmark::DoNotOptimize(frame);
}

void BM_ComposeWarm(benchmark::State& state) {
    Play play = dense_state();
    // One compose outside the loop fills the measure cache, so the first timed pass is already
    // warm.
    compose_once(play);
    for (auto _ : state) compose_once(play);
}
BENCHMARK(BM_ComposeWarm);

void BM_ComposeEmptiedCache(benchmark::State& state) {
    Play play = dense_state();
    for (auto _ : state) {
        // The reset lies inside the timed loop, so the time includes discarding the old cache as
        // well as measuring the texts again.
        qm::text::internal::thread_measure_cache() = qm::text::MeasureCache();
        compose_once(play);
    }
}
BENCHMARK(BM_ComposeEmptiedCache);

// The warm compose's time as a share of the emptied one's, both timed in this run.
void BM_ComposeWarmShare(benchmark::State& state) {
    Play play = dense_state();
    double ratio = 0;
    for (auto _ : state) {
        compose_once(play);
        // The second function empties the cache and then composes, which fills it again. The warm
        // function therefore finds a full cache even straight after an emptied pass.
        const double speed = qm::bench::speed_ratio([&] { compose_once(play); },
                                                    [&] {
                                                        qm::text::internal::thread_measure_cache() =
                                                            qm::text::MeasureCache();
                                                        compose_once(play);
                                                    });
        // speed_ratio gives the emptied time over the warm one, and inverting it gives the warm
        // share: 4 ms against 10 ms is a speed of 2.5 and a share of 0.4.
        ratio = 1.0 / speed;
    }
    state.counters["ratio"] = ratio;
}
// One iteration is enough because speed_ratio does its own timing; with more, each pass would
// overwrite the ratio of the one before.
BENCHMARK(BM_ComposeWarmShare)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
