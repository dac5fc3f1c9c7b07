// test-labels: hud_input walk_input
#include "qm_client/walk/hud_input/hud_input.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::hud_input {
namespace {

using namespace std::chrono_literals;
using settings::Control;

constexpr std::uint8_t code(Control c) { return static_cast<std::uint8_t>(c); }

struct SkipGateTest : testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk::WalkClock::time_point start = walk::WalkClock::now();

    void enter(bool reduced_motion) {
        walk.reduced_motion = reduced_motion ? 1 : 0;
        walk.entry_state = walk::EntryState{start, false, false};
    }
};

TEST_F(SkipGateTest, APressDuringTheIntroSkipsItUntilThePassingOfItsThreshold) {
    struct Case {
        const char* name;
        bool reduced_motion;
        std::chrono::milliseconds since;
        bool taken;
    };
    const Case cases[] = {
        {"reduced motion, early", true, 399ms, true},
        {"reduced motion, at 0.4 s", true, 400ms, false},
        {"full motion, at 0.4 s", false, 400ms, true},
        {"full motion, just before 8 s", false, 7999ms, true},
        {"full motion, at 8 s", false, 8000ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.skip_controls.clear();
        walk.input_block_latch = 0;
        enter(c.reduced_motion);
        const GateAnswer answer = skip_gate(walk, code(Control::gamepad_confirm), true, start + c.since);
        EXPECT_EQ(answer.taken, c.taken);
        EXPECT_EQ(answer.control, code(Control::gamepad_confirm));
        EXPECT_EQ(walk.entry_state->skipped, c.taken);
        EXPECT_EQ(walk.skip_controls.size(), c.taken ? 1u : 0u);
    }
}

TEST_F(SkipGateTest, RemoteControlsPassTheIntroUntouched) {
    enter(false);
    for (const Control c : {Control::remote_confirm, Control::remote_back, Control::remote_up,
                            Control::remote_play_pause, Control::remote_double_click, Control::remote_long_press}) {
        EXPECT_FALSE(skip_gate(walk, code(c), true, start).taken);
    }
    EXPECT_FALSE(walk.entry_state->skipped);
    EXPECT_TRUE(walk.skip_controls.empty());
}

TEST_F(SkipGateTest, ASkippingControlIsSwallowedUntilReleased) {
    enter(false);
    const std::uint8_t confirm = code(Control::gamepad_confirm);
    ASSERT_TRUE(skip_gate(walk, confirm, true, start).taken);
    // The intro is over and the frame's latch cleared: the listed control still goes nowhere.
    walk.input_block_latch = 0;
    walk.entry_state.reset();
    EXPECT_TRUE(skip_gate(walk, confirm, true, start + 20s).taken);
    EXPECT_TRUE(skip_gate(walk, confirm, false, start + 20s).taken);
    EXPECT_TRUE(walk.skip_controls.empty());
    EXPECT_FALSE(skip_gate(walk, confirm, true, start + 21s).taken);
}

TEST_F(SkipGateTest, AReleaseDuringTheIntroIsSwallowedWithoutSkipping) {
    enter(false);
    EXPECT_TRUE(skip_gate(walk, code(Control::gamepad_back), false, start).taken);
    EXPECT_FALSE(walk.entry_state->skipped);
    EXPECT_TRUE(walk.skip_controls.empty());
}

TEST_F(SkipGateTest, WhileInputIsSuppressedEveryPressSkipsAgain) {
    walk.input_block_latch = 1;
    EXPECT_TRUE(skip_gate(walk, code(Control::gamepad_confirm), true, start).taken);
    EXPECT_TRUE(skip_gate(walk, code(Control::gamepad_back), true, start).taken);
    EXPECT_EQ(walk.skip_controls.size(), 2u);
}

TEST_F(SkipGateTest, RoutedControlsPassTheGateBeforeTheWalkInput) {
    enter(false);
    const std::uint8_t w = code(Control::keyboard_w);
    walk::route_control(walk, w, true);
    EXPECT_TRUE(walk.entry_state->skipped);
    EXPECT_EQ(walk.input.pressed.count(w), 0u);
    walk.input_block_latch = 0;
    // Its release is swallowed; a fresh press then reaches the walk input.
    walk::route_control(walk, w, false);
    EXPECT_TRUE(walk.skip_controls.empty());
    walk::route_control(walk, w, true);
    EXPECT_EQ(walk.input.pressed.at(w), 1.0f);
}

TEST(HotbarKeys, UseTheirSlotInTheHeldTier) {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    play.panel_open = 0;
    EXPECT_FALSE(handle_control(walk, code(Control::keyboard_digit1), true)) << "no character, no slot";
    play.snapshot.character = Character{};
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_digit1), true));
    EXPECT_FALSE(handle_control(walk, code(Control::keyboard_digit1), false));
    walk.input.set_control(code(Control::keyboard_control), 1.0f);
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_digit3), true));
    EXPECT_FALSE(handle_control(walk, code(Control::keyboard_w), true));
    ASSERT_EQ(play.hud.pending_use.size(), 2u);
    EXPECT_EQ(play.hud.pending_use[0], (std::pair<std::uint64_t, std::uint64_t>{4, 0}));
    EXPECT_EQ(play.hud.pending_use[1], (std::pair<std::uint64_t, std::uint64_t>{4, 18}));
}

}  // namespace
}  // namespace qm::hud_input
