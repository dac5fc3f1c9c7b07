#pragma once

// A notice's text block laid out against the front's metrics, and the box that shows it,
// both on the notice card: the block at the horizontal margin, as wide as its text asks
// within the content width, or within the room left of the card when it must stay beside it.

#include "qm_client/ui/front_metrics.hpp"
#include "qm_client/ui/notice_card.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::ui {

struct TextBlock {
    notice_card::CardLayout lines;  // line positions and sizes
    Rect rect;
    float height = 0;
};

// The block's top edge is the vertical margin given.
TextBlock layout_text_block(const notice_card::NoticeCard& block, const FrontMetrics& metrics, float margin_y);

// Appends the block's box (panels, icon and texts, in the frame's day or night colours) and
// returns its rectangle.
Rect build_button(front::FrontFrame& frame, const notice_card::NoticeCard& block, const FrontMetrics& metrics,
                  float margin_y);

}  // namespace qm::ui
