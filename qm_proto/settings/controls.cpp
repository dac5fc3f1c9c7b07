/*
 * Looks a control's name up by its code and derives its device section from that name's prefix, so
 * nothing here keeps a second table.
 */
#include "qm_proto/settings/controls.hpp"

namespace qm::controls {

std::string_view name_of(settings::Control control) {
    // The enum's byte can hold values up to 255, so the bound is checked before the code is used
    // as an index.
    const auto code = static_cast<std::size_t>(control);
    qm::check(code < settings::kControlCount, "control code has a name");
    return settings::kControlNames[code];
}

// The sections follow the names' prefixes; "pointer_" and "camera_" controls stay with the
// keyboard.
std::string_view section_of(settings::Control control) {
    const std::string_view name = name_of(control);
    // The underscore is part of each prefix, so a new control joins a section by its name alone.
    if (name.starts_with("gamepad_")) return settings::kGamepadSection;
    if (name.starts_with("remote_")) return settings::kRemoteSection;
    if (name.starts_with("touch_")) return settings::kTouchSection;
    return settings::kKeyboardMouseSection;
}

bool section_matches(settings::Control control, std::string_view section) {
    return section_of(control) == section;
}

bool is_gamepad_control(settings::Control control) {
    return section_of(control) == settings::kGamepadSection;
}

bool is_not_gamepad_control(settings::Control control) { return !is_gamepad_control(control); }

}  // namespace qm::controls
