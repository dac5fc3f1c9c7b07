/*
 * Computes where the large side panel, its standing figure and the glance popup go, as pure
 * arithmetic on the metrics and boxes passed in. side_panel_rect takes a unit and the margins
 * first, then puts the figure beside the panel or above it and centres figure and plinth as one
 * pair. glance_popup settles a width, a top and three x positions to try, and fit_glance_popup
 * turns the first that works into a card. Nothing is kept between calls.
 */
#include "qm_client/hud/layout/side_panel.hpp"

#include <algorithm>
#include <cmath>

namespace qm::hud_layout {

namespace {

float panel_unit(const HudMetrics& m) {
    const float a = std::isnan(m.ui_scale) ? 0.01f : std::max(m.ui_scale, 0.01f);
    return m.device_class == kTv ? 1.75f * a : a;
}

struct Margins {
    float top = 0;
    float bottom = 0;
    float side = 0;
};

// The copied metrics take `size`, so safe_area judges portrait or landscape by the panel's own
// surface. Opposite sides share the larger inset, and `extra_top` raises the top alone.
Margins margins(const HudMetrics& metrics, float extra_top, bool keeps_safe_area, std::array<float, 2> size,
                float a) {
    float vertical = 0;
    float side = 0;
    if (metrics.device_class == kSystemSafeArea || keeps_safe_area) {
        HudMetrics m = metrics;
        m.size = size;
        const SafeArea area = safe_area(m);
        vertical = std::max(area.top, area.bottom);
        side = std::max(area.left, area.right);
    }
    return {std::max({vertical, extra_top, 20 * a}), std::max(vertical, 20 * a), std::max(side, 20 * a)};
}

// The figure of height h and its plinth, both centred on `centre_x`, with the pair's top at y.
void place_figure(SidePanelRect& out, float centre_x, float y, float h) {
    const float d = 0.62f * h;
    const float g = 0.66f * h;
    const float e = 0.42f * g;
    // The plinth's overlap with the figure's foot: for h = 100, g is 66 and k about 6.69, so the
    // plinth starts at y + 93.31.
    const float k = g * 0.5f * 0.78f * 0.26f;
    out.figure = {centre_x - d / 2, y, d, h};
    out.plinth = {centre_x - g / 2, y + h - k, g, e};
}

// Repeats place_figure's proportions, about 1.21 h in total; change both together or the pair is
// no longer centred.
float pair_height(float h) {
    const float g = 0.66f * h;
    return h + 0.42f * g - g * 0.5f * 0.78f * 0.26f;
}

}  // namespace

float side_panel_margin(const HudMetrics& metrics, bool keeps_safe_area, std::array<float, 2> size) {
    return margins(metrics, 0, keeps_safe_area, size, panel_unit(metrics)).side;
}

SidePanelRect side_panel_rect(const SidePanelInput& in) {
    const float a = panel_unit(in.metrics);
    const float f = std::max(1.0f, in.text_scale / a);
    const float width = in.size[0];
    const float height = in.size[1];
    const Margins mg = margins(in.metrics, in.extra_top_inset, in.keeps_safe_area, in.size, a);
    const float top = mg.top;
    const float m = mg.side;
    const float room_h = std::max(height - top - mg.bottom, a);  // F
    const float room_w = std::max(width - 2 * m, a);             // H
    const float wish = 460 * a * std::min(f, 1.6f);

    SidePanelRect out;
    // 1920 by 1080 at unit 1 leaves 1880 by 1040: wider than 1196, and the 1420 beside a 460 panel
    // exceeds 38% of the room, 714.4.
    if (room_w >= 1.15f * room_h && room_w - wish >= 0.38f * room_w) {
        const float panel_w = std::min(wish, 0.56f * room_w);
        const float right = std::min(width - m, 0.92f * width);
        out.panel = {right - panel_w, top, panel_w, room_h};
        const float area = std::max(out.panel.x - m - 20 * a, a);
        const float h = std::min(0.6f * room_h, 1.25f * area);
        place_figure(out, m + area / 2, top + (room_h - pair_height(h)) / 2, h);
        out.stacked = false;
    } else {
        float area = std::min(0.34f * room_h, 0.9f * room_w);
        // The text gets 8 units of air, but the 0.6 cap comes last and wins, so a very tall
        // announcement can outgrow the area.
        if (in.announcement_height) area = std::min(std::max(area, 8 * a + *in.announcement_height), 0.6f * room_h);
        const float h = 0.72f * area;
        place_figure(out, m + room_w / 2, top + (area - pair_height(h)) / 2, h);
        out.panel = {m, top + area, room_w, room_h - area};
        out.stacked = true;
    }
    out.margin = 20 * a;
    out.heading_size = 30 * in.text_scale;
    return out;
}

std::optional<GlancePopup> fit_glance_popup(float x, float top, const Rect& anchor, const Rect& bounds, float u,
                                            float t, std::span<const Rect> obstacles) {
    const float gap = 8 * u;
    const float pad = 9 * u;
    const float e = std::max(t, 1.0f);
    const float row = 32 * u * e;
    const float text_h = 36 * u * t + 8 * u;
    const float w = std::max(194 * u, 192 * u * e + 18 * u);
    // The left bound is applied last and wins when the card is wider than the bounds.
    x = std::max(std::min(x, bounds.x + bounds.width - w), bounds.x);
    float bottom = bounds.y + bounds.height;
    const auto visit = [&](const Rect& o) {
        if (!(o.width > 0)) return;
        if (!(o.x < x + w + gap && x < o.x + o.width + gap)) return;
        // 96 units is the smallest picture accepted below. An obstacle starting nearer than that
        // pushes the card under it; a later one is judged against the moved top, so order matters.
        if (o.y < top + 96 * u) {
            top = std::max(top, o.y + o.height + gap);
        } else {
            bottom = std::min(bottom, o.y - gap);
        }
    };
    for (const Rect& o : obstacles) visit(o);
    visit(anchor);
    const float side = std::min(176 * u, bottom - top - row - text_h - 2 * pad - gap);
    if (!(side >= 96 * u)) return std::nullopt;
    GlancePopup p;
    p.frame = {x, top, w, row + side + text_h + 2 * pad + gap};
    p.picture = {x + (w - side) / 2, top + pad, side, side};
    const float row_y = top + pad + side + gap;
    p.side_cell = {x + w - pad - 72 * u * e, row_y, 72 * u * e, row};
    p.text_box = {x + pad, row_y + row + gap / 2, w - 2 * pad, text_h - gap / 2};
    return p;
}

std::optional<GlancePopup> glance_popup(const Rect& anchor, bool vertical, const Rect& bounds, float u, float t,
                                        std::span<const Rect> obstacles) {
    const float gap = 8 * u;
    const float e = std::max(t, 1.0f);
    const float w = std::max(194 * u, 192 * u * e + 18 * u);
    float top = 0;
    float x = 0;
    if (vertical) {
        top = bounds.y;
        const bool right = bounds.x + bounds.width / 2 > anchor.x + anchor.width / 2;
        x = right ? anchor.x + anchor.width + gap : anchor.x - gap - w;
    } else {
        top = std::max(anchor.y + anchor.height + gap, bounds.y);
        x = anchor.x + (anchor.width - w) / 2;
    }
    if (w > bounds.width) return std::nullopt;
    // Each attempt gets the original top, because fit_glance_popup moves its own copy.
    for (float at : {x, bounds.x + bounds.width - w, bounds.x}) {
        if (auto p = fit_glance_popup(at, top, anchor, bounds, u, t, obstacles)) return p;
    }
    return std::nullopt;
}

}  // namespace qm::hud_layout
