#pragma once

// The keys that act on the world from the walk's bindings: the interact key, the action-bar
// keys of the tier in use, and the keys that cycle the combat target. One entry for the HUD
// input, which offers each press here once nothing drawn over the world took it.

#include <cstdint>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

inline constexpr std::uint32_t kActionTargetNext = 90;
inline constexpr std::uint32_t kActionTargetPrevious = 94;

// Whether a keyboard or mouse control press acted on the world: interact, an action-bar slot
// or a target cycle. Releases, gamepad controls, an open play panel and a player without a
// character pass; so do all but the focus with a talk open. `now` is the time of the press.
bool world_action_control(Walk& walk, std::uint8_t control, bool pressed, WalkClock::time_point now);
// The same at the steady clock's now, for a test outside any loop turn.
inline bool world_action_control(Walk& walk, std::uint8_t control, bool pressed) {
    return world_action_control(walk, control, pressed, WalkClock::now());
}

}  // namespace qm::walk
