/*
 * Turns a notice's text and the space it is given into placed parts, and appends them to a front
 * frame as surfaces, a mark and texts. `layout` goes from widths to heights: it measures title and
 * body unwrapped, picks the card width between two limits, wraps the body in the column that
 * leaves, and sums the height from the result. `draw` runs `layout` itself and picks its colours
 * by the frame's `day` flag, so that flag must be set before the call. Text case, sizes and letter
 * spacing must agree between the two, or the measured boxes no longer fit the drawn text.
 */
#include "qm_client/ui/notice_card.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/front/rounded.hpp"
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
    // The clamp keeps the index inside the three entries: kind 9 reads the last one, 4 units.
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
        // With x 100, a right limit of 400 and a unit of 1, the room is 400 - 100 - 12 = 288
        // pixels.
        const float room = frame.right_limit ? *frame.right_limit - x - margin : w;
        const float b = std::min({cap, room, w});
        // The minimum gives way when the space is tighter than 260 units, so it cannot pass the
        // maximum: with 200 pixels at unit 1 both limits are 200.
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
    // What the card's width holds besides text: both side paddings, the bar, the glyph and the gap
    // after it. At unit 1, text scale 1 and kind 0 that is 28 + 3 + 18 + 8 = 57, so a 260 pixel
    // card has a 203 pixel text column.
    const float chrome = 2.0f * 14.0f * u + l.accent_width + 18.0f * u * a + 8.0f * u;
    l.card_width =
        std::min(maximum, std::max(minimum, std::max(l.title_row_width, body_width) + chrome));
    // On a card narrower than its chrome the column would be zero or negative; wrapping gets at
    // least one pixel.
    l.text_column_width = std::max(l.card_width - chrome, 1.0f);
    l.body_height = l.has_body ? text::measure_wrapped(card.body, l.text_column_width, l.body_size,
                                                       text::FontChoice::InterRegular, 0.0f)
                               : 0.0f;

    l.title_line_height = 1.35f * l.title_size;
    // At unit 1 and text scale 1 the title line is 14.85 high, so the glyph's 18 sets a plain row,
    // while a badge makes it 4 + 14.85 = 18.85.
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
    // A title too long for the column is cut to it; the inset comes off because a badged title
    // starts that much further right.
    l.title_visible_width = std::min(title_width + u, l.text_column_width - badge_inset);

    l.card_left = x;
    l.card_top = top;
    l.card_height =
        2.0f * margin + l.title_row_height + (l.has_body ? 4.0f * u : 0.0f) + l.body_height;
    return l;
}

namespace {

front::Colour bytes(float r, float g, float b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

struct Theme {
    front::Colour fill;
    front::Colour body;
    std::array<front::Colour, 3> accent;  // by kind; the third also fills the badge
    front::Colour badge_text;
    front::Colour shadow;
    float shadow_drop;  // units down
    float shadow_blur;  // units
};

// The accents are in `kind` order, since `draw` indexes them with the clamped level.
Theme theme(bool day) {
    if (day)
        return {bytes(243, 241, 230, 242),
                bytes(36, 51, 42, 255),
                {bytes(40, 93, 81, 255), bytes(196, 110, 36, 255), bytes(158, 58, 52, 255)},
                bytes(249, 247, 239, 255),
                bytes(20, 34, 28, 46),
                3.0f,
                12.0f};
    return {bytes(31, 42, 37, 245),
            bytes(243, 240, 225, 255),
            {bytes(141, 203, 185, 255), bytes(240, 182, 115, 255), bytes(224, 122, 114, 255)},
            bytes(26, 36, 31, 255),
            bytes(4, 10, 8, 115),
            5.0f,
            18.0f};
}

front::FrontSurface rounded(front::Rect rect, float radius, front::Colour fill, front::Colour border, float width) {
    return front::rounded_surface(rect, radius, fill, border, width);
}

}  // namespace

ui::Rect draw(front::FrontFrame& out, const NoticeCard& card, const CardFrame& frame, float top) {
    const CardLayout l = layout(card, frame, top);
    const float u = frame.unit;
    const Theme t = theme(out.day);
    const std::uint8_t level = std::min<std::uint8_t>(card.kind, 2);
    const front::Colour accent = t.accent[level];

    front::FrontSurface body = rounded({l.card_left, l.card_top, l.card_width, l.card_height}, 14.0f * u, t.fill,
                                       accent, level == 2 ? 2.0f * u : u);
    body.shadow = front::SurfaceShadow{t.shadow, {0.0f, t.shadow_drop * u}, t.shadow_blur * u};
    out.surfaces.push_back(body);
    // The bar is filled and edged alike, so no width of its edge shows.
    out.surfaces.push_back(rounded({l.card_left + 3.0f * u, l.card_top + 6.0f * u, l.accent_width,
                                    l.card_height - 12.0f * u},
                                   l.accent_width / 2.0f, accent, accent, 0.0f));
    out.marks.push_back({{l.glyph_x, l.glyph_y}, l.glyph_size, accent, 0.0f, card.glyph});
    if (card.badge) {
        // The badge takes the level 2 accent whatever the card's own level, so a kind 1 card has a
        // badge and a bar of different colours.
        out.surfaces.push_back(rounded({l.text_x, l.title_row_top, l.title_row_width, l.title_row_height}, 3.0f * u,
                                       t.accent[2], t.accent[2], 0.0f));
    }

    front::FrontText title;
    title.text = text::upper_case(card.title);
    title.rect = {l.title_text_x, l.title_text_top, l.title_visible_width, l.title_line_height};
    title.colour = card.badge ? t.badge_text : accent;
    title.size = l.title_size;
    title.letter_spacing = 0.8f * u;
    title.font = text::FontChoice::InterBold;
    out.texts.push_back(std::move(title));
    if (l.has_body) {
        front::FrontText text;
        text.text = card.body;
        text.rect = {l.body_x, l.body_top, l.text_column_width, l.body_height};
        text.colour = t.body;
        text.size = l.body_size;
        text.wrap = true;
        // Name lookup before `::` passes over variables, so this still finds the namespace
        // although a local is called `text`.
        text.font = text::FontChoice::InterRegular;
        out.texts.push_back(std::move(text));
    }
    return l.card();
}

}  // namespace qm::notice_card
