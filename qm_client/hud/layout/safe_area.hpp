#pragma once

// The insets that interface content keeps from the surface's edges, derived from the small
// description of the screen and the device that every layout starts from. Lengths are
// physical pixels; `ui_scale` pixels make one layout point.

#include <array>
#include <cstdint>
#include <optional>

namespace qm::hud_layout {

inline constexpr std::uint8_t kDesktop = 0;
inline constexpr std::uint8_t kTv = 1;
inline constexpr std::uint8_t kSystemSafeArea = 2;  // phones, tablets, foldables

inline constexpr std::uint8_t kKeyboardMouse = 0;
inline constexpr std::uint8_t kGamepad = 1;
inline constexpr std::uint8_t kRemote = 2;
inline constexpr std::uint8_t kTouch = 3;

inline constexpr std::uint8_t kNoCutout = 0;
inline constexpr std::uint8_t kCentredCutout = 1;  // a pill at the top edge in portrait
inline constexpr std::uint8_t kCornerCutout = 2;   // a round camera hole

// The screen and device that every HUD and panel layout starts from. The overrides come from
// measured text where a piece needs more room than its default; absent means the default.
struct HudMetrics {
    std::optional<float> center_pill_width;
    std::optional<float> center_pill_height;
    std::optional<float> chat_row_width;
    std::optional<float> interface_button_width;
    std::optional<float> status_height;  // absent: 0
    std::optional<float> status_width;
    std::optional<float> chat_height;  // replaces the computed height of the open chat box
    std::optional<float> rail_width;
    std::optional<std::array<float, 3>> tier_labels;  // base, shift, ctrl
    std::optional<float> send_button_width;
    std::optional<float> channel_button_width;
    std::optional<float> tab_label_width;  // the widest chat tab label
    std::array<float, 2> size{};           // surface width, height (less a shown system keyboard)
    std::array<float, 4> insets{};         // system insets: top, right, bottom, left
    std::array<float, 4> corner_radii{};   // top-left, top-right, bottom-right, bottom-left
    std::uint64_t active_tier = 0;         // 0 base, 1 shift, 2 ctrl; above 2 counts as 2
    bool rail_grid = false;
    std::optional<float> jump_label_width;
    std::optional<float> roll_label_width;
    std::optional<std::array<float, 2>> bar_button_widths;  // roll, jump
    std::optional<std::array<float, 2>> pill_label_size;    // width, height
    std::optional<std::array<float, 2>> pill_size;          // width, height the pill shrinks to
    std::array<float, 4> cutout{};                          // x, y, width, height
    std::uint8_t cutout_kind = kNoCutout;
    float ui_scale = 1.0f;  // pixels per layout point
    float text_scale = 1.0f;
    float hud_scale = 1.0f;
    bool chat_typing = false;
    bool chat_open = false;
    bool chat_large = false;
    bool center_pill_shown = false;
    bool dock_battle = false;
    bool dock_stacked = false;
    bool center_pill_middle = false;
    std::uint8_t device_class = kDesktop;
    std::uint8_t input_kind = kKeyboardMouse;
    std::uint8_t quarter_turns = 0;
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
