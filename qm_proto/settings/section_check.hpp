#pragma once

// The settings protocol's rules for one operation, checked on the client before the
// operation is queued, so that what the server would refuse is never sent: which section
// names exist, how large values may be, what each section holds, and which macro ids and
// versions are acceptable.

#include <cstdint>

#include "qm_proto/settings/controls.hpp"
#include "qm_proto/settings/settings.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::settings {

struct SyncLimits {
    std::uint64_t largest_macro_record = 0;  // bytes; never more than 1024 is allowed
    std::uint64_t largest_section_value = 0;
};

// The check's result for an operation it accepts; any other result is a `SyncError` code.
inline constexpr std::uint8_t kAccepted = 255;

// 255, or the code of "invalid", "size" or "reserved". Keeps nothing.
std::uint8_t check_section(const settings_sync::Operation& operation, const SyncLimits& limits);

// The settings within what the "interface" check takes: each scale and camera value clamped
// to its range (one that is not a number goes back to its default), each volume at most 100.
Settings within_interface_ranges(Settings settings);

// Controls whose names begin "keyboard_".
bool is_keyboard_control(Control control);
// Controls whose names begin "gamepad_".
bool is_gamepad_control(Control control);

}  // namespace qm::settings
