/*
 * Runs the in-world menu: its list of entries, the focus, the log-out question and the sheet drawn
 * over the world. Keys come in through handle_control and toggle, chosen entries through
 * open_page, and all three work on walk.menu, which open sets up. draw_sheet lays out a frame from
 * that state, corrects focus and scroll as it goes, and leaves behind the hit boxes that the
 * menu_buttons hook reports, so those buttons belong to the last sheet drawn. Opening, closing and
 * the log-out question just stamp a time, and fade turns the stamps into opacity at drawing time.
 * The install functions at the end connect all this to the input routing.
 */
#include "qm_client/walk/menu/menu.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/hud_input/pointer_state.hpp"
#include "qm_proto/settings/controls.hpp"
#include "qm_render/front/rounded.hpp"

namespace qm::menu {

namespace {

using settings::Control;
using text::FontChoice;

constexpr std::uint32_t kActionBack = 4;
constexpr std::uint32_t kActionToggleMap = 60;
// A number for strings::game_text, while the other titles are looked up by key through
// strings::text.
constexpr std::uint32_t kLogOutText = 61023;

// Icons of the interface figures.
constexpr std::uint8_t kIconChevron = 22;
constexpr std::uint8_t kIconClose = 25;
constexpr std::uint8_t kIconStop = 47;

// Colours the panels' palette lacks, Night then Day.
constexpr front::Colour kSunken[2] = {panels::rgba(0x1B241FFF), panels::rgba(0xDFDDCEFF)};
constexpr front::Colour kWarning[2] = {panels::rgba(0xF0B673FF), panels::rgba(0xC46E24FF)};
constexpr front::Colour kPressed[2] = {panels::rgba(0x4E4937FF), panels::rgba(0xD4E2D3FF)};

// Left counts as back one step like up, so the same test serves the column of rows and the two
// side-by-side buttons of the log-out question.
bool is_previous(std::uint8_t c) {
    for (const Control p : {Control::keyboard_up, Control::keyboard_left, Control::gamepad_up, Control::remote_up,
                            Control::remote_left, Control::gamepad_dpad_up, Control::gamepad_dpad_left}) {
        if (c == code(p)) return true;
    }
    return false;
}

bool is_next(std::uint8_t c) {
    for (const Control n : {Control::keyboard_down, Control::keyboard_right, Control::keyboard_tab,
                            Control::gamepad_down, Control::remote_down, Control::remote_right,
                            Control::gamepad_dpad_right, Control::gamepad_dpad_down}) {
        if (c == code(n)) return true;
    }
    return false;
}

bool is_confirm(std::uint8_t c) {
    return c == code(Control::keyboard_enter) || c == code(Control::gamepad_confirm) ||
           c == code(Control::remote_confirm);
}

// No keyboard control is listed, so a keyboard goes back through its bound action, which
// handle_control tests beside this.
bool is_back(std::uint8_t c) { return c == code(Control::gamepad_back) || c == code(Control::remote_back); }

// Empty when the entry is not in the list, as for Map without the play state or Quit off the
// desktop. Callers then leave the focus index as it was.
std::optional<std::size_t> index_of(const std::vector<MenuEntry>& list, MenuEntry e) {
    const auto found = std::ranges::find(list, e);
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

bool character_in_play(const walk::Walk& walk) { return walk.play && world_hud::character_current(*walk.play); }

// While either sheet is up, toggle takes the key and leaves the menu alone.
bool sheets_open(const walk::Walk& walk) {
    return walk.controls.has_value() ||
           (walk.screens.macro_editor_open && walk.screens.macro_editor_open(walk));
}

// A hook that was not set answers no, so a map or calendar without hooks counts as closed.
bool asks(const std::function<bool(const walk::Walk&)>& hook, const walk::Walk& walk) { return hook && hook(walk); }

std::uint8_t input_kind(const walk::Walk& walk) { return walk.play ? walk.play->hud.input_kind : 0; }

// The closing steps of Resume and Close; the focus entry stays.
void close_menu(walk::Walk& walk, MenuClock::time_point now) {
    MenuState& m = walk.menu;
    if (walk.play) {
        play::Play& play = *walk.play;
        // Brings back the panel that open put away. The flag may stay set, since open works it out
        // afresh once the menu is closed.
        if (m.resume_panel) play.panel_open = 1;
        // Remote input ends with the menu, and play goes on as with a gamepad.
        if (play.hud.input_kind == hud_layout::kRemote) hud_input::switch_input_kind(walk, hud_layout::kGamepad);
    }
    m.is_open = false;
    // The field that timed the opening now times the closing: with is_open false, fade runs from 1
    // down to 0 from this moment.
    m.opened_at = now;
    walk.hud_state.menu_pressed_page = entry::none;
    m.hits.clear();
}

// Map: the menu goes at once, with no fade.
void reset_at_once(walk::Walk& walk) {
    MenuState& m = walk.menu;
    // With no opening time and the menu not open, fade gives 0 and draw_sheet returns nothing at
    // once. close_menu is not run, so a panel put away by open does not come back.
    m = MenuState{};
    walk.hud_state.menu_pointer.reset();
    walk.hud_state.menu_scroll = 0.0f;
    walk.hud_state.menu_pressed_page = entry::none;
}

void open_controls_sheet(walk::Walk& walk) {
    if (walk.play && walk.screens.open_controls_sheet) walk.screens.open_controls_sheet(walk);
}

void open_macro_editor_screen(walk::Walk& walk) {
    if (walk.play && walk.screens.open_macro_editor) walk.screens.open_macro_editor(walk);
}

}  // namespace

// The order is the order on screen and gives the focus indices. With both options Settings is at 2
// and Log out at 5; without Map they are at 1 and 4. Because indices shift like this, the focus is
// also kept as an entry and looked up again. Log out and Quit must stay together at the end, where
// draw_sheet sets them apart with one heavier rule.
std::vector<MenuEntry> menu_items(bool with_quit, bool with_map) {
    std::vector<MenuEntry> items{entry::resume};
    if (with_map) items.push_back(entry::map);
    items.insert(items.end(), {entry::settings, entry::controls, entry::macros, entry::log_out});
    if (with_quit) items.push_back(entry::quit);
    return items;
}

// Cancel must stay second: open_page focuses index 1 when it asks the question.
std::vector<MenuEntry> confirm_items() { return {entry::confirm_log_out, entry::cancel}; }

// Built afresh at every call, so the list can change while the menu is open, when the play state
// or the device class does.
std::vector<MenuEntry> walk_items(const walk::Walk& walk) {
    const bool play = walk.play.has_value();
    return menu_items(play && walk.play->hud_metrics.device_class == hud_layout::kDesktop, play);
}

// The default serves both Log out in the list and the button that confirms it.
std::string entry_title(MenuEntry e) {
    switch (e) {
        case entry::resume: return strings::text("pause_resume");
        case entry::map: return strings::text("map_title");
        case entry::settings: return strings::text("settings");
        case entry::controls: return strings::text("controls_title");
        case entry::macros: return strings::text("macro_list_title");
        case entry::quit: return strings::text("quit");
        case entry::cancel: return strings::text("cancel");
        case entry::close: return strings::text("map_close");
        default: return strings::game_text(kLogOutText);
    }
}

// Resets the menu to its first row with no question showing. It may also be called while the menu
// is already open, which the resume_panel line below allows for.
void open(walk::Walk& walk, MenuClock::time_point now) {
    MenuState& m = walk.menu;
    hud_input::HudInputState& st = walk.hud_state;
    st.menu_pointer.reset();
    // Taking over the cursor's place lets the row under it show as hovered without waiting for the
    // pointer to move.
    if (walk.pointer.cursor) {
        st.menu_pointer = ui::Point{static_cast<float>((*walk.pointer.cursor)[0]),
                                    static_cast<float>((*walk.pointer.cursor)[1])};
    }
    if (walk.play) {
        play::Play& play = *walk.play;
        play.hud_focus = world_hud::kNoHudAction;
        // Must be read before panel_open is cleared and is_open is set. Opening over a panel gives
        // true; a second open finds panel_open at 0, but the menu is open and remembers the panel,
        // so it stays true. After a close, an old true no longer counts.
        m.resume_panel = play.panel_open != 0 || (m.is_open && m.resume_panel);
        play.panel_open = 0;
    }
    m.hits.clear();
    m.opened_at = now;
    m.confirm_at.reset();
    m.focus_index = 0;
    st.menu_scroll = 0.0f;
    m.is_open = true;
    m.confirming = false;
    m.reveal_focus = false;
    m.settings_requested = false;
    m.quit_requested = false;
    // With no entry remembered, neither handle_control nor draw_sheet moves the focus away from
    // index 0, which is Resume.
    m.focus_entry = entry::none;
    st.menu_pressed_page = entry::none;
    // The character stops: every held control bound to an action lets go.
    walk.input.release_action_controls();
    hud_input::reset_press_tracking(walk.pointer);
}

// Returns whether the key was used. An open menu steps back from the log-out question to the list,
// or closes from the list; a closed one opens if a character is in play.
bool toggle(walk::Walk& walk, std::uint32_t action, MenuClock::time_point now) {
    MenuState& m = walk.menu;
    // Reported as used although nothing changes here, so the key does not go on to another handler
    // through this result.
    if (sheets_open(walk)) return true;
    if (m.is_open) {
        if (m.confirming) {
            open_page(walk, entry::cancel, now);
        } else {
            close_menu(walk, now);
        }
        return true;
    }
    if (!character_in_play(walk)) return false;
    const hud_input::Screens& sc = walk.screens;
    // The menu's own action puts the map and calendar away and then opens. The other action gives
    // way to them, and to an open panel or a HUD focus, by returning false.
    if (action == kActionToggleMenu) {
        if (asks(sc.map_open, walk) && sc.toggle_map) sc.toggle_map(walk);
        if (asks(sc.calendar_open, walk) && sc.calendar_key) sc.calendar_key(walk, hud_input::CalendarKey::close);
    } else {
        // The key is its owner's while anything else is up.
        const play::Play& play = *walk.play;
        if (asks(sc.map_open, walk) || asks(sc.calendar_open, walk) || play.panel_open != 0 ||
            play.hud_focus.kind != world_hud::kNoHudKind) {
            return false;
        }
    }
    open(walk, now);
    return true;
}

void open_page(walk::Walk& walk, MenuEntry e, MenuClock::time_point now) {
    // The open_menu_page hook passes a plain byte, so values above the last entry are dropped
    // before they can touch the state.
    if (e > entry::close) return;
    MenuState& m = walk.menu;
    walk.hud_state.menu_pressed_page = entry::none;
    // Set before it is known whether the page opens. A map refused to a remote still takes the
    // focus, because draw_sheet turns this entry back into an index.
    m.focus_entry = e;
    switch (e) {
        case entry::resume:
        case entry::close: close_menu(walk, now); return;
        case entry::map:
            // Nothing while the world map is not drawn, and never from a remote.
            if (!walk.play || input_kind(walk) == hud_layout::kRemote || !walk.screens.toggle_map) return;
            // The reset comes first, so toggle_map runs with the menu already gone.
            reset_at_once(walk);
            walk.screens.toggle_map(walk);
            return;
        case entry::settings:
        case entry::controls:
        case entry::macros: {
            // The menu stays open under these three pages, with the focus on the row that was
            // chosen, so it is still there on return.
            if (const auto at = index_of(walk_items(walk), e)) m.focus_index = *at;
            m.reveal_focus = true;
            if (e == entry::controls) {
                open_controls_sheet(walk);
            } else if (e == entry::macros) {
                open_macro_editor_screen(walk);
            } else {
                // Unlike the other two, Settings calls no hook: it leaves a request in the menu
                // state, which open clears.
                m.settings_requested = true;
            }
            return;
        }
        case entry::log_out:
            m.confirming = true;
            m.reveal_focus = true;
            // Index 1 is Cancel, so confirming twice in a row from the Log out row steps back
            // instead of logging out.
            m.focus_index = 1;
            m.confirm_at = now;
            return;
        case entry::quit:
            // The menu stays; the program ends as closing its window does.
            m.quit_requested = true;
            walk.quit_request = 1;
            return;
        case entry::cancel:
            // The focus goes back to the row that asked the question. Cancel itself is not in that
            // list and could not be found there, so focus_entry is replaced as well. The new
            // confirm_at starts the dialog's fade out.
            m.confirming = false;
            m.focus_entry = entry::log_out;
            m.confirm_at = now;
            if (const auto at = index_of(walk_items(walk), entry::log_out)) m.focus_index = *at;
            return;
        case entry::confirm_log_out:
            // confirming is left set, so the dialog keeps its own full strength while the whole
            // sheet fades; open clears it. Without the play state the menu closes and no logout is
            // registered.
            close_menu(walk, now);
            if (walk.play) walk.play->register_action(play_intent::Logout{}, walk.action_stamp);
            return;
        default: return;
    }
}

// While the menu is closed, two bound actions can reach toggle and anything else is passed on.
// While it is open every control is reported as used, even one that does nothing here, so play
// does not react to it.
bool handle_control(walk::Walk& walk, std::uint8_t c, bool bound, std::uint32_t action, MenuClock::time_point now) {
    MenuState& m = walk.menu;
    if (!m.is_open) {
        if (bound && (action == kActionCancelOrMenu || action == kActionToggleMenu)) return toggle(walk, action, now);
        return false;
    }
    // A function rather than a value, because the key handled below can switch between the rows
    // and the two buttons, and the list is then needed again.
    const auto list = [&] { return m.confirming ? confirm_items() : walk_items(walk); };
    std::vector<MenuEntry> items = list();
    if (!m.confirming && m.focus_entry != entry::none) {
        // The entry wins over the index when the list has changed. With Settings focused at 2,
        // losing the Map row would leave 2 pointing at Controls; the lookup moves it to 1.
        if (const auto at = index_of(items, m.focus_entry); at && *at != m.focus_index) {
            m.focus_index = *at;
            m.reveal_focus = true;
        }
    }
    const std::size_t last = items.empty() ? 0 : items.size() - 1;
    const bool back = bound ? (action == kActionBack || action == kActionToggleMenu || action == kActionCancelOrMenu ||
                               is_back(c))
                            : is_back(c);
    // A control counts by its own code or, when bound, by its action, so the fixed navigation
    // controls work whatever they are bound to.
    const bool previous = is_previous(c) || (bound && (action == 2 || action == 5 || action == 21));
    const bool next = is_next(c) || (bound && (action == 1 || action == 6 || action == 22));
    const bool confirm = is_confirm(c) || (bound && (action == 3 || action == 9));
    // The order decides when a control fits several tests: back first, then previous, next and
    // confirm. An up control bound to action 3 moves the focus and does not confirm.
    if (back) {
        // The action passed on does not matter while the menu is open. toggle leaves the question,
        // closes the menu or yields to a sheet.
        toggle(walk, kActionToggleMenu, now);
    } else if (previous) {
        if (m.focus_index > 0) --m.focus_index;
    } else if (next) {
        // Stops at the end instead of wrapping: with seven rows, index 6 becomes min(7, 6) = 6.
        m.focus_index = std::min<std::uint64_t>(m.focus_index + 1, last);
    } else if (confirm && !items.empty()) {
        // The min covers an index left past the end by a list that has become shorter.
        open_page(walk, items[std::min<std::uint64_t>(m.focus_index, last)], now);
    }
    // A map reset leaves the menu with no clock and nothing focused.
    if (!m.confirming && m.opened_at) {
        // Cancel may just have gone back from the buttons to the rows, so the old list cannot be
        // used. Storing the entry is what makes a move last: with the previous entry still in
        // place, draw_sheet would look it up and put the index back. During the question the entry
        // is left alone and stays on Log out.
        items = list();
        m.focus_entry = m.focus_index < items.size() ? items[m.focus_index] : entry::none;
    }
    m.reveal_focus = true;
    return true;
}

// Gamepad and remote have fixed captions and touch has none. For other input the bindings are
// searched, the menu's own action first, and the first one with a label is used.
std::optional<Caption> control_caption(const walk::Walk& walk, const play::Play& play) {
    (void)walk;
    switch (play.hud.input_kind) {
        case hud_layout::kGamepad: return Caption{strings::text("pause_start"), 9};
        case hud_layout::kRemote: return Caption{strings::text("pause_menu"), 5};
        case hud_layout::kTouch: return std::nullopt;
        default: break;
    }
    for (const std::uint32_t action : {kActionToggleMenu, kActionCancelOrMenu}) {
        const world_hud::KeyHint key = world_hud::key_glyph(0, action, play.hud.bindings);
        if (key.label) return Caption{*key.label, key.glyph};
    }
    return std::nullopt;
}

float fade(std::optional<MenuClock::time_point> since, bool shown, bool reduced_motion, MenuClock::time_point now) {
    float a = 1.0f;
    if (!reduced_motion && since) {
        const double seconds = now < *since ? 0.0 : std::chrono::duration<double>(now - *since).count();
        const double t = std::min(seconds / kFadeSeconds, 1.0);
        a = static_cast<float>(1.0 - std::pow(1.0 - t, 3.0));
    }
    return shown ? a : 1.0f - a;
}

namespace {

struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};

front::FrontSurface block(Box b, float radius, front::Colour fill, front::Colour border, float width) {
    return front::rounded_surface({b.x, b.y, b.w, b.h}, radius, fill, border, width);
}

void push_text(front::FrontFrame& f, std::string text, Box b, float size, FontChoice font, front::Colour colour) {
    front::FrontText t;
    t.text = std::move(text);
    t.rect = {b.x, b.y, b.w, b.h};
    t.colour = colour;
    t.size = size;
    t.wrap = true;
    t.font = font;
    f.texts.push_back(std::move(t));
}

// x and y are the top left corner of the icon's square. Callers centre it themselves, and the
// dialog's overlap test relies on the same corner.
void push_icon(front::FrontFrame& f, std::uint8_t kind, float x, float y, float size, front::Colour colour) {
    front::FrontMark m;
    m.position = {x, y};
    m.size = size;
    m.colour = colour;
    m.kind = kind;
    f.marks.push_back(m);
}

// Edges that merely touch do not overlap: a rectangle ending at 100 and a box starting at 100 give
// a width of 0.
bool overlaps(const front::Rect& r, Box b) {
    const float w = std::min(r[0] + r[2], b.x + b.w) - std::max(r[0], b.x);
    const float h = std::min(r[1] + r[3], b.y + b.h) - std::max(r[1], b.y);
    return w > 0 && h > 0;
}

front::Colour faded(front::Colour c, float by) {
    c[3] *= by;
    return c;
}

// The character header: name and level. No record carries experience totals, so there is no
// experience line under it.
std::optional<std::string> header_title(const play::Play& play) {
    // Without a character or its level row there is no header, and draw_sheet then reserves no
    // height for it.
    if (!play.snapshot.character || !play.hud.level_row) return std::nullopt;
    return strings::text_with("sheet_title", {{"name", play.snapshot.character->name},
                                              {"level", std::to_string(play.hud.level_row->level)}});
}

}  // namespace

// Empty means there is nothing to draw. Drawing also changes the menu: it rewrites the hits, moves
// the focus index to the remembered entry, and settles the scroll. Every block is measured before
// anything is placed, since the panel's height depends on them all.
std::optional<Sheet> draw_sheet(walk::Walk& walk, const play::Play& play, MenuClock::time_point now) {
    MenuState& m = walk.menu;
    hud_input::HudInputState& st = walk.hud_state;
    // 1. The sheet's fade follows the front's reduced motion.
    const bool reduced = walk.reduced_motion != 0;
    const float a = fade(m.opened_at, m.is_open, reduced, now);
    // True once a closing fade has ended, and also at the very instant of opening, when no time
    // has passed yet.
    if (a <= 0.0f) return std::nullopt;
    // 2.
    if (!world_hud::character_current(play) || !play.hud.kept_frame) return std::nullopt;
    const hud_layout::HudFrame& hud = *play.hud.kept_frame;

    const hud_layout::HudMetrics& metrics = play.hud_metrics;
    // A scale that is not finite, or is too small, becomes 0.01, so the sizes built on it do not
    // vanish or spread NaN through the layout.
    const float ui = std::isfinite(metrics.ui_scale) ? std::max(metrics.ui_scale, 0.01f) : 0.01f;
    const float U = metrics.device_class == hud_layout::kTv ? 1.75f * ui : ui;
    // U scales spacing and T scales text. On a TV with a ui scale of 1 and a text scale of 1.2, U
    // is 1.75 and T is 2.1, so a row is max(77, 92.4) = 92.4 high and larger text still fits its
    // row.
    const float T = walk.interface.text_scale * U;
    const panels::UiPalette& pal = panels::palette(walk.interface.day_theme);
    const int theme = walk.interface.day_theme ? 1 : 0;
    const front::Colour warning = kWarning[theme];

    // 3. The safe area.
    hud_layout::HudMetrics sized = metrics;
    // The insets are worked out for the size of the kept HUD frame, the same size the sheet is
    // placed in below.
    sized.size = hud.size;
    const hud_layout::SafeArea safe = hud_layout::safe_area(sized);
    // The larger inset is used on both sides to keep the sheet centred: insets of 40 and 0 in a
    // width of 1000 leave 920, starting at 40.
    const float side = std::max(safe.left, safe.right);
    const float vert = std::max(safe.top, safe.bottom);
    const float W = hud.size[0];
    const float H = hud.size[1];
    const float avail_w = std::max(W - 2 * side, 0.0f);
    const float avail_h = std::max(H - 2 * vert, 0.0f);

    // 4. Widths.
    const float sheet_w = metrics.device_class == hud_layout::kSystemSafeArea ? avail_w : std::min(360 * T, avail_w);
    const float dialog_w = std::min(360 * T, avail_w);
    const float text_w = std::max(sheet_w - 24 * U, 0.0f);

    // 5. The note and the planned stop.
    const std::string note = strings::text("pause_note");
    // Measured with the size, font and width used for drawing it, so the reserved height matches
    // the wrapped text. The floor of 1 keeps the wrap width positive on a very narrow sheet.
    const float note_h = text::measure_wrapped(note, std::max(text_w, 1.0f), 13 * T, FontChoice::InterRegular, 0.0f);
    const float note_block = std::max(note_h, 20 * T);
    const std::optional<std::string>& stop = play.planned_stop_line;
    float stop_block = 0.0f;
    if (stop) {
        // The width taken off is 10 U before the icon, 15 T for the icon, 6 U after it and 10 U at
        // the right edge.
        const float stop_h = text::measure_wrapped(*stop, std::max(text_w - 26 * U - 15 * T, 1.0f), 13 * T,
                                                   FontChoice::InterRegular, 0.0f);
        // The 20 U are 6 U of padding above and below the text and an 8 U gap over the box; the
        // drawing step takes them apart again.
        stop_block = std::max(stop_h, 18 * T) + 20 * U;
    }

    // 6. The character header.
    const std::optional<std::string> header = header_title(play);
    const float header_h = header ? 20 * T + 8 * U : 0.0f;

    // 7. Rows.
    const float row_h = std::max(44 * U, 44 * T);
    const float pitch = row_h + 8 * U;
    const std::vector<MenuEntry> items = walk_items(walk);
    const float n = static_cast<float>(items.size());
    // The last row has no gap after it. With U and T at 1, seven rows give 7 * 52 - 8 = 356.
    const float list_h = n * pitch - 8 * U;
    // Repeated here because pages can be opened by pointer, and the list can change, without a key
    // passing through handle_control.
    if (!m.confirming && m.focus_entry != entry::none) {
        if (const auto at = index_of(items, m.focus_entry); at && *at != m.focus_index) {
            m.focus_index = *at;
            m.reveal_focus = true;
        }
    }

    // 8. Height and place: docked under the chat box on a desktop with room, else centred.
    const float content_h = 24 * U + row_h + list_h + note_block + 16 * U + stop_block + header_h;
    const float x = side + (avail_w - sheet_w) / 2;
    float top = 0.0f;
    float height = 0.0f;
    bool modal = true;
    const float q = std::max(hud.chat_box.y + hud.chat_box.height, hud.recent_box.y + hud.recent_box.height) + 8 * U;
    const float limit = hud.bar ? hud.bar->y : hud.content.y + hud.content.height;
    // Docking needs room for the title row, the note and about one list row. With U and T at 1, a
    // 20 high note and q at 200, limit must be above 356. The width must also exceed the log-out
    // dialog's by 24 U.
    if (metrics.device_class == hud_layout::kDesktop && limit - 8 * U > 2 * row_h + q + note_block + 40 * U &&
        avail_w > 24 * U + dialog_w) {
        top = q;
        height = std::min(content_h, limit - 8 * U - q);
        modal = false;
    } else {
        height = std::min(content_h, avail_h);
        top = vert + (avail_h - height) / 2;
    }
    const play::ChatPanel& chat = play.hud.chat;
    // Text at the top of the chat box must not be covered. A notice counts before the first alert,
    // whose title and text are measured as wrapped. The sheet moves down only if its left edge
    // lies within the chat box's width plus 12 U.
    if (chat.open || chat.shown) {
        const float u = hud.unit;
        const float f = hud.text_factor;
        float z = 0.0f;
        if (!chat.notice.empty()) {
            z = 12 * u + 18 * f * u;
        } else if (!play.alert_lines.empty()) {
            const play::AlertLine& first = play.alert_lines.front();
            const float wrap = std::max(hud.chat_box.width, 1.0f);
            z = 16 * u + text::measure_wrapped(first.title, wrap, 15 * f * u, FontChoice::InterMedium, 0.0f) +
                text::measure_wrapped(first.text, wrap, 13 * f * u, FontChoice::InterRegular, 0.0f);
        }
        if (z > 0 && x < hud.chat_box.x + hud.chat_box.width + 12 * U) top = std::max(top, hud.chat_box.y + z + 8 * U);
    }
    // top may just have moved down, so the height is cut to what is left above the lower inset,
    // possibly to 0.
    const float panel_h = std::max(std::min(height, vert + avail_h - top), 0.0f);

    // 9. The frame, drawn over the world's picture.
    Sheet sheet;
    sheet.modal = modal;
    front::FrontFrame& fr = sheet.frame;
    fr.viewport = {std::max(W, 1.0f), std::max(H, 1.0f)};
    fr.safe_insets = {safe.top, safe.right, safe.bottom, safe.left};
    // Carries the fade of the whole sheet, so the colours pushed below are at full strength. The
    // dialog alone adds a fade of its own.
    fr.interface_alpha = a;
    fr.day = play.day;
    fr.reduced_motion = reduced;
    fr.world_style = true;
    fr.scene = 5;
    fr.backdrop_alpha = 0.0f;
    fr.ornament_alpha = 0.0f;
    fr.keep_picture = true;
    fr.text_scale = walk.interface.text_scale;
    m.hits.clear();
    const float x0 = x + 12 * U;
    const float y0 = top + 12 * U;
    {
        front::FrontSurface s = block({x, top, sheet_w, panel_h}, 14 * U, pal.surface, pal.rule, U);
        s.shadow = pal.shadow;
        fr.surfaces.push_back(s);
    }
    push_text(fr, strings::text("pause_menu"), {x0, y0 + 4 * U, text_w / 2, row_h - 4 * U}, 24 * T,
              FontChoice::SerifSemibold, pal.text);
    push_text(fr, note, {x0, y0 + row_h, text_w, note_block}, 13 * T, FontChoice::InterRegular, pal.text_soft);
    const float close_x = x + sheet_w - 12 * U - row_h;
    // The target is a square as high as a row, larger than the icon centred in it.
    m.hits.push_back({entry::close, close_x, y0, row_h, row_h});
    {
        const float c = std::min(20 * U, row_h);
        push_icon(fr, kIconClose, close_x + (row_h - c) / 2, y0 + (row_h - c) / 2, c, pal.text);
    }
    if (const std::optional<Caption> caption = control_caption(walk, play)) {
        parts::HudPainter painter = parts::make_painter(fr, hud, play.hud);
        parts::draw_caption_box(painter, world_hud::KeyHint{caption->label, caption->glyph},
                                {close_x, y0 + row_h / 2}, U);
    }
    const float y1 = y0 + row_h + note_block + 8 * U;
    if (header) {
        push_text(fr, *header, {x0, y1, text_w, 20 * T}, 15 * T, FontChoice::InterMedium, pal.text);
    }
    if (stop) {
        const float sh = stop_block - 8 * U;
        // Placed from the panel's bottom edge, so the stop stays put while the list scrolls above
        // it.
        const float sy = top + panel_h - 12 * U - sh;
        fr.surfaces.push_back(block({x0, sy, text_w, sh}, 5 * U, kSunken[theme], warning, 1.2f * U));
        push_icon(fr, kIconStop, x0 + 10 * U, sy + 6 * U + 1.5f * T, 15 * T, warning);
        push_text(fr, *stop, {x0 + 16 * U + 15 * T, sy + 6 * U, std::max(text_w - 26 * U - 15 * T, 1.0f), stop_block - 20 * U},
                  13 * T, FontChoice::InterRegular, pal.text);
    }

    // 10. The list's viewport and scroll.
    const float list_top = y1 + header_h;
    const float view_h = std::max(panel_h - 24 * U - row_h - note_block - 16 * U - stop_block - header_h, 0.0f);
    const float list_bottom = list_top + view_h;
    float& scroll = st.menu_scroll;
    if (m.reveal_focus && !m.confirming) {
        const float at = static_cast<float>(m.focus_index) * pitch;
        // Scrolls just far enough to show the focused row. With a view of 200, rows of 44 and a
        // pitch of 52, focus 5 lies at 260 and moves a scroll of 0 to 104; going back to focus 1
        // moves it to 52. The flag is then cleared, or later scrolling by hand would be undone at
        // the next drawing.
        scroll = std::max(at + row_h - view_h, std::min(scroll, at));
        m.reveal_focus = false;
    }
    // The inner max pins a list shorter than its view to 0. A list of 356 in a view of 200 scrolls
    // to 156 at most.
    scroll = std::min(std::max(list_h - view_h, 0.0f), std::max(scroll, 0.0f));

    // 11. The rows.
    const bool touch = play.hud.input_kind == hud_layout::kTouch;
    const std::uint8_t pressed = st.menu_pressed_page;
    const auto grouped = [](MenuEntry e) { return e == entry::log_out || e == entry::quit; };
    for (std::size_t k = 0; k < items.size(); ++k) {
        const MenuEntry e = items[k];
        const float row_top = list_top + static_cast<float>(k) * pitch - scroll;
        const float vis_top = std::max(row_top, list_top);
        const float vis_bottom = std::min(row_top + row_h, list_bottom);
        // Rows outside the view get neither a hit box nor a drawing. Partly visible ones are cut
        // to the visible part, so a press outside the list cannot land on a hidden piece.
        if (vis_top >= vis_bottom) continue;
        const Box visible{x0, vis_top, text_w, vis_bottom - vis_top};
        m.hits.push_back({e, visible.x, visible.y, visible.w, visible.h});
        const bool focused = k == m.focus_index && !touch && !m.confirming;
        const bool hovered = st.menu_pointer && st.menu_pointer->x >= x0 && st.menu_pointer->x < x0 + text_w &&
                             st.menu_pointer->y >= vis_top && st.menu_pointer->y < vis_bottom;
        if (hovered || focused || pressed == e) {
            fr.surfaces.push_back(block(visible, 6 * U, pressed == e ? kPressed[theme] : pal.raised, {}, 0.0f));
        }
        if (focused) fr.surfaces.push_back(block(visible, 6 * U, {}, pal.accent, 2 * U));
        // Log out and Quit stand apart behind a heavier rule.
        if (grouped(e) && k > 0 && !grouped(items[k - 1]) && row_top - 4 * U >= list_top) {
            fr.surfaces.push_back(block({x0, row_top - 5 * U, text_w, 2 * U}, 0.0f, pal.rule, {}, 0.0f));
        }
        // No thin rule after the last row, nor where the heavier rule before Log out already fills
        // the gap.
        if (k + 1 < items.size() && !(grouped(items[k + 1]) && !grouped(e))) {
            const float ry = row_top + row_h + 4 * U;
            if (ry <= list_bottom) fr.surfaces.push_back(block({x0, ry, text_w, U}, 0.0f, pal.rule, {}, 0.0f));
        }
        const float label_y = row_top + (row_h - 21 * T) / 2;
        // A label is drawn whole or not at all, so scrolling does not push text over the note or
        // the stop.
        if (vis_top <= label_y && label_y + 19 * T <= vis_bottom) {
            push_text(fr, entry_title(e), {x0 + 12 * U, label_y, std::max(text_w - 24 * U, 0.0f), vis_bottom - label_y},
                      16 * T, FontChoice::InterMedium, grouped(e) ? warning : pal.text);
        }
        // Depends on the entries from Map to Macros having consecutive values. These rows lead to
        // another page, which the chevron shows.
        if (e >= entry::map && e <= entry::macros) {
            const float vh = vis_bottom - vis_top;
            const float c = std::min(std::min(20 * U, row_h), vh);
            const float sx = x0 + text_w - row_h;
            push_icon(fr, kIconChevron, sx + (row_h - c) / 2, vis_top + (vh - c) / 2, c, pal.text);
            if (e == entry::map && play.hud.input_kind == hud_layout::kKeyboardMouse) {
                const world_hud::KeyHint key = world_hud::key_glyph(0, kActionToggleMap, play.hud.bindings);
                if (key.label) {
                    parts::HudPainter painter = parts::make_painter(fr, hud, play.hud);
                    parts::draw_caption_box(painter, key, {sx, vis_top + vh / 2}, U);
                }
            }
        }
    }

    // 12. The confirmation page, while it shows or fades out.
    const float b = fade(m.confirm_at, m.confirming, reduced, now);
    // The second half keeps the dialog drawn after Cancel until its fade has run out.
    if (m.confirming || (m.confirm_at && b > 0.0f)) {
        if (b > 0.0f) {
            const std::string name = play.snapshot.character ? play.snapshot.character->name : std::string();
            const std::string message = strings::with_name("pause_logout_message", name);
            const float mw = std::max(dialog_w - 24 * U, 1.0f);
            const float msg_h = text::measure_wrapped(message, mw, 16 * T, FontChoice::InterRegular, 0.0f);
            const float msg_block = std::max(msg_h, 22 * T);
            // With U and T at 1 and a one-line message this is 24 + 30 + 16 + 22 + 44 = 136. If
            // the safe height is smaller, the dialog shrinks and the message below gives up the
            // space, so the buttons keep their height.
            const float dh = std::min(24 * U + 30 * T + 16 * U + msg_block + row_h, avail_h);
            const Box dialog{(W - dialog_w) / 2, (H - dh) / 2, dialog_w, dh};
            // Surfaces, texts and marks are separate lists, so adding the dialog's surface last
            // does not by itself hide earlier texts and icons. Any that touch its area are removed
            // whole.
            std::erase_if(fr.texts, [&](const front::FrontText& t) { return overlaps(t.rect, dialog); });
            std::erase_if(fr.marks, [&](const front::FrontMark& mk) {
                return overlaps({mk.position[0], mk.position[1], mk.size, mk.size}, dialog);
            });
            // The rows and the close button give way to the two buttons, so a press beside the
            // dialog finds no row.
            m.hits.clear();
            fr.surfaces.push_back(block(dialog, 8 * U, faded(pal.surface, b), faded(pal.outline, b), U));
            push_text(fr, strings::text("pause_logout"), {dialog.x + 12 * U, dialog.y + 12 * U, mw, 30 * T}, 20 * T,
                      FontChoice::InterSemiBold, faded(pal.text, b));
            push_text(fr, message,
                      {dialog.x + 12 * U, dialog.y + 12 * U + 30 * T + 8 * U, mw,
                       std::min(msg_block, std::max(dh - row_h - 24 * U - 30 * T - 8 * U, 0.0f))},
                      16 * T, FontChoice::InterRegular, faded(pal.text, b));
            // Made for exactly two buttons with 8 U between them: an inner width of 336 gives 164
            // each at U = 1.
            const float bw = (mw - 8 * U) / 2;
            const std::vector<MenuEntry> buttons = confirm_items();
            for (std::size_t k = 0; k < buttons.size(); ++k) {
                const float bx = dialog.x + 12 * U + static_cast<float>(k) * (bw + 8 * U);
                const float by = dialog.y + dh - 12 * U - row_h;
                m.hits.push_back({buttons[k], bx, by, bw, row_h});
                // During the question the index counts buttons. Right after Cancel it is the row
                // of Log out, 4 or more, so the fading dialog shows no ring.
                if (k == m.focus_index && !touch) {
                    fr.surfaces.push_back(
                        block({bx - 3 * U, by - 3 * U, bw + 6 * U, row_h + 6 * U}, 10 * U, {}, faded(pal.accent, b), 2 * U));
                }
                fr.surfaces.push_back(block({bx, by, bw, row_h}, 8 * U, faded(pal.raised, b), faded(pal.outline, b), U));
                push_text(fr, entry_title(buttons[k]), {bx + 8 * U, by + (row_h - 20 * T) / 2, bw - 16 * U, 22 * T},
                          16 * T, FontChoice::InterMedium, faded(pal.text, b));
            }
        }
    }
    return sheet;
}

// The hooks capture nothing and work on the walk they are given, so one set can serve any walk and
// holds no reference that could go stale.
void install_hooks(hud_input::Screens& screens) {
    screens.menu_open = [](const walk::Walk& walk) { return walk.menu.is_open; };
    screens.menu_key = [](walk::Walk& walk, std::uint8_t control, bool bound, std::uint32_t action,
                          MenuClock::time_point now) { return handle_control(walk, control, bound, action, now); };
    screens.open_menu = [](walk::Walk& walk, MenuClock::time_point now) { open(walk, now); };
    screens.toggle_menu = [](walk::Walk& walk, MenuClock::time_point now) { toggle(walk, kActionToggleMenu, now); };
    // Copies the boxes left by the last draw_sheet, so a layout change shows up here after the
    // next drawing.
    screens.menu_buttons = [](const walk::Walk& walk) {
        std::vector<hud_input::MenuButton> buttons;
        for (const MenuHit& h : walk.menu.hits) buttons.push_back({h.entry, h.x, h.y, h.w, h.h});
        return buttons;
    };
    screens.open_menu_page = [](walk::Walk& walk, std::uint8_t page, MenuClock::time_point now) {
        open_page(walk, page, now);
    };
}

void install_notice_hooks(hud_input::Screens& screens) {
    screens.notice_shown = [](const walk::Walk& walk) { return walk.play && walk.play->notice_shown != 0; };
    screens.notice_scroll = [](walk::Walk& walk, float delta) {
        if (walk.play) controller_notice::scroll(*walk.play, delta);
    };
    // The routing takes the in-world flag of the dismissal: the menu opens after it.
    screens.notice_dismiss = [](walk::Walk& walk, walk::WalkClock::time_point now) {
        if (!walk.play) return false;
        controller_notice::dismiss(*walk.play, now);
        // Reads the flag and clears it in one step, so a dismissal is reported once. dismiss must
        // run first for the answer to include this dismissal.
        return std::exchange(walk.play->notice_dismissed_in_world, std::uint8_t{0}) != 0;
    };
    screens.notice_release = [](walk::Walk& walk, ui::Point at, walk::WalkClock::time_point now) {
        // A release away from the notice's button returns false and leaves the notice up.
        if (!walk.play || !controller_notice::on_button(*walk.play, {at.x, at.y})) return false;
        controller_notice::dismiss(*walk.play, now);
        return true;
    };
}

}  // namespace qm::menu
