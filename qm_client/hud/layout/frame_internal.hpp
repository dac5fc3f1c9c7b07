#pragma once

// What the two halves of the frame layout share while one frame is laid out.

#include <optional>

#include "qm_client/hud/layout/frame.hpp"

namespace qm::hud_layout::internal {

struct Work {
    const HudMetrics& m;
    Scales k;
    HudFrame f;
    float width = 0;   // surface
    float height = 0;
    bool portrait = false;  // taller than wide
    bool class2 = false;
    bool tv = false;
    float free_top = 0;
    std::optional<Rect> touch_column;
    float h_row = 0;
    float w_row = 0;
    float w_if = 0;
    float button = 0;  // b
    float slot = 0;    // q
    bool bar_allowed = true;

    float right(const Rect& r) const { return r.x + r.width; }
    float bottom(const Rect& r) const { return r.y + r.height; }
    float content_right() const { return right(f.content); }
    float content_bottom() const { return bottom(f.content); }
    bool chat_active() const { return m.chat_typing || m.chat_open; }
    bool collapsed_chat() const { return !chat_active(); }
};

// Centre pill, touch roll and jump, rail, recent lines, tier strip and pill label.
void lay_out_pieces(Work& w);

// The open chat box's inner controls, once the box has its final place.
void lay_out_chat_controls(Work& w);

}  // namespace qm::hud_layout::internal
