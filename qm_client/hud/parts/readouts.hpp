#pragma once

// Two HUD readouts: one cell of the action bar drawn from its slot record, and the status
// block in the top-left box (link banner, announcement card, breath, level row).

#include <cstddef>

#include "qm_client/hud/parts/painter.hpp"

namespace qm::parts {

// One slot cell; with `picker` the bar's picker cell, which shows only its dots.
void draw_action_slot(HudPainter& p, const Rect& rect, std::size_t slot, bool picker);

// The status block; `apart` for the frame the banner and announcement are rendered apart
// into. What a pass that does not own them appended of those two is taken back.
void draw_status_block(HudPainter& p, bool apart);

struct AnnouncementWrap {
    std::string body;
    float title_height = 0;
    float body_height = 0;
};
// The announcement's body as the card shows it in a status box `status_width` wide.
AnnouncementWrap wrap_announcement(const hud_layout::HudFrame& frame, const world_hud::Announcement& announcement,
                                   float status_width);

}  // namespace qm::parts
