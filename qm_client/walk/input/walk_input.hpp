#pragma once

// qm_client/walk/input holds the player's input in the walk: the walk input record, the input
// block, the hand-off to the session, the routing of controls and sticks, and the action bar.
//
// The walk's record of what the player's controls are doing: which controls are pressed and
// how far, the one-shot requests waiting for the next movement input, the camera and the
// heading the character moves and faces by, and the macros fired by controls. Main thread
// only; the session thread's scripted input keeps a copy of its own.

#include <cstdint>
#include <deque>
#include <map>
#include <numbers>
#include <optional>
#include <set>

#include "qm_core/input_command.hpp"
#include "qm_proto/settings/bindings.hpp"

namespace qm::walk {

// A macro fired by a control, with the modifiers held at the press.
struct QueuedMacro {
    std::uint32_t macro = 0;
    std::uint8_t modifiers = 0;
    friend bool operator==(const QueuedMacro&, const QueuedMacro&) = default;
};

inline constexpr double kDefaultCameraPitch = -0.15;
inline constexpr double kDefaultCameraDistance = 6.0;
inline constexpr double kPitchLimit = 1.3;
inline constexpr double kNearestCamera = 1.5;
inline constexpr double kFarthestCamera = 20.0;
// How fast the character turns toward its goal, in radians a second.
inline constexpr double kTurnRate = 3.0 * std::numbers::pi;

// The Caps Lock state as the walk frame last read it.
inline constexpr std::uint8_t kCapsLockOff = 0;
inline constexpr std::uint8_t kCapsLockOn = 1;
inline constexpr std::uint8_t kCapsLockUnknown = 2;

// Action ids the walk input gives a meaning to.
namespace action {
inline constexpr std::uint32_t kMoveForward = 21;
inline constexpr std::uint32_t kMoveBackward = 22;
inline constexpr std::uint32_t kMoveLeft = 23;
inline constexpr std::uint32_t kMoveRight = 24;
inline constexpr std::uint32_t kMoveUp = 25;
inline constexpr std::uint32_t kMoveDown = 26;
inline constexpr std::uint32_t kJump = 27;
inline constexpr std::uint32_t kCameraYaw = 28;
inline constexpr std::uint32_t kCameraPitch = 29;
inline constexpr std::uint32_t kCameraDistance = 30;
inline constexpr std::uint32_t kMoveSlow = 31;
inline constexpr std::uint32_t kFly = 32;
inline constexpr std::uint32_t kUse = 33;
inline constexpr std::uint32_t kHarvest = 51;
inline constexpr std::uint32_t kMount = 54;
inline constexpr std::uint32_t kRoll = 78;
inline constexpr std::uint32_t kAutoRun = 95;
}  // namespace action

// What a control stands for now: an action, or a macro (is_action false); target 0 when the
// control has no binding or is a modifier.
struct EffectiveAction {
    bool is_action = false;
    std::uint32_t target = 0;
    friend bool operator==(const EffectiveAction&, const EffectiveAction&) = default;
};

struct WalkInput {
    std::optional<double> auto_walk_heading;  // radians, toward the walk-to target
    std::optional<double> facing;             // radians, while it differs from move_heading
    std::optional<double> target_facing;      // radians, the bearing of the kept target
    double target_facing_hold = 0.0;          // seconds
    settings::BindingList bindings;
    std::deque<QueuedMacro> macro_queue;
    std::map<std::uint8_t, float> pressed;  // control code to its last value, 0 after a release
    double camera_yaw = 0.0;                // [0, 2π)
    double move_heading = 0.0;
    double camera_pitch = kDefaultCameraPitch;        // [-1.3, 1.3]
    double camera_distance = kDefaultCameraDistance;  // [1.5, 20] metres
    // Controls whose current press went to a modifier binding other than their plain one.
    std::set<std::uint8_t> modified_presses;
    std::uint32_t roll_presses = 0;  // saturating
    float camera_sensitivity = 1.0f;
    std::int8_t forward_axis = 0;
    std::int8_t strafe_axis = 0;  // positive to the left
    bool walk_toggle = false;
    bool jump_request = false;
    bool auto_run = false;
    bool fly_request = false;
    bool use_request = false;
    bool harvest_request = false;
    bool mount_request = false;
    bool invert_pitch = false;
    bool both_buttons_run = false;
    std::uint8_t caps_lock_state = kCapsLockUnknown;

    // Everything empty but the given binding rows and the defaults above.
    static WalkInput with_bindings(settings::BindingList bindings);

    // Applies a control's new value: keys and buttons pass 1 pressed and 0 released, axes
    // signed amounts (camera axes deltas). Above 0 is a press, anything else a release; a
    // value that is not finite is ignored.
    void set_control(std::uint8_t control, float value);

    // Bit n - 1 for each modifier n whose control is held.
    std::uint8_t modifier_state() const;
    EffectiveAction effective_action(std::uint8_t control) const;
    // Whether the control's plain binding names an action (1..254).
    bool is_action_control(std::uint8_t control) const;
    // Whether the control's plain binding is a macro or a modifier.
    bool is_macro_or_modifier_control(std::uint8_t control) const;

    // Lets go of every control bound to an action (macro and modifier controls stay held)
    // and of the one-shot requests; auto-run, the walk toggle, camera and facing stay.
    void release_action_controls();
    // Lets go of everything held and queued.
    void clear();

    // Once a frame: turns `facing` toward its goal and ages the kept target's bearing.
    void advance(bool bearing_known, double bearing, double dt);

    // The frame's movement command; stores the axes and consumes the jump request and one
    // roll press.
    InputCommand input_command();
    // Whether the player is asking to move.
    bool has_movement_input() const;
};

// The plain binding of a control: the first `any` row for it with nothing held.
const settings::Binding* plain_binding(const settings::BindingList& bindings, std::uint8_t control);

// The largest held value among the controls whose plain binding is the action; move slow
// leaves the Caps Lock control out.
float best_matching_value(const std::map<std::uint8_t, float>& pressed, const settings::BindingList& bindings,
                          std::uint32_t action);

// An angle taken into [0, 2π).
double normalize_angle(double radians);
// An angle difference taken into [-π, π).
double wrap_angle(double radians);

}  // namespace qm::walk
