#include "qm_client/ui/text_block.hpp"

#include <algorithm>

namespace qm::ui {

namespace {

notice_card::CardFrame card_frame(const FrontMetrics& m) {
    notice_card::CardFrame frame;
    frame.unit = m.scale;
    frame.text_scale = m.text_scale;
    frame.x = m.margin_x;
    frame.width = std::max(m.content_width, 1.0f);
    // The card keeps its own margin from the edge: the room is the card's x less the margin
    // and 12 x scale.
    if (m.beside_card != 0) frame.right_limit = std::max(m.card_x, m.margin_x + 12.0f * m.scale + 1.0f);
    frame.wide = m.tv_like != 0;
    return frame;
}

}  // namespace

TextBlock layout_text_block(const notice_card::NoticeCard& block, const FrontMetrics& metrics, float margin_y) {
    TextBlock out;
    out.lines = notice_card::layout(block, card_frame(metrics), margin_y);
    out.rect = out.lines.card();
    out.height = out.lines.card_height;
    return out;
}

Rect build_button(front::FrontFrame& frame, const notice_card::NoticeCard& block, const FrontMetrics& metrics,
                  float margin_y) {
    return notice_card::draw(frame, block, card_frame(metrics), margin_y);
}

}  // namespace qm::ui
