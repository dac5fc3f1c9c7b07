#pragma once

// Moves a screen rectangle off the display's rounded corners, so that a label or a button near
// a corner stays whole on screen. Pure; main thread.

#include <array>

namespace qm::layout {

struct CornerSpec {
    std::array<float, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
    float width = 0.0f;
    float height = 0.0f;
    float margin = 0.0f;
};

struct ScreenRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// For each corner whose arc, shrunk by the margin, cuts the rectangle, the rectangle moves
// away from the corner along the axis that needs the smaller whole-pixel move (x on a tie).
// Every corner tests the rectangle's first position; the moves add up; its size never changes.
ScreenRect avoid_rounded_corners(const CornerSpec& spec, const ScreenRect& rect);

}  // namespace qm::layout
