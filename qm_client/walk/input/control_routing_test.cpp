// test-labels: walk_input
#include "qm_client/walk/input/control_routing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>

#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using settings::Control;
using namespace std::chrono_literals;

constexpr std::uint8_t code(Control c) { return static_cast<std::uint8_t>(c); }

constexpr std::uint8_t kUp = code(Control::gamepad_up);
constexpr std::uint8_t kDown = code(Control::gamepad_down);
constexpr std::uint8_t kLeft = code(Control::gamepad_left);
constexpr std::uint8_t kRight = code(Control::gamepad_right);

Walk sample_walk() { return walk_testing::make_walk(session_testing::shared_sample_pack()); }

TEST(ControlRoutingTest, TheLeftStickPointsAtTheLargerAxisFromHalfWayOut) {
    struct Case {
        float x, y;
        std::uint8_t direction;
    };
    const Case cases[] = {
        {0.6f, 0.6f, kUp},    {0.6f, -0.59f, kRight}, {0.49f, 0.0f, kNoStickDirection},
        {-0.7f, 0.2f, kLeft}, {0.0f, -0.5f, kDown},    {0.5f, -0.5f, kDown},
        {0.0f, 0.0f, kNoStickDirection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(stick_direction(c.x, c.y), c.direction);
    }
}

TEST(ControlRoutingTest, TheLeftStickMovesAlongTheCameraAndDropsTheTargetFacing) {
    Walk walk = sample_walk();
    WalkInput& in = walk.input;
    in.camera_yaw = 1.0;
    in.move_heading = 2.5;
    in.facing = 2.0;
    in.target_facing = 2.0;
    in.target_facing_hold = 0.6;
    walk.last_stick_direction = kUp;

    route_left_stick(walk, 0.3f, 0.8f);
    EXPECT_EQ(in.move_heading, 1.0);
    EXPECT_FALSE(in.facing.has_value() || in.target_facing.has_value());
    EXPECT_EQ(in.target_facing_hold, 0.0);
    EXPECT_EQ(walk.last_stick_direction, kNoStickDirection);
    EXPECT_EQ(in.pressed, (std::map<std::uint8_t, float>{{kUp, 0.8f}, {kDown, 0.0f}, {kLeft, 0.0f}, {kRight, 0.3f}}));
    const InputCommand command = in.input_command();
    EXPECT_EQ(command.forward, 102);
    EXPECT_EQ(command.side, -38);

    // Beyond the edge counts as full; back at rest lets go of everything.
    route_left_stick(walk, -1.5f, 0.0f);
    EXPECT_EQ(in.pressed.at(kLeft), 1.0f);
    EXPECT_EQ(in.pressed.at(kUp), 0.0f);
    route_left_stick(walk, 0.0f, 0.0f);
    EXPECT_FALSE(in.has_movement_input());
}

TEST(ControlRoutingTest, SticksWaitWhileInputIsBlockedAndUntilTheyComeBackToRest) {
    Walk walk = sample_walk();
    walk.entry_state = EntryState{WalkClock::now(), true, false};
    walk.left_stick_latch = 1;
    walk.right_stick_latch = 1;
    route_left_stick(walk, 0.0f, 0.9f);
    route_right_stick(walk, 0.3f, 0.3f);
    EXPECT_TRUE(walk.input.pressed.empty());
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    EXPECT_EQ(walk.left_stick_latch, 1);

    // The ground is ready and the entry skipped: the latches still hold until the sticks rest.
    walk.entry_state->waiting_for_ground = false;
    walk.entry_state->skipped = true;
    left_stick_to_walk(walk, 0.0f, 0.9f);
    route_right_stick(walk, 0.3f, 0.0f);
    EXPECT_TRUE(walk.input.pressed.empty());
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    route_left_stick(walk, 0.0f, 0.0f);
    route_right_stick(walk, 0.0f, 0.0f);
    EXPECT_EQ(walk.left_stick_latch, 0);
    EXPECT_EQ(walk.right_stick_latch, 0);

    route_left_stick(walk, 0.0f, 0.9f);
    EXPECT_EQ(walk.input.pressed.at(kUp), 0.9f);
    route_right_stick(walk, 0.3f, -0.1f);
    EXPECT_NEAR(walk.input.camera_yaw, 2.0 * std::numbers::pi - 0.3, 1e-6);
    EXPECT_NEAR(walk.input.camera_pitch, -0.25, 1e-6);
}

TEST(ControlRoutingTest, KeysReachTheWalkInputWithoutAPlayState) {
    Walk walk = sample_walk();
    const std::uint8_t w = code(Control::keyboard_w);
    route_control(walk, w, true);
    EXPECT_EQ(walk.input.pressed.at(w), 1.0f);
    route_control(walk, code(Control::gamepad_left_shoulder), true);  // jump
    EXPECT_TRUE(walk.input.jump_request);
    route_control(walk, w, false);
    EXPECT_EQ(walk.input.pressed.at(w), 0.0f);

    route_control(walk, w, true);
    EXPECT_FALSE(release_control(walk, w));
    EXPECT_EQ(walk.input.pressed.at(w), 0.0f);

    EXPECT_EQ(tab_control(walk, true), code(Control::keyboard_tab));
    EXPECT_EQ(tab_control(walk, false), code(Control::keyboard_tab));
}

}  // namespace
}  // namespace qm::walk
