#pragma once

// The kinds and flags of an interface frame's hit regions, as the pointer's readers take them:
// a text field shows the text cursor, any other kind the press while the button is held.

#include <array>
#include <cstdint>

#include "qm_render/front/frame.hpp"

namespace qm::ui {

inline constexpr std::uint8_t kRegionButton = 0;
inline constexpr std::uint8_t kRegionTextField = 3;
// The flag of an element that takes no press: the pointer shows the arrow over it.
inline constexpr std::uint8_t kRegionNoPress = 1;

// Whether a region's rectangle takes the pointer at `p`: its edges are inside, for every reader.
inline bool in_region(const front::Rect& r, std::array<float, 2> p) {
    return r[0] <= p[0] && p[0] <= r[0] + r[2] && r[1] <= p[1] && p[1] <= r[1] + r[3];
}

}  // namespace qm::ui
