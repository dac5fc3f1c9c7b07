// test-labels: blows walk_frame world_client faults unfed_state verification
// The refusal sound: the world's refusal of a play action reaches the play state inside its
// play event, and the walk's blows hear it once, on the mixer, whatever made the press.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/acting_online.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace we = world_event;

constexpr std::uint32_t kRefusal = 61001;

// The walk's sound with a mixer the test reads and a library that knows only "refuse", so
// that every sound the mixer is asked to play is the refusal cue.
audio::CommandReceiver hear_refusals_only(Walk& walk) {
    auto [mixer, commands] = audio::command_channel::unbounded<audio::MixerCommand>();
    walk.frame.sound.mixer = std::move(mixer);
    sound::SoundLibrary builtin;
    builtin.add_builtin_cues();
    walk.frame.sound.library.cues.clear();
    walk.frame.sound.library.cues.emplace("refuse", builtin.cues.begin()->second);
    return std::move(commands);
}

std::size_t sounds_played(audio::CommandReceiver& commands) {
    std::size_t n = 0;
    while (auto command = commands.try_receive()) n += std::holds_alternative<audio::Play>(*command) ? 1 : 0;
    return n;
}

we::Play play_event(std::uint32_t press, std::uint32_t error) {
    wire::PlayEvent played;
    played.press = press;
    played.error = error;
    return we::Play{played};
}

// What the session hands on for a press, and whether the walk has a play state: a refusal is
// heard once over the frames that follow, and never by a walk without a play state, not even
// once one is there.
TEST(RefusalCue, AWorldsRefusalIsHeardOnceAndOnlyWithAPlayState) {
    constexpr std::uint32_t kPress = 7;
    struct Case {
        const char* what;
        std::vector<WorldEvent> told;
        bool play_state;
        std::size_t heard;
    };
    const Case cases[] = {
        {"a refused bar press: its end of the wait, then its play event",
         {WorldEvent{std::in_place_index<1>, we::RequestFinished{kPress, kRefusal, false}},
          WorldEvent{std::in_place_index<9>, play_event(kPress, kRefusal)}},
         true, 1},
        {"a refused press the bar does not wait for: its play event alone",
         {WorldEvent{std::in_place_index<9>, play_event(kPress, kRefusal)}}, true, 1},
        {"two refusals before one frame", {WorldEvent{std::in_place_index<9>, play_event(kPress, kRefusal)},
                                           WorldEvent{std::in_place_index<9>, play_event(kPress + 1, kRefusal)}},
         true, 1},
        {"a press the world took",
         {WorldEvent{std::in_place_index<1>, we::RequestFinished{kPress, 0, true}},
          WorldEvent{std::in_place_index<9>, play_event(kPress, 0)}},
         true, 0},
        {"a refused bar press while the walk has no play state",
         {WorldEvent{std::in_place_index<1>, we::RequestFinished{kPress, kRefusal, false}},
          WorldEvent{std::in_place_index<9>, play_event(kPress, kRefusal)}},
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        ASSERT_TRUE(walk.play.has_value());
        if (!c.play_state) walk.play.reset();
        auto commands = hear_refusals_only(walk);
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        std::FILE* sink = std::tmpfile();
        FrameIo io;
        io.out = sink;
        io.err = sink;
        for (const WorldEvent& e : c.told) ASSERT_TRUE(tx.send(WorldEvent{e}));
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(walk::frame(walk, false, io));
        if (!c.play_state) {
            // The next character's play state starts with nothing to hear.
            walk.play.emplace(play::Play::create({}, {}));
            ASSERT_TRUE(walk::frame(walk, false, io));
        }
        EXPECT_EQ(sounds_played(commands), c.heard);
        if (walk.play) {
            EXPECT_FALSE(walk.play->last_refusal.has_value());
        }
        std::fclose(sink);
    }
}

class RefusalCueOnline : public walk_testing::ActingOnlineWalk {};

// A target chosen with Tab is a play request the bar does not wait for; an ability from the bar
// is one it does, whose refusal comes both as the end of the wait and in the play event. Each
// refused press is heard once.
TEST_F(RefusalCueOnline, ARefusedPlayRequestPlaysTheRefusalCueOnce) {
    auto& server = start_walk();
    others_[42] = walk_testing::other_at(-5.0);
    auto commands = hear_refusals_only(*walk_);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        EXPECT_EQ(sounds_played(commands), 0u);

        struct Press {
            const char* what;
            const char* key;
            std::function<std::vector<PlayRequest>()> sent;
        };
        const Press presses[] = {
            {"a target chosen with Tab", "Tab", [&] { return requests_of<play_intent::Target>(server); }},
            {"an ability from the bar", "Digit2", [&] { return requests_of<play_intent::Ability>(server); }},
        };
        for (const Press& p : presses) {
            SCOPED_TRACE(p.what);
            // One ability that needs no facing; a play event without combat takes it away.
            Combat combat;
            combat.abilities.push_back(CombatAbility{});
            walk_->play->hud.combat = world_hud::TimedCombat{combat, WalkClock::now()};
            // A frame with it, as with one the world brings: the bar's slots hold its ability.
            int frames_with_combat = 0;
            EXPECT_TRUE(co_await frames_until([&] { return ++frames_with_combat == 1; }));
            key(p.key);
            EXPECT_TRUE(co_await frames_until([&] { return p.sent().size() == 1; }));
            const std::vector<PlayRequest> sent = p.sent();
            if (sent.size() != 1) co_return;
            walk_->play->hud.notice.reset();
            answer_play(server, sent[0].press, kRefusal);
            EXPECT_TRUE(co_await frames_until([&] { return walk_->play->hud.notice == strings::game_text(kRefusal); }));
            // A few frames more: nothing is heard again.
            int frames = 0;
            EXPECT_TRUE(co_await frames_until([&] { return ++frames == 5; }));
            EXPECT_EQ(sounds_played(commands), 1u);
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
