#pragma once

// While the own character arrives, the player's input is held back so that the entry zoom
// plays out: until the ground under the character is ready, and then for the entry limit,
// unless a press skipped the entry. A press that skips it sets the walk's latch, which keeps
// input blocked to the end of that frame.

#include <chrono>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

inline constexpr std::chrono::milliseconds kEntryLimit{8000};
inline constexpr std::chrono::milliseconds kReducedMotionEntryLimit{400};

// 0.4 s when the system's animations are off, else 8 s.
WalkClock::duration entry_limit(const Walk& walk);

bool input_blocked(const Walk& walk, WalkClock::time_point now);
inline bool input_blocked(const Walk& walk) { return input_blocked(walk, WalkClock::now()); }

}  // namespace qm::walk
