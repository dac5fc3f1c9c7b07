/*
 * Decides who gets a key, button or stick position: the swallow step of an input block, the HUD,
 * an open panel, the HUD's focus or the character. route_control takes the discrete controls; the
 * stick functions take analog positions, which stick_direction reduces to one of four direction
 * controls for the HUD and the panels. What the HUD declines goes on through panel_to_play, which
 * looks up a command in the front bindings. Releases reach the walk input even with a panel open,
 * so a key held while a panel opens does not stay down. The latches and last_stick_direction live
 * in Walk and carry over from call to call, so the order of the checks matters.
 */
#include "qm_client/walk/input/control_routing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/hud_input/focus.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/input_block.hpp"

namespace qm::walk {

namespace {

using settings::Control;

// The left stick lets go of its directions by walking this whole set; a direction left out here
// could stay held.
constexpr std::array<std::uint8_t, 4> kDirections{code(Control::gamepad_up), code(Control::gamepad_down),
                                                  code(Control::gamepad_left), code(Control::gamepad_right)};

// While a stick has skipped the entry it stays ignored until it comes back to rest.
bool stick_held_back(const Walk& walk, std::uint8_t& latch, float x, float y, WalkClock::time_point now) {
    // The position that clears the latch is itself swallowed: with the latch at 1, (0, 0) sets it
    // to 0 and still returns true, and the next position gets through if input is no longer
    // blocked. The test against exact zero needs a dead zone applied beforehand.
    if (!input_blocked(walk, now) && latch == 0) return false;
    if (x == 0.0f && y == 0.0f) latch = 0;
    return true;
}

// A control given to the panels: the d-pad reads as the stick's directions.
std::uint8_t panel_control(std::uint8_t c) {
    switch (static_cast<Control>(c)) {
        case Control::gamepad_dpad_up: return code(Control::gamepad_up);
        case Control::gamepad_dpad_right: return code(Control::gamepad_right);
        case Control::gamepad_dpad_down: return code(Control::gamepad_down);
        case Control::gamepad_dpad_left: return code(Control::gamepad_left);
        default: return c;
    }
}

// The character list's shoulders look through the names.
constexpr std::uint32_t kLookPreviousName = 86;
constexpr std::uint32_t kLookNextName = 87;

// Without a play state there is neither an open panel nor a HUD focus, so controls fall through to
// the walk input.
bool panel_is_open(const Walk& walk) { return walk.play && walk.play->panel_open != 0; }
bool hud_focused(const Walk& walk) { return walk.play && walk.play->hud_focus.kind != world_hud::kNoHudKind; }
// A screen hook that is not set counts as closed.
bool menu_open(const Walk& walk) { return walk.screens.menu_open && walk.screens.menu_open(walk); }
bool map_open(const Walk& walk) { return walk.screens.map_open && walk.screens.map_open(walk); }
bool sheet_open(const Walk& walk) {
    return walk.controls.has_value() ||
           (walk.screens.macro_editor_open && walk.screens.macro_editor_open(walk));
}

// With a panel open the character lets go of everything it was doing.
void clear_for_panel(WalkInput& in) {
    in.pressed.clear();
    in.modified_presses.clear();
    in.macro_queue.clear();
    in.release_action_controls();
}

// Relies on the remote's codes lying in one unbroken run from remote_up to remote_back; a control
// added between them would count as navigation too.
bool is_remote_navigation(std::uint8_t c) {
    return c >= code(Control::remote_up) && c <= code(Control::remote_back);
}

}  // namespace

void route_control(Walk& walk, std::uint8_t control, bool pressed, WalkClock::time_point now) {
    // 1. Held through the entry: swallowed until released.
    if (hud_input::skip_gate(walk, control, pressed, now).taken) return;
    // A release skips the panel and focus checks below. The walk input is zeroed whether or not
    // the HUD takes the release.
    if (!pressed) {
        walk.input.set_control(control, 0.0f);
        hud_input::handle_control(walk, control, false, now);
        return;
    }
    if (hud_input::handle_control(walk, control, true, now)) return;
    // What the HUD leaves of a press belongs to the open panel, never to the world under it.
    if (panel_is_open(walk)) {
        panel_to_play(walk, panel_control(control), now);
        return;
    }
    // Read only after the HUD has had the press, because handling it can change the focus: a press
    // from another device drops it.
    const bool focused = hud_focused(walk);
    const bool shoulder =
        control == code(Control::gamepad_left_shoulder) || control == code(Control::gamepad_right_shoulder);
    const hud_input::TalkView talk = walk.screens.talk ? walk.screens.talk(walk, control) : hud_input::TalkView{};
    // Without HUD focus the shoulders go straight to the character. With focus, a talk row that
    // uses them gets the command directly, without panel_input offering the press to the HUD
    // again; otherwise they follow the general rules below.
    if (shoulder) {
        if (!walk.play || !focused) {
            walk.input.set_control(control, 1.0f);
            return;
        }
        if (talk.focus_kind == 1 && talk.shoulder_row) {
            panel_to_play(walk, control, now);
            return;
        }
    }
    const bool macro_or_modifier = walk.input.is_macro_or_modifier_control(control);
    if (walk.play && focused && !macro_or_modifier) panel_input(walk, panel_control(control), now);
    if (!walk.play || !focused) {
        walk.input.set_control(control, 1.0f);
        return;
    }
    // Even macro and modifier controls stay away from the character while talk or a text field has
    // the input.
    if (talk.talk_open || talk.focus_kind == 1 || talk.focus_kind == 4 || talk.text_field) return;
    if (macro_or_modifier) walk.input.set_control(control, 1.0f);
}

// Does not pass the skip gate, so the walk input is zeroed even for a control that route_control
// would swallow.
bool release_control(Walk& walk, std::uint8_t control, WalkClock::time_point now) {
    walk.input.set_control(control, 0.0f);
    return hud_input::handle_control(walk, control, false, now);
}

std::uint8_t tab_control(const Walk& walk, bool pressing) {
    if (!walk.play) return code(Control::keyboard_tab);
    const std::set<std::uint8_t>& down = walk.hud_state.down;
    // Checked before Shift itself, so a Tab pressed with Shift is released as Shift+Tab even if
    // Shift came up first. In the opposite case, Shift pressed after a plain Tab, the release
    // still reads as Tab.
    if (down.contains(code(Control::keyboard_shift_tab))) return code(Control::keyboard_shift_tab);
    if (pressing && down.contains(code(Control::keyboard_shift))) return code(Control::keyboard_shift_tab);
    return code(Control::keyboard_tab);
}

void panel_to_play(Walk& walk, std::uint8_t control, WalkClock::time_point now) {
    if (!walk.play) return;
    play::Play& play = *walk.play;
    const auto c = static_cast<Control>(control);
    // The townsfolk panel comes before everything else and gets the raw control, without a lookup
    // in the bindings.
    if (play.townsfolk.panel_open) {
        play.townsfolk_input({c, {}, {}}, walk.action_stamp);
        return;
    }
    const bool characters = play.panel_open != 0 && std::holds_alternative<play::panel_kind::Characters>(play.panel);
    if (characters && (c == Control::gamepad_left_shoulder || c == Control::gamepad_right_shoulder)) {
        play.panel_command(c == Control::gamepad_left_shoulder ? kLookPreviousName : kLookNextName, std::nullopt, c,
                           walk.action_stamp, now);
        return;
    }
    const auto bound = hud_input::binding_for_key(play.front_bindings, control);
    if (!bound || !bound->first) return;
    // With a HUD item in focus and no panel open, the command moves the HUD's focus.
    if (play.panel_open == 0 && play.hud_focus.kind != world_hud::kNoHudKind) {
        // HUD commands are one byte wide. A larger number is dropped, since the cast would turn
        // 0x102 into command 2.
        if (bound->second <= 0xFF) hud_input::apply_hud_command(play, static_cast<std::uint8_t>(bound->second), walk.action_stamp, now);
        return;
    }
    play.panel_command(bound->second, std::nullopt, c, walk.action_stamp, now);
}

void panel_input(Walk& walk, std::uint8_t control, WalkClock::time_point now) {
    if (!is_remote_navigation(control) && (input_blocked(walk, now) || walk.input_block_latch != 0)) {
        hud_input::perform_skip(walk, now);
        return;
    }
    if (menu_open(walk)) return;
    // The HUD sees a complete tap, so no later release is needed for a control made from a stick
    // or the d-pad. Only the answer to the press decides whether the panel gets it.
    const bool taken = hud_input::handle_control(walk, control, true, now);
    hud_input::handle_control(walk, control, false, now);
    if (taken) return;
    panel_to_play(walk, control, now);
}

void request_wake(Walk& walk) {
    walk.walk_to.reset();
    if (walk.play) walk.play->register_action(play_intent::Wake{}, walk.action_stamp);
}

std::uint8_t stick_direction(float x, float y) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // fmax leaves out a NaN, so a NaN in y counts as |x|.
    if (!(std::fmax(ax, ay) >= 0.5f)) return kNoStickDirection;
    // The comparison is strict, so (0.5, -0.5) falls through to the vertical line and gives down.
    if (ax > ay) return x > 0.0f ? code(Control::gamepad_right) : code(Control::gamepad_left);
    return y > 0.0f ? code(Control::gamepad_up) : code(Control::gamepad_down);
}

void route_left_stick(Walk& walk, float x, float y, WalkClock::time_point now) {
    const bool at_rest = x == 0.0f && y == 0.0f;
    // The notice holds the stick whole, a small push too: the character stands.
    if (hud_input::notice_holds(walk, now)) {
        for (const std::uint8_t d : kDirections) {
            hud_input::handle_control(walk, d, false, now);
            walk.input.set_control(d, 0.0f);
        }
        walk.hud_state.map_pan = {0.0f, 0.0f};
        walk.last_stick_direction = kNoStickDirection;
        return;
    }
    if (map_open(walk)) {
        for (const std::uint8_t d : kDirections) walk.input.set_control(d, 0.0f);
        walk.hud_state.map_pan = {x, y};
        if (!at_rest) hud_input::switch_input_kind(walk, 1);
        return;
    }
    // Comes after the notice and the map, so those two act even while the latch is set, and
    // neither of them clears it.
    if (stick_held_back(walk, walk.left_stick_latch, x, y, now)) return;
    if (!at_rest) hud_input::switch_input_kind(walk, 1);
    // An open sheet turns the push into rest only after the latch and the input kind have seen the
    // real position. The HUD then gets releases for the four directions and the character stops.
    if (sheet_open(walk)) x = y = 0.0f;
    const std::uint8_t d = stick_direction(x, y);
    // The old direction is released before the new one is pressed, so rolling the stick from up to
    // right does not give the HUD two held directions.
    for (const std::uint8_t other : kDirections) {
        if (other != d) hud_input::handle_control(walk, other, false, now);
    }
    // Forgetting the last direction lets the panel treat the next one the HUD leaves as a fresh
    // push.
    if (d != kNoStickDirection && hud_input::handle_control(walk, d, true, now)) {
        walk.last_stick_direction = kNoStickDirection;
        clear_for_panel(walk.input);
        return;
    }
    if (!panel_is_open(walk)) {
        if (menu_open(walk)) return;
        left_stick_to_walk(walk, x, y, now);
        return;
    }
    clear_for_panel(walk.input);
    // A direction the HUD left moves the open panel's focus once per push.
    if (d != kNoStickDirection && d != walk.last_stick_direction) panel_to_play(walk, d, now);
    // Rest is stored too, which arms the next push: right, right, rest, right moves the focus
    // twice.
    walk.last_stick_direction = d;
}

void left_stick_to_walk(Walk& walk, float x, float y, WalkClock::time_point now) {
    // These checks repeat those of route_left_stick because this function can also be called on
    // its own.
    if (menu_open(walk) || map_open(walk)) return;
    if (stick_held_back(walk, walk.left_stick_latch, x, y, now)) return;
    if (panel_is_open(walk)) {
        clear_for_panel(walk.input);
        return;
    }
    if (hud_focused(walk)) {
        const std::uint8_t d = stick_direction(x, y);
        if (d != kNoStickDirection && d != walk.last_stick_direction) panel_input(walk, d, now);
        walk.last_stick_direction = d;
        return;
    }
    walk.last_stick_direction = kNoStickDirection;
    x = std::clamp(x, -1.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    WalkInput& in = walk.input;
    if (x != 0.0f || y != 0.0f) {
        // Moving with the stick faces the camera's way.
        in.move_heading = in.camera_yaw;
        in.facing.reset();
        in.target_facing.reset();
        in.target_facing_hold = 0.0;
    }
    // Both halves of an axis are written on each call, so reversing or resting clears the opposite
    // side: y = -0.5 sets up to 0 and down to 0.5.
    in.set_control(code(Control::gamepad_up), std::max(y, 0.0f));
    in.set_control(code(Control::gamepad_down), std::max(-y, 0.0f));
    in.set_control(code(Control::gamepad_right), std::max(x, 0.0f));
    in.set_control(code(Control::gamepad_left), std::max(-x, 0.0f));
}

void route_right_stick(Walk& walk, float dx, float dy, WalkClock::time_point now) {
    if (stick_held_back(walk, walk.right_stick_latch, dx, dy, now)) return;
    if (hud_input::notice_holds(walk, now)) dx = dy = 0.0f;
    if (panel_is_open(walk) || menu_open(walk)) return;
    // The value is a turn applied at once, not a held level: a horizontal 0.3 takes a yaw of 0 to
    // 2 pi - 0.3.
    walk.input.set_control(code(Control::camera_horizontal), dx);
    walk.input.set_control(code(Control::camera_vertical), dy);
}

}  // namespace qm::walk
