#pragma once

// qm_client/walk/menu holds the in-world menu: the sheet that Escape, the menu key or a pad's
// Start opens over the world (Resume, Map, Settings, Controls, Macros, Log out with its
// confirmation, Quit on a desktop), its controls, its entries and its drawing.
//
// The menu is there only while a character is in the world. It lives in the walk
// (`Walk::menu`); everything here runs on the main thread, in the walk frame and the
// in-world input.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/walk/menu/state.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::menu {

// Actions of the vocabulary the menu answers to.
inline constexpr std::uint32_t kActionToggleMenu = 59;
inline constexpr std::uint32_t kActionCancelOrMenu = 62;

// A wheel line moves the list this many pixels; the fades last this long.
inline constexpr float kWheelLine = 36.0f;
inline constexpr double kFadeSeconds = 0.08;

// The entry list: [0, 1 with the map, 2, 3, 4, 5, 6 with quit].
std::vector<MenuEntry> menu_items(bool with_quit, bool with_map);
// The confirmation page's buttons: Log out, then Cancel.
std::vector<MenuEntry> confirm_items();
// The entry list of this walk: the map with a play state, quit with one on a desktop.
std::vector<MenuEntry> walk_items(const walk::Walk& walk);

// An entry's label; an unknown number is labelled like Log out.
std::string entry_title(MenuEntry entry);

// Opens the menu on a request of the toggle (59) or the cancel-or-menu action (62); true when
// the menu took it. While the controls sheet or the macro editor is open it is taken and
// nothing happens; an open menu closes, or leaves its confirmation page.
// `now` here and below is the time of the input's loop turn or frame, the one the sheet's
// fade is read against when it is drawn.
bool toggle(walk::Walk& walk, std::uint32_t action, MenuClock::time_point now);
inline bool toggle(walk::Walk& walk, std::uint32_t action) { return toggle(walk, action, MenuClock::now()); }

// Opens the menu at the top of its list, stopping the character and hiding the play panel.
void open(walk::Walk& walk, MenuClock::time_point now);
inline void open(walk::Walk& walk) { open(walk, MenuClock::now()); }

// Acts on an entry: closes, opens the map, asks for the settings page, opens the controls
// sheet or the macro editor, turns to the confirmation page and back, logs out or quits.
void open_page(walk::Walk& walk, MenuEntry entry, MenuClock::time_point now);
inline void open_page(walk::Walk& walk, MenuEntry entry) { open_page(walk, entry, MenuClock::now()); }

// One control press offered to the menu, with its bound action when `bound`; true when
// taken. An open menu takes every control.
bool handle_control(walk::Walk& walk, std::uint8_t control, bool bound, std::uint32_t action, MenuClock::time_point now);
// The shortcuts at the steady clock's now are for tests outside any loop turn.
inline bool handle_control(walk::Walk& walk, std::uint8_t control, bool bound, std::uint32_t action) {
    return handle_control(walk, control, bound, action, MenuClock::now());
}

// The menu's caption on its close button for the input kind: "Start" on a pad, "Menu" on a
// remote, the key bound to the menu on a keyboard; none for touch.
struct Caption {
    std::string label;
    std::uint8_t glyph = 0;
};
std::optional<Caption> control_caption(const walk::Walk& walk, const play::Play& play);

// The sheet of this frame and whether it is modal (drawn without the HUD under it); none
// while it is faded out, with no character in play or before the HUD has laid out a frame.
// Replaces the menu's hit regions.
struct Sheet {
    front::FrontFrame frame;
    bool modal = true;
};
std::optional<Sheet> draw_sheet(walk::Walk& walk, const play::Play& play,
                                MenuClock::time_point now = MenuClock::now());

// The sheet's opacity at `now` from its last opening or closing: eased out over 0.08 s, at
// once with reduced motion.
float fade(std::optional<MenuClock::time_point> since, bool shown, bool reduced_motion, MenuClock::time_point now);

// Fills the walk's hooks for the menu and for the controller notice over it
// (walk/hud_input/screens.hpp).
void install_hooks(hud_input::Screens& screens);
void install_notice_hooks(hud_input::Screens& screens);

}  // namespace qm::menu
