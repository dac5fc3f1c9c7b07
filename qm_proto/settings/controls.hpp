/*
 * Gives each input control a fixed number, a JSON name and, through the name's prefix, one device
 * section. The enum and the name array run in parallel: an enumerator's value is its index in the
 * array, both for name_of and for the JSON layer, which gets the array through the Enum
 * specialization. A new control therefore goes at the end of both lists, with the count raised in
 * the same change.
 */
#pragma once

// The input controls that bindings name, and the device section each belongs to. Bindings
// texts carry the names; the walk's input state and the controls page work with the codes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qm_proto/json/record.hpp"

namespace qm::settings {

// The code is the control's place in this list; codes are stored and never renumbered.
enum class Control : std::uint8_t {
    // Values are implicit and start at 0, so a line inserted or removed here would shift every
    // later code.
    keyboard_walk,
    keyboard_shift,
    keyboard_control,
    keyboard_alt,
    keyboard_r,
    keyboard_caps_lock,
    // Codes are not grouped by device: the gamepad has 6, 7, 38 to 48, 75 to 79 and 82. A range of
    // codes cannot tell the device; the name's prefix does.
    gamepad_left_shoulder,
    gamepad_right_shoulder,
    remote_long_press,
    keyboard_w,
    keyboard_a,
    keyboard_s,
    keyboard_d,
    keyboard_space,
    keyboard_q,
    keyboard_e,
    keyboard_f,
    keyboard_m,
    keyboard_g,
    // The camera controls match none of the prefixes that section_of tests and so reach its last
    // return, the keyboard and mouse section.
    camera_horizontal,
    camera_vertical,
    camera_distance,
    keyboard_up,
    keyboard_down,
    keyboard_left,
    keyboard_right,
    keyboard_tab,
    keyboard_shift_tab,
    keyboard_enter,
    keyboard_escape,
    keyboard_backspace,
    keyboard_delete,
    keyboard_home,
    keyboard_end,
    keyboard_select_all,
    keyboard_text,
    keyboard_page_up,
    keyboard_page_down,
    gamepad_ascend,
    gamepad_descend,
    gamepad_fly,
    gamepad_use,
    gamepad_mount,
    gamepad_up,
    gamepad_down,
    gamepad_left,
    gamepad_right,
    gamepad_confirm,
    gamepad_back,
    remote_up,
    remote_down,
    remote_left,
    remote_right,
    remote_confirm,
    remote_back,
    pointer_move,
    pointer_activate,
    pointer_scroll,
    keyboard_digit1,
    keyboard_digit2,
    keyboard_digit3,
    keyboard_digit4,
    keyboard_digit5,
    keyboard_digit6,
    keyboard_digit7,
    keyboard_digit8,
    keyboard_digit9,
    // Zero comes after nine, as on the key row: digits 1 to 9 have code 57 plus the digit, and 0
    // has 67.
    keyboard_digit0,
    keyboard_minus,
    keyboard_equal,
    keyboard_b,
    keyboard_v,
    keyboard_x,
    keyboard_c,
    pointer_secondary,
    gamepad_dpad_up,
    gamepad_dpad_right,
    gamepad_dpad_down,
    gamepad_dpad_left,
    gamepad_view,
    remote_play_pause,
    keyboard_z,
    gamepad_right_stick_click,
    // The one control of the touch section, code 83.
    touch_roll,
    remote_double_click,
    // These letters were appended later in the list than the others, so letter codes are not
    // alphabetical: keyboard_w is 9, keyboard_b is 70 and keyboard_h is 85.
    keyboard_h,
    keyboard_i,
    keyboard_j,
    keyboard_k,
    keyboard_l,
    keyboard_n,
    keyboard_o,
    keyboard_t,
    keyboard_u,
    keyboard_y,
    pointer_back,
    pointer_middle,
};

// A control's number, as bindings and presses carry it.
constexpr std::uint8_t code(Control c) { return static_cast<std::uint8_t>(c); }

// Both the size of the name array and the bound in name_of. A name too many does not compile, but
// a name too few does and leaves an empty one at the end.
inline constexpr std::size_t kControlCount = 97;

// The JSON names, by code.
inline constexpr std::array<std::string_view, kControlCount> kControlNames{
    "keyboard_walk",
    "keyboard_shift",
    "keyboard_control",
    "keyboard_alt",
    "keyboard_r",
    "keyboard_caps_lock",
    "gamepad_left_shoulder",
    "gamepad_right_shoulder",
    "remote_long_press",
    "keyboard_w",
    "keyboard_a",
    "keyboard_s",
    "keyboard_d",
    "keyboard_space",
    "keyboard_q",
    "keyboard_e",
    "keyboard_f",
    "keyboard_m",
    "keyboard_g",
    "camera_horizontal",
    "camera_vertical",
    "camera_distance",
    "keyboard_up",
    "keyboard_down",
    "keyboard_left",
    "keyboard_right",
    "keyboard_tab",
    "keyboard_shift_tab",
    "keyboard_enter",
    "keyboard_escape",
    "keyboard_backspace",
    "keyboard_delete",
    "keyboard_home",
    "keyboard_end",
    "keyboard_select_all",
    "keyboard_text",
    "keyboard_page_up",
    "keyboard_page_down",
    "gamepad_ascend",
    "gamepad_descend",
    "gamepad_fly",
    "gamepad_use",
    "gamepad_mount",
    "gamepad_up",
    "gamepad_down",
    "gamepad_left",
    "gamepad_right",
    "gamepad_confirm",
    "gamepad_back",
    "remote_up",
    "remote_down",
    "remote_left",
    "remote_right",
    "remote_confirm",
    "remote_back",
    "pointer_move",
    "pointer_activate",
    "pointer_scroll",
    "keyboard_digit1",
    "keyboard_digit2",
    "keyboard_digit3",
    "keyboard_digit4",
    "keyboard_digit5",
    "keyboard_digit6",
    "keyboard_digit7",
    "keyboard_digit8",
    "keyboard_digit9",
    "keyboard_digit0",
    "keyboard_minus",
    "keyboard_equal",
    "keyboard_b",
    "keyboard_v",
    "keyboard_x",
    "keyboard_c",
    "pointer_secondary",
    "gamepad_dpad_up",
    "gamepad_dpad_right",
    "gamepad_dpad_down",
    "gamepad_dpad_left",
    "gamepad_view",
    "remote_play_pause",
    "keyboard_z",
    "gamepad_right_stick_click",
    "touch_roll",
    "remote_double_click",
    "keyboard_h",
    "keyboard_i",
    "keyboard_j",
    "keyboard_k",
    "keyboard_l",
    "keyboard_n",
    "keyboard_o",
    "keyboard_t",
    "keyboard_u",
    "keyboard_y",
    "pointer_back",
    "pointer_middle",
};

// The last code is 96, and 96 + 1 is 97. The assertion has to name the new last enumerator when
// one is appended. It compares the enum with the count only; the order of the names is checked in
// the test.
static_assert(static_cast<std::size_t>(Control::pointer_middle) + 1 == kControlCount);

// The device sections, by their settings-section names.
inline constexpr std::string_view kKeyboardMouseSection = "bindings.keyboard_mouse";
// Section names are compared byte for byte, here and in the section check, so these texts must
// stay as they are.
inline constexpr std::string_view kGamepadSection = "bindings.gamepad";
inline constexpr std::string_view kTouchSection = "bindings.touch";
inline constexpr std::string_view kRemoteSection = "bindings.remote";

}  // namespace qm::settings

namespace qm::controls {

// The control's code must be below kControlCount. The returned view points at a literal and stays
// valid for the whole run.
std::string_view name_of(settings::Control control);

// Every control is in exactly one section: the gamepad_ ones, the remote_ ones, touch_roll
// alone, and all keyboard, pointer and camera controls.
std::string_view section_of(settings::Control control);
// Whole-text comparison with `section_of`.
bool section_matches(settings::Control control, std::string_view section);
bool is_gamepad_control(settings::Control control);
// True for touch and remote controls too, so it does not mean keyboard.
bool is_not_gamepad_control(settings::Control control);

}  // namespace qm::controls

namespace qm::json {

template <>
struct Enum<settings::Control> {
    // Position in this array is the code, so a name reads to the enumerator at the same place. It
    // is a reference, so there is one list to maintain.
    static constexpr const auto& names = settings::kControlNames;
};

}  // namespace qm::json
