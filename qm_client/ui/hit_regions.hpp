#pragma once

// The kinds and flags of an interface frame's hit regions, as the pointer's readers take them:
// a text field shows the text cursor, any other kind the press while the button is held.

#include <cstdint>

namespace qm::ui {

inline constexpr std::uint8_t kRegionButton = 0;
inline constexpr std::uint8_t kRegionTextField = 3;
// The flag of an element that takes no press: the pointer shows the arrow over it.
inline constexpr std::uint8_t kRegionNoPress = 1;

}  // namespace qm::ui
