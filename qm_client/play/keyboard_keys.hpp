#pragma once

// The on-screen keyboard's keys over the world: while the chat panel is open with its keys,
// the world HUD draws them and the pointer hits them, both from this one layout. Lines of ten
// keys, then the four commands (case, space, delete, done), then Send and Close, centred over
// the action bar.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/ui/rect.hpp"

namespace qm::play {

// The unit the keys are measured in: the HUD's unit for that surface and text scale.
float keyboard_unit(const Play& play, std::array<float, 2> size, float text_scale);

// Whether the HUD draws the row as a key: a character key, one of the four commands, Send or
// Close. The chat's text field is the HUD's own chat input.
bool is_key_row(const RowAction& action);

// Where each key row lies on the surface; empty unless the chat panel shows its keys.
std::vector<std::pair<std::uint64_t, ui::Rect>> keyboard_rects(const Play& play, std::array<float, 2> size,
                                                               float text_scale);

}  // namespace qm::play
