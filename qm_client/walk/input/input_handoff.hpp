#pragma once

// The walk frame's input steps: the Caps Lock state the movement input reads, and once a
// frame the hand-off of the held input to the session thread, which steps it at its next
// tick. Held input is let go while input is blocked; the frame's movement command and its
// one-shot presses are left in the host link, where they add up until the session takes them.

#include <chrono>
#include <cstdint>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// The input never advances by more than this, however long the frame stalled.
inline constexpr double kLongestInputStep = 0.25;
// An ability waiting for the character to face its target fires unfaced after this.
inline constexpr std::chrono::milliseconds kFacingWait{400};

// Caps Lock from a keyboard modifier state: its toggled bit.
std::uint8_t caps_lock_state_of(unsigned modifiers);
// Stores the system's Caps Lock state in the walk input.
void store_caps_lock(Walk& walk);

void hand_off_input(Walk& walk, WalkClock::time_point now);
inline void hand_off_input(Walk& walk) { hand_off_input(walk, WalkClock::now()); }

}  // namespace qm::walk
