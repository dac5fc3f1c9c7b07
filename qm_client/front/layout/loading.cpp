/*
 * Draws the loading and status screens and the local scene, adding surfaces, texts and button
 * rects to the shared Body. status_card asks fit_text_width how tall its content is at a width,
 * widens the card until the content fits or the width runs out, then walks a cursor down the same
 * parts in the same order. Measuring and drawing must stay in step: a part or gap changed in one
 * needs the same change in the other. progress_screen instead stacks its lines upward from the
 * bottom margin, and local_scene sets its buttons on that margin.
 */
#include "qm_client/front/layout/loading.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front::layout {

namespace {

// Measuring and drawing both name these faces; with different ones the text would wrap at other
// places than the measured height allows for.
constexpr auto kRegular = text::FontChoice::InterRegular;
constexpr auto kMedium = text::FontChoice::InterMedium;

// The fraction as a whole percent, as it stands: above 1 it shows above 100.
std::string percent_text(float progress) {
    // 1.3 gives "130" and 0.25 gives "25". snprintf stops at the buffer's size, so a huge value is
    // cut short instead of overrunning it.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", double(progress) * 100.0);
    return strings::text_with("loading_progress", {{"percent", digits}});
}

struct Sizes {
    float p, icon, title, body, inset_x, inset_y, bar, track, block;
};

// Paddings and the bar follow m.s alone, while text sizes, the icon and the track also follow the
// text scale. The last value, block, is the track, a gap of 4 and a percent line of 18: 32 when
// both scales are 1.
Sizes sizes(const Metrics& m) {
    return {20.0f * m.s,
            18.0f * m.s * m.ts,
            20.0f * m.s * m.ts,
            15.0f * m.s * m.ts,
            12.0f * m.s,
            10.0f * m.s,
            3.0f * m.s,
            10.0f * m.s * m.ts,
            4.0f * m.s + 10.0f * m.s * m.ts + 18.0f * m.s * m.ts};
}

}  // namespace

StatusCardHeights fit_text_width(const ChoiceSection& section, float card_width, const Metrics& m) {
    const Sizes z = sizes(m);
    // The floor of 1 keeps the wrap width positive on a card narrower than its own padding.
    const float w = std::max(card_width - 2.0f * z.p, 1.0f);
    StatusCardHeights h;
    h.title_row = std::max(text::measure_wrapped(section.title, std::max(w - (z.icon + m.g), 1.0f), z.title, kMedium, 0.0f),
                           z.icon);
    h.body = section.body.empty() ? 0.0f : text::measure_wrapped(section.body, w, z.body, kRegular, 0.0f);
    // The text wraps in what the side bar and both insets leave: at scale 1 a content width of 380
    // leaves 380 - 3 - 24 = 353, the same 27 that status_card takes off when it draws.
    h.detail_box = section.detail ? 2.0f * z.inset_y + text::measure_wrapped(*section.detail,
                                                                             std::max(w - z.bar - 2.0f * z.inset_x, 1.0f),
                                                                             z.body, kRegular, 0.0f)
                                  : 0.0f;
    // Each part adds its height and one gap, so the sum ends with a gap too many, which the last
    // subtraction takes off.
    h.total = 2.0f * z.p + h.title_row + m.g;
    if (h.body > 0) h.total += m.g + h.body;
    if (h.detail_box > 0) h.total += m.g + h.detail_box;
    if (section.show_progress) h.total += z.block + m.g;
    // Reserves room by section.rows, whereas status_card places b.actions; the buttons end at the
    // bottom padding when both have the same length.
    h.total += float(section.rows.size()) * (m.B + m.g);
    h.total -= m.g;
    return h;
}

namespace internal {

void status_card(Body& b) {
    const Front& f = b.front;
    const Metrics& m = b.m;
    const ChoiceSection section = status_section(f);
    const Sizes z = sizes(m);

    const float available = m.cb - m.top;
    float width = std::min(420.0f * m.s * m.ts, m.content_width);
    StatusCardHeights h = fit_text_width(section, width, m);
    // At scale 1 the width goes 420, 483, 555.45 and so on. The cap at the content width ends the
    // loop even when the text never fits.
    while (h.total > available && width < m.content_width) {
        width = std::min(width * 1.15f, m.content_width);
        h = fit_text_width(section, width, m);
    }
    const float height = std::min(h.total, available);
    const float x = (m.W - width) / 2.0f;
    // The card rests on m.cb and grows upward from there.
    const float y = std::max(m.cb - height, m.top);
    const Rect card{x, y, width, height};
    panel(b.frame, card, 8.0f * m.s, b.pal.surface, b.pal.muted, 1.0f);
    // layout_pass reads this rect afterwards to place the notices and to detect an overlap with
    // them.
    b.frame.backdrop_rect = card;
    const auto inside = [&](const Rect& r) { return within(r, y, y + height); };

    const float w = std::max(width - 2.0f * z.p, 1.0f);
    const float xi = x + z.p;
    // The offset counts only when the content is taller than the room, so one left over from a
    // longer text cannot shift a card that fits.
    float cursor = y + z.p - (h.total > available ? f.scroll_offset : 0.0f);

    const Colour tones[] = {b.pal.good, b.pal.accent, b.pal.warning, b.pal.error, b.pal.caption};
    // Centres the icon on the title's first line, not on the whole wrapped title: at scale 1 the
    // line is 27 high and the icon 18, so it sits 4.5 down.
    const Rect icon_rect{xi, cursor + std::max(1.35f * z.title - z.icon, 0.0f) / 2.0f, z.icon, z.icon};
    // A tone above 4 takes the last colour instead of reading past the array.
    if (inside(icon_rect)) icon(b.frame, icon_rect[0], icon_rect[1], z.icon, tones[std::min<std::uint8_t>(section.tone, 4)], section.icon);
    text(b.frame, section.title, {xi + z.icon + m.g, cursor, std::max(w - (z.icon + m.g), 1.0f), h.title_row}, b.pal.text,
         z.title, kMedium, 0, card);
    cursor += h.title_row + m.g;

    if (h.body > 0) {
        text(b.frame, section.body, {xi, cursor, w, h.body}, b.pal.secondary, z.body, kRegular, 0, card);
        cursor += h.body + m.g;
    }
    if (section.detail) {
        const Rect box{xi, cursor, w, h.detail_box};
        if (inside(box)) {
            panel(b.frame, box, 5.0f * m.s, b.pal.surface_2, b.pal.surface_2, 0.0f);
            panel(b.frame, {xi, cursor, z.bar, h.detail_box}, 0.0f, b.pal.muted, b.pal.muted, 0.0f);
            text(b.frame, *section.detail,
                 {xi + 15.0f * m.s, cursor + 10.0f * m.s, std::max(w - 27.0f * m.s, 1.0f), h.detail_box - 20.0f * m.s},
                 b.pal.text, z.body, kRegular, 0, card);
        }
        // Advances even when the box was not drawn, so the parts below keep their places while
        // scrolling.
        cursor += h.detail_box + m.g;
    }
    if (section.show_progress) {
        if (inside({xi, cursor, w, z.block})) {
            panel(b.frame, {xi, cursor, w, z.track}, 3.0f * m.s, b.pal.surface_2, b.pal.muted, 1.0f);
            // The bar is clamped to its track, while the percent below shows the unclamped value.
            panel(b.frame, {xi, cursor, std::clamp(f.progress, 0.0f, 1.0f) * w, z.track}, 3.0f * m.s, b.pal.good, kGold,
                  0.0f);
            text(b.frame, percent_text(f.progress), {xi, cursor + z.track + 4.0f * m.s, w, 18.0f * m.s * m.ts},
                 b.pal.secondary, 13.0f * m.s * m.ts, kRegular, 2);
        }
        cursor += z.block + m.g;
    }
    for (std::size_t k = 0; k < b.actions.size(); ++k) {
        const Rect r{xi, cursor + float(k) * (m.B + m.g), w, m.B};
        if (inside(r)) {
            push_control(f, b.frame, b.rects, b.actions[k], k, r, m.T);
        } else {
            // A button outside the card still gets its rect, because focus_index counts through
            // rects in the order of the actions.
            b.rects.push_back(r);
        }
    }
}

void progress_screen(Body& b) {
    const Front& f = b.front;
    const Metrics& m = b.m;
    // The height of one button row stays free at the bottom, and each line is placed above the one
    // before. With H 720, my 22.4, B 35.2, g 8 and T 13.2, bl is 662.4, detail_y 630.64, percent_y
    // 602.84 and title_y 571.08.
    const float bl = m.H - m.my - m.B;
    const float detail_y = bl - m.g - 1.8f * m.T;
    const float percent_y = detail_y - m.g - 1.5f * m.T;
    const float title_y = percent_y - m.g - 1.8f * m.T;
    text(b.frame, strings::text(f.status_key), {m.mx, title_y, m.content_width, 1.8f * m.T}, b.pal.over_text, m.T,
         kRegular, 1);
    text(b.frame, percent_text(f.progress), {m.mx, percent_y, m.content_width, 1.5f * m.T}, b.pal.over_text, m.T,
         kRegular, 1);
    text(b.frame, std::string(), {m.mx, detail_y, m.content_width, 1.8f * m.T}, b.pal.over_secondary, 0.85f * m.T,
         kRegular, 1);
}

void local_scene(Body& b) {
    const Front& f = b.front;
    const Metrics& m = b.m;
    text(b.frame, strings::text("local_scene"), {m.mx, m.my, m.content_width, 1.5f * m.T}, b.pal.over_text, m.T);
    // Half the content width less the gap, so two buttons fill a narrow row; on wide windows the
    // cap of 270 takes over.
    const float bw = std::min((m.content_width - m.g) / 2.0f, 270.0f * m.s * m.ts);
    float R = m.B;
    // The tallest label sets the height for the whole row, which keeps the tops and bottoms level.
    for (const FrontAction& a : b.actions) R = std::max(R, button_height(f, a, bw, m.T, m.B));
    for (std::size_t i = 0; i < b.actions.size(); ++i) {
        push_control(f, b.frame, b.rects, b.actions[i], i, {m.mx + float(i) * (bw + m.g), m.H - m.my - R, bw, R}, m.T);
    }
}

}  // namespace internal
}  // namespace qm::front::layout
