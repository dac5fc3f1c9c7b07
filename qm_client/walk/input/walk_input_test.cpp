// test-labels: walk_input
#include "qm_client/walk/input/walk_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using settings::Control;
using walk_testing::kAlt;
using walk_testing::kR;
using walk_testing::kShift;
using walk_testing::kSpace;
using walk_testing::kW;

constexpr std::uint8_t kS = code(Control::keyboard_s);
constexpr std::uint8_t kA = code(Control::keyboard_a);
constexpr std::uint8_t kCaps = code(Control::keyboard_caps_lock);
constexpr std::uint8_t kYaw = code(Control::camera_horizontal);
constexpr std::uint8_t kPitch = code(Control::camera_vertical);
constexpr std::uint8_t kDistance = code(Control::camera_distance);
constexpr std::uint8_t kPadUp = code(Control::gamepad_up);
constexpr std::uint8_t kT = code(Control::keyboard_t);  // free in the built-in rows
constexpr std::uint8_t kZ = code(Control::keyboard_z);  // free in the built-in rows

constexpr double kPi = std::numbers::pi;

// Tests built on this depend on the built-in rows themselves, for example R being action 69 alone
// and 54 with Shift.
WalkInput builtin_input() {
    return WalkInput::with_bindings(bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableStop));
}

// `context` keeps its default, which has to be `any` for the lookups to find the row. `held` is a
// modifier mask, so 1 means modifier 1.
settings::Binding row(Control control, settings::BindingTarget target, std::uint8_t held = 0) {
    settings::Binding b;
    b.control = control;
    b.held = held;
    b.target = target;
    return b;
}

TEST(WalkInputTest, APressThatAHeldModifierTurnsIntoAnotherActionFiresOnceAndIsNeverHeld) {
    WalkInput in = builtin_input();
    EXPECT_EQ(in.effective_action(kR), (EffectiveAction{true, 69}));
    in.set_control(kShift, 1.0f);
    // Shift is modifier 1 in the built-in rows, which is bit 0 of the mask.
    EXPECT_EQ(in.modifier_state(), 1);
    EXPECT_EQ(in.effective_action(kR), (EffectiveAction{true, 54}));

    in.set_control(kR, 1.0f);
    // The modified row runs without recording, so R appears only in `modified_presses`.
    EXPECT_FALSE(in.pressed.contains(kR));
    EXPECT_TRUE(in.modified_presses.contains(kR));
    EXPECT_TRUE(in.mount_request);

    // Auto-repeat while it is down fires nothing new.
    in.mount_request = false;
    // The request was cleared by hand just before, so a second firing would show.
    in.set_control(kR, 1.0f);
    EXPECT_FALSE(in.mount_request);

    // The release only removes the mark; the plain action of R gets neither a press nor a release,
    // and no entry appears for it.
    in.set_control(kR, 0.0f);
    EXPECT_TRUE(in.modified_presses.empty());
    EXPECT_FALSE(in.pressed.contains(kR));
    EXPECT_EQ(in.pressed.at(kShift), 1.0f);
}

TEST(WalkInputTest, AControlAlreadyDownKeepsItsPlainBindingWhenAModifierComesLater) {
    WalkInput in = builtin_input();
    in.set_control(kR, 1.0f);
    EXPECT_EQ(in.pressed.at(kR), 1.0f);
    in.set_control(kShift, 1.0f);
    // R is already held under its plain row, so this repeat stays there although Shift now has a
    // row for it.
    in.set_control(kR, 1.0f);  // auto-repeat
    EXPECT_TRUE(in.modified_presses.empty());
    EXPECT_FALSE(in.mount_request);
    EXPECT_EQ(in.pressed.at(kR), 1.0f);
    in.set_control(kR, 0.0f);
    // The entry remains with value 0, which counts as up, so the next press is free to take the
    // modified row.
    EXPECT_EQ(in.pressed.at(kR), 0.0f);
    // The next press, with the modifier still held, is the modified one.
    in.set_control(kR, 1.0f);
    EXPECT_TRUE(in.mount_request);
    // Still the 0 from the earlier release, as the modified press does not write to `pressed`.
    EXPECT_EQ(in.pressed.at(kR), 0.0f);
}

TEST(WalkInputTest, OneShotRequestsFireOnFreshPressesOnly) {
    WalkInput in = builtin_input();
    in.set_control(kSpace, 1.0f);
    EXPECT_TRUE(in.jump_request);
    in.jump_request = false;  // taken by a movement command
    in.set_control(kSpace, 1.0f);
    EXPECT_FALSE(in.jump_request);
    // Without this release the following press would count as a repeat and raise no request.
    in.set_control(kSpace, 0.0f);
    in.set_control(kSpace, 1.0f);
    EXPECT_TRUE(in.jump_request);

    // Alt is the roll control here. Starting at the maximum shows that one more press leaves the
    // count there instead of wrapping to 0.
    in.roll_presses = std::numeric_limits<std::uint32_t>::max();
    in.set_control(kAlt, 1.0f);
    EXPECT_EQ(in.roll_presses, 4'294'967'295u);
}

TEST(WalkInputTest, MacroControlsQueueTheirMacroWithTheModifiersHeld) {
    WalkInput in = builtin_input();
    // T gets macro 7 on its own and macro 8 under mask 1, which is Shift.
    in.bindings.push_back(row(Control::keyboard_t, settings::target::Macro{7}));
    in.bindings.push_back(row(Control::keyboard_t, settings::target::Macro{8}, 1));
    in.set_control(kT, 1.0f);
    in.set_control(kT, 1.0f);  // auto-repeat
    // Only one entry: the first press recorded T as held, so the second was not fresh.
    EXPECT_EQ(in.macro_queue, (std::deque<QueuedMacro>{{7, 0}}));
    EXPECT_TRUE(in.is_macro_or_modifier_control(kT));
    EXPECT_EQ(in.effective_action(kT), (EffectiveAction{false, 7}));
    in.set_control(kT, 0.0f);
    in.set_control(kShift, 1.0f);
    in.set_control(kT, 1.0f);
    // The mask stored with the macro is the one at the moment of the press, here 1 for Shift.
    EXPECT_EQ(in.macro_queue.back(), (QueuedMacro{8, 1}));
    EXPECT_FALSE(in.pressed.contains(kT) && in.pressed.at(kT) != 0.0f);
}

TEST(WalkInputTest, CapsLockFlipsTheWalkToggleOnlyWhileItsStateIsUnknown) {
    for (const std::uint8_t state : {kCapsLockOff, kCapsLockOn, kCapsLockUnknown}) {
        SCOPED_TRACE(int{state});
        WalkInput in = builtin_input();
        in.caps_lock_state = state;
        in.set_control(kCaps, 1.0f);
        // With a known lock state the toggle stays false; with an unknown one the first press
        // turns it on.
        EXPECT_EQ(in.walk_toggle, state == kCapsLockUnknown);
        in.set_control(kCaps, 0.0f);
        in.set_control(kCaps, 1.0f);
        // False in all three rounds: never flipped when the state is known, flipped twice when it
        // is not.
        EXPECT_FALSE(in.walk_toggle);
    }
    // Move slow on another control never flips it.
    WalkInput in = builtin_input();
    // Action 31 is move slow. Its held value slows the walk, but only the Caps Lock control works
    // as a toggle.
    in.bindings.push_back(row(Control::keyboard_z, settings::target::Action{31}));
    in.set_control(kZ, 1.0f);
    EXPECT_FALSE(in.walk_toggle);
}

TEST(WalkInputTest, CameraAxesTurnTiltAndZoomWithinTheirLimits) {
    WalkInput in = builtin_input();
    in.camera_yaw = 0.1;
    in.camera_sensitivity = 2.0f;
    // A facing and a held target are set up so that the yaw change below can be seen to drop them.
    in.facing = 1.0;
    in.target_facing = 1.0;
    in.target_facing_hold = 0.6;
    in.set_control(kYaw, 0.1f);
    // The delta is 0.1 * 2 = 0.2, and 0.1 - 0.2 = -0.1 wraps to 2π - 0.1. The tolerance is there
    // because the float 0.1 is not exact.
    EXPECT_NEAR(in.camera_yaw, 2.0 * kPi - 0.1, 1e-6);
    EXPECT_EQ(in.move_heading, in.camera_yaw);
    EXPECT_FALSE(in.facing.has_value());
    EXPECT_FALSE(in.target_facing.has_value());
    EXPECT_EQ(in.target_facing_hold, 0.0);
    in.set_control(kYaw, -0.2f);  // negative deltas turn the other way
    // The delta is now -0.4, so the yaw rises by 0.4 from 2π - 0.1 and wraps to 0.3.
    EXPECT_NEAR(in.camera_yaw, 0.3, 1e-6);

    in.camera_sensitivity = 1.0f;
    in.set_control(kPitch, 5.0f);
    // From the default -0.15, adding 5 would give 4.85; the limit holds it at exactly 1.3.
    EXPECT_EQ(in.camera_pitch, 1.3);
    in.set_control(kPitch, -0.5f);
    EXPECT_NEAR(in.camera_pitch, 0.8, 1e-6);
    in.set_control(kPitch, -5.0f);
    EXPECT_EQ(in.camera_pitch, -1.3);
    in.invert_pitch = true;
    in.set_control(kPitch, -0.25f);
    // Inverted, a delta of -0.25 raises the pitch: -1.3 + 0.25 = -1.05.
    EXPECT_NEAR(in.camera_pitch, -1.05, 1e-6);

    in.set_control(kDistance, -100.0f);
    EXPECT_EQ(in.camera_distance, 1.5);
    in.set_control(kDistance, 100.0f);
    EXPECT_EQ(in.camera_distance, 20.0);

    // Values that are not numbers change nothing; camera axes are never recorded.
    const double yaw = in.camera_yaw;
    in.set_control(kYaw, std::numeric_limits<float>::quiet_NaN());
    in.set_control(kYaw, std::numeric_limits<float>::infinity());
    in.set_control(kW, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(in.camera_yaw, yaw);
    EXPECT_TRUE(in.pressed.empty());
}

TEST(WalkInputTest, ReleasingActionControlsKeepsModifiersMacrosAndAutoRun) {
    WalkInput in = builtin_input();
    in.bindings.push_back(row(Control::keyboard_t, settings::target::Macro{7}));
    in.set_control(kW, 1.0f);
    in.set_control(kShift, 1.0f);
    in.set_control(kT, 1.0f);
    in.set_control(kSpace, 1.0f);
    // Written straight into the map, because `set_control` ignores a control without a binding.
    in.pressed[code(Control::keyboard_y)] = 1.0f;  // no binding at all
    in.roll_presses = 3;
    in.auto_run = true;
    in.walk_toggle = true;
    in.auto_walk_heading = 1.0;
    in.fly_request = in.use_request = in.harvest_request = in.mount_request = in.both_buttons_run = true;
    in.facing = 2.0;

    in.release_action_controls();
    // W and Space go because they are actions, Y because it has no binding at all.
    EXPECT_EQ(in.pressed, (std::map<std::uint8_t, float>{{kShift, 1.0f}, {kT, 1.0f}}));
    // Letting go of controls leaves macros already queued; only `clear` below empties the queue.
    EXPECT_EQ(in.macro_queue.size(), 1u);
    EXPECT_FALSE(in.jump_request || in.fly_request || in.use_request || in.harvest_request || in.mount_request ||
                 in.both_buttons_run);
    EXPECT_EQ(in.roll_presses, 0u);
    EXPECT_FALSE(in.auto_walk_heading.has_value());
    EXPECT_TRUE(in.auto_run);
    EXPECT_TRUE(in.walk_toggle);
    EXPECT_EQ(in.facing, 2.0);

    // Put in by hand so that there is a mark for `clear` to remove.
    in.modified_presses.insert(kR);
    in.clear();
    EXPECT_TRUE(in.pressed.empty());
    EXPECT_TRUE(in.modified_presses.empty());
    EXPECT_TRUE(in.macro_queue.empty());
    // Auto-run is a mode rather than a held control, so even `clear` leaves it on.
    EXPECT_TRUE(in.auto_run);
}

TEST(WalkInputTest, WithoutABearingTheFacingTurnsBackAtThreePiASecond) {
    WalkInput in = builtin_input();
    in.move_heading = 0.5;
    in.facing = 1.5;
    in.target_facing = 1.5;
    in.target_facing_hold = 0.6;
    // The missing bearing drops the target before the goal is chosen, so this same call already
    // turns toward 0.5. The step is 0.3π, about 0.942, out of a difference of 1.
    in.advance(false, 0.0, 0.1);
    EXPECT_FALSE(in.target_facing.has_value());
    EXPECT_EQ(in.target_facing_hold, 0.0);
    ASSERT_TRUE(in.facing.has_value());
    EXPECT_NEAR(*in.facing, 1.5 - 0.3 * kPi, 1e-12);
    in.advance(false, 0.0, 0.1);
    // About 0.058 is left, less than one step, so the turn finishes and `facing` empties.
    EXPECT_FALSE(in.facing.has_value());

    // Across zero the turn takes the short way and stays in [0, 2π).
    in.move_heading = 6.0;
    in.facing = 0.05;
    in.advance(false, 0.0, 0.01);
    ASSERT_TRUE(in.facing.has_value());
    EXPECT_NEAR(*in.facing, 2.0 * kPi + 0.05 - 0.03 * kPi, 1e-12);
}

TEST(WalkInputTest, AKnownBearingIsFollowedWhileHeldAndDroppedWhenMovingAway) {
    WalkInput in = builtin_input();
    in.facing = 0.0;
    in.target_facing = 0.2;
    in.target_facing_hold = 0.6;
    // `forward_axis` is still 0, so the check for moving away is skipped. The target takes the new
    // bearing before the turn is computed.
    in.advance(true, 0.25, 0.1);
    EXPECT_EQ(in.target_facing, 0.25);
    EXPECT_NEAR(in.target_facing_hold, 0.5, 1e-12);
    EXPECT_EQ(in.facing, 0.25);  // 0.3π in 0.1 s reaches it

    // Moving forward away from the bearing drops the target.
    in.facing = 0.0;
    in.target_facing = 0.25;
    in.target_facing_hold = 0.6;
    in.move_heading = 0.0;
    // Normally left by `input_command`. Moving straight ahead at heading 0 with the bearing at π
    // is half a turn apart, over the quarter turn allowed.
    in.forward_axis = 127;
    in.advance(true, kPi, 0.01);
    EXPECT_FALSE(in.target_facing.has_value());
    EXPECT_EQ(in.target_facing_hold, 0.0);
}

// One row of the table below: `set` prepares a fresh input, and `forward` and `side` are the
// expected bytes, measured from the facing when there is one. As `set` is a plain function
// pointer, the lambdas cannot capture.
struct CommandCase {
    const char* name;
    void (*set)(WalkInput&);
    std::int8_t forward;
    std::int8_t side;
};

TEST(WalkInputTest, MovementCommandsFollowTheHeldControls) {
    const CommandCase cases[] = {
        {"forward", [](WalkInput& in) { in.set_control(kW, 1.0f); }, 127, 0},
        {"forward with move slow held",
         [](WalkInput& in) {
             // Move slow halves the axis to 63.5, which rounds to 64; the other slow cases get the
             // same number.
             in.bindings.push_back(row(Control::keyboard_z, settings::target::Action{31}));
             in.set_control(kZ, 1.0f);
             in.set_control(kW, 1.0f);
         },
         64, 0},
        {"forward with Caps Lock on",
         [](WalkInput& in) {
             in.caps_lock_state = kCapsLockOn;
             in.set_control(kW, 1.0f);
         },
         64, 0},
        {"forward with Caps Lock pressed but on no walk",
         [](WalkInput& in) {
             in.caps_lock_state = kCapsLockOff;
             // The press neither flips the toggle, since the state is known, nor counts as a held
             // move slow, so the speed stays full.
             in.set_control(kCaps, 1.0f);
             in.set_control(kW, 1.0f);
         },
         127, 0},
        {"forward with the walk toggle",
         [](WalkInput& in) {
             // `caps_lock_state` starts as unknown, so the toggle decides.
             in.walk_toggle = true;
             in.set_control(kW, 1.0f);
         },
         64, 0},
        {"back", [](WalkInput& in) { in.set_control(kS, 1.0f); }, -127, 0},
        {"left", [](WalkInput& in) { in.set_control(kA, 1.0f); }, 0, 127},
        {"half a stick", [](WalkInput& in) { in.set_control(kPadUp, 0.5f); }, 64, 0},
        {"the larger of two controls",
         [](WalkInput& in) {
             // The values are compared rather than added, so the stick's 0.3 makes no difference.
             in.set_control(kPadUp, 0.3f);
             in.set_control(kW, 1.0f);
         },
         127, 0},
        {"auto-run", [](WalkInput& in) { in.auto_run = true; }, 127, 0},
        {"auto-run walking",
         [](WalkInput& in) {
             in.auto_run = true;
             in.caps_lock_state = kCapsLockOn;
         },
         64, 0},
        {"both buttons", [](WalkInput& in) { in.both_buttons_run = true; }, 127, 0},
        {"a facing 90° off turns forward into strafe",
         [](WalkInput& in) {
             in.move_heading = 2.0;
             // `move_heading` is a quarter turn ahead of `facing`, to its left, so going forward
             // means stepping left.
             in.facing = 2.0 - kPi / 2.0;
             in.set_control(kW, 1.0f);
         },
         0, 127},
        {"steering never gives -128",
         [](WalkInput& in) {
             in.move_heading = 0.0;
             in.facing = kPi / 4.0;
             in.set_control(kW, 1.0f);
             // Forward and right point an eighth of a turn right of the heading, and the facing is
             // an eighth left of it. The forward parts cancel and the side comes to about -180,
             // which the clamp makes -127.
             in.set_control(code(Control::keyboard_d), 1.0f);
         },
         0, -127},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkInput in = builtin_input();
        c.set(in);
        const InputCommand command = in.input_command();
        EXPECT_EQ(command.forward, c.forward);
        EXPECT_EQ(command.side, c.side);
        EXPECT_EQ(command.vertical, 0);
        EXPECT_FALSE(command.flag_a || command.flag_b);
    }
}

TEST(WalkInputTest, ForwardAndBackTogetherStopAndEndAutoRun) {
    WalkInput in = builtin_input();
    in.auto_run = true;
    in.set_control(kW, 1.0f);
    in.set_control(kS, 1.0f);
    EXPECT_TRUE(in.has_movement_input());
    InputCommand command = in.input_command();
    // Back ends auto-run before the forward axis is chosen, so the two held keys decide it: 1 - 1
    // = 0.
    EXPECT_EQ(command.forward, 0);
    EXPECT_FALSE(in.auto_run);
    EXPECT_EQ(in.forward_axis, 0);
}

TEST(WalkInputTest, AnAutoWalkHeadingLeadsOnlyWhileNoMovementControlIsHeld) {
    WalkInput in = builtin_input();
    // Negative on purpose, to show that the heading is normalized to 3π/2. As a command heading
    // that is three quarters of 65536, or 49152.
    in.auto_walk_heading = -kPi / 2.0;
    in.facing = 1.0;
    in.target_facing = 1.0;
    in.target_facing_hold = 0.6;
    // The walk-to heading is not the player's input, which is why it may lead here.
    EXPECT_FALSE(in.has_movement_input());
    InputCommand command = in.input_command();
    EXPECT_EQ(command.forward, 127);
    EXPECT_NEAR(in.move_heading, 1.5 * kPi, 1e-12);
    EXPECT_EQ(command.heading, 49152);
    EXPECT_FALSE(in.facing.has_value() || in.target_facing.has_value());
    EXPECT_EQ(in.target_facing_hold, 0.0);

    WalkInput held = builtin_input();
    held.auto_walk_heading = 2.0;
    held.move_heading = 0.5;
    held.facing = 1.0;
    // A strafe alone is enough to keep the automatic heading out: forward stays 0, and both
    // heading and facing are left as they were.
    held.set_control(kA, 1.0f);
    command = held.input_command();
    EXPECT_EQ(held.move_heading, 0.5);
    EXPECT_EQ(held.facing, 1.0);
    EXPECT_EQ(held.forward_axis, 0);
    EXPECT_EQ(held.strafe_axis, 127);
}

TEST(WalkInputTest, RollJumpPitchAndHeadingTravelInTheCommand) {
    WalkInput in = builtin_input();
    in.set_control(kAlt, 1.0f);
    in.set_control(kAlt, 0.0f);
    // Two separate presses, so two rolls are waiting: the first two commands carry one each and
    // the third none.
    in.set_control(kAlt, 1.0f);
    in.set_control(kSpace, 1.0f);
    in.camera_pitch = 1.3;
    in.move_heading = kPi;

    const InputCommand first = in.input_command();
    EXPECT_TRUE(first.roll);
    EXPECT_TRUE(first.jump);
    EXPECT_FALSE(in.jump_request);
    // 1.3 * 32767 / (π/2) is about 27118.2, and the fraction is dropped.
    EXPECT_EQ(first.pitch, 27118);
    EXPECT_EQ(first.heading, 32768);
    EXPECT_TRUE(in.input_command().roll);
    const InputCommand third = in.input_command();
    EXPECT_FALSE(third.roll);
    EXPECT_FALSE(third.jump);
    in.camera_pitch = -1.3;
    EXPECT_EQ(in.input_command().pitch, -27118);

    in.set_control(code(Control::keyboard_c), 1.0f);  // up
    EXPECT_EQ(in.input_command().vertical, 127);
}

TEST(WalkInputTest, BestMatchingValueTakesTheLargestPlainActionValue) {
    WalkInput in = builtin_input();
    in.pressed[kPadUp] = 0.4f;
    // Written directly, since `set_control` would refuse a NaN. It has to be skipped for the
    // stick's 0.4 to win.
    in.pressed[kW] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(best_matching_value(in.pressed, in.bindings, 21), 0.4f);
    in.pressed[kW] = 0.9f;
    EXPECT_EQ(best_matching_value(in.pressed, in.bindings, 21), 0.9f);
    EXPECT_EQ(best_matching_value(in.pressed, in.bindings, 22), 0.0f);
    // Move slow leaves the Caps Lock control out.
    in.pressed[kCaps] = 1.0f;
    EXPECT_EQ(best_matching_value(in.pressed, in.bindings, 31), 0.0f);
    // A held modifier does not change what a control is bound to here.
    in.pressed[kShift] = 1.0f;
    in.pressed[kR] = 1.0f;
    // R reaches action 54 only through its Shift row, and this lookup uses plain rows alone, so
    // nothing matches.
    EXPECT_EQ(best_matching_value(in.pressed, in.bindings, 54), 0.0f);
}

}  // namespace
}  // namespace qm::walk
