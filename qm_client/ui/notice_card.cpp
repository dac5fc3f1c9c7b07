#include "qm_client/ui/notice_card.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::notice_card {

CardLayout layout(const NoticeCard& card, const CardFrame& frame, float top) {
    const float u = frame.unit;
    const float a = frame.text_scale;
    const float x = frame.x;
    const float w = frame.width;
    constexpr float kAccent[] = {3.0f, 3.5f, 4.0f};

    CardLayout l;
    l.accent_width = kAccent[std::min<std::uint8_t>(card.kind, 2)] * u;
    const std::string title = text::upper_case(card.title);
    l.title_size = 11.0f * u * a;
    const float title_width =
        text::measure_width(title, l.title_size, text::FontChoice::InterBold, 0.8f * u);
    const float badge_inset = card.badge ? 5.0f * u : 0.0f;
    const float badge_gap = card.badge ? 4.0f * u : 0.0f;
    const float margin = 12.0f * u;
    l.badge = card.badge ? 1 : 0;

    float minimum = w;
    float maximum = w;
    if (!frame.fixed_width) {
        float cap = frame.wide ? 640.0f * u : 540.0f * u;
        if (!frame.wide && frame.narrow) cap = std::min(cap, 0.46f * w);
        const float room = frame.right_limit ? *frame.right_limit - x - margin : w;
        const float b = std::min({cap, room, w});
        minimum = std::min(260.0f * u, b);
        maximum = b;
    }
    check(!std::isnan(minimum) && !std::isnan(maximum) && minimum <= maximum,
          "notice card width limits");

    l.body_size = 15.0f * u * a;
    l.has_body = !card.body.empty();
    const float body_width =
        l.has_body
            ? text::measure_width(card.body, l.body_size, text::FontChoice::InterRegular, 0.0f) + u
            : 0.0f;
    l.title_row_width = title_width + u + 2.0f * badge_inset;
    const float chrome = 2.0f * 14.0f * u + l.accent_width + 18.0f * u * a + 8.0f * u;
    l.card_width =
        std::min(maximum, std::max(minimum, std::max(l.title_row_width, body_width) + chrome));
    l.text_column_width = std::max(l.card_width - chrome, 1.0f);
    l.body_height = l.has_body ? text::measure_wrapped(card.body, l.text_column_width, l.body_size,
                                                       text::FontChoice::InterRegular, 0.0f)
                               : 0.0f;

    l.title_line_height = 1.35f * l.title_size;
    l.title_row_height = std::max(badge_gap + l.title_line_height, 18.0f * u * a);
    l.title_row_top = top + margin;
    l.body_top = l.title_row_top + l.title_row_height + 4.0f * u;

    l.glyph_x = x + 14.0f * u + l.accent_width;
    l.text_x = l.glyph_x + 18.0f * u * a + 8.0f * u;
    l.body_x = l.text_x;
    l.glyph_size = 18.0f * u * a;
    l.glyph_y = l.title_row_top + (l.title_row_height - l.glyph_size) / 2.0f;
    l.title_text_x = l.text_x + badge_inset;
    l.title_text_top = l.title_row_top + (l.title_row_height - l.title_line_height) / 2.0f;
    l.title_visible_width = std::min(title_width + u, l.text_column_width - badge_inset);

    l.card_left = x;
    l.card_top = top;
    l.card_height =
        2.0f * margin + l.title_row_height + (l.has_body ? 4.0f * u : 0.0f) + l.body_height;
    return l;
}

}  // namespace qm::notice_card
