/*
 * Maps SDL scancodes to key names and to the controls those keys stand for, out of one table built
 * at compile time. The name lookup, its reverse and the two control lookups search the same rows,
 * so a key's name and meanings cannot drift apart. Two selectors in a row decide how a control
 * lookup answers: with nothing, with the row's own control, or by a rule that reads the walk. Tab
 * on the HUD's route and the arrows in the walk are the keys whose answer depends on the walk; the
 * rest are fixed by their row. Nothing is kept between calls.
 */
#include "qm_client/walk/desktop/physical_keys.hpp"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <array>

#include "qm_client/walk/input/control_routing.hpp"

namespace qm::walk {

namespace {

using settings::Control;

// Read by route_key_control alone: tab hands the choice to tab_control, so the answer can differ
// between press and release.
enum class Route : std::uint8_t { none, control, tab };
// Read by walk_key_control alone, where same and tab both end in the row's own control and arrow
// chooses between two controls by the bindings.
enum class Walks : std::uint8_t { none, same, tab, arrow };

// One physical key. Lookups stop at the first match, so a scancode or a name must not appear in
// two rows; a control may, as both Shift keys give keyboard_shift.
struct KeyRow {
    SDL_Scancode scancode;
    std::string_view name;
    Control control;  // the route's control, and the walk's unless the row says otherwise
    Route route;
    Walks walks;
    // Returned for Walks::arrow only, so the default in the other rows has no effect.
    Control arrow_fallback = Control::keyboard_walk;  // the walk control of an arrow without a row
};

constexpr KeyRow same(SDL_Scancode s, std::string_view name, Control c) { return {s, name, c, Route::control, Walks::same}; }
// For keys the HUD's route hears and the walk input does not: walk_key_control gives nothing for
// them.
constexpr KeyRow route_only(SDL_Scancode s, std::string_view name, Control c) {
    return {s, name, c, Route::control, Walks::none};
}
// The first control is the one on the HUD's route in any case; the second replaces it in the walk
// when the bindings have no plain row for the first.
constexpr KeyRow arrow(SDL_Scancode s, std::string_view name, Control c, Control fallback) {
    return {s, name, c, Route::control, Walks::arrow, fallback};
}
// The control here is filler that is never returned, as both selectors are none. Such a key can
// still be found by name or scancode.
constexpr KeyRow unbound(SDL_Scancode s, std::string_view name) {
    return {s, name, Control::keyboard_walk, Route::none, Walks::none};
}

// The order of the rows does not matter while scancodes and names stay unique. The array takes its
// size from the list, so a new key needs just its row.
constexpr auto kKeys = std::to_array<KeyRow>({
    same(SDL_SCANCODE_1, "Digit1", Control::keyboard_digit1),
    same(SDL_SCANCODE_2, "Digit2", Control::keyboard_digit2),
    same(SDL_SCANCODE_3, "Digit3", Control::keyboard_digit3),
    same(SDL_SCANCODE_4, "Digit4", Control::keyboard_digit4),
    same(SDL_SCANCODE_5, "Digit5", Control::keyboard_digit5),
    same(SDL_SCANCODE_6, "Digit6", Control::keyboard_digit6),
    same(SDL_SCANCODE_7, "Digit7", Control::keyboard_digit7),
    same(SDL_SCANCODE_8, "Digit8", Control::keyboard_digit8),
    same(SDL_SCANCODE_9, "Digit9", Control::keyboard_digit9),
    same(SDL_SCANCODE_0, "Digit0", Control::keyboard_digit0),
    same(SDL_SCANCODE_MINUS, "Minus", Control::keyboard_minus),
    same(SDL_SCANCODE_EQUALS, "Equal", Control::keyboard_equal),
    same(SDL_SCANCODE_W, "KeyW", Control::keyboard_w),
    same(SDL_SCANCODE_A, "KeyA", Control::keyboard_a),
    same(SDL_SCANCODE_S, "KeyS", Control::keyboard_s),
    same(SDL_SCANCODE_D, "KeyD", Control::keyboard_d),
    same(SDL_SCANCODE_Q, "KeyQ", Control::keyboard_q),
    same(SDL_SCANCODE_E, "KeyE", Control::keyboard_e),
    same(SDL_SCANCODE_R, "KeyR", Control::keyboard_r),
    same(SDL_SCANCODE_F, "KeyF", Control::keyboard_f),
    same(SDL_SCANCODE_G, "KeyG", Control::keyboard_g),
    same(SDL_SCANCODE_M, "KeyM", Control::keyboard_m),
    same(SDL_SCANCODE_B, "KeyB", Control::keyboard_b),
    same(SDL_SCANCODE_C, "KeyC", Control::keyboard_c),
    same(SDL_SCANCODE_V, "KeyV", Control::keyboard_v),
    same(SDL_SCANCODE_X, "KeyX", Control::keyboard_x),
    same(SDL_SCANCODE_Z, "KeyZ", Control::keyboard_z),
    route_only(SDL_SCANCODE_H, "KeyH", Control::keyboard_h),
    route_only(SDL_SCANCODE_I, "KeyI", Control::keyboard_i),
    route_only(SDL_SCANCODE_J, "KeyJ", Control::keyboard_j),
    route_only(SDL_SCANCODE_K, "KeyK", Control::keyboard_k),
    route_only(SDL_SCANCODE_L, "KeyL", Control::keyboard_l),
    route_only(SDL_SCANCODE_N, "KeyN", Control::keyboard_n),
    route_only(SDL_SCANCODE_O, "KeyO", Control::keyboard_o),
    route_only(SDL_SCANCODE_T, "KeyT", Control::keyboard_t),
    route_only(SDL_SCANCODE_U, "KeyU", Control::keyboard_u),
    route_only(SDL_SCANCODE_Y, "KeyY", Control::keyboard_y),
    unbound(SDL_SCANCODE_P, "KeyP"),
    same(SDL_SCANCODE_SPACE, "Space", Control::keyboard_space),
    same(SDL_SCANCODE_RETURN, "Enter", Control::keyboard_enter),
    same(SDL_SCANCODE_ESCAPE, "Escape", Control::keyboard_escape),
    KeyRow{SDL_SCANCODE_TAB, "Tab", Control::keyboard_tab, Route::tab, Walks::tab},
    same(SDL_SCANCODE_LSHIFT, "ShiftLeft", Control::keyboard_shift),
    same(SDL_SCANCODE_RSHIFT, "ShiftRight", Control::keyboard_shift),
    same(SDL_SCANCODE_LCTRL, "ControlLeft", Control::keyboard_control),
    same(SDL_SCANCODE_RCTRL, "ControlRight", Control::keyboard_control),
    same(SDL_SCANCODE_LALT, "AltLeft", Control::keyboard_alt),
    same(SDL_SCANCODE_CAPSLOCK, "CapsLock", Control::keyboard_caps_lock),
    route_only(SDL_SCANCODE_BACKSPACE, "Backspace", Control::keyboard_backspace),
    route_only(SDL_SCANCODE_DELETE, "Delete", Control::keyboard_delete),
    route_only(SDL_SCANCODE_HOME, "Home", Control::keyboard_home),
    route_only(SDL_SCANCODE_END, "End", Control::keyboard_end),
    arrow(SDL_SCANCODE_UP, "ArrowUp", Control::keyboard_up, Control::keyboard_w),
    arrow(SDL_SCANCODE_DOWN, "ArrowDown", Control::keyboard_down, Control::keyboard_s),
    arrow(SDL_SCANCODE_LEFT, "ArrowLeft", Control::keyboard_left, Control::keyboard_a),
    arrow(SDL_SCANCODE_RIGHT, "ArrowRight", Control::keyboard_right, Control::keyboard_d),
    // Named for the screens over the world that read them; no control of their own.
    unbound(SDL_SCANCODE_RALT, "AltRight"),
    unbound(SDL_SCANCODE_PAGEUP, "PageUp"),
    unbound(SDL_SCANCODE_PAGEDOWN, "PageDown"),
    unbound(SDL_SCANCODE_INSERT, "Insert"),
    unbound(SDL_SCANCODE_SLASH, "Slash"),
    unbound(SDL_SCANCODE_KP_PLUS, "NumpadAdd"),
    unbound(SDL_SCANCODE_KP_MINUS, "NumpadSubtract"),
});

// The row points into the constant table and stays valid for the whole run. Null means the key is
// not listed, which includes scancode 0, SDL's unknown key.
const KeyRow* row_of(std::uint16_t scancode) {
    const auto it = std::find_if(kKeys.begin(), kKeys.end(),
                                 [&](const KeyRow& r) { return static_cast<std::uint16_t>(r.scancode) == scancode; });
    return it == kKeys.end() ? nullptr : &*it;
}

// Whether the bindings give the control a row that needs no modifier 1.
bool has_unmodified_row(const settings::BindingList& bindings, Control control) {
    return std::any_of(bindings.begin(), bindings.end(), [&](const settings::Binding& b) {
        // Bit 0 of held is modifier 1, so a row with held 0 or 2 counts and one with held 1 or 3
        // does not. A row bound to a narrower context does not count either.
        return b.control == control && b.context == settings::BindingContext::any && (b.held & 1u) == 0;
    });
}

}  // namespace

std::string_view key_name(std::uint16_t scancode) {
    const KeyRow* row = row_of(scancode);
    // The view refers to a string literal in the table, so callers may keep it. The empty view for
    // an unlisted key equals none of the table's names.
    return row == nullptr ? std::string_view{} : row->name;
}

std::uint16_t scancode_of(std::string_view name) {
    const auto it = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyRow& r) { return r.name == name; });
    // No row uses scancode 0, so the result cannot be mistaken for a key.
    return it == kKeys.end() ? 0 : static_cast<std::uint16_t>(it->scancode);
}

std::optional<std::uint8_t> route_key_control(const Walk& walk, std::uint16_t scancode, bool pressed) {
    const KeyRow* row = row_of(scancode);
    if (row == nullptr) return std::nullopt;
    switch (row->route) {
        case Route::none: return std::nullopt;
        case Route::control: return code(row->control);
        // The one case that uses the walk and the pressed flag.
        case Route::tab: return tab_control(walk, pressed);
    }
    // Reached only if the selector holds a value outside the enum. With no default in the switch,
    // compilers can warn when a new enumerator is left out.
    return std::nullopt;
}

std::optional<std::uint8_t> walk_key_control(const Walk& walk, std::uint16_t scancode) {
    const KeyRow* row = row_of(scancode);
    if (row == nullptr) return std::nullopt;
    switch (row->walks) {
        case Walks::none: return std::nullopt;
        case Walks::same:
        // In the walk Tab is plain keyboard_tab whatever else is held, unlike on the HUD's route.
        case Walks::tab: return code(row->control);
        case Walks::arrow:
            // ArrowUp gives keyboard_up when the bindings hold a plain row for it, and keyboard_w
            // when they do not. The bindings are searched on each call, so a changed binding
            // counts from the next event.
            return has_unmodified_row(walk.input.bindings, row->control) ? code(row->control)
                                                                         : code(row->arrow_fallback);
    }
    return std::nullopt;
}

}  // namespace qm::walk
