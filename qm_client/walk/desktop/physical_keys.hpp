#pragma once

// The keyboard's physical keys as the walk sees them: SDL scancodes under their UI Events
// names (KeyW, Digit1, ArrowUp, NumpadAdd, ...), and the controls a key stands for on the
// HUD's route and in the walk input. A key keeps its meaning whatever the layout types.

#include <cstdint>
#include <optional>
#include <string_view>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// The UI Events name of a scancode; empty for a key the walk does not name.
std::string_view key_name(std::uint16_t scancode);
// The scancode of a UI Events name; 0 for a name the walk does not know.
std::uint16_t scancode_of(std::string_view name);

// The control a key stands for on the HUD's route (Tab by `tab_control`), if any.
std::optional<std::uint8_t> route_key_control(const Walk& walk, std::uint16_t scancode, bool pressed);
// The control a key stands for in the walk input, if any. The arrows are their own controls
// only where the walk's bindings give them a row without modifier 1; else they walk as W, S,
// A and D.
std::optional<std::uint8_t> walk_key_control(const Walk& walk, std::uint16_t scancode);

}  // namespace qm::walk
