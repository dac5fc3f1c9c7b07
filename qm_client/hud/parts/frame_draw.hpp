#pragma once

// The drawing step of the world HUD: every piece the frame layout placed, painted from the
// HUD part of the play state into the front frame that goes over the world. The layout is
// never moved here; what moves is driven by timers in the state.

#include <optional>
#include <span>
#include <vector>

#include "qm_client/hud/parts/painter.hpp"

namespace qm::parts {

// Draws the HUD of `hud` into `frame` with the day or night theme of the frame's day flag.
void draw_hud_frame(front::FrontFrame& frame, const hud_layout::HudFrame& hud, const world_hud::WorldHudState& state);

// The 24 cells of the slot grid over the bar (slot number and square), or none without a bar.
std::vector<hud_layout::SlotCell> bar_slot_grid(const hud_layout::HudFrame& frame);
inline std::vector<hud_layout::SlotCell> slot_picker_cells(const hud_layout::HudFrame& frame) {
    return bar_slot_grid(frame);
}

// The status column's top entry rendered apart: a fresh frame holding it, with where it
// sits. None when the state does not ask for it or the entry has no height.
struct StatusEntry {
    front::FrontFrame frame;
    Rect place;
    float width = 0;
    float height = 0;
};
std::optional<StatusEntry> draw_status_entry(const hud_layout::HudFrame& hud, const front::FrontFrame& like,
                                             const world_hud::WorldHudState& state);

// Key caps joined by plus signs from `origin`, vertically centred on the cap height; returns
// the width taken.
float draw_plus_glyph(HudPainter& p, front::Point origin, std::span<const world_hud::KeyHint> keys, float min_height);

// One key cap whose right edge is at `point` (its middle at the point's y); returns its width.
float draw_caption_box(HudPainter& p, const world_hud::KeyHint& key, front::Point point, float size);

// The night bar palette's and the HUD palette's colours the frame drawing reads.
struct HudPalette {
    Colour bar_fill, bar_border, unread_dot, notice_fill, notice_text, notice_border;
};
const HudPalette& hud_palette(bool day);

}  // namespace qm::parts
