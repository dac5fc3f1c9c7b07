#pragma once

// The insets that interface content keeps from the surface's edges, derived from the small
// description of the screen and the device that every layout starts from. Lengths are
// physical pixels; `ui_scale` pixels make one layout point.

#include <array>
#include <cstdint>

namespace qm::hud_layout {

inline constexpr std::uint8_t kDesktop = 0;
inline constexpr std::uint8_t kTv = 1;
inline constexpr std::uint8_t kSystemSafeArea = 2;  // phones, tablets, foldables

// The device and surface fields the safe area is made from.
struct HudMetrics {
    std::array<float, 2> size{};          // surface width, height
    std::array<float, 4> insets{};        // system insets: top, right, bottom, left
    std::array<float, 4> corner_radii{};  // top-left, top-right, bottom-right, bottom-left
    float ui_scale = 1.0f;
    float text_scale = 1.0f;
    float hud_scale = 1.0f;
    std::uint8_t device_class = kDesktop;
    std::uint8_t input_kind = 0;  // 0 keyboard and mouse, 1 gamepad, 2 remote, 3 touch
};

struct SafeArea {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;
    std::array<float, 4> corner_radii{};
    std::array<float, 2> size{};
    float gap = 0;  // the standard spacing
};

// Desktops keep 28 points on every side, TVs 60 at top and bottom and 80 at the sides; a
// device with a system safe area keeps its system insets and clears its rounded corners.
SafeArea safe_area(const HudMetrics& metrics);

}  // namespace qm::hud_layout
