#pragma once

// The binding tables the program carries: the walk's default play controls, the interface
// controls of the front and the panels, and the second controller layout. Each is a bindings
// text, read afresh whenever the state that keeps it is made; nothing caches the lists.

#include <string_view>

#include "qm_proto/settings/bindings.hpp"

namespace qm::bindings {

// What the program stops with when a table does not read, by who reads it.
inline constexpr std::string_view kWalkTableStop = "valid bundled walk bindings";  // world HUD
inline constexpr std::string_view kWalkTableMapStop = "bundled walk bindings";     // world map
inline constexpr std::string_view kFrontTableStop = "valid bundled front bindings";
inline constexpr std::string_view kControllerPresetStop = "valid bundled controller preset";

// The walk's built-in list (55 rows: keyboard and mouse, touch and gamepad). Its gamepad
// rows are the "Direct Combat" layout. The world start reads it with `settings::parse_bindings`
// and returns a failure instead of stopping.
std::string_view walk_table();
// The interface controls of the screens outside the world and of the in-world panels
// (38 rows: keyboard and mouse, gamepad, remote).
std::string_view front_table();
// The "Trigger Combat" controller layout (37 gamepad rows, three modifiers).
std::string_view controller_preset_table();

// Reads a built-in table. One that does not read is a broken invariant: the program stops
// with `stop`, ": " and the reader's text.
settings::BindingList read_builtin(std::string_view table, std::string_view stop);

}  // namespace qm::bindings

namespace qm::controls {

// The controller preset read afresh: a new list on every call.
settings::BindingList controller_preset();

}  // namespace qm::controls
