#pragma once

// Where the HUD and everything drawn over the world see a control before the walk input does:
// the swallow list of controls held through an input block, and the HUD's own handling.
// The HUD's overlays and its swallow list are not part of the walk yet, so for now nothing
// is swallowed and nothing is taken: every control reaches the walk input.

#include <cstdint>

#include "qm_client/walk/walk.hpp"

namespace qm::hud_input {

// Whether the control is one held through an input block, to be swallowed until released.
bool held_key_index(walk::Walk& walk, std::uint8_t control, bool pressed);

// Whether the HUD took the control.
bool handle_control(walk::Walk& walk, std::uint8_t control, bool pressed);

}  // namespace qm::hud_input
