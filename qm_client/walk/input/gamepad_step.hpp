#pragma once

// The walk reads its gamepads once a frame: button events become control presses and
// releases, the active pad's buttons and sticks the held controls, the movement axes and the
// camera turn, and any use of a pad switches the HUD to the pad's labels. Main thread.

#include <cstdint>
#include <optional>
#include <span>

#include "qm_client/platform/gamepads.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// The right stick turns the camera this many radians a second at full push.
inline constexpr float kStickYawRate = 2.2f;
inline constexpr float kStickPitchRate = 1.7f;

// The control a pad button stands for; none for start, guide, paddles, touchpad and unknown
// buttons.
std::optional<std::uint8_t> button_control(std::uint8_t button);

// A stick axis after the dead zone (the user's, kept to [0.05, 0.4]): 0 inside it or when not
// finite, else scaled to reach 1 at the edge.
float shape_axis(float value, float dead_zone);

// The gamepad step of one frame with the layer's events of this poll; `now` the frame's time,
// `dt` its step.
void gamepad_events(Walk& walk, std::span<const gamepads::GamepadEvent> events, WalkClock::time_point now, double dt);

// Polls the walk's gamepad layer (when it has one) and runs the step; nothing while the
// window has no focus.
void gamepad_step(Walk& walk, WalkClock::time_point now, double dt);

}  // namespace qm::walk
