/*
 * Turns a pane's content and its finished layout into frame entries, main pane first and dialog
 * after it. For each pane, draw sets up one Canvas, appends the box and header, then walks the
 * layout's row boxes and hands each visible one to the function for its row type. Those functions
 * get the row's rectangle and state as a RowFrame and, where a row has several targets, the
 * rectangles the layout made for them. Layout and content must belong together, since row boxes
 * refer to content rows by index. Lengths scale by s for gaps and edges and by e for text and what
 * goes with it.
 */
#pragma once

// Drawing one laid-out pane into an interface frame: its box, header, badge and back button,
// and the rows that show in its viewport. Nothing is kept between frames: hover and press come
// from the context's pointer, focus from the owner. A pane under another one (the cover) shows
// no hover, press or focus, and leaves out the rows the other one lies over.

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "qm_client/panes/canvas.hpp"
#include "qm_client/panes/measure.hpp"
#include "qm_client/panes/model.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::pane {

// The area a dialog pane covers of the pane under it: its rectangle grown by 8 px to the
// left, top and right and by 20 px downwards.
inline Rect cover_of(const Rect& dialog) {
    // Width and height also have to make up for the moved corner: a dialog at {100, 100, 300, 200}
    // gives {92, 92, 316, 228}, which ends 8 px right of it and 20 px below it.
    return Rect{dialog[0] - 8, dialog[1] - 8, dialog[2] + 16, dialog[3] + 28};
}

namespace draw_detail {

// Strict overlap of two rectangles.
inline bool overlaps(const Rect& a, const Rect& b) {
    // Rectangles that just touch don't overlap, so a row ending exactly at the viewport's top is
    // not drawn.
    return b[0] + b[2] > a[0] && b[0] < a[0] + a[2] && b[1] + b[3] > a[1] && b[1] < a[1] + a[3];
}

// One row's geometry and state, worked out once in draw. right and bottom are the far edges of r
// and must agree with it; stacked means that the row's controls lie below its name instead of
// beside it.
struct RowFrame {
    Rect r;  // the row rectangle
    float right = 0;
    float bottom = 0;
    bool focused = false;
    bool stacked = false;
};

inline void divider(Canvas& k, const RowFrame& f) {
    // Lies inside the row, on its last s of height, so it takes no room from the next row.
    k.plain_span(f.r[0], f.bottom - k.s, f.right, f.bottom, k.c.divider);
}

inline void row_focus(Canvas& k, const RowFrame& f) {
    if (!f.focused) return;
    // The ring goes around the visible part, so a row that is half scrolled away still shows a
    // closed outline.
    if (const std::optional<Rect> cut = k.clip(f.r)) k.focus_outline(*cut, 8 * k.s);
}

inline void caption(Canvas& k, const RowFrame& f, const row::Caption& r) {
    // Set against the row's bottom, so extra row height becomes space above the caption.
    k.row_text(r.text, Rect{f.r[0], f.bottom - 18 * k.e, f.r[2], 18 * k.e}, 13, 18, FontChoice::InterMedium,
               k.c.secondary, kAlignStart);
}

inline void note(Canvas& k, const RowFrame& f, const row::Note& r) {
    k.row_text(r.text, f.r, 13, 18, FontChoice::InterRegular, tone_colour(k.c, r.tone).value_or(k.c.secondary),
               kAlignStart);
}

template <typename Item>
void card(Canvas& k, const RowFrame& f, const row::Card<Item>& r, const std::vector<Rect>& parts) {
    const float s = k.s, e = k.e;
    k.clipped_box(f.r, 8 * s, k.c.control_hover, r.alert ? k.c.red : k.c.divider, r.alert ? 2 * s : s);
    // tone_icon and tone_colour cover the same tones, so finding an icon means the colour
    // dereferenced below is there.
    if (const auto icon = tone_icon(r.icon_tone)) {
        k.icon(f.r[0] + 12 * s, f.r[1] + 8 * s + e, 16 * e, *tone_colour(k.c, r.icon_tone), *icon);
    }
    // The text starts at 12s + 16e + 8s whether or not there is an icon, so cards with and without
    // one line up. The width leaves 12s free at the right.
    k.row_text(r.text, Rect{f.r[0] + 20 * s + 16 * e, f.r[1] + 8 * s, f.r[2] - 32 * s - 16 * e, f.r[3]}, 13, 18,
               FontChoice::InterRegular, k.c.text, kAlignStart);
    // The button's rectangle comes from the layout; without one the card ends after its text.
    if (!r.button || parts.empty()) return;
    const Rect& p = parts[0];
    k.clipped_box(p, 8 * s, k.over(p) ? k.c.pane_fill : k.c.control, k.c.control_edge, s);
    // In a card the focus belongs to the button, so the ring goes around that and not around the
    // whole row.
    if (f.focused) {
        if (const std::optional<Rect> cut = k.clip(p)) k.focus_outline(*cut, 8 * s);
    }
    k.row_text(r.button->label, Rect{p[0], p[1] + (p[3] - 20 * e) / 2, p[2], 20 * e}, 15, 20, FontChoice::InterMedium,
               k.c.text, kAlignCentre);
}

// Places the trailing pieces from right to left, chevron, value, then tag or chips, with `right`
// moving to the left edge of the room taken so far. The name and detail come last because, unless
// stacked, their width is what remains.
template <typename Item>
void list_item(Canvas& k, const RowFrame& f, const row::ListItem<Item>& r) {
    const float s = k.s, e = k.e;
    const Rect& v = k.viewport;
    const float x = f.r[0], y = f.r[1], w = f.r[2], h = f.r[3];
    // A row without an item can't be activated, so it gives no hover or press feedback. The fill
    // comes before the divider, error bar and focus ring, which would otherwise be covered.
    if (r.item && k.over(f.r)) {
        k.clipped_box(f.r, 6 * s, k.pressed(f.r) ? k.c.pressed : k.c.control, kTransparent, 0);
    }
    divider(k, f);
    if (r.error) k.plain_span(x, y, std::min(x + 3 * s, v[0] + v[2]), f.bottom, k.c.red);
    row_focus(k, f);
    // Top of the 22e high band that the trailing pieces share: 8s above the bottom when stacked,
    // else centred. At scale 1, a stacked row ending at 100 has it at 70, and a plain row at y 40
    // with height 44 has it at 51.
    const float line = f.stacked ? f.bottom - 8 * s - 22 * e : y + (h - 22 * e) / 2;
    float right = f.right - 12 * s;
    if (r.chevron) {
        k.icon(right - 9 * s, line + (22 * e - 9 * s) / 2, 9 * s, k.c.secondary, 98);
        // 9s for the chevron itself and 7s of gap before the next piece.
        right -= 16 * s;
    }
    if (r.value) {
        const float wv = width_of(r.value->text, 13 * e, FontChoice::InterMedium);
        const std::optional<Colour> toned = tone_colour(k.c, r.value->tone);
        // The box is 2 px wider than the measured text because row_text wraps unless told
        // otherwise, and a tiny rounding difference could break the value onto a second line.
        k.row_text(r.value->text, Rect{right - wv, line + 2 * e, wv + 2, 18 * e}, 13, 18, FontChoice::InterMedium,
                   toned.value_or(k.c.text), kAlignStart);
        right -= 4 * s + wv;
        // A toned value gets an icon before it, a plain one a pill around it. At scale 1 with
        // right at 300 and a 40 px text, the text starts at 260 and the icon spans 240 to 256,
        // leaving right at 236.
        if (const auto icon = tone_icon(r.value->tone)) {
            k.icon(right - 16 * e, line + 3 * e, 16 * e, *toned, *icon);
            right -= 4 * s + 16 * e;
        } else {
            const Rect pill{right - 4 * s, line, wv + 12 * s, 22 * e};
            if (k.inside(pill)) k.box(pill, 4 * s, k.c.control_hover, k.c.control_edge, s);
            right -= 8 * s;
        }
    }
    // The tag takes the place of the chips: a row that has both shows just the tag.
    if (r.dashed_tag) {
        const float tw = chip_run_width(s, e, *r.dashed_tag);
        right -= tw;
        const Rect tag{right, line, tw, 22 * e};
        if (k.inside(tag)) k.box(tag, 4 * s, kTransparent, k.c.control_edge, s, Point{4 * s, 3 * s});
        k.icon(right + 8 * s, line + 3 * e, 16 * e, k.c.amber, 42);
        k.row_text(*r.dashed_tag, Rect{right + 12 * s + 16 * e, line + 2 * e, tw, 18 * e}, 13, 18,
                   FontChoice::InterMedium, k.c.text, kAlignStart);
    } else if (!r.chips.empty()) {
        // The run's start is found from its full width, then the chips go left to right with 4s
        // between neighbours and 12s between groups. These gaps must match what chip_run_width
        // counts, or the run would no longer end at the right edge.
        right -= chip_run_width(s, e, r.chips);
        float cx = right;
        for (std::size_t g = 0; g < r.chips.size(); ++g) {
            if (g > 0) cx += 12 * s;
            for (std::size_t i = 0; i < r.chips[g].size(); ++i) {
                if (i > 0) cx += 4 * s;
                cx += layout_text(k, r.chips[g][i], cx, line);
            }
        }
    }
    const float tile_room = r.tile ? 10 * s + 32 * e : 0.0f;
    if (r.tile) {
        layout_text_lines(k, *r.tile, Rect{x + 12 * s, y + (h - 32 * e) / 2, 32 * e, 32 * e}, k.c.pane_fill,
                          k.c.control_edge, s, k.c.text);
    }
    const float nx = x + 12 * s + tile_room;
    // Stacked rows have the full width, as the trailing pieces lie below. Otherwise the name ends
    // 12s before them: at scale 1, with x at 0, no tile and right at 236, it gets 236 - 12 - 12 =
    // 212. The minimum of 1 keeps the width positive when the trailing pieces take everything.
    const float nw = f.stacked ? w - 24 * s - tile_room : std::max(right - 12 * s - nx, 1.0f);
    // Lines are counted with the width, size and font used for drawing below; a change in one
    // place needs the other, or the detail would overlap the name.
    const float h1 = 20 * e * static_cast<float>(count_lines(r.name, nw, 15 * e, FontChoice::InterRegular));
    const float h2 = r.detail.empty()
                         ? 0.0f
                         : 18 * e * static_cast<float>(count_lines(r.detail, nw, 13 * e, FontChoice::InterRegular));
    // Unless stacked, name and detail are centred as one block: in a 64 px row with 20 px and 18
    // px of text they start 13 px down.
    const float o = f.stacked ? 8 * s : (h - h1 - h2) / 2;
    k.row_text(r.name, Rect{nx, y + o, nw, h1}, 15, 20, r.heading ? FontChoice::InterMedium : FontChoice::InterRegular,
               k.c.text, kAlignStart);
    if (!r.detail.empty()) {
        k.row_text(r.detail, Rect{nx, y + o + h1, nw, h2}, 13, 18, FontChoice::InterRegular, k.c.secondary, kAlignStart);
    }
}

template <typename Item>
void slider(Canvas& k, const RowFrame& f, const row::Slider<Item>& r, const std::vector<Rect>& parts) {
    const float s = k.s, e = k.e;
    divider(k, f);
    row_focus(k, f);
    // The first part is the track, and the rest is placed from it. Without it the row shows its
    // divider and focus ring alone.
    if (parts.empty()) return;
    const Rect& t = parts[0];
    const float x = f.r[0], y = f.r[1], w = f.r[2], h = f.r[3];
    // Beside a track the name stops 16s before it; stacked, it has the row's width less 12s on
    // either side.
    const float nw = f.stacked ? w - 24 * s : std::max(t[0] - 16 * s - (x + 12 * s), 1.0f);
    const float hd = r.detail.empty()
                         ? 0.0f
                         : 18 * e * static_cast<float>(count_lines(r.detail, nw, 13 * e, FontChoice::InterRegular));
    const float o = f.stacked ? 8 * s : (h - 20 * e - hd) / 2;
    k.row_text(r.name, Rect{x + 12 * s, y + o, nw, 20 * e}, 15, 20, FontChoice::InterRegular, k.c.text, kAlignStart);
    if (!r.detail.empty()) {
        k.row_text(r.detail, Rect{x + 12 * s, y + o + 20 * e, nw, hd}, 13, 18, FontChoice::InterRegular, k.c.secondary,
                   kAlignStart);
    }
    // A track under 1 px has nothing to show.
    if (t[2] >= 1.0f && k.inside(t)) {
        // std::clamp hands a NaN back unchanged, so it is turned into 0 first; otherwise it would
        // reach the rectangles below.
        const auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
        const float fill = unit(r.fill);
        const float mark = unit(r.marker);
        const float top = t[1] + (t[3] - 4 * s) / 2;
        k.box(Rect{t[0], top, t[2], 4 * s}, 2 * s, k.c.control_edge, kTransparent, 0);
        k.box(Rect{t[0], top, fill * t[2], 4 * s}, 2 * s, k.c.text, kTransparent, 0);
        // The marker is a small tick centred on its value, starting 9s below the bar's top and so
        // 5s clear of the 4s high bar.
        k.plain_box(Rect{t[0] + mark * t[2] - s, top + 9 * s, 2 * s, 5 * s}, k.c.control_edge);
        // Press is asked before hover, since a pressed track is normally hovered as well.
        const Colour& knob = k.pressed(t) ? k.c.text : k.over(t) ? k.c.control_hover : k.c.control;
        // The knob's centre is on the value: a track from 100 with width 200 and fill 0.25 puts it
        // at 150, so at scale 1 the knob spans 140 to 160. At 0 and 1 it reaches 10e beyond the
        // track's end.
        k.box(Rect{t[0] + fill * t[2] - 10 * e, top + (4 * s - 20 * e) / 2, 20 * e, 20 * e}, 10 * e, knob, k.c.text,
              2 * s);
    }
    k.row_text(r.value_text, Rect{t[0] + t[2] + 8 * s, t[1] + (t[3] - 20 * e) / 2, 48 * e, 20 * e}, 15, 20,
               FontChoice::InterMedium, k.c.text, kAlignEnd, false);
}

template <typename Item>
void choice(Canvas& k, const RowFrame& f, const row::Choice<Item>& r, const std::vector<Rect>& parts) {
    const float s = k.s, e = k.e;
    divider(k, f);
    row_focus(k, f);
    const float o = f.stacked ? 8 * s : (f.r[3] - 20 * e) / 2;
    k.row_text(r.name, Rect{f.r[0] + 12 * s, f.r[1] + o, f.r[2] - 24 * s, 20 * e}, 15, 20, FontChoice::InterRegular,
               k.c.text, kAlignStart);
    // The switch form is recognised by the option texts, exactly two in the order off, on,
    // compared with the current strings. Options that hold other wording are drawn as segments.
    const bool is_switch = r.options.size() == 2 && parts.size() == 2 && r.options[0] == strings::text("controls_off") &&
                           r.options[1] == strings::text("controls_on");
    if (!is_switch) {
        layout_rows(k, parts, r.options, r.selected);
        if (parts.empty()) return;
    }
    // back() needs at least one part: a switch has two by its condition, and the other form has
    // returned above when there are none.
    const float right = parts.back()[0] + parts.back()[2];
    const float mid = parts[0][1] + parts[0][3] / 2;
    if (is_switch) {
        const bool on = r.selected == 1;
        // Set against the right edge of the last part. The 20e knob keeps 3e from the track's rim:
        // on, it spans 23e to 3e from the right edge; off, 43e to 23e.
        const Rect track{right - 46 * e, mid - 13 * e, 46 * e, 26 * e};
        if (k.inside(track)) {
            k.box(track, 13 * e, on ? k.c.accent : k.c.control_hover, on ? k.c.accent : k.c.control_edge, s);
            if (on) {
                k.box(Rect{right - 23 * e, mid - 10 * e, 20 * e, 20 * e}, 10 * e, k.c.on_accent, k.c.on_accent, 0);
            } else {
                k.box(Rect{right - 43 * e, mid - 10 * e, 20 * e, 20 * e}, 10 * e, k.c.pane_fill, k.c.control_edge, s);
            }
        }
    }
    // A selected index past the options gives an empty text instead of an out-of-range read.
    const std::string shown = r.selected < r.options.size() ? r.options[r.selected] : std::string{};
    k.row_text(shown, Rect{right - 106 * e, mid - 9 * e, 52 * e, 18 * e}, 13, 18, FontChoice::InterMedium,
               k.c.secondary, kAlignEnd, false);
}

template <typename Item>
void tabs(Canvas& k, const RowFrame& f, const row::Tabs<Item>& r, const std::vector<Rect>& parts) {
    const float s = k.s, e = k.e;
    divider(k, f);
    const std::size_t n = std::min(r.options.size(), parts.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Rect& p = parts[i];
        const bool chosen = i == r.selected;
        if (!chosen && k.over(p)) {
            // Starts 2s below the tab's top and ends 4s above its bottom, which keeps the hover
            // fill clear of the 2s high underline strip.
            k.clipped_box(Rect{p[0], p[1] + 2 * s, p[2], p[3] - 6 * s}, 6 * s, k.c.control, kTransparent, 0);
        }
        k.row_text(r.options[i], Rect{p[0], p[1] + (p[3] - 20 * e) / 2 - s, p[2], 20 * e}, 15, 20,
                   chosen ? FontChoice::InterSemiBold : FontChoice::InterMedium, chosen ? k.c.text : k.c.secondary,
                   kAlignCentre, false);
        if (chosen) {
            // Measured in the semibold font that the chosen label uses, plus 12s, but never wider
            // than the tab. At scale 1 a 60 px label in a 100 px tab gets a 72 px underline, 14 px
            // in from either side.
            const float u = std::min(width_of(r.options[i], 15 * e, FontChoice::InterSemiBold) + 12 * s, p[2]);
            k.clipped_box(Rect{p[0] + (p[2] - u) / 2, p[1] + p[3] - 2 * s, u, 2 * s}, s, k.c.accent, kTransparent, 0);
        }
    }
    // Comes after the tabs so that their hover fill and underline don't cover the ring.
    row_focus(k, f);
}

template <typename Item>
void button(Canvas& k, const RowFrame& f, const row::Button<Item>& r) {
    const float s = k.s, e = k.e;
    // A dashed button ignores the pointer altogether.
    const bool over = !r.dashed && k.over(f.r);
    Colour fill = k.c.control, label = k.c.text, border = k.c.control_edge;
    std::optional<Point> dash;
    // The states are tried in order of precedence: dashed, primary, hovered. A primary button
    // reacts to a press but not to hover.
    if (r.dashed) {
        fill = k.c.control_hover;
        border = k.c.divider;
        label = k.c.muted;
        dash = Point{4 * s, 3 * s};
    } else if (r.primary) {
        fill = k.pressed(f.r) ? k.c.text : k.c.accent;
        label = k.c.on_accent;
    } else if (over) {
        const bool down = k.pressed(f.r);
        fill = down ? k.c.pressed : k.c.control_hover;
        if (down) label = k.c.pane_fill;
    }
    k.clipped_box(f.r, 8 * s, fill, border, s, dash);
    if (f.focused) {
        if (const std::optional<Rect> shown = k.clip(f.r)) {
            const Rect& v = k.viewport;
            // The ring stands 2s outside the button's visible part. Sideways it is held within the
            // viewport, so a button as wide as the viewport has the ring on its own edges; above
            // and below it may pass the viewport by 2s.
            const float x0 = std::max((*shown)[0] - 2 * s, v[0]);
            const float x1 = std::min((*shown)[0] + (*shown)[2] + 2 * s, v[0] + v[2]);
            const float y0 = std::max((*shown)[1] - 2 * s, v[1] - 2 * s);
            const float y1 = std::min((*shown)[1] + (*shown)[3] + 2 * s, v[1] + v[3] + 2 * s);
            k.focus_outline(Rect{x0, y0, x1 - x0, y1 - y0}, 10 * s);
        }
    }
    k.row_text(r.label, Rect{f.r[0] + 8 * s, f.r[1] + (f.r[3] - 20 * e) / 2, f.r[2] - 16 * s, 20 * e}, 15, 20,
               FontChoice::InterMedium, label, kAlignCentre, false);
}

template <typename Item>
void text_field(Canvas& k, const RowFrame& f, const row::TextField<Item>& r) {
    const float s = k.s, e = k.e;
    const float x = f.r[0], y = f.r[1], w = f.r[2], h = f.r[3];
    // Label and note share one line, aligned to opposite ends, each with the full width; long ones
    // can meet in the middle.
    k.row_text(r.label, Rect{x, y, w, 16 * e}, 12, 16, FontChoice::InterMedium, k.c.secondary, kAlignStart);
    k.row_text(r.note, Rect{x, y, w, 16 * e}, 12, 16, FontChoice::InterRegular, r.error ? k.c.red : k.c.secondary,
               kAlignEnd);
    const Rect field{x, y + 16 * e + 4 * s, w, h - 16 * e - 4 * s};
    // An error colour wins over the focus colour, and either one doubles the border, so a focused
    // field in error still looks like an error.
    const Colour& border = r.error ? k.c.red : f.focused ? k.c.accent : k.c.control_edge;
    k.clipped_box(field, 8 * s, k.c.control, border, r.error || f.focused ? 2 * s : s);
    const float wv = width_of(r.value, 15 * e, FontChoice::InterRegular);
    // Moves a long value left until its end shows, with 4s spare for the caret. At scale 1 in a
    // 200 px field the inner width is 180, so a 190 px value scrolls by 4 + 190 - 180 = 14; a
    // value that fits scrolls by 0.
    const float scroll = std::max(4 * s + wv - (w - 20 * s), 0.0f);
    const Rect value_box{x + 10 * s, field[1] + (field[3] - 20 * e) / 2, w - 20 * s, 20 * e};
    if (const std::optional<Rect> shown = k.clip(value_box)) {
        // Built with text_run because row_text clips to the viewport alone, and a scrolled value
        // would then run out over the field's sides.
        front::FrontText item =
            text_run(r.value, value_box, 15, 20, FontChoice::InterRegular, k.c.text, kAlignStart, *shown, e);
        item.wrap = false;
        item.scroll = scroll;
        k.text(std::move(item));
    }
    if (f.focused) {
        // Stands s behind the value's end. In the example above that is x + 10 + 190 - 14 + 1 = x
        // + 187, within the inner edge at x + 190.
        const Rect caret{x + 10 * s + wv - scroll + s, value_box[1], 1.5f * s, 20 * e};
        if (k.inside(caret)) k.plain_box(caret, k.c.text);
    }
}

inline void chip_box(Canvas& k, const RowFrame& f, const row::ChipBox& r) {
    const float s = k.s, e = k.e;
    k.clipped_box(f.r, 8 * s, k.c.control, k.c.control_edge, 2 * s, Point{6 * s, 4 * s});
    if (r.chips.empty()) {
        k.row_text(r.hint, Rect{f.r[0], f.r[1] + (f.r[3] - 20 * e) / 2, f.r[2], 20 * e}, 15, 20,
                   FontChoice::InterRegular, k.c.secondary, kAlignCentre);
        return;
    }
    float total = 0;
    // Gaps lie between chips, so the first adds none. Chips of 30 and 50 px at scale 1 make 84,
    // and in a 200 px box they start 58 px in. Counting a gap after the last chip would push the
    // run off centre.
    for (std::size_t i = 0; i < r.chips.size(); ++i) total += chip_width(r.chips[i], s, e) + (i > 0 ? 4 * s : 0.0f);
    float cx = f.r[0] + (f.r[2] - total) / 2;
    const float cy = f.r[1] + (f.r[3] - 22 * e) / 2;
    for (const PaneChip& chip : r.chips) cx += layout_text(k, chip, cx, cy) + 4 * s;
}

inline void progress(Canvas& k, const RowFrame& f, const row::Progress& r) {
    // Drawn whole or not at all, since cutting the bar at the viewport would change the share it
    // seems to show.
    if (!k.inside(f.r)) return;
    k.box(f.r, 2 * k.s, k.c.divider, kTransparent, 0);
    const float fraction = std::isnan(r.fraction) ? 0.0f : std::clamp(r.fraction, 0.0f, 1.0f);
    // A filled part of half a pixel or less is left out: 0.01 of a 40 px bar is 0.4 px and shows
    // as empty.
    if (fraction * f.r[2] > 0.5f) k.box(Rect{f.r[0], f.r[1], fraction * f.r[2], f.r[3]}, 2 * k.s, k.c.text, kTransparent, 0);
}

template <typename Item>
void tile_grid(Canvas& k, const RowFrame& f, const row::TileGrid<Item>& r, const std::vector<Rect>& parts) {
    const float s = k.s;
    const std::size_t n = std::min(r.tiles.size(), parts.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Rect& p = parts[i];
        const row::Tile& tile = r.tiles[i];
        const bool chosen = i == r.selected;
        Colour fill = k.c.control, content = k.c.text;
        Colour border = chosen ? k.c.text : k.c.control_edge;
        // A disabled tile takes no hover or press colours, but keeps the strong border when it is
        // the chosen one.
        if (tile.disabled) {
            fill = k.c.control_hover;
            border = chosen ? k.c.text : k.c.divider;
            content = k.c.muted;
        } else if (k.over(p)) {
            fill = k.pressed(p) ? k.c.pressed : k.c.control_hover;
        }
        layout_text_lines(k, tile.content, p, fill, border, chosen ? 2 * s : s, content);
        // The grid is focused as one row, so the ring marks its chosen tile. It stands 3s outside
        // the tile, and only the tile itself has to be inside the viewport.
        if (f.focused && chosen && k.inside(p)) {
            k.focus_outline(Rect{p[0] - 3 * s, p[1] - 3 * s, p[2] + 6 * s, p[3] + 6 * s}, 6 * s);
        }
    }
}

}  // namespace draw_detail

// Appends one pane's boxes, texts and icons to the frame. `cover`: the area another pane of
// the same owner lies over (see `cover_of`).
template <typename Item>
void draw(front::FrontFrame& frame, const PaneContent<Item>& content, const PaneLayout<Item>& layout,
          const PaneContext& context, const std::type_identity_t<Slot<Item>>& focus, const std::optional<Rect>& cover) {
    using namespace draw_detail;
    const Units u = units_of(context);
    const float s = u.s, e = u.e;
    const Palette& colours = palette(context.day);
    // Under a cover the Canvas gets no pointer at all, which turns off hover for the header and
    // the rows in one place.
    const bool hover = context.pointer.has_value() && !cover;
    Canvas k{frame, layout.viewport, colours, s, e, hover ? context.pointer : std::nullopt, context.pointer_held};
    // Touch input gets no focus outlines, nor does a covered pane. Row functions learn this
    // through RowFrame's focused flag and need no test of their own.
    const bool outlines = !cover && context.input_kind != kTouchInput;
    const auto focused = [&](const Slot<Item>& item) { return outlines && same_item(item, focus); };

    // 1. The pane.
    front::FrontSurface pane_box;
    // Filled in by hand because Canvas::box takes no shadow. It must be the pane's first surface,
    // as later ones are drawn over it.
    pane_box.shadow = colours.shadow;
    pane_box.rect = layout.pane;
    pane_box.radius = 14 * s;
    pane_box.fill = colours.pane_fill;
    pane_box.border = content.card ? colours.control_edge : colours.pane_edge;
    pane_box.border_width = s;
    pane_box.shape = 1;
    frame.surfaces.push_back(pane_box);

    // 2. The back button.
    const Rect& t = layout.title;
    float title_w = t[2];
    if (layout.back_item) {
        const Rect& b = layout.back_rect;
        const Colour& fill = k.pressed(b) ? colours.pressed : k.over(b) ? colours.control_hover : colours.control;
        k.box(b, 8 * s, fill, colours.control_edge, s);
        // Touch shows an icon in place of the label. The button is part of the header, so the icon
        // skips the viewport test.
        if (context.input_kind == kTouchInput) {
            k.icon(b[0] + (b[2] - 16 * s) / 2, b[1] + (b[3] - 16 * s) / 2, 16 * s, colours.text, 25, false);
        } else {
            if (focused(layout.back_item)) k.focus_outline(b, 8 * s);
            if (content.back && !content.back->label.empty()) {
                k.text(text_run(content.back->label, Rect{b[0], b[1] + (b[3] - 20 * e) / 2, b[2], 20 * e}, 15, 20,
                                FontChoice::InterMedium, colours.text, kAlignCentre, std::nullopt, e));
            }
        }
        // The room left of the back button and an 8s gap; it limits the single-line title and the
        // badge below.
        title_w = t[2] - (b[2] + 8 * s);
    }

    // 3. The title.
    float title_size = 19 * e;
    if (content.card) {
        k.text(text_run(content.title, t, 19, 24, FontChoice::SerifSemibold, colours.text, kAlignStart, std::nullopt, e));
    } else {
        const float c = std::isnan(t[3] / e) ? 25.0f : std::clamp(t[3] / e, 25.0f, 32.0f);
        title_size = (c - 6) * e;
        front::FrontText title = text_run(content.title, Rect{t[0], t[1] + (t[3] - c * e) / 2, title_w, c * e}, c - 6, c,
                                          FontChoice::SerifSemibold, colours.text, kAlignStart, std::nullopt, e);
        title.wrap = false;
        k.text(std::move(title));
    }

    // 4. The badge.
    if (content.badge) {
        // Uses the size chosen for the title above, so the badge starts where the drawn title
        // really ends.
        const float wt = width_of(content.title, title_size, FontChoice::SerifSemibold);
        const float cw = width_of(content.badge->text, 12 * e, FontChoice::InterMedium) + 16 * e + 16 * s;
        // Follows the title by 8s unless that would pass the title's room. At scale 1, from 20
        // with 300 px of room, an 80 px badge sits at 128 after a 100 px title; after a 250 px one
        // it moves back from 278 to 240 and lies over the title's end.
        const float cx = std::min(t[0] + wt + 8 * s, t[0] + title_w - cw);
        const float cy = t[1] + (t[3] - 22 * e) / 2;
        k.box(Rect{cx, cy, cw, 22 * e}, 4 * s, colours.control_hover, colours.control_edge, s);
        const std::uint8_t tone = content.badge->tone;
        // A tone without an icon or colour of its own still gets a mark here, since the badge's
        // width always includes one.
        k.icon(cx + 6 * s, cy + 4 * e, 14 * e, tone_colour(colours, tone).value_or(colours.secondary),
               tone_icon(tone).value_or(42), false);
        k.text(text_run(content.badge->text, Rect{cx + 10 * s + 14 * e, cy + 3 * e, cw, 16 * e}, 12, 16,
                        FontChoice::InterMedium, colours.text, kAlignStart, std::nullopt, e));
    }

    // 5, 6. The rows that show.
    for (const PaneRowBox<Item>& box : layout.rows) {
        if (!overlaps(layout.viewport, box.rect)) continue;
        // Any overlap leaves out the whole row, also one the dialog hides only in part.
        if (cover && overlaps(*cover, box.rect)) continue;
        // The index comes from the layout and is checked before content.rows is read, so a box
        // without a matching row is skipped.
        if (box.row >= content.rows.size()) continue;
        const RowFrame f{box.rect, box.rect[0] + box.rect[2], box.rect[1] + box.rect[3], focused(box.item), box.stacked};
        std::visit(
            [&](const auto& r) {
                using V = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<V, row::Caption>) {
                    caption(k, f, r);
                } else if constexpr (std::is_same_v<V, row::Note>) {
                    note(k, f, r);
                } else if constexpr (std::is_same_v<V, row::Card<Item>>) {
                    card(k, f, r, box.parts);
                } else if constexpr (std::is_same_v<V, row::ListItem<Item>>) {
                    list_item(k, f, r);
                } else if constexpr (std::is_same_v<V, row::Slider<Item>>) {
                    slider(k, f, r, box.parts);
                } else if constexpr (std::is_same_v<V, row::Choice<Item>>) {
                    choice(k, f, r, box.parts);
                } else if constexpr (std::is_same_v<V, row::Tabs<Item>>) {
                    tabs(k, f, r, box.parts);
                } else if constexpr (std::is_same_v<V, row::Button<Item>>) {
                    button(k, f, r);
                } else if constexpr (std::is_same_v<V, row::TextField<Item>>) {
                    text_field(k, f, r);
                } else if constexpr (std::is_same_v<V, row::ChipBox>) {
                    chip_box(k, f, r);
                } else if constexpr (std::is_same_v<V, row::Progress>) {
                    progress(k, f, r);
                } else {
                    // The last branch takes whatever type is left, which has to be the tile grid.
                    // A new row type needs a branch of its own above, or it ends up here.
                    tile_grid(k, f, r, box.parts);
                }
            },
            content.rows[box.row]);
    }
}

// Draws a host's panes: the main pane, under the dialog pane when that is open.
template <typename Item>
void draw_host(front::FrontFrame& frame, const PaneHost<Item>& host) {
    if (!host.context) return;
    std::optional<Rect> cover;
    // The dialog's layout has to exist before the main pane is drawn, because its rectangle
    // decides which rows of the main pane are left out.
    if (host.panes[1]) cover = cover_of(host.panes[1]->layout.pane);
    if (host.panes[0]) draw(frame, host.panes[0]->content, host.panes[0]->layout, *host.context, host.focus[0], cover);
    // Drawn second so that its entries come after the main pane's. With no cover given, the dialog
    // is the pane that shows hover and focus.
    if (host.panes[1]) draw(frame, host.panes[1]->content, host.panes[1]->layout, *host.context, host.focus[1], std::nullopt);
}

}  // namespace qm::pane
