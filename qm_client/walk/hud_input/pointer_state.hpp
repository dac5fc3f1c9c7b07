#pragma once

// The walk's record of the pointer's presses: where the cursor is, where a press began, which
// buttons are held and how far the raw motion has carried each, so that a short, still right
// click can be told from a drag that turns the camera.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace qm::hud_input {

inline constexpr std::uint8_t kLeftButton = 0;
inline constexpr std::uint8_t kRightButton = 1;
// Raw motion counts past which a held button has started a drag.
inline constexpr double kDragThreshold = 5.0;
// The longest right press that still counts as a tap.
inline constexpr std::chrono::nanoseconds kLongestTap{400'000'000};

struct PointerState {
    std::optional<std::array<double, 2>> cursor;  // window pixels
    std::optional<std::array<double, 2>> origin;  // the cursor when the first button went down
    std::optional<std::chrono::steady_clock::time_point> right_pressed_at;
    double right_drag_distance = 0.0;
    double left_drag_distance = 0.0;
    bool left_held = false;
    bool right_held = false;
    bool right_drag_started = false;  // blocks the tap
    bool left_drag_started = false;
};

struct PressResult {
    bool tap = false;
    bool any_held = false;
};

// One press or release of a pointer button (0 left, 1 right; any other only settles the
// shared flags). A right release is a tap when the press was held at most 0.4 s, started no
// drag and never overlapped a left hold.
PressResult track_press(PointerState& pointer, std::uint8_t button, bool pressed,
                        std::chrono::steady_clock::time_point now);

// Forgets every press in progress; the cursor position stays.
void reset_press_tracking(PointerState& pointer);

}  // namespace qm::hud_input
