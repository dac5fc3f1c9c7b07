/*
 * Computes the rectangles of the HUD for one screen size and set of metrics. hud_frame derives the
 * scales, puts them in a shared Work record with the frame being built, and runs the layout steps
 * in a fixed order. Early steps narrow the content area and place boxes provisionally; lay_out_bar
 * then fits the bar and moves the chat box and interface button out of its way. occupied_rects
 * reads a finished frame and lists the areas its pieces cover.
 */
#include "qm_client/hud/layout/frame.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/hud/layout/frame_internal.hpp"

namespace qm::hud_layout {

using internal::Work;

namespace {

// fmin and fmax pass over a setting that is not a number, so it counts as the lower bound.
float clamp_setting(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// The smallest rectangle around both. Spans x 10 to 30 and x 50 to 60 give x 10, width 50.
Rect union_of(const Rect& a, const Rect& b) {
    const float x = std::min(a.x, b.x);
    const float y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// Changes only y, so the bottom edge of r ends gap above the top of below.
void move_above(Rect& r, const Rect& below, float gap) { r.y = below.y - gap - r.height; }

// Runs before the other steps because a vertical glance narrows f.content, which they measure
// against. In a vertical corner pose only the first rectangle forms the column; in other vertical
// poses the union of both does.
void lay_out_glance(Work& w) {
    HudFrame& f = w.f;
    f.glance = glance_template(w.m, w.k.u, f.content);
    const Rect first = map_design_rect(f.glance, f.glance.main_rects[0]);
    const Rect second = map_design_rect(f.glance, f.glance.main_rects[1]);
    f.glance_box = union_of(first, second);
    if (!is_vertical(f.glance.pose)) return;
    // A vertical glance takes a column off the content.
    const Rect column = std::holds_alternative<pose::VerticalCorner>(f.glance.pose) ? first : f.glance_box;
    // Both edges are read before content changes, so the side away from the column stays put. With
    // content from 20 to 980, a left column ending at 120 and a gap of 8, content becomes x 128,
    // width 852. The width never drops below 1.
    const float left = f.content.x;
    const float right = w.content_right();
    if (column.x + column.width / 2 < w.width / 2) {
        const float new_left = std::max(left, w.right(column) + w.k.gap);
        f.content.x = new_left;
        f.content.width = std::max(right - new_left, 1.0f);
    } else {
        const float new_right = std::min(right, column.x - w.k.gap);
        f.content.width = std::max(new_right - left, 1.0f);
    }
}

// Starts the box at the content's top left and shifts it only if it comes within a gap of the
// glance. A wide or square glance pushes it down; a tall one on the left half pushes it right and
// trims its width to what remains, at least 1.
void lay_out_status(Work& w) {
    HudFrame& f = w.f;
    const float g = w.k.gap;
    Rect box{f.content.x, f.content.y,
             std::max(std::min(w.m.status_width.value_or(192 * w.k.text_unit), f.content.width), 0.0f),
             std::max(w.m.status_height.value_or(0.0f), 0.0f)};
    const Rect& glance = f.glance_box;
    if (overlaps(grown(glance, g), box)) {
        if (glance.width >= glance.height) {
            box.y = w.bottom(glance) + g;
        } else if (glance.x + glance.width / 2 < w.width / 2) {
            box.x = w.right(glance) + g;
            box.width = std::min(box.width, std::max(w.content_right() - box.x, 1.0f));
        }
    }
    f.status_box = box;

    // free_top is the lowest edge of what hangs from the top, and lay_out_bar sizes the thumb
    // zones from it. A vertical glance counts only through its second rectangle, and only if that
    // crosses the content with its centre in the upper half.
    w.free_top = w.bottom(box);
    if (!is_vertical(f.glance.pose)) {
        w.free_top = std::max(w.free_top, w.bottom(glance));
    } else {
        const Rect second = glance_second_rect(f);
        const bool across = second.x < w.content_right() && f.content.x < w.right(second);
        if (across && second.y + second.height / 2 < w.height / 2) w.free_top = std::max(w.free_top, w.bottom(second));
    }
}

// pill_room is set before the early returns, so it holds the full content width whenever no column
// is placed. The column is given up while chat is active on the same layouts where lay_out_bar
// drops the bar.
void lay_out_touch_column(Work& w) {
    HudFrame& f = w.f;
    f.pill_room = f.content.width;
    if (!w.k.touch) return;
    if (w.chat_active() && (w.class2 || (w.tv && w.k.large_text))) return;
    // Taking the larger of the two keeps a button at 44 units of the interface scale even when the
    // HUD scale is below 1.
    const float a = std::max(44 * w.k.u, 44 * w.k.s);
    const float g = w.k.gap;
    const bool row = w.class2 && !w.portrait;
    const float cw = row ? 4 * a + g : a;
    const float ch = row ? a : 4 * a + g;
    const float y = w.class2 && w.portrait ? w.bottom(f.glance_box) + g : f.status_box.y;
    const Rect second = glance_second_rect(f);
    const Rect obstacles[] = {f.status_box, f.glance_box, second};
    const Rect placed = place_clear({w.content_right() - cw, y, cw, ch}, f.content, obstacles, g);
    // place_clear may still return an overlapping spot; then no column is recorded. Only a tall
    // column narrows the pill's room, since a row does not occupy the side for its full height.
    if (overlaps(placed, f.status_box) || overlaps(placed, f.glance_box)) return;
    w.touch_column = placed;
    if (placed.height > placed.width) f.pill_room = std::max(placed.x - g - f.content.x, 1.0f);
}

// Sets the row, button and slot sizes that the chat box, interface button and bar read later.
// Heights take the largest of a base, a text-dependent height and the touch minimum: with a mouse
// off TV at unit scale, h_row is 40 at text factor 1 and 22 * 1.5 + 18 = 51 at 1.5.
void lay_out_sizes(Work& w) {
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    const float touch_min = k.touch ? 44 * k.s : 0.0f;
    const float row_base = k.touch ? 44.0f : (w.tv ? 39.142857f : 40.0f);
    w.h_row = std::max({row_base * k.u, (22 * k.t + 18) * k.u, touch_min});
    const float row_units = (w.tv || w.class2 || m.input_kind == kRemote) ? 129.0f : 174.0f;
    w.w_row = std::min(m.chat_row_width.value_or(row_units * k.text_unit), w.f.content.width);
    float if_units = 156.0f;
    if (w.tv) if_units = m.input_kind == kGamepad ? 157.142853f : 128.0f;
    w.w_if = std::min(m.interface_button_width.value_or(if_units * k.text_unit), w.f.content.width);
    w.button = std::max(k.touch ? 44 * k.s : 32 * k.u, (12 + 20 * k.t) * k.u);
    w.slot = std::max(48 * k.text_unit, touch_min);
}

// Anchors the box to the content's bottom, so extra height grows upward. The position is
// provisional, as lay_out_bar may lift it.
void lay_out_chat_box(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    if (w.collapsed_chat()) {
        f.chat_box = {f.content.x, w.content_bottom() - w.h_row, w.w_row, w.h_row};
        return;
    }
    const float width = w.class2 ? f.content.width : std::min(380 * k.text_unit, f.content.width);
    float base = 0;
    if (m.chat_height) {
        base = *m.chat_height;
    } else if (k.t != 1.0f) {
        base = 66 * k.text_unit + 28 * k.u + 2 * w.button + 26 * k.u;
    } else {
        base = w.class2 ? 208 * k.c : w.tv ? 320 * k.c : 184 * k.c;
    }
    // e is one button row with its gap. At unit scale with a mouse off TV and outside class2, base
    // is 184 and e is 40: idle gives 184 - 40 = 144, typing 184. A large idle box is 184 * 1.75 -
    // 40 = 282, because the input row comes off after the enlargement and is not scaled with it.
    const float e = k.gap + w.button;
    const bool tall_input = w.class2 && w.portrait && k.touch && k.large_text;
    if (tall_input) base += e;
    float h = base;
    if (m.chat_typing) {
        if (m.input_kind == kGamepad || m.input_kind == kRemote) h += e;
        if (m.chat_large) h *= 1.75f;
    } else {
        if (m.chat_large) h *= 1.75f;
        h -= tall_input ? 2 * e : e;
    }
    h = std::max(h, 0.0f);
    Rect box{f.content.x, w.content_bottom() - h, width, h};
    // A vertical glance's second rectangle can reach into the box. The box gives up the side
    // facing it and keeps its opposite edge, shrinking to zero width if nothing is left.
    if (is_vertical(f.glance.pose)) {
        const Rect second = glance_second_rect(f);
        if (overlaps(second, box)) {
            const float box_right = w.right(box);
            if (second.x + second.width / 2 > w.width / 2) {
                box.width = std::max(second.x - k.gap - box.x, 0.0f);
            } else {
                box.x = w.right(second) + k.gap;
                box.width = std::max(box_right - box.x, 0.0f);
            }
        }
    }
    f.chat_box = box;
}

// Only gamepad and remote get this button; otherwise the optional stays empty, which lay_out_bar
// tests for. The bottom right corner is a starting place that lay_out_bar may change.
void lay_out_interface_button(Work& w) {
    if (w.m.input_kind != kGamepad && w.m.input_kind != kRemote) return;
    float h = w.h_row;
    if (w.tv && w.m.input_kind == kGamepad) h = std::max(h, 70 * w.k.c);
    w.f.interface_button = Rect{w.content_right() - w.w_if, w.content_bottom() - h, w.w_if, h};
}

// Cells of one row, centred in the bar's inner width, with the lowest row 13 units above its
// bottom. A full row of eight has a wider gap after the fourth cell.
struct RowGeometry {
    float x0 = 0;
    float cell = 0;
    float extra_gap = 0;  // after the fourth cell
};

// The bar keeps 13 units of padding on each side, hence 26. A full eight has 64 units of gaps: six
// of 8 and one of 16 after the fourth cell, so extra_gap holds the 8 beyond a normal gap. A 474
// wide bar at unit scale leaves 448 inside, and (448 - 64) / 8 = 48 per cell. In a narrower bar
// the cells shrink, down to zero.
RowGeometry row_geometry(const Work& w, const Rect& bar, int cells, bool full_eight) {
    const float u = w.k.u;
    const float g = w.k.gap;
    const float inner = std::max(bar.width - 26 * u, 0.0f);
    const float gaps = full_eight ? 64 * u : (cells - 1) * g;
    RowGeometry out;
    out.cell = std::max(std::min(w.slot, (inner - gaps) / cells), 0.0f);
    out.extra_gap = full_eight ? 16 * u - g : 0.0f;
    out.x0 = bar.x + 13 * u + (inner - (cells * out.cell + gaps)) / 2;
    return out;
}

// With 48 unit cells and a gap of 8 in a full eight, column 3 starts 168 after x0 and column 4 at
// 224 + 8 = 232.
float cell_x(const RowGeometry& r, int column, float g) {
    return r.x0 + column * (r.cell + g) + (column >= 4 ? r.extra_gap : 0.0f);
}

// Picks a form from input and device, sizes the bar, places it across the screen, moves the
// neighbours, then fills in cells and thumb zones. The early return leaves f.bar empty and the
// neighbours where they were, with no slots or zones.
void lay_out_bar(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    if (w.chat_active() && (w.class2 || (w.tv && k.large_text))) {
        w.bar_allowed = false;
        return;
    }
    const float u = k.u;
    const float c = k.c;
    const float g = k.gap;
    const float q = w.slot;
    const float t = k.t;
    // Slot indices are tier * 8 + column, so capping the tier at 2 keeps them within 0 to 23.
    const std::uint64_t tier = std::min<std::uint64_t>(m.active_tier, 2);
    const bool pointer = m.input_kind == kKeyboardMouse || m.input_kind == kTouch;
    const float full_row = (384 * t + 90) * u;

    enum class Form { Desktop, GamepadLandscape, Gamepad, Other };
    // Touch and remote stay with Other, as do keyboard and mouse on TV or class2.
    Form form = Form::Other;
    if (m.input_kind == kKeyboardMouse && !w.tv && !w.class2) {
        form = Form::Desktop;
    } else if (m.input_kind == kGamepad) {
        form = w.class2 && !w.portrait ? Form::GamepadLandscape : Form::Gamepad;
    }

    // Reserved right of a class-2 touch landscape bar for the roll and jump buttons.
    float reserved = 0;
    if (w.class2 && !w.portrait && k.touch) {
        const float a = std::max(44 * u, 44 * k.s);
        // Measured label widths count only when both are known and text is not enlarged; otherwise
        // two square buttons are reserved.
        const bool labelled = k.t <= 1 && m.jump_label_width && m.roll_label_width;
        reserved = 2 * g + (labelled ? *m.jump_label_width + *m.roll_label_width : 2 * a);
    }

    Rect bar{};
    int columns = 8;        // cells in the lowest row
    int slots_shown = 8;    // of them slots
    int rows_filled = 1;
    bool full_eight = true;
    bool touch_bar = false;
    bool two_rows = false;  // the compact touch bar's portrait form
    if (form == Form::Desktop) {
        bar.width = std::min(full_row, f.content.width);
        const int rows = m.dock_stacked ? 3 : 1;
        if (full_row > f.content.width) {
            // Adding one gap to the room makes up for the last cell having none after it. A 400
            // wide bar at unit scale gives floor(382 / 56) = 6 cells: five slots and the picker
            // button.
            const float n = std::floor((bar.width - 26 * c + g) / (g + q));
            slots_shown = int(std::clamp(n - 1, 1.0f, 7.0f));
            columns = slots_shown + 1;
            full_eight = false;
        } else {
            rows_filled = rows;
        }
        bar.height = (rows - 1) * g + (48 * rows * t + 26) * c;
    } else if (form == Form::GamepadLandscape) {
        bar.width = std::min((96 * t + 235) * c, f.content.width);
        bar.height = (81 * t + 26) * c;
        columns = slots_shown = 4;
        full_eight = false;
    } else if (form == Form::Gamepad) {
        bar.width = std::min(full_row, f.content.width);
        bar.height = (102 * t + 26) * u;
    } else {
        float room = 0;
        if (w.class2 && w.portrait) {
            room = f.content.width;
        } else if (w.class2) {
            room = std::max(f.content.width - w.w_row - g - reserved, 26 * c + q);
        } else {
            room = std::min(409.142853f * u, f.content.width - w.w_if - g);
        }
        const float n = std::floor((room - 26 * u + g) / (g + q));
        // Six 48 unit cells with gaps and padding need 354, five need 298. A touch bar with room
        // between these uses two rows, and portrait does so at any width from 298 up. The 0.01
        // keeps rounding from rejecting an exact fit.
        const bool compact = room + 0.01f < 5 * g + 6 * q + 26 * u || w.portrait;
        touch_bar = w.class2 && k.touch && room >= 4 * g + 5 * q + 26 * u;
        full_eight = false;
        int rows = 1;
        if (touch_bar) {
            two_rows = compact;
            const int cells = two_rows ? 5 : 6;
            bar.width = cells * q + (cells - 1) * g + 26 * u;
            rows = two_rows ? 2 : 1;
        } else {
            slots_shown = int(std::clamp(n - 1, 1.0f, 6.0f));
            columns = slots_shown + 1;
            bar.width = slots_shown * g + (slots_shown + 1) * q + 26 * u;
        }
        if (w.class2 && w.portrait) bar.width = f.content.width;
        bar.height = 26 * u + q * rows + (rows - 1) * g;
        if (k.touch) bar.height = std::max(bar.height, 44 * k.s);
        bar.width = std::min(bar.width, f.content.width);
    }
    bar.width = std::max(bar.width, 0.0f);
    bar.y = w.content_bottom() - bar.height;

    // Across the screen.
    const float reserved_left = w.content_right() - reserved;
    // Portrait gives the bar the full width with chat stacked on top. Class2 landscape centres it
    // between the chat box and the reserved buttons. Elsewhere it is centred on the screen, except
    // that TV centres it between the chat column and the interface button when at least one gap is
    // spare.
    if (w.class2 && w.portrait) {
        bar.x = f.content.x;
        bar.width = f.content.width;
        move_above(f.chat_box, bar, g);
    } else if (w.class2) {
        const float lo = w.right(f.chat_box) + g;
        bar.x = lo + (reserved_left - lo - bar.width) / 2;
    } else {
        bar.x = (w.width - bar.width) / 2;
        if (w.tv) {
            const float lo = f.content.x + std::min(380 * k.text_unit, f.content.width);
            const float hi = f.interface_button ? f.interface_button->x : w.content_right();
            if (hi - lo - bar.width >= g) bar.x = lo + (hi - lo - bar.width) / 2;
        }
    }

    // The interface button and the chat box give way.
    if (f.interface_button) {
        Rect& ib = *f.interface_button;
        if (w.class2 && w.portrait) {
            if (w.right(f.chat_box) + g + ib.width <= w.content_right()) {
                ib.x = w.right(f.chat_box) + g;
                ib.y = f.chat_box.y;
            } else {
                ib.x = f.content.x;
                move_above(ib, f.chat_box, g);
            }
        } else if (w.class2 && m.input_kind == kGamepad) {
            ib.x = f.content.x;
            ib.y = f.chat_box.y - 18 * u - ib.height;
        }
    }
    // Runs after the bar's x is final. Whichever neighbour touches the bar, both move above it;
    // the check after this lets only the button climb over the chat box, so chat keeps its place
    // next to the bar.
    if (overlaps(bar, f.chat_box)) {
        move_above(f.chat_box, bar, g);
        if (f.interface_button) move_above(*f.interface_button, bar, g);
    } else if (f.interface_button && overlaps(*f.interface_button, bar)) {
        move_above(*f.interface_button, bar, g);
        move_above(f.chat_box, bar, g);
    }
    if (f.interface_button && overlaps(*f.interface_button, f.chat_box)) move_above(*f.interface_button, f.chat_box, g);
    f.bar = bar;

    // Cells.
    const float inner_left = bar.x + 13 * u;
    const float inner_width = std::max(bar.width - 26 * u, 0.0f);
    if (touch_bar) {
        const int cells = two_rows ? 5 : 6;
        const float spare = two_rows ? 4 * g : 5 * g;
        const float cell = std::max(std::min(q, (inner_width - spare) / cells), 0.0f);
        const float x0 = inner_left + (inner_width - (cells * cell + (cells - 1) * g)) / 2;
        const float low = w.bottom(bar) - 13 * u - cell;
        const auto at = [&](int col) { return x0 + col * (cell + g); };
        // The upper row holds the second four slots of the tier: for tier 1, 12 to 15 above 8 to
        // 11. The tier button fills the fifth column across both rows.
        if (two_rows) {
            const float high = low - cell - g;
            for (int col = 0; col < 4; ++col) f.slots.push_back({{at(col), high, cell, cell}, tier * 8 + 4 + col});
            for (int col = 0; col < 4; ++col) f.slots.push_back({{at(col), low, cell, cell}, tier * 8 + col});
            f.tier_button = Rect{at(4), high, cell, 2 * cell + g};
        } else {
            // One row shows only half a tier, and dock_battle picks which: tier 1 shows 8 to 11,
            // or 12 to 15 when it is set.
            for (int col = 0; col < 4; ++col)
                f.slots.push_back({{at(col), low, cell, cell}, tier * 8 + 4 * (m.dock_battle ? 1 : 0) + col});
            f.dock_button = Rect{at(4), low, cell, cell};
            f.tier_button = Rect{at(5), low, cell, cell};
        }
    } else if (form == Form::GamepadLandscape) {
        const float tag_h = std::max(16 * u, 16 * k.text_unit);
        for (int i = 0; i < 3; ++i)
            f.tier_tags.push_back({inner_left, bar.y + 13 * u + i * (tag_h + 4 * u), 78 * k.text_unit, tag_h});
        // 21 is the 13 of padding plus a gap of 8 beside the tags, which are 78 text units wide.
        // At unit scale slots start 99 from the bar's left.
        const float start = bar.x + (78 * t + 21) * u;
        const float room = w.right(bar) - 13 * u - start;
        const float cell = std::max(std::min((room - 3 * g) / 4, 48 * k.text_unit), 0.0f);
        const float y = w.bottom(bar) - 13 * u - cell;
        for (int col = 0; col < 4; ++col) f.slots.push_back({{start + col * (cell + g), y, cell, cell}, tier * 8 + col});
    } else {
        const RowGeometry row = row_geometry(w, bar, columns, full_eight);
        // With a pointer, the last column of a shortened row becomes the picker button; a remote
        // gets a slot there instead.
        const bool picker = columns < 8 && pointer;
        const int slot_columns = picker ? slots_shown : columns;
        for (int r = 0; r < rows_filled; ++r) {
            const float y = w.bottom(bar) - 13 * u - row.cell - r * (row.cell + g);
            // Stacked rows show all tiers from the bottom up, whatever tier is active; a single
            // row shows the active one.
            const std::uint64_t row_tier = rows_filled > 1 ? std::uint64_t(r) : tier;
            for (int col = 0; col < slot_columns; ++col)
                f.slots.push_back({{cell_x(row, col, g), y, row.cell, row.cell}, row_tier * 8 + std::uint64_t(col)});
        }
        if (picker) {
            f.picker_button =
                Rect{cell_x(row, columns - 1, g), w.bottom(bar) - 13 * u - row.cell, row.cell, row.cell};
        }
        if (form == Form::Gamepad) {
            const float tag_h = std::max((w.tv ? 18 : 16) * u, (w.tv ? 18 : 16) * k.text_unit);
            const float active = std::min((32 * t + 8) * u, inner_width);
            // The two 4 unit spaces between tags add up to g, so the three tags fill the inner
            // width exactly: 40 + 200 + 200 + 8 = 448 at unit scale.
            const float other = std::max((inner_width - active - g) / 2, 0.0f);
            float x = inner_left;
            for (std::uint64_t i = 0; i < 3; ++i) {
                const float tw = i == tier ? active : other;
                f.tier_tags.push_back({x, bar.y + 13 * u, tw, tag_h});
                x += tw + 4 * u;
            }
        }
    }

    // Thumb zones above the bar.
    if (k.touch) {
        // In portrait the chat box sits on the bar, so zones are measured from its top. Each is a
        // square of at most 112 units that keeps a gap above and below: between free_top 200 and
        // y_ref 300 with a gap of 8, its side is 84.
        const float y_ref = w.class2 && w.portrait ? f.chat_box.y : bar.y;
        const float z = std::min(112 * u, std::max(y_ref - g - w.free_top - g, 0.0f));
        if (z > 0) {
            f.touch_zones.push_back({f.content.x, y_ref - g - z, z, z});
            f.touch_zones.push_back({w.content_right() - z, y_ref - g - z, z, z});
        }
    }
}

}  // namespace

// Derives the units used throughout: s is the interface scale, c adds the HUD scale, u adds the TV
// factor, and text_unit adds the text factor. A TV with all settings at 1 gets u 1.75 and a gap of
// 14.
Scales scales(const HudMetrics& m) {
    Scales k;
    // std::max would return a NaN given as its first argument, so that case is caught apart. The
    // floor of 0.01 keeps the gap and slot sizes above zero, which the cell counts divide by.
    k.s = std::isnan(m.ui_scale) ? 0.01f : std::max(m.ui_scale, 0.01f);
    k.c = clamp_setting(m.hud_scale, 0.75f, 1.5f) * k.s;
    k.u = m.device_class == kTv ? 1.75f * k.c : k.c;
    k.t = clamp_setting(m.text_scale, 0.75f, 2.0f);
    k.text_unit = k.t * k.u;
    k.gap = 8 * k.u;
    k.large_text = k.t >= 1.5f;
    k.touch = m.input_kind == kTouch;
    return k;
}

// Maps the rectangle anew from f.glance, so it is valid only once lay_out_glance has set that.
Rect glance_second_rect(const HudFrame& f) { return map_design_rect(f.glance, f.glance.main_rects[1]); }

// Content starts as the screen minus the safe area, floored at zero size, before any step narrows
// it.
HudFrame hud_frame(const HudMetrics& m) {
    Work w{m, scales(m), {}};
    w.width = m.size[0];
    w.height = m.size[1];
    w.portrait = w.height > w.width;
    w.class2 = m.device_class == kSystemSafeArea;
    w.tv = m.device_class == kTv;
    HudFrame& f = w.f;
    f.unit = w.k.u;
    f.text_factor = w.k.t;
    f.device_class = m.device_class;
    f.input_kind = m.input_kind;
    f.rail_grid = m.rail_grid;

    const SafeArea area = safe_area(m);
    f.corner_radii = area.corner_radii;
    f.size = area.size;
    f.gap = area.gap;
    f.content = {area.left, area.top, std::max(w.width - area.left - area.right, 0.0f),
                 std::max(w.height - area.top - area.bottom, 0.0f)};

    lay_out_glance(w);
    lay_out_status(w);
    lay_out_touch_column(w);
    // Must follow lay_out_glance, since row widths are capped by the narrowed content, and precede
    // the chat box, button and bar, which use these sizes.
    lay_out_sizes(w);
    lay_out_chat_box(w);
    lay_out_interface_button(w);
    lay_out_bar(w);
    internal::lay_out_pieces(w);
    internal::lay_out_chat_controls(w);
    // w.f is a member, not a local variable, so without std::move it would be copied.
    return std::move(w.f);
}

// Takes the four fixed boxes and those optional pieces that are set. Slots, tags and touch zones
// are not listed.
OccupiedRects occupied_rects(const HudFrame& f) {
    OccupiedRects out;
    out.rects = {f.status_box, f.glance_box, f.chat_box, f.recent_box};
    if (f.tier_strip) out.rects.push_back(f.tier_strip->outer);
    for (const std::optional<Rect>* r :
         {&f.pill_label, &f.center_pill, &f.bar, &f.interface_button, &f.rail_menu, &f.rail, &f.jump_button,
          &f.roll_button}) {
        if (*r) out.rects.push_back(**r);
    }
    // Written as !(x > 0) so that a NaN size is dropped along with zero and negative ones.
    std::erase_if(out.rects, [](const Rect& r) { return !(r.width > 0) || !(r.height > 0); });
    out.corner_radii = f.corner_radii;
    out.size = f.size;
    out.gap = f.gap;
    return out;
}

}  // namespace qm::hud_layout
