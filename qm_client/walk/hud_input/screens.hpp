#pragma once

// The screens over the world that other parts of the client own (the controller notice, the
// macro editor, the walk menu, the world map, the calendar preview, the townsfolk talk), as
// the HUD input and the in-world dispatcher see them: one table of hooks in the walk. A hook
// that is not given stands for a screen that is closed, a notice that is not shown, a talk
// that is not open. Beside it, what the HUD input keeps itself from one control to the next.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_client/window/event_loop.hpp"

namespace qm::walk {
struct Walk;
}  // namespace qm::walk

namespace qm::hud_input {

// A pane command of the settings panes: what a navigation control stands for there.
namespace pane_command {
inline constexpr std::uint8_t up = 0;
inline constexpr std::uint8_t down = 1;
inline constexpr std::uint8_t left = 2;
inline constexpr std::uint8_t right = 3;
inline constexpr std::uint8_t confirm = 4;
inline constexpr std::uint8_t back = 5;
}  // namespace pane_command

// One button of the walk menu as it was last drawn.
struct MenuButton {
    std::uint8_t page = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The townsfolk talk and the panels' typing, as the HUD input and the control routing test
// them for one control.
inline constexpr std::uint8_t kNoFocusKind = 255;
struct TalkView {
    bool talk_open = false;
    // The kind of the open play panel (0 market, 1 characters, 2 items, 3 flights, 4 the
    // keyboard); none while no play panel is open. 1, 2 and 4 have a meaning here.
    std::uint8_t focus_kind = kNoFocusKind;
    bool text_field = false;    // a form field has the focus and takes typed text
    bool typing = false;        // the control types into the talk or the chat line
    bool shoulder_row = false;  // the open panel's rows hold a people choice, as creation shows it
};

// A calendar preview key: a month, a day or a week forward or back, or closing it.
enum class CalendarKey : std::uint8_t { month_forward, month_back, day_forward, day_back, week_forward, week_back, close };

struct Screens {
    // The controller notice; dismissing it answers whether the walk menu opens after it
    // (the flag is cleared on reading).
    std::function<bool(const walk::Walk&)> notice_shown;
    std::function<void(walk::Walk&, float)> notice_scroll;
    // Both at the time of the loop turn or the frame the input came in, which the fade counts from.
    std::function<bool(walk::Walk&, std::chrono::steady_clock::time_point)> notice_dismiss;
    // A pointer release while the notice is shown (true when it dismissed it).
    std::function<bool(walk::Walk&, ui::Point, std::chrono::steady_clock::time_point)> notice_release;

    // The macro editor: a pane command; its text fields; the pointer (0 press, 1 move,
    // 2 release); the wheel over its scrolled column.
    std::function<bool(const walk::Walk&)> macro_editor_open;
    std::function<void(walk::Walk&, std::uint8_t)> macro_editor_command;
    std::function<bool(const walk::Walk&)> macro_editor_typing;
    std::function<void(walk::Walk&, std::string_view)> macro_editor_insert_text;
    std::function<void(walk::Walk&)> macro_editor_backspace;
    std::function<void(walk::Walk&, ui::Point, std::uint8_t)> macro_editor_pointer;
    std::function<void(walk::Walk&, float)> macro_editor_scroll;

    // The walk menu: a control with its effective action (true when it took it), opening it
    // with no button focused, its buttons and pages. Each at the time of the input, which the
    // menu's fade counts from.
    std::function<bool(const walk::Walk&)> menu_open;
    std::function<bool(walk::Walk&, std::uint8_t, bool, std::uint32_t, std::chrono::steady_clock::time_point)> menu_key;
    std::function<void(walk::Walk&, std::chrono::steady_clock::time_point)> open_menu;
    // The pad's start button: opens the menu, or closes it when it is open.
    std::function<void(walk::Walk&, std::chrono::steady_clock::time_point)> toggle_menu;
    std::function<std::vector<MenuButton>(const walk::Walk&)> menu_buttons;
    std::function<void(walk::Walk&, std::uint8_t, std::chrono::steady_clock::time_point)> open_menu_page;
    // The sheets the menu's Controls and Macros open over it.
    std::function<void(walk::Walk&)> open_controls_sheet;
    std::function<void(walk::Walk&)> open_macro_editor;

    // The world map: opening and closing it, a control while it is open (true when taken),
    // a window event while it is open (true when taken), and a pointer released over the
    // minimap while it is closed.
    std::function<bool(const walk::Walk&)> map_open;
    std::function<void(walk::Walk&)> toggle_map;
    std::function<bool(walk::Walk&, std::uint8_t)> map_action;
    std::function<bool(walk::Walk&, const desktop::WindowEvent&)> map_event;
    std::function<void(walk::Walk&, ui::Point)> map_pointer_released;

    // The calendar preview: opening it, a control while it is open (true when taken), a press
    // on it (true when it hit something) and its keys.
    std::function<bool(const walk::Walk&)> calendar_open;
    std::function<void(walk::Walk&)> open_calendar;
    std::function<bool(walk::Walk&, std::uint8_t, bool, std::uint32_t)> calendar_step;
    std::function<bool(walk::Walk&, ui::Point)> calendar_press;
    std::function<void(walk::Walk&, CalendarKey)> calendar_key;

    // The townsfolk talk and the panels' typing, for a control.
    std::function<TalkView(const walk::Walk&, std::uint8_t)> talk;
};

// The minimap as the HUD last drew it, and its zoom.
struct MinimapState {
    bool shown = false;
    ui::Rect frame;
    ui::Rect picture;
    std::optional<ui::Point> press;
    bool pressed = false;
    std::uint8_t zoom = 0;  // 0..2
};

// What the HUD input keeps.
struct HudInputState {
    // Controls whose press an overlay took (the notice, the sheets, the menu request).
    std::set<std::uint8_t> hud_taken;
    // Controls whose press the panels or the HUD consumed, and the controls the panels see
    // held; kept here for the play state, whose panels read them through the walk.
    std::set<std::uint8_t> panels_taken;
    std::set<std::uint8_t> down;
    bool gamepad_used = false;
    std::optional<std::int32_t> active_gamepad;
    // Indexed 0 left, 1 right, 2 up, 3 down.
    std::array<std::uint8_t, 4> arrow_held{};
    MinimapState minimap;
    // The fraction the wheel left over, shared by the minimap and the world map.
    float wheel_remainder = 0.0f;
    // The world map's pan axes from the left stick; 0 without an active gamepad.
    std::array<float, 2> map_pan{};
    // The walk menu's pointer copy, pressed page (255 none) and scroll.
    std::optional<ui::Point> menu_pointer;
    std::uint8_t menu_pressed_page = 255;
    float menu_scroll = 0.0f;
    // The calendar preview's pressed flag.
    bool calendar_pressed = false;
    // Where the controls sheet (`Walk::controls`) and the macro editor are set aside while
    // the walk menu shows.
    std::optional<controls::ControlsPage> set_aside_sheet;
    bool macro_editor_set_aside = false;
    // The character in play when they were set aside: they come back only to the same one.
    std::optional<std::int64_t> set_aside_character;
};

}  // namespace qm::hud_input
