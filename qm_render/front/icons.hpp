#pragma once

// The interface's figure kinds by the short action and place names that macros and the HUD
// use.

#include <cstdint>
#include <string_view>

namespace qm::icons {

inline constexpr std::uint8_t kNoIcon = 255;

// The figure kind that pictures the name, matched exactly (case and length); 255 for any
// other name.
std::uint8_t icon_for_name(std::string_view name);

}  // namespace qm::icons
