/*
 * Turns an input control into the short text shown for it and sorts controls and labels into the
 * groups that drawing needs. A label comes from a fixed table first; a control absent from it gets
 * a text derived from its identifier, so a new control has a label without an entry here. Glyphs
 * are chosen from the finished label and not from the control, which ties the glyph cases to the
 * spelling in the table.
 */
#include "qm_client/controls/control_label.hpp"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace qm::controls {

namespace {

using settings::Control;

// An entry is needed where the derived name would not do: gamepad_confirm would otherwise read
// "Confirm" instead of "A". The size is part of the type, so adding an entry means raising the 18.
constexpr std::array<std::pair<Control, std::string_view>, 18> kFixed{{
    {Control::gamepad_left_shoulder, "LB"},
    {Control::gamepad_right_shoulder, "RB"},
    {Control::keyboard_shift_tab, "Shift+Tab"},
    {Control::gamepad_ascend, "RT"},
    {Control::gamepad_descend, "LT"},
    {Control::gamepad_fly, "Y"},
    {Control::gamepad_use, "X"},
    {Control::gamepad_mount, "LS"},
    {Control::gamepad_confirm, "A"},
    {Control::gamepad_back, "B"},
    {Control::pointer_activate, "Mouse 1"},
    {Control::keyboard_minus, "-"},
    {Control::keyboard_equal, "="},
    {Control::pointer_secondary, "Mouse 2"},
    {Control::gamepad_right_stick_click, "RS"},
    {Control::remote_double_click, "Double click"},
    {Control::pointer_back, "Mouse 4"},
    {Control::pointer_middle, "Mouse 3"},
}};

// "keyboard_caps_lock" as "KeyboardCapsLock".
std::string camel_case(std::string_view snake) {
    std::string out;
    bool upper = true;
    for (const char c : snake) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upper = false;
    }
    return out;
}

}  // namespace

std::string control_label(Control control) {
    for (const auto& [fixed, label] : kFixed) {
        if (fixed == control) return std::string(label);
    }
    std::string name = camel_case(name_of(control));
    // The order matters, as "Digit" only comes to the front once "Keyboard" is gone:
    // "KeyboardDigit1" becomes "Digit1" and then "1".
    for (const std::string_view prefix : {"Keyboard", "Gamepad", "Remote", "Digit"}) {
        while (name.starts_with(prefix)) name.erase(0, prefix.size());
    }
    return name;
}

bool is_remote_control(Control control) {
    switch (control) {
        case Control::remote_long_press:
        case Control::remote_up:
        case Control::remote_down:
        case Control::remote_left:
        case Control::remote_right:
        case Control::remote_confirm:
        case Control::remote_back:
        case Control::remote_play_pause:
        case Control::remote_double_click:
            return true;
        default:
            return false;
    }
}

// Labels are compared exactly, including case. Face buttons such as "A", and an empty label, fall
// through to 1.
std::uint8_t button_glyph(std::string_view label) {
    if (label == "L" || label == "R") return 7;
    if (label == "LB" || label == "RB") return 2;
    if (label == "LT" || label == "RT") return 6;
    if (label == "LS" || label == "RS") return 8;
    if (label == "Menu" || label == "Start") return 9;
    if (label == "View") return 10;
    return 1;
}

}  // namespace qm::controls
