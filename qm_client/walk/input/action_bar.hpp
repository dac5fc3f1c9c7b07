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

}  // namespace qm::walk
