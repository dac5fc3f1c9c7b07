/*
 * Turns a pane's content and context into rectangles in two passes. The first stacks the rows from
 * y 0 and sums their height, with a helper for each larger row kind giving height and hit parts;
 * the second uses that sum to size the pane and its viewport, then moves rows and parts to their
 * final place, less the clamped scroll. Drawing and focus scrolling both work from the resulting
 * layout. Scrolling to a focus measures the stored layout, changes the host's scroll and builds
 * the layout again, so the stored scroll and layout have to match beforehand.
 */
#pragma once

// Laying a pane out: every row's rectangle and hit parts, the header and the scrolled list
// viewport, from the content and the context alone; and bringing the focused row into view.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "qm_client/panes/measure.hpp"
#include "qm_client/panes/model.hpp"

namespace qm::pane {

namespace layout_detail {

// What a helper reports for one row. The height leaves out the gap between rows, and the parts use
// the same list coordinates as the top that was passed in. Stacked means that the controls go
// below the name because they did not fit beside it.
struct Placed {
    float height = 0;
    std::vector<Rect> parts;
    bool stacked = false;
};

// Compares the window, not the pane's area; a square window does not count as portrait.
inline bool portrait(const PaneContext& c) { return c.window[1] > c.window[0]; }

// The pane's outer width W.
template <typename Item>
float pane_width(const PaneContent<Item>& content, const PaneContext& c, const Units& u) {
    const float area_w = c.area[2];
    if (content.card) {
        const float base = c.device_class == 2 && !portrait(c) ? 520.0f : 360.0f;
        return std::min(base * u.e, area_w);
    }
    if (c.device_class == 2 && portrait(c)) return area_w;
    return std::min(content.width * u.e, area_w);
}

// A caption that does not open the list gets 6 * u.s of extra height, on top of the usual gap
// between rows.
inline Placed caption(bool first, const Units& u) { return {first ? 18 * u.e : 6 * u.s + 18 * u.e, {}, false}; }

inline Placed note(const row::Note& r, float iw, const Units& u) {
    return {static_cast<float>(count_lines(r.text, iw, 13 * u.e, FontChoice::InterRegular)) * 18 * u.e, {}, false};
}

template <typename Item>
Placed card(const row::Card<Item>& r, float iw, float top, const Units& u) {
    const float lines = static_cast<float>(
        count_lines(r.text, iw - 24 * u.s - 16 * u.e - 8 * u.s, 13 * u.e, FontChoice::InterRegular));
    const float body = std::max(lines * 18 * u.e, 16 * u.e);
    Placed p{body + 16 * u.s, {}, false};
    if (r.button) {
        const float b = u.touch(32 * u.e);
        p.parts.push_back(Rect{26 * u.s, top + body + 16 * u.s, iw - 24 * u.s, b});
        p.height += 8 * u.s + b;
    }
    return p;
}

template <typename Item>
Placed list_item(const row::ListItem<Item>& r, float iw, const Units& u) {
    const float reserve = r.tile ? 10 * u.s + 32 * u.e : 0.0f;
    // A dashed tag takes the place of the chips, so just one of the two is measured.
    float trailing = r.dashed_tag ? chip_run_width(u.s, u.e, *r.dashed_tag) : chip_run_width(u.s, u.e, r.chips);
    if (r.value) trailing += width_of(r.value->text, 13 * u.e, FontChoice::InterMedium) + 20 * u.e;
    if (r.chevron) trailing += 16 * u.s;
    const float name_w = width_of(r.name, 15 * u.e, FontChoice::InterRegular);
    float avail = iw - 24 * u.s - reserve;
    // With units of 1, an iw of 372, no tile and just a chevron, 348 px are available and names up
    // to 348 - 12 - 16 = 320 px keep the chevron beside them. A row with nothing trailing never
    // stacks; its name wraps instead.
    const bool stacked = trailing > 0 && avail < name_w + 12 * u.s + trailing;
    // Text is measured in the width left after the trailing content, so this has to come before
    // the line counts. A stacked row keeps the full width and pays with an additional line below.
    if (!stacked) avail -= trailing + 12 * u.s;
    float text_h = static_cast<float>(count_lines(r.name, avail, 15 * u.e, FontChoice::InterRegular)) * 20 * u.e;
    if (!r.detail.empty()) {
        text_h += static_cast<float>(count_lines(r.detail, avail, 13 * u.e, FontChoice::InterRegular)) * 18 * u.e;
    }
    if (stacked) text_h += 22 * u.e + 4 * u.s;
    const float h = std::max(std::max(text_h, r.tile ? 32 * u.e : 0.0f) + 16 * u.s, u.touch(40 * u.e));
    return {h, {}, stacked};
}

template <typename Item>
Placed slider(const row::Slider<Item>& r, float iw, float top, const Units& u) {
    const float o = std::max(168 * u.e, 120 * u.s);
    const float name_w = width_of(r.name, 15 * u.e, FontChoice::InterRegular);
    // Stacks when the name, the gaps, the full track and the 48 * u.e beside the track do not fit
    // within the row's 12 * u.s insets.
    const bool stacked = name_w + 16 * u.s + 8 * u.s + o + 48 * u.e > iw - 24 * u.s;
    // Only a stacked track may shrink. With units of 1 and an iw of 80 it comes to 80 - 24 - 8 -
    // 48 = 0, a track without width.
    const float tw = stacked ? std::min(o, iw - 24 * u.s - 8 * u.s - 48 * u.e) : o;
    const float th = u.touch(24 * u.e);
    float detail = 0;
    if (!r.detail.empty()) {
        const float within = stacked ? iw - 24 * u.s : iw - 24 * u.s - 8 * u.s - o - 48 * u.e - 16 * u.s;
        detail = static_cast<float>(count_lines(r.detail, within, 13 * u.e, FontChoice::InterRegular)) * 18 * u.e;
    }
    const float p = detail + 20 * u.e + 16 * u.s;
    // Works back from the inner right edge, iw + 2 * u.s, which is the 14 * u.s margin plus iw
    // less a 12 * u.s inset. With units of 1 and an iw of 372 that edge is 374, and a 168 px track
    // runs from 150 to 318.
    const float x = iw + 2 * u.s - 48 * u.e - 8 * u.s - tw;
    if (!stacked) {
        const float h = u.touch(std::max(p, 48 * u.e));
        return {h, {Rect{x, top + (h - th) / 2, tw, th}}, false};
    }
    const float h = p + 4 * u.s + th;
    return {h, {Rect{x, top + h - 8 * u.s - th, tw, th}}, true};
}

template <typename Item>
Placed choice(const row::Choice<Item>& r, float iw, float top, const Units& u) {
    const std::vector<float> widths = option_widths(u.s, u.e, u.d, r.options);
    float sum = 0;
    for (const float w : widths) sum += w;
    const float name_w = width_of(r.name, 15 * u.e, FontChoice::InterRegular);
    const float b = u.touch(32 * u.e);
    const float hr = std::max(16 * u.s + b, 48 * u.e);
    // With units of 1, an iw of 372 and options 150 px wide in total, a name of up to 348 - 16 -
    // 150 = 182 px keeps them beside it.
    const bool stacked = name_w + 16 * u.s + sum > iw - 24 * u.s;
    Placed p;
    p.stacked = stacked;
    // The options do not fit on one line even without the name, so each gets a full-width line of
    // its own. Three options of 32 px make a row of 3 * 32 + 40 = 136 px.
    if (sum > iw - 24 * u.s) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            p.parts.push_back(Rect{26 * u.s, top + 12 * u.s + 20 * u.e + static_cast<float>(i) * b, iw - 24 * u.s, b});
        }
        p.height = static_cast<float>(widths.size()) * b + 20 * u.s + 20 * u.e;
        return p;
    }
    // Options on one line are aligned to the right, at the same inner edge as a slider's value
    // column.
    float x = iw + 2 * u.s - sum;
    const float y = stacked ? top + 12 * u.s + 20 * u.e : top + (hr - b) / 2;
    for (const float w : widths) {
        p.parts.push_back(Rect{x, y, w, b});
        x += w;
    }
    p.height = stacked ? b + 20 * u.s + 20 * u.e : hr;
    return p;
}

template <typename Item>
Placed tabs(const row::Tabs<Item>& r, float iw, float top, const Units& u) {
    const float h = u.touch(36 * u.e);
    const std::size_t n = r.options.size();
    // The lower bound of 1 avoids dividing by zero; without options the row keeps its height but
    // has no parts.
    const float q = iw / static_cast<float>(std::max<std::size_t>(n, 1));
    Placed p{h, {}, false};
    for (std::size_t i = 0; i < n; ++i) p.parts.push_back(Rect{14 * u.s + static_cast<float>(i) * q, top, q, h});
    return p;
}

template <typename Item>
Placed tile_grid(const row::TileGrid<Item>& r, float iw, float top, const Units& u) {
    const float c = u.touch(48 * u.e);
    const float pitch = 8 * u.s + c;
    // The added 8 * u.s makes up for the last tile having no gap after it. With units of 1, 48 px
    // tiles and an iw of 372, (8 + 372) / 56 rounds down to 6 columns.
    const float fit = std::floor((8 * u.s + iw) / pitch);
    const std::size_t n = r.tiles.size();
    // Converting a float that is infinite, not a number or too large to an integer is undefined,
    // so such values become 0 here and then one column.
    std::size_t k = fit >= 1.0f && fit < 1e6f ? static_cast<std::size_t>(fit) : 0;
    k = k == 0 ? 1 : std::min(k, std::max<std::size_t>(n, 1));
    Placed p;
    for (std::size_t i = 0; i < n; ++i) {
        p.parts.push_back(Rect{14 * u.s + static_cast<float>(i % k) * pitch, top + static_cast<float>(i / k) * pitch, c, c});
    }
    // Rounds the row count up: 8 tiles in 6 columns give 2 rows, 104 px high with 48 px tiles. An
    // empty grid still takes the height of one row.
    const float rows = static_cast<float>(std::max<std::size_t>((n + k - 1) / k, 1));
    p.height = (rows - 1) * 8 * u.s + rows * c;
    return p;
}

template <typename Item>
Placed place(const PaneRow<Item>& r, bool first, float iw, float top, const Units& u) {
    return std::visit(
        [&](const auto& v) -> Placed {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, row::Caption>) {
                return caption(first, u);
            } else if constexpr (std::is_same_v<V, row::Note>) {
                return note(v, iw, u);
            } else if constexpr (std::is_same_v<V, row::Card<Item>>) {
                return card(v, iw, top, u);
            } else if constexpr (std::is_same_v<V, row::ListItem<Item>>) {
                return list_item(v, iw, u);
            } else if constexpr (std::is_same_v<V, row::Slider<Item>>) {
                return slider(v, iw, top, u);
            } else if constexpr (std::is_same_v<V, row::Choice<Item>>) {
                return choice(v, iw, top, u);
            } else if constexpr (std::is_same_v<V, row::Tabs<Item>>) {
                return tabs(v, iw, top, u);
            } else if constexpr (std::is_same_v<V, row::Button<Item>>) {
                return Placed{u.touch(40 * u.e), {}, false};
            } else if constexpr (std::is_same_v<V, row::TextField<Item>>) {
                return Placed{4 * u.s + 16 * u.e + u.touch(40 * u.e), {}, false};
            } else if constexpr (std::is_same_v<V, row::ChipBox>) {
                return Placed{56 * u.e, {}, false};
            } else if constexpr (std::is_same_v<V, row::Progress>) {
                return Placed{4 * u.s, {}, false};
            } else {
                return tile_grid(v, iw, top, u);
            }
        },
        r);
}

}  // namespace layout_detail

// The highest scroll of a laid-out pane: content height less viewport height, not below 0.
template <typename Item>
float highest_scroll(const PaneLayout<Item>& layout) {
    const float highest = layout.content_height - layout.viewport[3];
    return highest > 0 ? highest : 0.0f;
}

// Expects a highest of 0 or more, as highest_scroll returns.
inline float clamp_scroll(float scroll, float highest) {
    if (!(scroll > 0)) return 0.0f;  // also a scroll that is not a number
    return std::min(scroll, highest);
}

template <typename Item>
PaneLayout<Item> build_list_pane(const PaneContent<Item>& content, const PaneContext& context, float scroll) {
    using namespace layout_detail;
    const Units u = units_of(context);
    const Rect& area = context.area;
    const float w = pane_width(content, context, u);
    const float iw = w - 28 * u.s;
    const float ht = content.card
                         ? static_cast<float>(count_lines(content.title, iw, 17 * u.e, FontChoice::SerifSemibold)) * 22 * u.e
                         : u.touch(40 * u.e);

    PaneLayout<Item> out;
    float y = 0;
    for (std::size_t i = 0; i < content.rows.size(); ++i) {
        const PaneRow<Item>& r = content.rows[i];
        if (i > 0) {
            const bool both_items = kind_of<Item>(r) == PaneRowKind::ListItem &&
                                    kind_of<Item>(content.rows[i - 1]) == PaneRowKind::ListItem;
            // Rows are 8 * u.s apart, except that neighbouring list items touch. Two 40 px buttons
            // span 0 to 40 and 48 to 88 with units of 1.
            if (!both_items) y += 8 * u.s;
        }
        Placed placed = place<Item>(r, i == 0, iw, y, u);
        // Boxes are added in content order, one for each row, so a box and its row share an index.
        out.rows.push_back(PaneRowBox<Item>{std::move(placed.parts), row_item<Item>(r), i,
                                            Rect{14 * u.s, y, iw, placed.height}, placed.stacked});
        y += placed.height;
    }
    out.content_height = y;

    const float chrome = 14 * u.s + ht + 8 * u.s + 14 * u.s;
    float hp = 0;
    float py = 0;
    if (content.card) {
        // A card is as high as its content needs, up to the area's height, and is centred in the
        // area.
        hp = std::min(chrome + y, area[3]);
        py = area[1] + (area[3] - hp) / 2;
    } else {
        py = area[1];
        hp = area[3];
        if (context.device_class == 0 && context.band) {
            const auto [top, bottom] = *context.band;
            py = top;
            // The pane fits its content but stays within the band, unless the band is too short:
            // the lower limit keeps room for one 40 * u.e control. With a chrome of 76 and a band
            // of 100, the limit is 116 and a long list still gets a 40 px viewport.
            hp = std::min(chrome + y, std::max(bottom - top, u.touch(40 * u.e) + chrome));
        } else if (context.device_class == 2 && portrait(context)) {
            hp = std::min(chrome + y, area[3]);
        }
    }
    const float px = area[0] + (area[2] - w) / 2;
    out.pane = Rect{px, py, w, hp};
    out.title = Rect{px + 14 * u.s, py + 14 * u.s, iw, ht};
    const float ly = py + 14 * u.s + ht + 8 * u.s;
    // Spans the pane's full width, margins included, and drops to zero height when the chrome
    // alone fills the pane.
    out.viewport = Rect{px, ly, w, std::max(hp - chrome, 0.0f)};

    // Needs the content height and the viewport set above. The clamped value is used for this
    // layout alone; the caller's scroll is left as it was.
    const float clamped = clamp_scroll(scroll, highest_scroll(out));
    // Rows scrolled out of the viewport keep their boxes and get rectangles outside it, which is
    // what lets scroll_to_focus find them.
    for (PaneRowBox<Item>& box : out.rows) {
        box.rect[0] += px;
        box.rect[1] += ly - clamped;
        for (Rect& part : box.parts) {
            part[0] += px;
            part[1] += ly - clamped;
        }
    }
    if (content.back) {
        // For touch input the button is a square as high as the header, and the label's width
        // plays no part.
        const float bw = context.input_kind == kTouchInput
                             ? ht
                             : 24 * u.s + width_of(content.back->label, 15 * u.e, FontChoice::InterMedium);
        out.back_rect = Rect{px + w - 14 * u.s - bw, py + 14 * u.s, bw, ht};
        out.back_item = content.back->item;
    }
    return out;
}

// Scrolls the chosen pane so that its focused row shows, and lays it out again when the
// scroll changed; nothing without a context, a pane, a focus or a row of that item.
template <typename Item>
void scroll_to_focus(PaneHost<Item>& host, std::size_t which) {
    // The range check has to come first, as the later tests index with which.
    if (which > 1 || !host.context || !host.panes[which] || !host.focus[which]) return;
    Pane<Item>& pane = *host.panes[which];
    const PaneLayout<Item>& layout = pane.layout;
    const auto box = std::find_if(layout.rows.begin(), layout.rows.end(),
                                  [&](const PaneRowBox<Item>& b) { return same_item(b.item, host.focus[which]); });
    if (box == layout.rows.end()) return;
    float scroll = host.scroll[which];
    const float dy = box->rect[1] - layout.viewport[1];
    if (dy < 0) {
        scroll += dy;
    } else {
        // With a 68 px viewport and a 40 px row 48 px down, over is 40 + 48 - 68 = 20, and
        // scrolling by 20 shows the row's end. A row taller than the viewport has an over larger
        // than dy; taking the smaller one stops with its top at the viewport's top.
        const float over = box->rect[3] + dy - layout.viewport[3];
        if (over > 0) scroll += std::min(over, dy);
    }
    scroll = clamp_scroll(scroll, highest_scroll(layout));
    if (scroll == host.scroll[which]) return;
    host.scroll[which] = scroll;
    // Replaces the layout that the local reference and the found box point into, so neither box
    // nor old rectangles may be used after this.
    pane.layout = build_list_pane(pane.content, *host.context, scroll);
}

}  // namespace qm::pane
