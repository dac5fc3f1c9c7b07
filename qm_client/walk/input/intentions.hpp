#pragma once

// The player's own intentions, once a walk frame after the combat presentation: a request to
// cycle the target, the HUD's queued interact and action-bar presses, a click that waits a
// moment before it acts, and the walk-to that steers the character toward something clicked
// out of reach, with its ground marker.

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// The walk-to ends this close to its point, or when it gains less than 5 cm for 1.2 s.
inline constexpr double kArrivalDistance = 0.35;
inline constexpr double kProgressStep = 0.05;
inline constexpr std::chrono::milliseconds kGiveUpAfter{1200};
// A target that came into reach is acted on this long after.
inline constexpr std::chrono::milliseconds kActDelay{150};
inline constexpr std::chrono::milliseconds kMarkerShown{400};

// The HUD's roll button: a roll press, let go at once, while the player stands, no panel is
// open and the HUD has no focus; a press that skipped the entry does not roll.
void touch_roll(Walk& walk, WalkClock::time_point now);

// The target cycle request is read and reset: the first candidate without a current target
// among them, else the next or previous one, wrapping.
void cycle_target(Walk& walk);
// The pending pointer action: a walk-to continued, put back for later, or performed once its
// target has been in reach for 150 ms.
void continue_pointer_action(Walk& walk, WalkClock::time_point now);
// Steers toward the walk-to target or ends it.
void steer_walk_to(Walk& walk, WalkClock::time_point now);

// Every step above in order, with the HUD's queued presses between the cycle and the pending
// action.
void act_on_intentions(Walk& walk, WalkClock::time_point now);

}  // namespace qm::walk
