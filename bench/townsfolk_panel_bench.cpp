// The townsfolk panel drawn over a long talk beside a short one: a transcript of 400 lines
// against one of 40, both in this run. Lines keep their text measures, so the long talk's cost
// should grow with what it draws, not with re-shaping every line each frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/world_hud_compose.hpp"

namespace {

using qm::play::Play;
namespace tf = qm::townsfolk;

Play talk_of(std::size_t lines) {
    Play play = Play::create(qm::formats::ItemTable{}, qm::formats::ItemNames{});
    play.snapshot.character = qm::Character{};
    play.panel_open = 0;
    qm::play::note_window(play, 1920, 1080, 1.0);
    qm::TownsfolkDef resident;
    resident.name_key = "townsfolk_corven_name";
    play.townsfolk.table.residents = {resident};
    tf::begin_talk(play, 7, 1, 0);
    tf::select_tab(play, tf::tab::Talk, 0);
    tf::TownsfolkTalk& talk = *play.townsfolk.talk;
    talk.awaiting = false;
    talk.input_max_characters = 120;
    talk.quick_picks = {"What is this place?", "Is the road safe?", "Any news?"};
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string text = "Line " + std::to_string(i) + ": the ferry leaves from the east pier at dusk, so be quick.";
        talk.transcript.push_back(i % 2 == 0 ? tf::TranscriptLine::resident(text) : tf::TranscriptLine::player(text));
    }
    return play;
}

void draw_once(Play& play) {
    auto frame = tf::draw_panel(play, {1920, 1080}, 1.0f);
    benchmark::DoNotOptimize(frame);
}

void BM_TownsfolkPanel40(benchmark::State& state) {
    Play play = talk_of(40);
    draw_once(play);
    for (auto _ : state) draw_once(play);
}
BENCHMARK(BM_TownsfolkPanel40);

void BM_TownsfolkPanel400(benchmark::State& state) {
    Play play = talk_of(400);
    draw_once(play);
    for (auto _ : state) draw_once(play);
}
BENCHMARK(BM_TownsfolkPanel400);

// The 400-line draw's time as a multiple of the 40-line one's.
void BM_TownsfolkPanelRatio(benchmark::State& state) {
    Play long_talk = talk_of(400);
    Play short_talk = talk_of(40);
    draw_once(long_talk);
    draw_once(short_talk);
    double ratio = 0;
    for (auto _ : state) {
        const double speed = qm::bench::speed_ratio([&] { draw_once(long_talk); }, [&] { draw_once(short_talk); });
        ratio = 1.0 / speed;
    }
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_TownsfolkPanelRatio)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
