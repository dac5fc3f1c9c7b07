#pragma once

// The chat panel while a market form field takes the typing: the field with Close and Done
// at the foot of the surface, the on-screen keys above them and the newest chat lines above
// those. The drawer and the row hit test share the layout.

#include <array>
#include <vector>

#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/play.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::play {

struct KeyboardLayout {
    std::vector<RowRect> rows;
    Rect history;
};

// Whether the chat panel is showing a market field's edit.
bool form_edit_shown(const Play& play);

// The layout of the Close, field and Done rows, the key rows and the history, in pixels on a
// surface of `size` at text scale `t`.
KeyboardLayout keyboard_layout(const Play& play, std::array<float, 2> size, float t);

// Draws the edit's view into `frame` (its kind becomes the overlay's).
void draw_form_edit(const Play& play, front::FrontFrame& frame, std::array<float, 2> size, float t);

}  // namespace qm::play
