#pragma once

// What the walk derives from its account copy: the interface values, the macro runner's book,
// the action bar and the active binding rows. Rebuilt whole after every change of the copy;
// sections that do not read are skipped, so the layer under them stays in effect.

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

inline constexpr std::uint32_t kActionMoveSlow = 31;
inline constexpr std::uint8_t kFirstDefaultBarSlot = 5;
inline constexpr std::size_t kDefaultBarMacros = 3;

void refresh_action_bar(Walk& walk);

// One action-bar press: a slot that holds a macro queues it; otherwise the fixed layout of the
// combat sheet picks the attack (slot 0) or an ability, whose play action the slot then awaits
// by its press number, so that the world's refusal of it marks that slot.
void press_action_slot(Walk& walk, std::uint64_t slot, WalkClock::time_point now);
inline void press_action_slot(Walk& walk, std::uint64_t slot) { press_action_slot(walk, slot, WalkClock::now()); }
// Takes the HUD's queued uses in order while the play state exists: the interact (kind 3)
// and action-bar presses (kind 4).
void take_action_events(Walk& walk, WalkClock::time_point now);

}  // namespace qm::walk
