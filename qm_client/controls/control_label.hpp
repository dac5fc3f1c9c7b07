#pragma once

// The short text that prompts, hints and key caps show for an input control ("LB",
// "Shift+Tab", "Mouse 1", "W").

#include <string>

#include "qm_proto/settings/controls.hpp"

namespace qm::controls {

// A fixed label for some gamepad and pointer controls; otherwise the control's name in
// CamelCase without its leading "Keyboard", "Gamepad", "Remote" and "Digit" parts.
std::string control_label(settings::Control control);

// The buttons of a remote control: its long press, arrows, confirm, back, play/pause and
// double click.
bool is_remote_control(settings::Control control);

}  // namespace qm::controls
