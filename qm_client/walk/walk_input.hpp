#pragma once

// The walk's record of what the player's controls are doing: which controls are pressed and
// how far, the one-shot requests waiting for the next movement input, the camera and the
// heading the character moves and faces by, and the macros fired by controls. Main thread
// only; the session thread's scripted input keeps a copy of its own.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>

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

// The Caps Lock state as the walk frame last read it.
inline constexpr std::uint8_t kCapsLockUnknown = 2;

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
};

}  // namespace qm::walk
