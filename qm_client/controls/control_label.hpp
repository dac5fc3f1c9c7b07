#pragma once

// The short text that prompts, hints and key caps show for an input control ("LB",
// "Shift+Tab", "Mouse 1", "W").

#include <cstdint>
#include <string>
#include <string_view>

#include "qm_proto/settings/controls.hpp"

namespace qm::controls {

// A fixed label for some gamepad and pointer controls; otherwise the control's name in
// CamelCase without its leading "Keyboard", "Gamepad", "Remote" and "Digit" parts.
std::string control_label(settings::Control control);

// The buttons of a remote control: its long press, arrows, confirm, back, play/pause and
// double click.
bool is_remote_control(settings::Control control);

// The glyph kind of a gamepad control's label: "L"/"R" 7, "LB"/"RB" 2, "LT"/"RT" 6,
// "LS"/"RS" 8, "Menu"/"Start" 9, "View" 10, else 1.
std::uint8_t button_glyph(std::string_view label);

}  // namespace qm::controls
