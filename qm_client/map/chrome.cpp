/*
 * Lays out and draws the controls that float over the map: the title card, the corner buttons and
 * the hint bar. The rectangles come from functions of the view alone, and both draw_chrome and
 * point_clear_of_chrome call them, so what is drawn and what blocks a point agree. The layouts
 * build on each other: the title card makes way for the close button, and the hint bar stops short
 * of the zoom and centre buttons. Sizes are multiplied by the interface scale, and text sizes by
 * the text scale too.
 */
#include "qm_client/map/chrome.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/map/items.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::map {

namespace {

using items::figure;
using items::icon;
using items::kFont1;
using items::kFont2;
using items::text_item;
using text::FontChoice;

// The colours are matched to the fields of ScreenPalette by position, here and in kNight. Moving
// or adding a field there means the same change in both tables.
const ScreenPalette kDay{
    {0.957f, 0.945f, 0.898f, 1.0f}, {0.910f, 0.902f, 0.847f, 1.0f}, {0.875f, 0.867f, 0.808f, 1.0f},
    {0.953f, 0.945f, 0.902f, 0.949f}, {0.416f, 0.475f, 0.404f, 0.341f}, {0.141f, 0.200f, 0.165f, 1.0f},
    {0.341f, 0.400f, 0.349f, 1.0f}, {0.427f, 0.486f, 0.439f, 1.0f}, {0.416f, 0.475f, 0.404f, 0.282f},
    {0.369f, 0.439f, 0.388f, 0.533f}, {0.157f, 0.365f, 0.318f, 1.0f}};
const ScreenPalette kNight{
    {0.137f, 0.180f, 0.157f, 1.0f}, {0.180f, 0.239f, 0.208f, 1.0f}, {0.106f, 0.141f, 0.122f, 1.0f},
    {0.122f, 0.165f, 0.145f, 0.961f}, {0.651f, 0.714f, 0.639f, 0.302f}, {0.953f, 0.941f, 0.882f, 1.0f},
    {0.694f, 0.753f, 0.698f, 1.0f}, {0.533f, 0.600f, 0.545f, 1.0f}, {0.651f, 0.714f, 0.639f, 0.220f},
    {0.651f, 0.714f, 0.639f, 0.361f}, {0.553f, 0.796f, 0.725f, 1.0f}};

// Tests the rectangle widened by f on all sides, with the left and top edges included and the
// right and bottom ones not. For x = 10, width 20 and f = 4, px passes from 6 up to but not
// including 34.
bool inside_grown(const Rect& r, float f, float px, float py) {
    return px >= r[0] - f && px < r[0] + r[2] + f && py >= r[1] - f && py < r[1] + r[3] + f;
}

world_hud::WorldHudState glyph_state(const MapView& view) {
    world_hud::WorldHudState state;
    state.input_kind = view.gamepad ? 1 : 0;
    return state;
}

// Returns the width the glyph took, which glyph_width relies on. The span covers just the one
// glyph passed in.
float draw_glyph(front::FrontFrame& frame, const MapView& view, const world_hud::KeyHint& glyph, front::Point at,
                 float height) {
    const world_hud::WorldHudState state = glyph_state(view);
    parts::HudPainter painter = parts::make_painter(frame, view.hud_frame, state);
    return parts::draw_plus_glyph(painter, at, std::span(&glyph, 1), height);
}

}  // namespace

const ScreenPalette& screen_palette(bool day) { return day ? kDay : kNight; }

// Measures by drawing into a frame that is thrown away, so the measured width comes from the same
// code that draws. Each call therefore costs a full glyph drawing.
float glyph_width(const MapView& view, const world_hud::KeyHint& glyph, float height) {
    front::FrontFrame scratch;
    scratch.day = view.day;
    return draw_glyph(scratch, view, glyph, {0, 0}, height);
}

// Close must stay first in the list, because title_card_rect takes the front element. With scales
// of 1, no touch, no insets and a surface 1280 wide, right is 1280 - 28 - 4 = 1248. Close then
// starts at 1248 - 132 = 1116, zoom in at 1206, zoom out at 1164 and centre at 1122.
std::vector<MapButton> screen_buttons(const MapView& view) {
    const float s = view.ui_scale;
    const float t = view.text_scale;
    const float m = 28 * s;
    const float b = (view.touch ? 44 : 34) * s;
    // Larger text makes the close button taller, but it never gets lower than the square buttons:
    // a text scale of 1.5 gives max(34, 48) = 48.
    const float h = std::max(b, 32 * s * t);
    const float top = std::max(view.top(), m) + 4 * s;
    const float right = view.surface[0] - std::max(view.right(), m) - 4 * s;
    // A text scale below 1 does not narrow the button; only larger text widens it.
    const float w0 = std::max(t, 1.0f) * (view.touch ? 96 : 132) * s;
    std::vector<MapButton> buttons;
    buttons.push_back({kButtonClose, right - w0, top, w0, h});
    if (view.buttons_shown) {
        const float g = 8 * s;
        const float y = view.surface[1] - std::max(view.bottom(), m) - g - b;
        const float x1 = right - g - b;
        buttons.push_back({kButtonZoomIn, x1, y, b, b});
        buttons.push_back({kButtonZoomOut, x1 - (g + b), y, b, b});
        buttons.push_back({kButtonCentre, x1 - 2 * (g + b), y, b, b});
    }
    return buttons;
}

Rect title_card_rect(const MapView& view, const ScreenPalette& /*palette*/) {
    const float s = view.ui_scale;
    const float l = view.text_scale * s;
    const MapButton close = screen_buttons(view).front();
    const float title = text::measure_width(strings::text("map_title"), 17 * 1.2f * l, kFont2, 0) + 24 * s;
    const float beside = std::max(close.x - view.left() - 8 * s, 1.0f);
    float y = view.top();
    float room = beside;
    // If the title does not fit to the left of the close button, the card moves below that button
    // and may use the full width between the insets.
    if (beside < title) {
        y = close.y + close.height + 8 * s;
        room = view.surface[0] - view.right() - view.left();
    }
    float width = 0;
    float block = 0;
    if (view.region_name) {
        const float name = text::measure_width(*view.region_name, 13 * l, kFont1, 0) + 24 * s;
        // As wide as the longer of title and name, but no wider than the room; a longer name
        // wraps. The lower bound of 1 keeps the width positive on a very narrow surface.
        width = std::max(std::min(std::max(title, name), room), 1.0f);
        const float wrapped = text::measure_wrapped(*view.region_name, std::max(width - 24 * s, 1.0f), 13 * l, kFont1, 0);
        // Recovers the number of lines from the measured height, at 1.35 times the font size per
        // line. At scale 1 a line is 17.55, so 35.1 gives 2 lines. The block then uses 18 per
        // line, the line height draw_chrome passes for this text.
        const float lines = std::max(std::round(wrapped / (13 * l * 1.35f)), 1.0f);
        block = 18 * l * lines;
    } else {
        width = std::max(std::min(std::max(title, 0.0f), room), 1.0f);
    }
    return {view.left(), y, width, 24 * s + 22 * 1.2f * l + block};
}

bool hint_bar_shown(const MapView& view) { return !view.touch && !view.hints.empty(); }

// Places the hints from left to right and starts a new row when one does not fit. Positions are
// relative to the inside of the bar; draw_chrome adds the padding of 12 and 8. Each item is at
// most as wide as the inner width g.
HintLayout layout_hints(const MapView& view, const ScreenPalette& /*palette*/, float width) {
    const float s = view.ui_scale;
    const float t = view.text_scale;
    const float lh = 18 * s * t;
    const float z = 13 * s * t;
    // draw_chrome computes this glyph height again when it draws. The two must stay equal, or the
    // glyph will not match the width reserved for it here.
    const float gh = std::max(t, 1.0f) * 4 * s + lh;
    const float g = std::max(width - 24 * s, 1.0f);
    HintLayout layout;
    float row_x = 0;
    float row_y = 0;
    float tallest = 0;
    bool row_used = false;
    for (const HintItem& hint : view.hints) {
        const float gw = hint.glyph ? glyph_width(view, *hint.glyph, gh) : 0.0f;
        const float o = hint.glyph && !hint.text.empty() ? 6 * s : 0.0f;
        const float tw = std::min(text::measure_width(hint.text, z, kFont1, 0), std::max(g - gw - o - 12 * s, 1.0f));
        float th = 0;
        if (!hint.text.empty()) {
            const float wrapped = text::measure_wrapped(hint.text, std::max(tw, 1.0f), z, kFont1, 0);
            th = lh * std::max(std::round(wrapped / (1.35f * z)), 1.0f);
        }
        const float iw = std::min(o + gw + tw + 12 * s, g);
        const float ih = std::max(gh, th);
        // With g = 300, an item 100 wide at row_x = 220 would end at 320, so it moves to the next
        // row. That row starts 8 below the tallest item of the row just finished.
        if (row_used && row_x + iw > g) {
            row_y += tallest + 8 * s;
            row_x = 0;
            tallest = 0;
        }
        layout.items.push_back({row_x, row_y, iw, ih, gw});
        row_x += iw;
        tallest = std::max(tallest, ih);
        row_used = true;
    }
    // The 16 is the padding of 8 above and 8 below the rows.
    layout.height = row_y + tallest + 16 * s;
    return layout;
}

// Anchored to the bottom left. The width has to be settled first, because it decides how the hints
// wrap and so how high the bar is.
Rect hint_bar_rect(const MapView& view, const ScreenPalette& palette) {
    const float s = view.ui_scale;
    float d = view.surface[0] - view.right();
    for (const MapButton& b : screen_buttons(view)) {
        // Taking the minimum finds the leftmost of the lower buttons whatever their order. Close
        // is left out, as it sits at the top.
        if (b.kind != kButtonClose) d = std::min(d, b.x - 8 * s);
    }
    const float width = std::max(d - view.left(), 24 * s + 1);
    const float height = layout_hints(view, palette, width).height;
    return {view.left(), view.surface[1] - view.bottom() - height, width, height};
}

// True when the point is at least margin inside the view's insets and outside the margin around
// the buttons, the title card and the hint bar, if that is shown. The negated range test also
// turns away NaN coordinates, since comparisons with them are false.
bool point_clear_of_chrome(const MapView& view, const ScreenPalette& palette, front::Point point, float margin) {
    const float px = point[0];
    const float py = point[1];
    const float f = margin;
    if (!(view.left() + f <= px && px <= view.surface[0] - view.right() - f && view.top() + f <= py &&
          py <= view.surface[1] - view.bottom() - f)) {
        return false;
    }
    for (const MapButton& b : screen_buttons(view)) {
        if (inside_grown({b.x, b.y, b.width, b.height}, f, px, py)) return false;
    }
    if (inside_grown(title_card_rect(view, palette), f, px, py)) return false;
    if (hint_bar_shown(view) && inside_grown(hint_bar_rect(view, palette), f, px, py)) return false;
    return true;
}

// Rectangles follow the scales in view, while text sizes follow the text_scale and ui_scale
// arguments. The two have to agree for the text to fit its boxes.
void draw_chrome(std::int64_t focus_kind, MapZoom zoom, const MapView& view, const ScreenPalette& palette,
                 front::FrontFrame& frame, float text_scale, float ui_scale, bool reading) {
    const float s = ui_scale;
    const float ts = text_scale * ui_scale;
    const float t = view.text_scale;

    // The title card with the region's name under the title.
    const Rect card = title_card_rect(view, palette);
    frame.surfaces.push_back(figure(card, 8 * s, palette.card_fill, palette.card_border, s));
    frame.texts.push_back(text_item(strings::text("map_title"), {card[0] + 12 * s, card[1] + 12 * s, card[2], card[3] - 24 * s},
                                    17 * 1.2f * ts, 22 * 1.2f * ts, kFont2, palette.ink, false));
    if (view.region_name) {
        // The name starts 26.4 below the title, which is the title's line height of 22 * 1.2.
        frame.texts.push_back(text_item(*view.region_name,
                                        {card[0] + 12 * s, card[1] + 12 * s + 26.4f * ts, card[2] - 24 * s,
                                         card[3] - 24 * s - 26.4f * ts},
                                        13 * ts, 18 * ts, kFont1, palette.ink_soft, true));
    }

    for (const MapButton& b : screen_buttons(view)) {
        const Rect r{b.x, b.y, b.width, b.height};
        if (focus_kind == kFocusClose && b.kind == kButtonClose) {
            frame.surfaces.push_back(
                figure({b.x - 4 * s, b.y - 4 * s, b.width + 8 * s, b.height + 8 * s}, 10 * s, {}, palette.accent, 2 * s));
        }
        // Close stays usable in every state. Reading disables the other buttons, and a zoom button
        // is also disabled once the zoom is at its end in that direction.
        const bool disabled = b.kind != kButtonClose &&
                              (reading || (b.kind == kButtonZoomOut && zoom == MapZoom::Whole) ||
                               (b.kind == kButtonZoomIn && zoom == MapZoom::Near));
        const bool hovered = view.pointer_present && view.pointer[0] >= b.x && view.pointer[0] < b.x + b.width &&
                             view.pointer[1] >= b.y && view.pointer[1] < b.y + b.height;
        Colour fill = palette.fill_button;
        // A disabled button looks pressed whatever the pointer does, and a press counts only while
        // the pointer is over the button.
        if (disabled || (hovered && view.pointer_pressed)) {
            fill = palette.fill_pressed;
        } else if (hovered) {
            fill = palette.fill_hover;
        }
        front::FrontSurface surface = figure(r, 8 * s, fill, disabled ? palette.edge_disabled : palette.edge, s);
        if (disabled) surface.dash = front::Point{4 * s, 3 * s};
        frame.surfaces.push_back(surface);
        const Colour ink = disabled ? palette.ink_muted : palette.ink;
        if (b.kind != kButtonClose) {
            const std::uint8_t kind = b.kind == kButtonCentre ? 16 : b.kind == kButtonZoomOut ? 24 : 23;
            icon(frame, b.x + (b.width - 16 * s) / 2, b.y + (b.height - 16 * s) / 2, 16 * s, ink, kind);
            continue;
        }
        const std::string label = strings::text("map_close");
        const float tw = text::measure_width(label, 15 * ts, kFont1, 0);
        const float text_y = b.y + (b.height - 20 * ts) / 2;
        if (view.touch || !view.close_glyph) {
            // Icon, gap and label are centred as one group. The label starts at x + 22, which is
            // the icon's 16 plus the gap of 6.
            const float group = 16 * s + 6 * s + tw;
            const float x = b.x + (b.width - group) / 2;
            icon(frame, x, b.y + (b.height - 16 * s) / 2, 16 * s, ink, 25);
            frame.texts.push_back(
                text_item(label, {x + 22 * s, text_y, b.width, 20 * ts}, 15 * ts, 20 * ts, kFont1, palette.ink, false));
        } else {
            const float gh = b.height - 8 * s;
            const float gw = glyph_width(view, *view.close_glyph, gh);
            const float x = b.x + (b.width - (gw + 6 * s + tw)) / 2;
            draw_glyph(frame, view, *view.close_glyph, {x, b.y + 4 * s}, gh);
            frame.texts.push_back(
                text_item(label, {x + gw + 6 * s, text_y, tw, 20 * ts}, 15 * ts, 20 * ts, kFont1, palette.ink, false));
        }
    }

    // While reading, the title card and buttons above are still drawn; only the hint bar is left
    // out.
    if (reading || !hint_bar_shown(view)) return;
    const Rect bar = hint_bar_rect(view, palette);
    frame.surfaces.push_back(figure(bar, 8 * s, palette.card_fill, palette.card_border, s));
    // Must use the bar's own width: hint_bar_rect took its height from a layout at this width, and
    // another width could wrap into more rows than the bar has room for.
    const HintLayout layout = layout_hints(view, palette, bar[2]);
    for (std::size_t i = 0; i < view.hints.size() && i < layout.items.size(); ++i) {
        const HintItem& hint = view.hints[i];
        const HintPlacement& p = layout.items[i];
        const float bx = bar[0] + 12 * s + p.x;
        const float by = bar[1] + 8 * s + p.y;
        if (hint.glyph) draw_glyph(frame, view, *hint.glyph, {bx, by}, std::max(t, 1.0f) * 4 * s + 18 * s * t);
        if (!hint.text.empty()) {
            const float o = hint.glyph ? 6 * s : 0.0f;
            frame.texts.push_back(text_item(hint.text,
                                            {bx + p.glyph_width + o, by + 2 * s,
                                             std::max(p.width - p.glyph_width - o - 12 * s, 1.0f), p.height},
                                            13 * ts, 18 * ts, kFont1, palette.ink_soft, true));
        }
    }
}

}  // namespace qm::map
