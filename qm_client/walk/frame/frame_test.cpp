// test-labels: walk_frame walk verification
#include "qm_client/walk/frame/frame.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/camera/projection.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace wevents = world_event;

// Everything a stream writes, read back.
struct Captured {
    // Each instance owns its temporary file and closes it at the end, so a Captured must not be
    // copied; the code under test only borrows the raw pointer.
    std::FILE* file = std::tmpfile();
    ~Captured() { std::fclose(file); }
    std::string text() const { return walk_testing::read_back(file); }
};

// Holds a walk without a renderer, the sending end of its event channel and two files for its
// output. Tests queue events through `tx` and then run `frame` or `receive::apply_world_events` on
// the same thread, so what was sent is already waiting when the call begins.
struct FrameRig {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    WorldEventSender tx;
    Captured out;
    Captured err;
    FrameIo io;

    // `io` keeps bare pointers to the two files. They belong to members declared before it and
    // stay open as long as the rig lives.
    FrameRig() {
        auto [sender, receiver] = channel::unbounded<WorldEvent>();
        tx = std::move(sender);
        walk.events_rx.emplace(std::move(receiver));
        io.out = out.file;
        io.err = err.file;
        // Starting sound fails with a fixed text, so a frame runs without an audio device.
        io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("no sound here")); };
    }

    // ASSERT_TRUE returns from this helper alone: a failed send is reported, but the calling test
    // goes on.
    void send(WorldEvent event) { ASSERT_TRUE(tx.send(std::move(event))); }

    // The shown position and the state's position agree. Ticks are unsigned, so `tick` has to be
    // at least 2 or `tick - 2` would wrap; 100 gives an authoritative tick of 98.
    wevents::OwnMovement own_at(std::uint32_t tick, float x) {
        wevents::OwnMovement m;
        m.predicted_tick = tick;
        m.authoritative_tick = tick - 2;
        m.shown = Position{x, 10.0f, 100.0f};
        m.state.position = m.shown;
        m.at = FrameClock::now();
        return m;
    }
};

// The first window yields its third value, 1.25, as the scale. The second has 1.0 there and still
// yields 2.0, so the pixel size counts too, and the scale is worked out again on the second frame.
TEST(WalkFrameTest, TheRenderScaleFollowsTheWindow) {
    FrameRig rig;
    rig.walk.frame.window = WindowMetrics{2560, 1440, 1.25};
    ASSERT_TRUE(frame(rig.walk, true, rig.io));
    EXPECT_FLOAT_EQ(rig.walk.frame.ui_scale, 1.25f);
    rig.walk.frame.window = WindowMetrics{3840, 2160, 1.0};
    ASSERT_TRUE(frame(rig.walk, true, rig.io));
    EXPECT_FLOAT_EQ(rig.walk.frame.ui_scale, 2.0f);
}

TEST(WalkFrameTest, AStallAdvancesByATenthButReportsItsFullLength) {
    FrameRig rig;
    // Setting the clock back makes the next frame measure about three seconds without sleeping.
    rig.walk.frame.frame_clock = FrameClock::now() - 3s;
    ASSERT_TRUE(frame(rig.walk, true, rig.io));
    // The step is capped while the measured length is not: 3 s give a `dt` of 0.1 but at least
    // 3000 ms. The upper bound of 3500 leaves half a second for a slow run.
    EXPECT_DOUBLE_EQ(rig.walk.frame.dt, 0.1);
    EXPECT_GE(rig.walk.frame.last_frame_ms, 3000.0);
    EXPECT_LT(rig.walk.frame.last_frame_ms, 3500.0);
    // A clock that went backwards is a zero interval.
    rig.walk.frame.frame_clock = FrameClock::now() + 1h;
    ASSERT_TRUE(frame(rig.walk, true, rig.io));
    EXPECT_EQ(rig.walk.frame.dt, 0.0);
}

TEST(WalkFrameTest, ALoadingFailureIsReturnedBeforeAnythingIsDrained) {
    FrameRig rig;
    rig.walk.loading_failure = "loading failed (no tables)";
    rig.send(wevents::Welcome{30, 0, 0, 0});
    auto result = frame(rig.walk, false, rig.io);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().detail, "loading failed (no tables)");
    EXPECT_EQ(result.error().label, "world_failed");
    // Had the queue been drained, the Welcome would have made this 30. The next check finds that
    // event still in the channel.
    EXPECT_EQ(rig.walk.frame.tick_rate, 20u);
    EXPECT_TRUE(rig.walk.events_rx->try_receive().has_value());
}

// Both frames live on one event. The loading frame files it in `own` and `track`; the second
// frame, with nothing new sent, displays x = 1.0 from that kept track.
TEST(WalkFrameTest, ALoadingFrameTakesEventsInButPlaysNothingBack) {
    FrameRig rig;
    rig.send(rig.own_at(100, 1.0f));
    ASSERT_TRUE(frame(rig.walk, false, rig.io));
    EXPECT_TRUE(rig.walk.frame.own);
    EXPECT_EQ(rig.walk.frame.track.size(), 1u);
    EXPECT_FALSE(rig.walk.frame.playback.displayed);
    EXPECT_FALSE(rig.walk.frame.shown);

    ASSERT_TRUE(frame(rig.walk, true, rig.io));
    ASSERT_TRUE(rig.walk.frame.playback.displayed);
    EXPECT_NEAR((*rig.walk.frame.playback.displayed)[0], 1.0, 1e-6);
    // Without a renderer nothing is submitted and no diagnostics are written.
    EXPECT_EQ(rig.walk.frame.world_frames_drawn, 0u);
    EXPECT_EQ(rig.out.text(), "");
}

TEST(WalkFrameTest, ASessionStopEndsTheFrameAndLeavesWhatFollows) {
    FrameRig rig;
    rig.send(wevents::Welcome{30, 16384, 4, 9});
    rig.send(Stopped{"gone", "world_failed"});
    // This one lies behind the stop, so the frame must leave it in the channel. The direct drain
    // further down applies it, and the rate goes from 30 to 10.
    rig.send(wevents::Welcome{10, 0, 0, 0});
    auto result = frame(rig.walk, true, rig.io);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (Stopped{"gone", "world_failed"}));
    EXPECT_EQ(rig.walk.frame.tick_rate, 30u);
    // 16384 is a quarter of the 65536 heading units in a full turn, hence pi / 2.
    EXPECT_NEAR(rig.walk.frame.own_heading, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(rig.walk.frame.roll_ticks, 4);
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    EXPECT_EQ(rig.walk.frame.tick_rate, 10u);
    // A closed channel is no error.
    rig.tx = WorldEventSender{};
    // The assignment above dropped the only sender, so the drain meets an empty, closed channel
    // and still returns success.
    EXPECT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
}

// Four phases give three lines. The repeated Queued(4) is swallowed, while Queued(3) counts as a
// change because the number is compared as well as the kind.
TEST(ReceiveTest, PhaseChangesAreWrittenOnce) {
    FrameRig rig;
    rig.send(wevents::Phase{phase::Queued{4}});
    rig.send(wevents::Phase{phase::Queued{4}});
    rig.send(wevents::Phase{phase::Queued{3}});
    rig.send(wevents::Phase{phase::InWorld{}});
    // Set as if an earlier stop were known, to show that draining these phases puts both fields
    // back, to false and 255.
    rig.walk.stop_known = true;
    rig.walk.stop_kind = 2;
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    EXPECT_EQ(rig.out.text(), "walk link=Queued(4)\nwalk link=Queued(3)\nwalk link=InWorld\n");
    EXPECT_FALSE(rig.walk.stop_known);
    EXPECT_EQ(rig.walk.stop_kind, 255);
}

TEST(ReceiveTest, ReconnectingLetsGoOfHeldMovementButKeepsTheHeading) {
    FrameRig rig;
    {
        // The inner scope gives up the lock before the drain, which has to reach the same input to
        // change it.
        host::HostLink::Lock lock(*rig.walk.host_link);
        lock->input = InputCommand{16384, 5, 127, -127, 0, true, false, false, false};
    }
    rig.send(wevents::Phase{phase::Reconnecting{}});
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    host::HostLink::Lock lock(*rig.walk.host_link);
    // The first two values, 16384 and 5, survive. The movement values 127 and -127 and the flag
    // that was set are let go.
    EXPECT_EQ(lock->input, (InputCommand{16384, 5, 0, 0, 0, false, false, false, false}));
}

// A lag of 40 ticks still nudges the anchor and one of 41 replaces it, so the two halves of the
// test sit on either side of the limit.
TEST(ReceiveTest, TheTickAnchorMovesForSmallLagsAndResetsForLargeOnes) {
    FrameRig rig;
    const auto t0 = FrameClock::now();
    rig.send(wevents::Welcome{20, 0, 0, 0});
    rig.send(wevents::SnapshotTick{t0, 1000});
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    // With no anchor yet, the first snapshot becomes the anchor unchanged: tick 1000 at t0. The
    // ASSERT also guards the later dereferences of this optional.
    ASSERT_EQ(rig.walk.frame.tick_anchor_at, t0);

    // 40 ticks late: the anchor moves 0.4 / 20 s later and keeps its tick.
    rig.send(wevents::SnapshotTick{t0 + 4s, 1040});
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    EXPECT_EQ(rig.walk.frame.tick_anchor, 1000u);
    // At 20 ticks a second, 4 s make 80 ticks, so 1080 was due and 1040 came, 40 behind. A
    // hundredth of that is 0.4 tick, and 0.4 / 20 is 0.02 s.
    EXPECT_NEAR(std::chrono::duration<double>(*rig.walk.frame.tick_anchor_at - t0).count(), 0.02, 1e-6);

    // 41 ticks late: a new anchor.
    const auto t1 = *rig.walk.frame.tick_anchor_at;
    // Counted from the moved anchor: 6.05 s times 20 is 121 ticks, so 1121 was due and 1080 is 41
    // behind.
    rig.send(wevents::SnapshotTick{t1 + 6050ms, 1080});
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    EXPECT_EQ(rig.walk.frame.tick_anchor, 1080u);
    // The lag is negative when the snapshot is late: 1040 - 1000 - 4.0 * 20 = -40.
    EXPECT_NEAR(receive::tick_lag(1000, 1040, 4.0, 20), -40.0, 1e-12);
}

TEST(ReceiveTest, TheOwnTrackRestartsAfterAGapAndAResetForgetsIt) {
    FrameRig rig;
    rig.send(rig.own_at(100, 0.0f));
    rig.send(rig.own_at(101, 0.1f));
    wevents::OwnMovement rolling = rig.own_at(101, 0.2f);  // the same tick again replaces it
    rolling.state.roll.ticks_left = 5;
    rolling.state.roll.direction = 40000;
    rig.send(rolling);
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    ASSERT_EQ(rig.walk.frame.track.size(), 2u);
    // Track ticks count from the track's first sample, so 101 after 100 is 1.0. The third event
    // carries tick 101 again and takes the second one's place, which leaves two samples.
    EXPECT_EQ(rig.walk.frame.track.back().tick, 1.0);
    EXPECT_NEAR(rig.walk.frame.track.back().position[0], 0.2, 1e-6);
    EXPECT_EQ(rig.walk.frame.track.back().steps, 5u) << "the sample carries the roll under way";
    EXPECT_EQ(rig.walk.frame.track.back().heading, 40000u);

    // Tick 110 does not follow on from 101, so the track starts over with this sample alone and
    // its count begins at 0 again.
    rig.send(rig.own_at(110, 5.0f));
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    ASSERT_EQ(rig.walk.frame.track.size(), 1u);
    EXPECT_EQ(rig.walk.frame.track.front().tick, 0.0);

    // The reset clears the own report along with the track, so nothing of the old session's
    // movement is left to play back.
    rig.send(wevents::SessionReset{});
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    EXPECT_TRUE(rig.walk.frame.track.empty());
    EXPECT_FALSE(rig.walk.frame.own);
}

// One hand-filled state feeds two texts, and no frame runs. The tick line prints the position to
// three places, the title to one.
TEST(WalkFrameTest, DiagnosticsNameTheOwnCharacter) {
    FrameState f;
    OwnReport own;
    own.predicted_tick = 412;
    own.acknowledged_tick = 410;
    own.state.position = Position{1.0f, 10.25f, -100.0f};
    own.state.mode = MoveMode::Swim;
    own.state.platform = 77;
    own.compared = 9;
    own.float_drift = 1;
    own.late_input_corrections = 2;
    own.unanswered_inputs = 3;
    own.correction_m = 0.125f;
    f.own = own;
    f.continent_tile = TileKey{-1, 0};
    // The displayed x of 1.04 differs from the state's 1.0 on purpose: the tick line expects
    // 1.000, so it reads the state's position.
    f.playback.displayed = DPoint{1.04, 10.25, -100.0};
    f.plants_dropped = 6;
    const std::string line = walk_tick_line(f);
    const std::string head =
        "walk tick=412 acknowledged=410 position=(1.000,10.250,-100.000) mode=Swim platform=Some(77) "
        "compared=9 float_drift=1 late_input_corrections=2 over_5cm=0 stand_ins=0 correction_m=0.125000 "
        "others=0 loaded_tile=-1,0 plants_dropped=6 rss_mb=";
    // A shorter or different line stops the test here, before the `substr` below could start past
    // its end.
    ASSERT_EQ(line.substr(0, head.size()), head);
    // The process's own resident memory: some megabytes, a whole number.
    const std::string rss = line.substr(head.size(), line.size() - head.size() - 1);
    EXPECT_EQ(line.back(), '\n');
    ASSERT_FALSE(rss.empty());
    EXPECT_EQ(rss.find_first_not_of("0123456789"), std::string::npos) << rss;
    // `stoull` throws when it finds no digit, which is why the check for an empty text above is an
    // ASSERT.
    EXPECT_GT(std::stoull(rss), 0u);
    // 10.25 prints as 10.2 because it is exactly halfway in binary and rounds to the even digit.
    // Corrections 3/9 are float drift 1 plus late input 2, against 9 compared; pending is the 3
    // unanswered inputs.
    EXPECT_EQ(diagnostic_title(f, phase::InWorld{}),
              "Calunde — tick 412 · 1.0, 10.2, -100.0 · Swim · pending 3 · corrections 3/9 · others 0");
    EXPECT_EQ(diagnostic_title(f, phase::Reconnecting{}),
              "Calunde — tick 412 · 1.0, 10.2, -100.0 · Swim · pending 3 · corrections 3/9 · others 0 · reconnecting");
    f.own->state.platform.reset();
    f.continent_tile.reset();
    // The line must still be built with both optionals empty.
    EXPECT_NE(walk_tick_line(f).find("platform=None"), std::string::npos);
}

TEST(WalkFrameTest, EveryFrameHandsTheHeldInputToTheSessionThreadBeforeALoadingFrameEnds) {
    FrameRig rig;
    // An open play panel would let the held input go.
    if (rig.walk.play) rig.walk.play->panel_open = 0;
    const auto w = static_cast<std::uint8_t>(settings::Control::keyboard_w);
    route_control(rig.walk, w, true);
    // Clearing the link after the key was routed means that the 127 read below was put there by
    // the frame.
    rig.walk.host_link->lock()->input = InputCommand{};
    ASSERT_TRUE(frame(rig.walk, false, rig.io));
    EXPECT_EQ(rig.walk.host_link->lock()->input.forward, 127);

    // While the own character arrives the held input is let go, and the latch that a skipping
    // press set outlives a frame that drew nothing.
    rig.walk.entry_state = EntryState{FrameClock::now(), true, false};
    rig.walk.input_block_latch = 1;
    // Without a world renderer the entry backdrop cannot be drawn, which ends the world.
    const FrameResult drawn = frame(rig.walk, true, rig.io);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error().detail, "entry backdrop without renderer");
    // The frame failed, yet the link already reads 0: the input is handed over before the backdrop
    // is attempted.
    EXPECT_EQ(rig.walk.host_link->lock()->input.forward, 0);
    EXPECT_EQ(rig.walk.input_block_latch, 1);
}

// What the panels queued reaches the session thread in one frame, behind what was still
// waiting there: their commands first, then their play actions with consecutive presses.
TEST(WalkFrameTest, ThePanelsQueuesReachTheHostLinkInOrderInALoadingFrame) {
    FrameRig rig;
    ASSERT_TRUE(rig.walk.play.has_value());
    play::Play& play = *rig.walk.play;
    // The action number serves as a tag by which the order is read back.
    auto press_command = [](std::uint32_t action) {
        wire::ActionPress press;
        press.action = action;
        return world_client::WorldCommand{world_client::command::Press{press}};
    };
    {
        // These entries are on the link first and must stay ahead of what the frame adds. The lock
        // ends with this block, before `frame` needs the link.
        auto link = rig.walk.host_link->lock();
        link->commands.push_back(press_command(1));
        link->play_requests.push_back(PlayRequest{70, 0, 0, std::nullopt, play_intent::Wake{}});
    }
    play.outgoing_commands.push_back(press_command(2));
    play.outgoing_commands.push_back(world_client::WorldCommand{world_client::command::Leave{}});
    play.outgoing_commands.push_back(press_command(3));
    play.register_action(play_intent::Say{"one"}, 9);
    play.register_action(play_intent::Harvest{44}, 9);
    // The same text as the first Say is registered as an action of its own, not merged with it.
    // Its 10 comes back as `after`.
    play.register_action(play_intent::Say{"one"}, 10);

    ASSERT_TRUE(frame(rig.walk, false, rig.io));
    // The handover empties the queues, so a second frame cannot send the same entries again.
    EXPECT_TRUE(play.outgoing_commands.empty());
    EXPECT_TRUE(play.pending_actions.empty());
    auto link = rig.walk.host_link->lock();
    ASSERT_EQ(link->commands.size(), 4u);
    EXPECT_EQ(std::get<world_client::command::Press>(link->commands[0]).press.action, 1u);
    EXPECT_EQ(std::get<world_client::command::Press>(link->commands[1]).press.action, 2u);
    EXPECT_TRUE(std::holds_alternative<world_client::command::Leave>(link->commands[2]));
    EXPECT_EQ(std::get<world_client::command::Press>(link->commands[3]).press.action, 3u);

    // The waiting request, the new state's List, then the three in the order registered.
    ASSERT_EQ(link->play_requests.size(), 5u);
    // The List takes press 1, so the three registered actions get 2, 3 and 4, while the waiting
    // request keeps its 70.
    const std::uint32_t presses[] = {70, 1, 2, 3, 4};
    // Positions in the action variant: 25 is Wake, 0 List, 23 Say and 21 Harvest. Inserting or
    // reordering alternatives there changes these numbers.
    const std::size_t variants[] = {25, 0, 23, 21, 23};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(link->play_requests[i].press, presses[i]);
        EXPECT_EQ(link->play_requests[i].action.index(), variants[i]);
    }
    EXPECT_EQ(link->play_requests[4].after, 10u);
    EXPECT_EQ(std::get<play_intent::Say>(link->play_requests[4].action).text, "one");
}

TEST(WalkFrameTest, WithoutAHookCapsLockIsReadFromTheKeyboard) {
    FrameRig rig;
    // SDL keeps the modifier state for the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    const SDL_Keymod before = SDL_GetModState();
    SDL_SetModState(KMOD_CAPS);
    ASSERT_TRUE(frame(rig.walk, false, rig.io));
    EXPECT_EQ(rig.walk.input.caps_lock_state, kCapsLockOn);
    // SDL still reports caps lock as on, so the Off expected below shows that the hook's answer
    // wins over the keyboard.
    rig.io.caps_lock = [] { return std::optional<bool>(false); };
    ASSERT_TRUE(frame(rig.walk, false, rig.io));
    EXPECT_EQ(rig.walk.input.caps_lock_state, kCapsLockOff);
    rig.io.caps_lock = [] { return std::optional<bool>(); };  // unknown: kept
    ASSERT_TRUE(frame(rig.walk, false, rig.io));
    // An empty answer does not fall back to the keyboard either: SDL still says on, and the state
    // stays Off.
    EXPECT_EQ(rig.walk.input.caps_lock_state, kCapsLockOff);
    SDL_SetModState(before);
}

TEST(ReceiveTest, AContinentWithoutARendererIsOnlyNoted) {
    FrameRig rig;
    int globes = 0;
    // The hook returns success, so an unwanted call would show up in the count and not as an
    // error.
    rig.walk.frame.planet_globe = [&](const overview::Planet&, const overview::ContinentOverview&) {
        ++globes;
        return std::expected<void, std::string>();
    };
    wevents::ContinentLoaded loaded;
    loaded.tile = TileKey{3, -2};
    // The payload is present, so it is the lack of a renderer that keeps the globe from being
    // made.
    loaded.gpu.data = std::make_shared<int>(7);
    rig.send(std::move(loaded));
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    EXPECT_EQ(rig.walk.frame.continent_tile, (TileKey{3, -2}));
    EXPECT_EQ(rig.out.text(), "");
    EXPECT_EQ(globes, 0);
    EXPECT_FALSE(rig.walk.frame.planet_loaded);
}

TEST(ReceiveTest, AWorldResetDropsTheWaitingCues) {
    FrameRig rig;
    // Two cues wait here with no frame run to play them, so only the reset can have emptied the
    // list.
    gait::request(rig.walk.frame.own_gait, "door_push");
    gait::request(rig.walk.frame.own_gait, "use");
    rig.send(wevents::SessionReset{});
    ASSERT_TRUE(receive::apply_world_events(rig.walk, rig.out.file));
    EXPECT_TRUE(rig.walk.frame.own_gait.requests.empty());
}

TEST(WalkFrameTest, ARouteLastsEveryNodesWaitAndTravel) {
    auto route = std::make_shared<FlightRoute>();
    route->path.id = 9;
    // Each node adds its last two numbers: (20 + 100) + (0 + 80) = 200 twentieths, which is 10 s.
    route->path.path = {PathNode{{}, 0, 20, 100}, PathNode{{}, 0, 0, 80}};
    const flight::RouteEntry entry{route, 500, 0};
    const auto timing = route_timing(&entry);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->departure, 500u);
    EXPECT_EQ(timing->length_twentieths, 200u);
    EXPECT_FALSE(route_timing(nullptr));

    // The route counts only while the own character stands on its vehicle.
    FrameState f;
    OwnReport own;
    own.own_character = 4;
    f.own = own;
    // Flights are keyed by character, and 4 is the own one. The platform must then equal the
    // route's path id: none and 8 give null, 9 gives the entry.
    f.flights[4] = entry;
    EXPECT_EQ(own_route(f), nullptr);
    f.own->state.platform = 8;
    EXPECT_EQ(own_route(f), nullptr);
    f.own->state.platform = 9;
    // The result points into `f.flights`, so it holds only while that entry stays in place.
    EXPECT_EQ(own_route(f), &f.flights[4]);
}

// Kept at namespace scope so that the captureless lambda below can count in it. It outlives the
// test and is therefore set to 0 before use.
int g_starts = 0;

TEST(WalkFrameTest, ANewPackFolderStartsTheSoundAgain) {
    FrameRig rig;
    rig.io.start_output = [] {
        ++g_starts;
        return std::expected<audio::AudioOutput, std::string>(std::unexpected("no sound here"));
    };
    FrameState& f = rig.walk.frame;
    g_starts = 0;
    hand_off_sound(f, "/packs/a", {0, 0, 0}, 0.0, settings::Volumes{}, rig.io);
    // The same folder does not start again even though the first start failed; otherwise the error
    // would be written on each call.
    hand_off_sound(f, "/packs/a", {0, 0, 0}, 0.0, settings::Volumes{}, rig.io);
    EXPECT_EQ(g_starts, 1);
    hand_off_sound(f, "/packs/b", {0, 0, 0}, 0.0, settings::Volumes{}, rig.io);
    EXPECT_EQ(g_starts, 2);
    // The folder is remembered although its start failed, which is what holds back further tries.
    EXPECT_EQ(f.sound_folder, std::filesystem::path("/packs/b"));
    EXPECT_EQ(rig.err.text(), "quillmoor sound: no sound here\nquillmoor sound: no sound here\n");
}

// The listener the walk hands the mixer hears a sound from the side of the screen it is
// drawn on, whichever way the camera looks.
TEST(WalkFrameTest, ASoundSeenOnTheRightIsHeardOnTheRight) {
    FrameState f;
    auto [tx, rx] = audio::command_channel::unbounded<audio::MixerCommand>();
    // The test keeps the receiving end, so it can feed what `hand_off_sound` sends into a mixer of
    // its own.
    f.sound.mixer.emplace(std::move(tx));
    f.sound_folder = "/packs/a";
    const FrameIo io;
    const DPoint shown{100.0, 20.0, -40.0};
    for (const double yaw : {0.0, 1.2, 2.5, 4.4}) {
        SCOPED_TRACE(yaw);
        hand_off_sound(f, "/packs/a", shown, yaw, settings::Volumes{}, io);
        // A new mixer for each yaw holds no listener from the round before.
        audio::Mixer mixer = audio::Mixer::create(48000);
        mixer.drain_commands(rx);
        CameraView view;
        view.eye = {shown[0], shown[1] + 1.5, shown[2]};
        view.yaw = yaw;
        const Mat4 matrix = Projection::matrix(view, 1.0f);
        const ViewBasis basis = view_basis(yaw, 0.0);
        for (const double side : {1.0, -1.0}) {
            SCOPED_TRACE(side);
            // Six metres ahead and two and a half to the side: inside the picture, on that side.
            DVec3 offset{};
            // The offset is relative to the eye. The matrix takes it as it is, whereas the mixer
            // below gets the eye's position added to it.
            for (std::size_t i = 0; i < 3; ++i) offset[i] = 6.0 * basis.forward[i] + 2.5 * side * basis.right[i];
            const Vec4 clip = mat4::transform(matrix, {static_cast<float>(offset[0]), static_cast<float>(offset[1]),
                                                       static_cast<float>(offset[2]), 1.0f});
            ASSERT_GT(clip[3], 0.0f);
            // Dividing by w puts the picture's width between -1 and 1, and multiplying by `side`
            // folds the left case onto the right. Between 0.3 and 1 is clearly off centre and
            // still visible.
            ASSERT_GT(side * clip[0] / clip[3], 0.3f);
            ASSERT_LT(side * clip[0] / clip[3], 1.0f);
            const audio::StereoGain gain = mixer.spatial_gain(
                audio::SoundBus::Effects, 1.0f,
                audio::World{static_cast<float>(view.eye[0] + offset[0]), static_cast<float>(view.eye[1] + offset[1]),
                             static_cast<float>(view.eye[2] + offset[2])});
            const float near = side > 0.0 ? gain.right : gain.left;
            const float far = side > 0.0 ? gain.left : gain.right;
            // The near ear must get over one and a half times the far ear's gain, so a barely
            // tilted balance does not pass.
            EXPECT_GT(near, 1.5f * far);
        }
    }
}

TEST(WalkFrameTest, TheWorldClockRunsOnFromTheServersClock) {
    FrameState f;
    const auto now = FrameClock::now();
    // With no sample yet, the clock still gives present-day Unix seconds and not a small count
    // from zero.
    EXPECT_GT(world_seconds(f, now), 1.7e9);
    auto env = std::make_shared<qm::Environment>();
    env->unix_seconds = 1000;
    f.environment = env;
    // The sample said 1000 s and was taken 2.5 s ago, so the clock reads 1002.5.
    f.environment_at = now - 2500ms;
    EXPECT_NEAR(world_seconds(f, now), 1002.5, 1e-6);
}

TEST(WalkFrameTest, StandingOnAMovingPlatformIsStandingStill) {
    PlaybackFrame shown;
    shown.velocity = {2.0, 0.5, -1.0};
    shown.platform_velocity = {2.0, 0.5, -1.0};
    MoveState state;
    state.grounded = true;
    state.vertical_speed = 0.25f;
    const gait::GaitInput in = own_gait_input(shown, state, 0.0, false);
    // The gait gets the velocity relative to the platform, 2.0 - 2.0 and so on for each axis, so a
    // carried character does not walk.
    EXPECT_EQ(in.velocity, (std::array<double, 3>{0.0, 0.0, 0.0}));
    EXPECT_FLOAT_EQ(in.heading, static_cast<float>(std::numbers::pi / 2));
    EXPECT_TRUE(in.grounded);
    EXPECT_DOUBLE_EQ(in.vertical_speed, 0.25);
    EXPECT_FALSE(in.roll);
}

TEST(WalkFrameTest, ThePlaybacksRollReachesTheGait) {
    PlaybackFrame shown;
    shown.roll = gait::RollPose{0.25f, 1.5f};
    // The MoveState is a default one, so the roll checked below can only have come from the
    // playback frame.
    const gait::GaitInput in = own_gait_input(shown, MoveState{}, 0.0, false);
    ASSERT_TRUE(in.roll);
    EXPECT_FLOAT_EQ(in.roll->progress, 0.25f);
    EXPECT_FLOAT_EQ(in.roll->direction, 1.5f);
}

TEST(WalkFrameTest, TheOwnStanceSteersItsClips) {
    FrameState f;
    f.own = OwnReport{};
    f.own->state.grounded = true;
    f.shown = PlaybackFrame{};
    f.dt = 0.016;
    std::vector<character::Clip> clips;
    // Clips are found by name, so the list holds the ones that the steps below expect to be
    // chosen.
    for (const char* name : {"idle", "death", "get_up", "stealth_idle", "combat_idle_melee", "vault_back"}) {
        character::Clip c;
        c.name = name;
        c.frame_rate = 30;
        c.frames.resize(10);
        clips.push_back(c);
    }
    const auto base = [&] { return clips[f.own_pose.base_clip].name; };
    const WalkInput input;
    // The second and fourth values are both set here, and the stealth idle wins. The next call
    // clears the second, and the melee idle takes over.
    animate_own(f, input, clips, OwnStance{false, true, 8, true});
    EXPECT_EQ(f.own_gait.idle_override, "stealth_idle");
    EXPECT_EQ(base(), "stealth_idle");
    animate_own(f, input, clips, OwnStance{false, false, 8, true});
    EXPECT_EQ(f.own_gait.idle_override, "combat_idle_melee");
    animate_own(f, input, clips, OwnStance{true});
    EXPECT_EQ(base(), "death");
    EXPECT_FALSE(f.own_gait.idle_override);
    // The get_up overlay follows because the call before showed death. `f` carries that from call
    // to call, so the order of these calls matters.
    animate_own(f, input, clips, OwnStance{});
    ASSERT_TRUE(f.own_pose.overlay_present);
    EXPECT_EQ(clips[f.own_pose.overlay_clip].name, "get_up");
    // Vaulting back is the roll's clip, not a second animation over it.
    FrameState g;
    // A second state is used so that the death and get_up kept in `f` cannot put an overlay here.
    g.own = OwnReport{};
    g.own->state.grounded = true;
    g.shown = PlaybackFrame{};
    g.shown->roll = gait::RollPose{0.5f, 0.0f};
    g.dt = 0.016;
    animate_own(g, input, clips, OwnStance{.vault = true});
    EXPECT_EQ(g.own_gait.roll_override, "vault_back");
    EXPECT_EQ(clips[g.own_pose.base_clip].name, "vault_back");
    EXPECT_FALSE(g.own_pose.overlay_present);
    EXPECT_TRUE(g.own_gait.requests.empty());
    animate_own(g, input, clips, OwnStance{});
    // The roll is still in `g.shown`, so it is the changed stance that drops the override.
    EXPECT_FALSE(g.own_gait.roll_override);
}

// Which frames draw a covering page without the world: an open page other than the chat's
// keyboard, unless a resident is being talked to, whose conversation stays over the world.
TEST(WalkFrame, ACoveringPageLeavesATownsfolkConversationOverTheWorld) {
    // `covers` is the expected answer; the other flags set up the walk.
    struct Case {
        const char* name;
        bool play;
        bool open;
        bool chat;
        bool talking;
        bool covers;
    };
    const Case cases[] = {
        {"no play state", false, false, false, false, false},
        {"no page", true, false, false, false, false},
        {"the characters page", true, true, false, false, true},
        {"the chat", true, true, true, false, false},
        {"a conversation", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own walk, so no panel or talk carries over. Except for the chat, the
        // panel's kind stays as the rig made it.
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        if (!c.play) walk.play.reset();
        if (walk.play) {
            walk.play->panel_open = c.open ? 1 : 0;
            if (c.chat) walk.play->panel = play::panel_kind::Chat{};
            if (c.talking) {
                walk.play->townsfolk.talk = townsfolk::TownsfolkTalk{};
                walk.play->townsfolk.panel_open = true;
            }
        }
        EXPECT_EQ(internal::covering_page(walk), c.covers);
    }
}


// The second argument is the figures' reason and the third the cursor's. `f` remembers what was
// said for each, so four calls leave two lines, and the last call, with both reasons, adds none.
TEST(WalkOverlayFailures, TheCursorsFailureIsSaidUnderItsOwnPrefixOnceAWalk) {
    FrameState f;
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const std::optional<std::string> reason = "atlas full";
    internal::say_overlay_failures(f, std::nullopt, reason, err);
    internal::say_overlay_failures(f, std::nullopt, reason, err);
    // The same text from the figures is their own line.
    internal::say_overlay_failures(f, reason, std::nullopt, err);
    internal::say_overlay_failures(f, reason, reason, err);
    EXPECT_EQ(walk_testing::read_back(err),
              "quillmoor software cursor: atlas full\nquillmoor people figures: atlas full\n");
    std::fclose(err);
}

}  // namespace
}  // namespace qm::walk
