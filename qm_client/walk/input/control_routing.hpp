#pragma once

// How keys, buttons and the sticks reach the walk on the main thread. A control is offered
// first to the swallow list of an input block, then to the HUD (walk/hud_input), and only what
// they leave reaches the walk input. The sticks become the four gamepad direction controls, or
// the camera axes.
//
// While the HUD owns the focus, only macro and modifier controls reach the walk input; the
// others go to the panels. With a play panel open, presses never reach the character.

#include <cstdint>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// Each routing step decides at `now`, the time of the loop turn or the frame the control came
// in; the forms without it read the clock at the call, for callers outside any loop turn.

// One press or release of a key or button.
void route_control(Walk& walk, std::uint8_t control, bool pressed, WalkClock::time_point now);
inline void route_control(Walk& walk, std::uint8_t control, bool pressed) {
    route_control(walk, control, pressed, WalkClock::now());
}
// Releases the control in the walk input and then offers the release to the HUD; returns
// whether the HUD took it.
bool release_control(Walk& walk, std::uint8_t control, WalkClock::time_point now);
inline bool release_control(Walk& walk, std::uint8_t control) { return release_control(walk, control, WalkClock::now()); }
// The control the Tab key stands for: Shift+Tab while Shift is held at the press, and at the
// release while its press was Shift+Tab.
std::uint8_t tab_control(const Walk& walk, bool pressing);

// One control for the panels: first the HUD as a press and a release, then the open panel or
// the HUD's focus. A press during the entry skips the entry instead (the remote's never does).
void panel_input(Walk& walk, std::uint8_t control, WalkClock::time_point now);
inline void panel_input(Walk& walk, std::uint8_t control) { panel_input(walk, control, WalkClock::now()); }
// The open panel's command for the control by the front bindings, or, with a HUD item in
// focus and no panel open, the HUD's focus command; `now` is the time of the input.
void panel_to_play(Walk& walk, std::uint8_t control, WalkClock::time_point now);

// Escape over the world: the walk to a point ends, and a downed character asks to rise.
void request_wake(Walk& walk);

// The direction control of a stick position (gamepad_up, _down, _left or _right), or
// kNoStickDirection inside the inner half; equal sizes count as vertical.
std::uint8_t stick_direction(float x, float y);

// The left stick after its dead zone.
void route_left_stick(Walk& walk, float x, float y, WalkClock::time_point now);
inline void route_left_stick(Walk& walk, float x, float y) { route_left_stick(walk, x, y, WalkClock::now()); }
// The left stick as movement along the camera.
void left_stick_to_walk(Walk& walk, float x, float y, WalkClock::time_point now);
inline void left_stick_to_walk(Walk& walk, float x, float y) { left_stick_to_walk(walk, x, y, WalkClock::now()); }
// The right stick as a camera turn, already scaled by the frame's time.
void route_right_stick(Walk& walk, float dx, float dy, WalkClock::time_point now);
inline void route_right_stick(Walk& walk, float dx, float dy) { route_right_stick(walk, dx, dy, WalkClock::now()); }

}  // namespace qm::walk
