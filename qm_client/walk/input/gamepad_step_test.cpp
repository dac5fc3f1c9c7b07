// test-labels: walk_gamepads verification
#include "qm_client/walk/input/gamepad_step.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/walk/input/input_handoff.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/virtual_pad.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using settings::Control;
using namespace std::chrono_literals;

TEST(GamepadStepTest, TheDeadZoneShapesEachAxis) {
    struct Case {
        float value;
        float dead_zone;
        float shaped;
    };
    // The rows with a zone of 0.9 or 0 check the clamp: 0.9 is held to 0.4, so 0.7 gives 0.3 / 0.6
    // = 0.5 and 0.4 sits on the edge; 0 is held to 0.05, so 0.525 gives 0.475 / 0.95 = 0.5.
    const Case cases[] = {
        {0.15f, 0.15f, 0.0f},          {1.0f, 0.15f, 1.0f},           {-1.0f, 0.15f, -1.0f},
        {0.575f, 0.15f, 0.5f},         {std::nanf(""), 0.15f, 0.0f},  {INFINITY, 0.15f, 0.0f},
        {0.4f, 0.9f, 0.0f},            {0.7f, 0.9f, 0.5f},            {0.05f, 0.0f, 0.0f},
        {0.525f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " in " << c.dead_zone);
        EXPECT_NEAR(shape_axis(c.value, c.dead_zone), c.shaped, 1e-6f);
    }
}

TEST(GamepadStepTest, ButtonsStandForTheirControlsAndStartForNone) {
    EXPECT_EQ(button_control(gamepads::button::south), code(Control::gamepad_confirm));
    EXPECT_EQ(button_control(gamepads::button::east), code(Control::gamepad_back));
    EXPECT_EQ(button_control(gamepads::button::north), code(Control::gamepad_fly));
    EXPECT_EQ(button_control(gamepads::button::west), code(Control::gamepad_use));
    EXPECT_EQ(button_control(gamepads::button::dpad_left), code(Control::gamepad_dpad_left));
    // These reach the switch's default, including numbers far beyond the named buttons.
    for (const std::uint8_t unrouted : {gamepads::button::start, gamepads::button::guide, std::uint8_t{15},
                                        std::uint8_t{20}, std::uint8_t{200}}) {
        EXPECT_FALSE(button_control(unrouted).has_value()) << int(unrouted);
    }
}

using walk_testing::VirtualPad;

// The pack path does not exist, so tests that need a play put one into the walk themselves.
struct GamepadWalkTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");

    // Opens a gamepad layer when make_walk left the walk without one. A failed open ends the test
    // here, before the empty result is used.
    void SetUp() override {
        if (!walk.gamepads) {
            auto pads = gamepads::Gamepads::open(kWalkGamepadSettings);
            ASSERT_TRUE(pads.has_value()) << pads.error();
            walk.gamepads.emplace(std::move(*pads));
        }
    }
    // The clock is real but the step is given, so the camera's turn does not depend on how fast
    // the machine runs.
    void frame(double dt = 0.1) { gamepad_step(walk, WalkClock::now(), dt); }
    // Gives -1 for a control that has no entry and the stored value otherwise. Checks for "not
    // held" therefore use at most 0, which accepts both.
    float held(Control c) const {
        const auto it = walk.input.pressed.find(code(c));
        return it == walk.input.pressed.end() ? -1.0f : it->second;
    }
};

TEST_F(GamepadWalkTest, SouthSkipsTheEntryAndIsSwallowedUntilReleased) {
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    frame();
    // The entry starts now, so input stays blocked for the entry limit unless a press skips it.
    walk.entry_state = EntryState{WalkClock::now(), false, false};
    pad.button(gamepads::button::south, true);
    frame();
    EXPECT_TRUE(walk.entry_state->skipped);
    EXPECT_LE(held(Control::gamepad_confirm), 0.0f);
    // The frame ends, the zoom is over: the held button is still swallowed.
    walk.input_block_latch = 0;
    walk.entry_state.reset();
    // The button is still down and read again as a level each frame, so several frames are run to
    // show that the hold does not leak through later.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_LE(held(Control::gamepad_confirm), 0.0f);
    // The release is what ends the swallowing: the held pass reports the button as up and the
    // control leaves skip_controls, so the next press counts.
    pad.button(gamepads::button::south, false);
    frame();
    EXPECT_TRUE(walk.skip_controls.empty());
    pad.button(gamepads::button::south, true);
    frame();
    EXPECT_EQ(held(Control::gamepad_confirm), 1.0f);
    EXPECT_EQ(walk.hud_state.active_gamepad.has_value(), true);
}

TEST_F(GamepadWalkTest, BehindAnOpenPanelOnlyModifiersRegister) {
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    play.panel_open = 1;
    // Goes in front of the bindings already there. A Modifier target is what held_through_panel
    // lets past an open panel, while south's control is expected to stop there.
    walk.input.bindings.insert(walk.input.bindings.begin(),
                               settings::Binding{.control = Control::gamepad_view, .target = settings::target::Modifier{3}});
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    pad.button(gamepads::button::south, true);
    pad.button(gamepads::button::select, true);
    frame();
    // Brings no new press, so it exercises the held pass alone.
    frame();
    EXPECT_LE(held(Control::gamepad_confirm), 0.0f);
    EXPECT_EQ(held(Control::gamepad_view), 1.0f);
    // Modifier{3} reads back as state 4: the number in the target is not the state value itself.
    EXPECT_EQ(walk.input.modifier_state(), 4);
    EXPECT_EQ(play.hud.input_kind, 1) << "a pad press shows the pad's labels";
}

TEST_F(GamepadWalkTest, UnpluggingTheActivePadLetsGoOfItsMovementAnotherDoesNothing) {
    VirtualPad first;
    ASSERT_NE(first.joystick, nullptr) << SDL_GetError();
    first.axis(gamepads::axis::left_y, -32768);  // up
    frame();
    EXPECT_EQ(held(Control::gamepad_up), 1.0f);
    {
        // Connecting makes the second pad active, so the first has to move again to take over
        // before the second is unplugged.
        VirtualPad second;
        ASSERT_NE(second.joystick, nullptr) << SDL_GetError();
        frame();
        // The first pad's stick moves again: it is the active one.
        first.axis(gamepads::axis::left_y, -30000);
        frame();
        second.unplug();
        frame();
        // -30000 is about 0.92 of full travel. Shaped, that is 0.90 with a zone of 0.15 and still
        // 0.86 with the widest zone of 0.4, so the bound holds for every dead zone setting.
        EXPECT_GT(held(Control::gamepad_up), 0.8f);
    }
    first.unplug();
    // With no active pad left, gamepad_events returns before it routes the sticks. The stick's
    // control is let go by release_input in the disconnect handler, within this same frame.
    frame();
    EXPECT_FALSE(walk.hud_state.active_gamepad.has_value());
    EXPECT_LE(held(Control::gamepad_up), 0.0f);
    EXPECT_FALSE(walk.input.has_movement_input());
}

TEST_F(GamepadWalkTest, StartTogglesTheMenuOnItsPressOnly) {
    int toggles = 0;
    walk.screens.toggle_menu = [&toggles](Walk&, WalkClock::time_point) { ++toggles; };
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    pad.button(gamepads::button::start, true);
    frame();
    // Start is still down here, but it is not in kHeldOrder and sends no second press, so the menu
    // must not toggle again.
    frame();
    EXPECT_EQ(toggles, 1);
    pad.button(gamepads::button::start, false);
    frame();
    EXPECT_EQ(toggles, 1);
}

TEST_F(GamepadWalkTest, TheNoticeHoldsStartAndBothSticksWhileUpOrFadingOut) {
    int toggles = 0;
    walk.screens.toggle_menu = [&toggles](Walk&, WalkClock::time_point) { ++toggles; };
    walk.play.emplace(play::Play::create({}, {}));
    play::Play& p = *walk.play;
    p.hud.reduced_motion = false;
    // An open panel would stop the right stick by itself and hide whether the notice did.
    p.panel_open = 0;
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    // A pad's connection puts the notice away, so it is raised after.
    frame();
    enum class Notice { up, fading, down };
    for (const Notice notice : {Notice::up, Notice::fading, Notice::down}) {
        SCOPED_TRACE(static_cast<int>(notice));
        toggles = 0;
        controller_notice::raise(p);
        // A stamp ahead of the clock counts as just put away: fading however slow the machine.
        if (notice == Notice::fading) controller_notice::lower(p, WalkClock::now() + 1h);
        // An hour in the past puts the end of the fade well behind the clock.
        if (notice == Notice::down) controller_notice::lower(p, WalkClock::now() - 1h);
        // Read anew for each state of the notice, since the camera is expected to turn in the last
        // one.
        const double yaw = walk.input.camera_yaw;
        pad.button(gamepads::button::start, true);
        // 9830 is 0.30 of full travel, outside a zone of 0.15, where it shapes to 0.15 / 0.85,
        // about 0.18.
        pad.axis(gamepads::axis::left_x, 9830);  // a small push, short of a direction
        pad.axis(gamepads::axis::right_x, 32767);
        frame(0.1);
        const bool held_back = notice != Notice::down;
        EXPECT_EQ(toggles, held_back ? 0 : 1) << "Start toggled the menu";
        EXPECT_EQ(held(Control::gamepad_right) > 0.0f, !held_back) << "the small push walked";
        EXPECT_EQ(wrap_angle(walk.input.camera_yaw - yaw) != 0.0, !held_back) << "the right stick turned the camera";
        // Start must come up and the sticks return to centre, so that the next pass produces new
        // events; the frame after them consumes these.
        pad.button(gamepads::button::start, false);
        pad.axis(gamepads::axis::left_x, 0);
        pad.axis(gamepads::axis::right_x, 0);
        frame();
    }
}

TEST_F(GamepadWalkTest, TheRightStickTurnsTheCameraByItsRateAndTheFrameTime) {
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    // Takes in the pad's connection before the starting angles are read.
    frame();
    const double yaw = walk.input.camera_yaw;
    const double pitch = walk.input.camera_pitch;
    pad.axis(gamepads::axis::right_x, 32767);
    pad.axis(gamepads::axis::right_y, -32768);  // pushed up
    frame(0.1);
    // Pushing right lowers the yaw, by 0.22 for this frame. wrap_angle keeps the difference small
    // if the yaw crosses the end of its range.
    EXPECT_NEAR(wrap_angle(walk.input.camera_yaw - yaw), -0.1 * 2.2, 1e-5);
    // Up is negative on the pad and is negated before routing, so the pitch rises, by 0.17.
    EXPECT_NEAR(walk.input.camera_pitch - pitch, 0.1 * 1.7, 1e-5);
}

TEST_F(GamepadWalkTest, TriggersPressFromThreeQuartersAndReleaseBelowTwoThirds) {
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    struct Step {
        Sint16 value;
        bool held;
    };
    // The pad's triggers read their raw axis from -32768 (at rest, 0) to 32767 (1).
    const Step steps[] = {{-32768, false}, {15073, false}, {17040, true}, {10485, true}, {9174, false}};  // 0 .73 .76 .66 .64
    // The order of the steps matters: 0.66 counts as held only because the trigger comes down from
    // 0.76, while 0.73 on the way up does not press. The steps place the press point between 0.73
    // and 0.76 and the release point between 0.64 and 0.66.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        pad.axis(gamepads::axis::right_trigger, s.value);
        frame();
        EXPECT_EQ(held(Control::gamepad_ascend) > 0.0f, s.held);
    }
}


// The offline sample walked with a pad: the stick held up moves the character along the
// camera, and unplugging the pad stops it.
TEST(GamepadOfflineWalk, TheLeftStickWalksTheSampleAndUnpluggingStopsIt) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
    if (walk.play) walk.play->panel_open = 0;  // as once the character is in play
    if (!walk.gamepads) {
        auto pads = gamepads::Gamepads::open(kWalkGamepadSettings);
        ASSERT_TRUE(pads.has_value()) << pads.error();
        walk.gamepads.emplace(std::move(*pads));
    }
    auto commands_rx = walk_testing::start_offline_at_spawn(walk);
    ASSERT_TRUE(walk.session_thread.joinable());

    std::optional<Position> last;
    // Counts movement reports, so that stopping can be judged by what the session sent and not by
    // elapsed time.
    std::size_t reports = 0;
    // Frames of about 16 ms, the pad step then the input hand-off, until `done`; a minute
    // without is a failure.
    const auto run_until = [&](auto done) {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            gamepad_step(walk, WalkClock::now(), 0.016);
            hand_off_input(walk);
            // Drains the queue each frame, so last holds the newest position when done is asked.
            while (auto event = walk.events_rx->try_receive()) {
                if (const auto* own = std::get_if<world_event::OwnMovement>(&*event)) {
                    last = own->state.position;
                    ++reports;
                }
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return false;
    };
    // The distance from `from` on the ground.
    const auto from = [&](const Position& p) { return std::hypot(last->x - p.x, last->z - p.z); };
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    // An assert and not an expect, because the next line reads last.
    ASSERT_TRUE(run_until([&] { return last.has_value(); })) << "the session never reported the character";
    const Position spawn = *last;

    pad.axis(gamepads::axis::left_y, -32768);  // up
    EXPECT_TRUE(run_until([&] { return from(spawn) > 1.0f; })) << "walked " << from(spawn) << " m";
    const float walked_m = from(spawn);
    RecordProperty("walked_m", std::to_string(walked_m));

    // Stopped: reports that no longer move it, however long the session took to hear of it.
    pad.unplug();
    Position still = *last;
    std::size_t still_since = reports;
    EXPECT_TRUE(run_until([&] {
        // A move of 1 mm or more from the reference point makes the current position the new
        // reference and restarts the count. It takes 30 further reports within 1 mm to count as
        // stopped.
        if (from(still) >= 0.001f) {
            still = *last;
            still_since = reports;
        }
        return reports >= still_since + 30;
    })) << "the character never stopped";
    EXPECT_FALSE(walk.input.has_movement_input());
}

}  // namespace
}  // namespace qm::walk
