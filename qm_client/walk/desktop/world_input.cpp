/*
 * Sends window events one at a time down a fixed chain and stops at the first handler that claims
 * one. The chain runs from the intro through pointer bookkeeping, the controller notice, the
 * settings panes, the walk menu, the map or minimap and the calendar to the general route, which
 * feeds HUD, panels and walk input. The handlers share the Walk, whose stored cursor and pressed
 * flags match a release to its earlier press. The play view is fetched once per event, before the
 * chain starts. Hooks may be unset and are tested before they are called.
 */
#include "qm_client/walk/desktop/world_input.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm_client/controls/page_input.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/hud_input/hud_hits.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

namespace {

namespace we = desktop::window_event;
using hud_input::Screens;
using desktop::MouseButton;
using settings::Control;

// Scancode 0 never matches. Another key without a row has an empty name and so equals none of the
// names asked for here.
bool is_key(std::uint16_t scancode, std::string_view name) { return scancode != 0 && key_name(scancode) == name; }

// The identity by which a release finds its press in walk.skip_buttons. The code counts for other
// buttons only, where it tells two extra buttons apart.
SkipButton skip_button_of(const we::Button& b) {
    const auto kind = static_cast<std::uint16_t>(b.button);
    return {kind, b.button == MouseButton::other ? b.code : std::uint16_t{0}};
}

// The press tracker's number of a button: 0 left, 1 right, the rest only settle its flags.
std::uint8_t tracked_button(MouseButton b) {
    switch (b) {
        case MouseButton::left: return hud_input::kLeftButton;
        case MouseButton::right: return hud_input::kRightButton;
        default: return 2;
    }
}

// An unset hook counts as no.
template <typename F>
bool asks(const F& hook, const Walk& walk) {
    return hook && hook(walk);
}

bool has_control_character(std::string_view text) {
    // Decoded loosely: a C1 control is U+0080..U+009F, two bytes in UTF-8 (C2 80..C2 9F).
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; the cast keeps accented letters allowed.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        // C2 85 is refused, while C2 A0, the no-break space, passes. The length check keeps a C2
        // at the very end from reading past the text.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool inside(const ui::Rect& r, ui::Point p) {
    // The right and bottom edges are outside: x 10 with width 20 takes 10 up to just below 30, so
    // adjoining rectangles do not share a point.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// Empty until a pointer position has been recorded. The cursor is kept in doubles and narrowed
// here for the interface.
std::optional<ui::Point> stored_cursor(const Walk& walk) {
    if (!walk.pointer.cursor) return std::nullopt;
    return ui::Point{static_cast<float>((*walk.pointer.cursor)[0]), static_cast<float>((*walk.pointer.cursor)[1])};
}

// Lives for a single event. It holds references to the caller's objects, so it must not outlast
// the call, and one time stamp serves all steps.
struct Dispatch {
    Walk& walk;
    desktop::ActiveLoop& loop;
    const WorldInputConsumers& c;
    const InterfaceResize& resize_interface;
    WalkClock::time_point now;
    std::optional<PlayView> play;

    // --- Entry gate.

    void skip() { hud_input::perform_skip(walk, now); }

    // True when the intro took the event.
    bool entry_gate(const desktop::WindowEvent& event) {
        if (const auto* k = std::get_if<we::Key>(&event)) {
            auto& keys = walk.skip_keys;
            // Looked up before the block is checked, because the press that skips the intro can
            // also end the block. Space pressed in the intro is remembered; its repeats and its
            // release are still taken here afterwards, and the next press goes through.
            if (std::find(keys.begin(), keys.end(), k->scancode) != keys.end()) {
                if (!k->pressed) std::erase(keys, k->scancode);
                return true;
            }
            if (!input_blocked(walk, now)) return false;
            if (!k->pressed) return true;
            keys.push_back(k->scancode);
            // A key already held down when the block began shows up as a repeat: it is remembered,
            // and so kept from the walk until its release, but it does not skip.
            if (!k->repeat) skip();
            return true;
        }
        if (const auto* b = std::get_if<we::Button>(&event)) {
            auto& buttons = walk.skip_buttons;
            const SkipButton id = skip_button_of(*b);
            // The same rule as for keys, by button identity instead of scancode.
            if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) {
                if (!b->pressed) std::erase(buttons, id);
                return true;
            }
            if (!input_blocked(walk, now)) return false;
            if (!b->pressed) return true;
            buttons.push_back(id);
            skip();
            return true;
        }
        // The wheel is swallowed during the intro but does not skip it.
        if (std::holds_alternative<we::Wheel>(event)) return input_blocked(walk, now);
        if (const auto* t = std::get_if<we::Touch>(&event)) {
            if (!input_blocked(walk, now)) return false;
            // Unlike keys and buttons a touch is not remembered, so the rest of it passes on once
            // the block has ended.
            if (t->phase == desktop::TouchPhase::started) skip();
            return true;
        }
        return false;
    }

    // --- Pointer bookkeeping; true when the event ends here.

    bool bookkeeping(const desktop::WindowEvent& event) {
        // The release may go to another window, so the flag is cleared with the focus.
        if (const auto* f = std::get_if<we::Focused>(&event); f && !f->focused) walk.left_button_down = false;
        if (std::holds_alternative<we::PointerLeft>(event)) walk.pointer_inside = false;
        const auto* b = std::get_if<we::Button>(&event);
        if (b && b->button == MouseButton::left) walk.left_button_down = b->pressed;
        const auto* moved = std::get_if<we::PointerMoved>(&event);
        if (moved) {
            walk.pointer_inside = true;
            // The camera turns by raw motion while the cursor is held in place.
            if (walk.pointer_captured) return true;
        }
        const auto* k = std::get_if<we::Key>(&event);
        // The zeros are a placeholder, read only when the event is a move.
        const std::array<double, 2> position = moved ? std::array{moved->x, moved->y} : std::array{0.0, 0.0};
        // Counts as use of keyboard and mouse: a fresh key press, a button press, or a move to a
        // new place. Repeats, releases and a move reported at the same spot do not. An empty
        // cursor differs from any position, so the first move counts.
        const bool used = (k && k->pressed && !k->repeat) || (b && b->pressed) ||
                          (moved && walk.pointer.cursor != position);
        if (used && play && c.keyboard_and_mouse) c.keyboard_and_mouse(walk);
        // Stored after the comparison above; stored earlier, a move would look like no move at
        // all. A captured pointer has returned by now, which leaves the cursor where it was.
        if (moved) walk.pointer.cursor = position;
        return false;
    }

    // --- General route.

    void resized(const we::Resized& r) {
        // An empty size, such as a minimised window may report, leaves interface and renderer at
        // their last real size.
        if (r.width == 0 || r.height == 0) return;
        if (resize_interface) resize_interface(r.width, r.height);
        if (walk.world_renderer) walk.world_renderer->resize(r.width, r.height);
    }

    void wheel(const we::Wheel& w) {
        // Lines win over pixels, and 40 pixels make one line: 2 lines and 80 pixels both give -2.
        const float amount = w.lines ? -*w.lines : w.pixels ? *w.pixels / -40.0f : 0.0f;
        // A focused HUD keeps the wheel from the camera even when no hook is there to use it.
        if (play && play->hud_focused) {
            if (c.sheet_input) c.sheet_input(walk, amount);
            return;
        }
        if (play && c.scroll_target && c.scroll_target(walk)) {
            if (c.sheet_input) c.sheet_input(walk, amount);
            return;
        }
        walk.input.set_control(code(Control::camera_distance), amount);
    }

    void set_two_button_run(bool run) {
        // The old value is needed to catch the change from off to on. A later call with run still
        // true must not overwrite the heading.
        const bool was = walk.input.both_buttons_run;
        walk.input.both_buttons_run = run;
        // Running on both buttons heads where the camera looks.
        if (run && !was) walk.input.move_heading = walk.input.camera_yaw;
    }

    void set_ground_target(std::optional<ui::Point> at) {
        // Cleared first, so a missing cursor or hook leaves no target instead of the old one.
        walk.ground_target.reset();
        if (at && c.ground_point_at) walk.ground_target = c.ground_point_at(walk, *at, now);
    }

    bool on_interact_button(ui::Point at) const {
        // Works from walk.play, not from the play view fetched for this event; without it the hit
        // test gets a null pointer.
        return hud_button_at(walk.play ? &*walk.play : nullptr, walk.interact_buttons, at.x, at.y);
    }

    // The same condition by which the arrows get their own control: a row for any context that
    // does not need modifier 1.
    bool secondary_bound() const {
        return std::any_of(walk.input.bindings.begin(), walk.input.bindings.end(), [](const settings::Binding& b) {
            return b.control == Control::pointer_secondary && b.context == settings::BindingContext::any &&
                   (b.held & 1u) == 0;
        });
    }

    void button(const we::Button& b) {
        // These go to the bindings on press and release, whether or not a panel is open, and take
        // no part in tap or drag tracking.
        if (b.button == MouseButton::middle || b.button == MouseButton::back) {
            route_control(walk, code(b.button == MouseButton::middle ? Control::pointer_middle : Control::pointer_back),
                          b.pressed, now);
            return;
        }
        const bool left = b.button == MouseButton::left;
        const bool right = b.button == MouseButton::right;
        if (play && play->panel_open) {
            const ui::Point at = play->pointer;
            bool on_hud = false;
            // A press is judged by where it lands, a release by whether its press was tracked. A
            // press on the HUD that is let go over the panel therefore still ends its own
            // tracking.
            if (b.pressed) {
                on_hud = c.hud_hit_at && c.hud_hit_at(walk, at);
            } else if (left) {
                on_hud = walk.pointer.left_held;
            } else if (right) {
                on_hud = walk.pointer.right_held;
            }
            if ((left || right) && on_hud) {
                const auto pressed = hud_input::track_press(walk.pointer, tracked_button(b.button), b.pressed, now);
                set_two_button_run(false);
                if (pressed.tap) set_ground_target(at);
                return;
            }
            // The panel gets this event, so a hold or drag begun before is dropped and cannot turn
            // into a tap later.
            hud_input::reset_press_tracking(walk.pointer);
            set_two_button_run(false);
            // For the panel the left button acts at both ends of the click, the right button on
            // the press alone.
            if (left && b.pressed && c.pointer_at) c.pointer_at(walk, at);
            if (left && !b.pressed && c.pointer_release) c.pointer_release(walk, at, walk.action_stamp, now);
            if (right && b.pressed && c.activate_hovered_row) c.activate_hovered_row(walk, at, walk.action_stamp);
            return;
        }

        const std::optional<ui::Point> at = stored_cursor(walk);
        // A left press is offered to the click marker first and the interact button next. Both
        // return before the press is tracked, so it does not count as held.
        if (left && b.pressed && at) {
            if (c.click_marker && c.click_marker(walk, *at, now)) return;
            if (on_interact_button(*at)) {
                if (c.interact) c.interact(walk, now);
                return;
            }
        }
        if (left && at && play) {
            // The release follows the press rather than the cursor: with play->hud_pressed set it
            // goes to the HUD even if the cursor has left the item.
            const bool hud_item = b.pressed ? c.hud_item_at && c.hud_item_at(walk, *at) : play->hud_pressed;
            if (hud_item) {
                if (b.pressed && c.pointer_at) c.pointer_at(walk, *at);
                if (!b.pressed && c.pointer_release) c.pointer_release(walk, *at, walk.action_stamp, now);
                return;
            }
        }
        const auto pressed = hud_input::track_press(walk.pointer, tracked_button(b.button), b.pressed, now);
        // A focused HUD stops the two-button run even while both buttons are down.
        if (play && play->hud_focused) {
            set_two_button_run(false);
        } else {
            set_two_button_run(walk.pointer.left_held && walk.pointer.right_held);
        }
        // From here on only a tap matters. It goes to the first that takes it: a target under the
        // pointer, the secondary binding, then the ground.
        if (!pressed.tap) return;
        // A point in at means the stored cursor has a value, so reading it here is valid.
        if (at && c.pointer_target_at && c.pointer_target_at(walk, (*walk.pointer.cursor)[0], (*walk.pointer.cursor)[1], now)) {
            return;
        }
        if (secondary_bound()) {
            // A tap has no duration left to report, so press and release are sent back to back and
            // the control is not left held.
            route_control(walk, code(Control::pointer_secondary), true, now);
            route_control(walk, code(Control::pointer_secondary), false, now);
            return;
        }
        if (!play || !play->hud_focused) set_ground_target(at);
    }

    void key(const we::Key& k) {
        if (k.scancode == 0) return;
        // The HUD's route first.
        if (const auto rc = route_key_control(walk, k.scancode, k.pressed); rc && !k.repeat) {
            // A control the HUD does not take falls through to the walk below. Repeats skip this
            // step and go straight on.
            const bool taken = k.pressed ? hud_input::handle_control(walk, *rc, true, now) : release_control(walk, *rc, now);
            if (taken) return;
        }
        if (asks(walk.screens.menu_open, walk)) return;
        if (asks(walk.screens.map_open, walk) && k.pressed) {
            // With the map open, presses other than these four stop here. Releases pass, so that a
            // key held since before the map opened can let go.
            const bool walks = is_key(k.scancode, "KeyW") || is_key(k.scancode, "KeyA") ||
                               is_key(k.scancode, "KeyS") || is_key(k.scancode, "KeyD");
            if (!walks) return;
        }
        if (play && play->hud_focused && !play->holds_pointer) return;
        const std::optional<std::uint8_t> wc = walk_key_control(walk, k.scancode);
        // Action controls take press, repeat and release at once, ahead of the chat and panel
        // handling below, unless the play view holds the pointer.
        if (wc && walk.input.is_action_control(*wc) && (!play || !play->holds_pointer)) {
            walk.input.set_control(*wc, k.pressed ? 1.0f : 0.0f);
            return;
        }
        const bool escape = is_key(k.scancode, "Escape");
        // Past this block there are fresh presses only. Releases and repeats just set their walk
        // control to match, and those of Escape are dropped.
        if (!k.pressed || k.repeat) {
            if (escape) return;
            if (wc) walk.input.set_control(*wc, k.pressed ? 1.0f : 0.0f);
            return;
        }
        const bool panel = play && play->panel_open;
        // With a panel open the slash is typed into it like other text. Without a play view it
        // falls through and does nothing, having no walk control.
        if (is_key(k.scancode, "Slash") && play) {
            if (panel) {
                panel_key(k);
                return;
            }
            // The chat line opens holding the slash, and the character stops.
            if (c.open_keyboard) c.open_keyboard(walk, "/", false);
            walk.input.clear();
            return;
        }
        if (!panel) {
            // Ends here with or without a hook, so this press does not also set a walk control.
            if (escape) {
                if (c.request_wake) c.request_wake(walk);
                return;
            }
        } else {
            panel_key(k);
            return;
        }
        // What is left: a fresh press with no panel open, either of a control that is not an
        // action or of one held back above because the play view holds the pointer.
        if (wc) walk.input.set_control(*wc, 1.0f);
    }

    // A key typed while a play panel is open.
    void panel_key(const we::Key& k) {
        // These keys have a fixed meaning in a panel and are matched before text, so Enter or Tab
        // is not typed even if it carries characters. Tab shares its control with ArrowDown.
        static constexpr std::array<std::pair<std::string_view, Control>, 9> kPanelKeys{{
            {"Backspace", Control::keyboard_backspace},
            {"Delete", Control::keyboard_delete},
            {"Enter", Control::keyboard_enter},
            {"Tab", Control::keyboard_down},
            {"ArrowDown", Control::keyboard_down},
            {"ArrowLeft", Control::keyboard_left},
            {"ArrowRight", Control::keyboard_right},
            {"ArrowUp", Control::keyboard_up},
            {"Escape", Control::keyboard_escape},
        }};
        const std::string_view name = key_name(k.scancode);
        // Bound by value, so the Shift+Tab change below alters a copy and not the table.
        for (auto [key, control] : kPanelKeys) {
            if (key == name) {
                // Shift+Tab walks the focus back.
                if (name == "Tab" && tab_control(walk, true) == code(Control::keyboard_shift_tab)) {
                    control = Control::keyboard_up;
                }
                if (c.townsfolk_input) c.townsfolk_input(walk, panel_event::Key{code(control)}, walk.action_stamp, now);
                // Returns even without a hook; a key in the table does not fall through to the
                // text step.
                return;
            }
        }
        // Text goes to the panel whole or not at all: one control character drops the lot.
        if (k.text && !has_control_character(*k.text) && c.townsfolk_input) {
            c.townsfolk_input(walk, panel_event::Text{*k.text}, walk.action_stamp, now);
        }
    }

    void general(const desktop::WindowEvent& event) {
        std::visit(Overloaded{
                       [&](const we::Resized& r) { resized(r); },
                       [&](const we::CloseRequested&) { loop.exit(); },
                       [&](const we::Focused& f) {
                           // The sound hears of focus gained and lost; only the loss lets go of
                           // held input.
                           walk.frame.sound.set_window_focus(f.focused);
                           if (!f.focused) host::release_input(walk, now);
                       },
                       [&](const we::PointerMoved&) {
                           // The bookkeeping step has already stored this event's position, so the
                           // panel gets the new place and not the last one.
                           const std::optional<ui::Point> at = stored_cursor(walk);
                           if (play && at && c.panel_pointer_move) c.panel_pointer_move(walk, *at);
                       },
                       [&](const we::Wheel& w) { wheel(w); },
                       [&](const we::Button& b) { button(b); },
                       [&](const we::Key& k) { key(k); },
                       [](const auto&) {},
                   },
                   event);
    }

    // --- Settings panes; true when the event ends here.

    bool settings_panes(const desktop::WindowEvent& event) {
        const Screens& sc = walk.screens;
        std::optional<controls::ControlsPage>& sheet = walk.controls;
        const bool editor = asks(sc.macro_editor_open, walk);
        if (!sheet && !editor) return false;
        if (const auto* k = std::get_if<we::Key>(&event)) {
            // With the controls sheet open, or an editor that is not in a text field, keys carry
            // on down the chain.
            if (sheet || !asks(sc.macro_editor_typing, walk)) return false;
            const std::string_view name = key_name(k->scancode);
            // These four go on to the HUD's route even while the editor has the typing.
            if (name == "Enter" || name == "ArrowDown" || name == "ArrowUp" || name == "Escape") return false;
            // The release of a typed key ends here as its press did, so the walk does not see half
            // of it.
            if (!k->pressed) return true;
            if (name == "Backspace") {
                // Repeats are not filtered, so holding Backspace keeps deleting.
                if (sc.macro_editor_backspace) sc.macro_editor_backspace(walk);
                return true;
            }
            if (k->text && !has_control_character(*k->text) && sc.macro_editor_insert_text) {
                sc.macro_editor_insert_text(walk, *k->text);
            }
            return true;
        }
        if (const auto* moved = std::get_if<we::PointerMoved>(&event)) {
            walk.pointer.cursor = std::array{moved->x, moved->y};
            // The sheet hears of moves only during a left drag.
            if (walk.pointer.left_held) {
                hud_input::route_to_sheet(walk, *stored_cursor(walk), hud_input::kSheetMove);
            }
            return true;
        }
        if (const auto* b = std::get_if<we::Button>(&event)) {
            if (b->button == MouseButton::left) {
                // Set directly instead of through the press tracker, so a click on a pane does not
                // become a tap or a drag in the world. The move branch above reads it.
                walk.pointer.left_held = b->pressed;
                if (const std::optional<ui::Point> at = stored_cursor(walk)) {
                    hud_input::route_to_sheet(walk, *at, b->pressed ? hud_input::kSheetPress : hud_input::kSheetRelease);
                }
            } else if (b->button == MouseButton::right && sheet && sheet->dialog &&
                       std::holds_alternative<controls::dialog::Capture>(*sheet->dialog)) {
                // While the dialog is capturing, the right button is itself an input to capture,
                // so press and release are handed over as the secondary pointer control.
                controls::capture_input(*sheet, Control::pointer_secondary, b->pressed);
            }
            // A button ends here whether or not a pane used it, so clicks beside the pane do not
            // reach the world.
            return true;
        }
        if (const auto* w = std::get_if<we::Wheel>(&event)) {
            // One line scrolls as far as 48 pixels: 2 lines and 96 pixels both give -96.
            const float amount = w->lines ? *w->lines * -48.0f : w->pixels ? -*w->pixels : 0.0f;
            // The controls sheet gets the wheel if both panes are open.
            if (sheet) {
                controls::scroll_page(*sheet, amount);
            } else if (sc.macro_editor_scroll) {
                sc.macro_editor_scroll(walk, amount);
            }
            return true;
        }
        return false;
    }

    // --- The controller notice, while it is shown or fades out: the pointer only records its
    // place, and a left release on its button dismisses it; a key press goes to the HUD input
    // alone, which gives it to the notice, and no further (not to the macro editor's typing,
    // the map or the calendar). Through the fade nothing of the pointer reaches the world.

    bool notice_holds() const { return hud_input::notice_holds(walk, now); }

    bool notice(const desktop::WindowEvent& event) {
        // The cursor was stored by the bookkeeping step, so a move can stop here without losing
        // its place.
        if (std::holds_alternative<we::PointerMoved>(event) || std::holds_alternative<we::Wheel>(event)) return true;
        if (const auto* k = std::get_if<we::Key>(&event)) {
            // Releases go their usual way, so that what a key held before lets go.
            if (!k->pressed) return false;
            // During the fade the notice still holds but is no longer shown: a press is swallowed
            // without being handed on.
            if (k->repeat || k->scancode == 0 || !asks(walk.screens.notice_shown, walk)) return true;
            if (const std::optional<std::uint8_t> rc = route_key_control(walk, k->scancode, true)) {
                // Whether the HUD input takes the control makes no difference, as the press ends
                // here either way.
                hud_input::handle_control(walk, *rc, true, now);
            }
            return true;
        }
        const auto* b = std::get_if<we::Button>(&event);
        if (b == nullptr) return false;
        const std::optional<ui::Point> at = stored_cursor(walk);
        if (b->button == MouseButton::left && !b->pressed && at && walk.screens.notice_release) {
            walk.screens.notice_release(walk, *at, now);
        }
        // Presses, and buttons other than the left, end here unused.
        return true;
    }

    // --- The walk menu, while it is open.

    bool walk_menu(const desktop::WindowEvent& event) {
        hud_input::HudInputState& st = walk.hud_state;
        // Gives the page of the first button under the point. 255 stands for no page, also when no
        // button list is available.
        const auto page_at = [&](ui::Point at) -> std::uint8_t {
            if (!walk.screens.menu_buttons) return 255;
            for (const hud_input::MenuButton& m : walk.screens.menu_buttons(walk)) {
                if (at.x >= m.x && at.x < m.x + m.width && at.y >= m.y && at.y < m.y + m.height) return m.page;
            }
            return 255;
        };
        if (const auto* b = std::get_if<we::Button>(&event)) {
            // Without a recorded menu pointer a click does nothing, yet it is still swallowed
            // below.
            if (b->button == MouseButton::left && st.menu_pointer) {
                if (b->pressed) {
                    st.menu_pressed_page = page_at(*st.menu_pointer);
                } else {
                    // A page opens only if the release is over the page that was pressed: press on
                    // page 2, slide to page 3, and nothing opens. The exchange clears the press,
                    // so it serves one release only.
                    const std::uint8_t page = std::exchange(st.menu_pressed_page, std::uint8_t{255});
                    if (page != 255 && page_at(*st.menu_pointer) == page && walk.screens.open_menu_page) {
                        walk.screens.open_menu_page(walk, page, now);
                    }
                }
            }
            return true;
        }
        if (const auto* w = std::get_if<we::Wheel>(&event)) {
            const float delta = w->lines ? *w->lines * 36.0f : w->pixels ? *w->pixels : 0.0f;
            // A wheel line is 36 pixels. From a scroll of 20, one line up would give -16 and stops
            // at 0; the lower end is not limited here.
            st.menu_scroll = std::max(st.menu_scroll - delta, 0.0f);
            return true;
        }
        if (const auto* moved = std::get_if<we::PointerMoved>(&event)) {
            walk.pointer.cursor = std::array{moved->x, moved->y};
            st.menu_pointer = stored_cursor(walk);
            return true;
        }
        // Keys go on: the general route offers them to the HUD and then stops them while the menu
        // is open.
        return false;
    }

    // --- The minimap, while the world map is closed.

    bool minimap(const desktop::WindowEvent& event) {
        hud_input::HudInputState& st = walk.hud_state;
        hud_input::MinimapState& m = st.minimap;
        const std::optional<ui::Point> at = stored_cursor(walk);
        if (const auto* w = std::get_if<we::Wheel>(&event)) {
            // The wheel works over the picture, while a press below counts over the whole frame.
            if (!m.shown || !at || !inside(m.picture, *at)) return false;
            const float step = w->lines ? *w->lines : w->pixels ? *w->pixels / 40.0f : 0.0f;
            // An infinite step would keep the loop below running for ever, and a NaN would stay in
            // the remainder.
            if (std::isfinite(step)) st.wheel_remainder += step;
            // Fractions wait in the remainder. Three events of 20 pixels add 0.5 each: the second
            // completes a step and the third leaves 0.5.
            while (std::fabs(st.wheel_remainder) >= 1.0f) {
                // Turning the wheel away from the player zooms in.
                if (st.wheel_remainder > 0.0f) {
                    st.wheel_remainder -= 1.0f;
                    if (m.zoom > 0) --m.zoom;
                } else {
                    st.wheel_remainder += 1.0f;
                    // The zoom stays within 0 to 2. At either end the step is still used up, so no
                    // backlog delays a turn the other way.
                    if (m.zoom < 2) ++m.zoom;
                }
            }
            return true;
        }
        const auto* b = std::get_if<we::Button>(&event);
        if (!b || b->button != MouseButton::left) return false;
        if (!b->pressed) {
            // The release is claimed only if its press began on the minimap. The map's hook hears
            // of it in both cases, and the pressed state is cleared before that call.
            const bool was = std::exchange(m.pressed, false);
            m.press.reset();
            if (at && walk.screens.map_pointer_released) walk.screens.map_pointer_released(walk, *at);
            return was;
        }
        if (!m.shown || !at || !inside(m.frame, *at)) return false;
        m.press = *at;
        m.pressed = true;
        // The minimap's frame is the map's first button: the release over it opens the map.
        map::WorldMapState& wm = walk.world_map;
        // The other rectangles are emptied, so that only the first one can be hit.
        wm.button_rects = {};
        wm.button_rects[0] = {m.frame.x, m.frame.y, m.frame.width, m.frame.height};
        wm.button_rects_valid = true;
        wm.button_pressed = true;
        wm.press_position = {at->x, at->y};
        return true;
    }

    // --- The calendar preview, while it is open.

    bool calendar(const desktop::WindowEvent& event) {
        const Screens& sc = walk.screens;
        hud_input::HudInputState& st = walk.hud_state;
        if (const auto* b = std::get_if<we::Button>(&event); b && b->button == MouseButton::left) {
            // A release belongs to the calendar exactly when its press did.
            if (!b->pressed) return std::exchange(st.calendar_pressed, false);
            const std::optional<ui::Point> at = stored_cursor(walk);
            // The hook decides: a press it refuses goes on to the general route.
            st.calendar_pressed = at && sc.calendar_press && sc.calendar_press(walk, *at);
            return st.calendar_pressed;
        }
        const auto* k = std::get_if<we::Key>(&event);
        // Key releases pass on, so a walk key held since before the calendar opened can let go.
        if (!k || !k->pressed || k->scancode == 0) return false;
        using hud_input::CalendarKey;
        // Repeats are accepted for these, so a held arrow keeps stepping; Escape below closes on a
        // fresh press only.
        static constexpr std::array<std::pair<std::string_view, CalendarKey>, 6> kSteps{{
            {"PageDown", CalendarKey::month_forward},
            {"PageUp", CalendarKey::month_back},
            {"ArrowRight", CalendarKey::day_forward},
            {"ArrowLeft", CalendarKey::day_back},
            {"ArrowDown", CalendarKey::week_forward},
            {"ArrowUp", CalendarKey::week_back},
        }};
        const std::string_view name = key_name(k->scancode);
        std::optional<CalendarKey> step;
        for (const auto& [key, value] : kSteps) {
            if (key == name) step = value;
        }
        if (!step && name == "Escape" && !k->repeat) step = CalendarKey::close;
        if (!step) return false;
        if (sc.calendar_key) sc.calendar_key(walk, *step);
        // The key is taken even when no hook is set to act on it.
        return true;
    }

    void run(const desktop::WindowEvent& event) {
        if (entry_gate(event)) return;
        // Runs before the screens, so that the cursor and the left button's state stay current
        // even when a screen takes the event.
        if (bookkeeping(event)) return;
        if (notice_holds() && notice(event)) return;
        if (settings_panes(event)) return;
        if (asks(walk.screens.menu_open, walk) && walk_menu(event)) return;
        if (asks(walk.screens.map_open, walk)) {
            // An event the open map leaves alone goes on to the calendar and the general route;
            // the minimap is not tried.
            if (walk.screens.map_event && walk.screens.map_event(walk, event)) return;
        } else if (minimap(event)) {
            return;
        }
        if (asks(walk.screens.calendar_open, walk) && calendar(event)) return;
        general(event);
    }
};

}  // namespace

// A captured pointer counts as present even after an event said it left the window.
bool pointer_present(const Walk& walk) { return walk.pointer_inside || walk.pointer_captured.has_value(); }

void world_input_event(Walk& walk, desktop::ActiveLoop& loop, const desktop::WindowEvent& event,
                       const WorldInputConsumers& consumers, const InterfaceResize& resize_interface) {
    // Returns before the play view is fetched, so redraws do not pay for it.
    if (std::holds_alternative<we::RedrawRequested>(event)) return;
    // With no view the panel and HUD branches are skipped and input goes to the walk.
    std::optional<PlayView> play = consumers.play ? consumers.play(walk) : std::nullopt;
    Dispatch{walk, loop, consumers, resize_interface, loop.now(), play}.run(event);
}

}  // namespace qm::walk
