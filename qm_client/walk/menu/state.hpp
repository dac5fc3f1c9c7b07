#pragma once

// What the in-world menu keeps in the walk between frames. The pointer copy, the pressed
// entry and the list's scroll are the in-world input's (hud_input::HudInputState's
// `menu_pointer`, `menu_pressed_page` and `menu_scroll`), which writes them between frames.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::menu {

using MenuClock = std::chrono::steady_clock;

// One entry of the menu, by number.
using MenuEntry = std::uint8_t;
namespace entry {
inline constexpr MenuEntry resume = 0;
inline constexpr MenuEntry map = 1;
inline constexpr MenuEntry settings = 2;
inline constexpr MenuEntry controls = 3;
inline constexpr MenuEntry macros = 4;
inline constexpr MenuEntry log_out = 5;
inline constexpr MenuEntry quit = 6;
inline constexpr MenuEntry cancel = 7;
inline constexpr MenuEntry confirm_log_out = 8;
inline constexpr MenuEntry close = 9;
inline constexpr MenuEntry none = 255;
}  // namespace entry

// A clickable region of the sheet as last drawn, in window pixels.
struct MenuHit {
    MenuEntry entry = entry::none;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

struct MenuState {
    std::vector<MenuHit> hits;  // in drawing order
    // When the menu last opened or closed, and the confirmation page last came or went.
    std::optional<MenuClock::time_point> opened_at;
    std::optional<MenuClock::time_point> confirm_at;
    std::uint64_t focus_index = 0;
    bool is_open = false;
    bool confirming = false;
    bool reveal_focus = false;
    // The play panel was shown when the menu opened: it comes back when the menu closes.
    bool resume_panel = false;
    // The player chose Settings; the walk frame hands it on as the walk's show-front request.
    bool settings_requested = false;
    bool quit_requested = false;
    MenuEntry focus_entry = entry::none;
};

}  // namespace qm::menu
