// The second half of the frame layout: what sits around the action bar.

#include <algorithm>
#include <cmath>
#include <vector>

#include "qm_client/hud/layout/frame_internal.hpp"

namespace qm::hud_layout::internal {

namespace {

// An empty list gives false. The callers run this again on what place_clear hands back, since a
// returned place may still lie on an obstacle.
bool overlaps_any(const Rect& r, const std::vector<Rect>& obstacles) {
    return std::any_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) { return overlaps(r, o); });
}

bool overlaps_opt(const Rect& r, const std::optional<Rect>& o) { return o && overlaps(r, *o); }

// A measured width replaces the 178 or 199 text units, and pill_room caps both. ceiling() asks for
// this width before the pill exists, so both must get it from here. pill_room has to be filled in
// before this half of the layout runs; left at 0 it makes the pill 0 wide.
float pill_width(const Work& w) {
    const float units = w.k.touch ? 178.0f : 199.0f;
    return std::min(w.m.center_pill_width.value_or(units * w.k.text_unit), w.f.pill_room);
}

// The y the pieces above the bar must stay over.
float ceiling(const Work& w) {
    const HudFrame& f = w.f;
    const Scales& k = w.k;
    float top = w.content_bottom();
    if (f.bar) top = std::min(top, f.bar->y);
    if (f.interface_button) top = std::min(top, f.interface_button->y);
    // An open chat box away from touch only lowers the ceiling if the centred pill would reach it.
    // On a 1920 wide surface a 199 wide pill starts at 860.5; a chat box ending at 408 plus a gap
    // of 8 gives 416, so that box is ignored.
    const bool chat_counts = k.touch || w.collapsed_chat() ||
                             (w.width - pill_width(w)) / 2 < w.right(f.chat_box) + k.gap;
    if (chat_counts) top = std::min(top, f.chat_box.y);
    float out = top - k.gap;
    // These are the conditions of lay_out_tier_strip, and the two must change together. The exact
    // float comparison works because top is a copy of the bar's y when the bar is the highest
    // piece.
    const bool strip = w.m.device_class == kDesktop && w.m.input_kind == kKeyboardMouse && !w.m.dock_stacked &&
                       w.m.tier_labels && f.bar && f.bar->y == top;
    // Leaves room for the tier strip between pill and bar. With c and t at 1 the ceiling is 8 + 2
    // + 18 = 28 over the bar, while the strip's top lies 22 over it.
    if (strip) out -= 2 * k.c + std::max(18 * k.c, 18 * k.t * k.c);
    return out;
}

// Puts both buttons to the right of the bar, centred on its height. They stand or fall together:
// if the jump button would pass the content's right edge, neither is set. With a bar from 723 to
// 1197, a gap of 8 and widths 60 and 70, roll starts at 1205 and jump ends at 1343.
void lay_out_bar_buttons(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    if (w.m.device_class != kDesktop || w.m.input_kind != kKeyboardMouse || !w.m.bar_button_widths || !f.bar) return;
    const Rect& bar = *f.bar;
    const float h = std::max(28 * k.c, 28 * k.t * k.c);
    const float y = bar.y + (bar.height - h) / 2;
    const Rect roll{w.right(bar) + k.gap, y, (*w.m.bar_button_widths)[0], h};
    const Rect jump{w.right(roll) + k.gap, y, (*w.m.bar_button_widths)[1], h};
    if (w.right(jump) <= w.content_right()) f.bar_buttons = BarButtons{roll, jump};
}

// Picks one of three placements (middle of the content, left edge, or centred above the lower
// pieces), then corrects the result for the touch column and for the portrait gamepad case. Later
// steps read center_pill as an obstacle, so it has to be final in size and place here; only
// lay_out_pill_label divides it afterwards.
void lay_out_pill(Work& w, float ceil_y) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    if (!m.center_pill_shown) return;
    const float g = k.gap;
    const float u = k.u;
    Rect pill{};
    pill.width = pill_width(w);
    const float h_units = k.touch ? 44.0f : 40.0f;
    // The text grows the pill only above normal size: t = 1 gives 22 + 18 = 40 units, t = 2 gives
    // 62. On touch the 44 point minimum also holds for a measured height.
    pill.height = std::max(m.center_pill_height.value_or(std::max(h_units * u, (22 * k.t + 18) * u)),
                           k.touch ? 44 * k.s : 0.0f);
    const float content_bottom = w.content_bottom();
    const bool column_row = w.touch_column && w.touch_column->width > w.touch_column->height;
    if (m.center_pill_middle) {
        pill.x = f.content.x + (f.content.width - pill.width) / 2;
        float top_limit = w.free_top;
        // A touch column that lies as a row and reaches under the pill's right edge pushes the
        // pill below it; an upright column is dodged sideways further down.
        if (column_row && w.touch_column->x < w.right(pill) + g) top_limit = w.bottom(*w.touch_column);
        const float floor_y = top_limit + g;
        pill.y = std::max(f.content.y + (f.content.height - pill.height) / 2, floor_y);
        if (w.bottom(pill) > ceil_y) {
            const float band = ceil_y - floor_y;
            if (band >= pill.height) {
                // Centres the pill in the band that is left. A floor of 100, a ceiling of 160 and
                // a height of 40 give y = 110.
                pill.y = floor_y + (band - pill.height) / 2;
            } else {
                // No band is high enough, so the ceiling is given up and the pill is only kept
                // within the content. For a pill taller than the content, the content's top wins.
                pill.y = std::min(pill.y, std::max(content_bottom - pill.height, f.content.y));
            }
        }
    } else if (w.class2 && !w.portrait && m.input_kind == kGamepad) {
        // This case ignores ceil_y and measures from the interface button, or from the chat box
        // when there is no button.
        pill.x = f.content.x;
        const float over = f.interface_button ? f.interface_button->y : f.chat_box.y;
        pill.y = over - 17 * u - pill.height;
    } else {
        // Centres on the surface, not on the content, and then pulls the pill into the content.
        // The outer max makes the left edge win when the pill is wider than the content.
        pill.x = std::max(std::min((w.width - pill.width) / 2, w.content_right() - pill.width), f.content.x);
        float bottom = ceil_y;
        // In touch landscape the chat box no longer counts, only the bar does.
        if (k.touch && !w.portrait && f.bar) bottom = f.bar->y - g;
        // The upper limit wins over the lower one, so in a short window the pill may reach below
        // the ceiling.
        pill.y = std::max(bottom - pill.height, w.free_top + g);
    }
    if (w.touch_column && overlaps(grown(*w.touch_column, g), pill)) {
        const float x = w.touch_column->x - g - pill.width;
        const bool column = w.touch_column->height > w.touch_column->width;
        // The pill moves left only if it stays in the content. A pill in the middle does not dodge
        // a lying row this way, because it was already put under it.
        if (x >= f.content.x && (column || !m.center_pill_middle)) pill.x = x;
    }
    if (w.class2 && w.portrait && m.input_kind == kGamepad) {
        // The centred placement already holds the pill at free_top + g, which makes d 0 there. A
        // middle pill that gave up its ceiling can end higher, and then the pieces below move down
        // with it.
        const float d = w.free_top + g - pill.y;
        if (d > 0) {
            pill.y += d;
            f.chat_box.y += d;
            if (f.interface_button) f.interface_button->y += d;
            if (f.bar) {
                f.bar->y += d;
                // The bar loses in height what it moves down, so its bottom edge stays: y 900 and
                // height 100 with d = 20 become 920 and 80, still ending at 1000. Once d exceeds
                // the height, the height stops at 0.
                f.bar->height = std::max(f.bar->height - d, 0.0f);
            }
        }
    }
    f.center_pill = pill;
}

// Reads the pill, so it must run after lay_out_pill. The rail and the recent lines are missing
// because they are laid out later and give way to the buttons.
std::vector<Rect> button_obstacles(const Work& w) {
    const HudFrame& f = w.f;
    std::vector<Rect> out{f.status_box, f.glance_box, f.chat_box};
    if (f.bar) out.push_back(*f.bar);
    if (f.center_pill) out.push_back(*f.center_pill);
    if (f.interface_button) out.push_back(*f.interface_button);
    out.insert(out.end(), f.touch_zones.begin(), f.touch_zones.end());
    return out;
}

// Tries a fixed place first: beside the chat box in portrait, the bottom right corner in
// landscape. If that is blocked or too narrow, the pair goes above the bar. On touch each path
// sets both buttons, so they are present together.
void lay_out_touch_buttons(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    f.labelled_buttons = false;
    if (!k.touch) return;
    const float g = k.gap;
    // The second term keeps a touch target at 44 points when the HUD size setting shrinks u: at
    // 0.75 the first term alone would give 33.
    const float a = std::max(44 * k.u, 44 * k.s);
    const std::vector<Rect> obstacles = button_obstacles(w);
    // In portrait the roll button may start exactly at this edge, so the 0.01 keeps float rounding
    // from rejecting it.
    const float chat_edge = w.right(f.chat_box) + g - 0.01f;
    const auto usable = [&](const Rect& roll, const Rect& jump) {
        return roll.x >= chat_edge && !overlaps_any(roll, obstacles) && !overlaps_any(jump, obstacles);
    };
    if (w.portrait) {
        // Each button takes 66 units or half of what remains beside the chat box, whichever is
        // less. Below the minimum target size this place is skipped.
        const float d = std::min(66 * k.u, (w.content_right() - (w.right(f.chat_box) + g) - g) / 2);
        if (a <= d) {
            const Rect roll{w.content_right() - 2 * d - g, f.chat_box.y, d, w.h_row};
            const Rect jump{w.content_right() - d, f.chat_box.y, d, w.h_row};
            if (usable(roll, jump)) {
                f.roll_button = roll;
                f.jump_button = jump;
                return;
            }
        }
    } else {
        // Labels need both measured widths and text no larger than normal; otherwise both buttons
        // are squares' width and labelled_buttons stays false.
        const bool labelled = w.class2 && k.t <= 1 && m.jump_label_width && m.roll_label_width;
        const float wj = labelled ? *m.jump_label_width : a;
        const float wr = labelled ? *m.roll_label_width : a;
        const float y = w.content_bottom() - w.h_row;
        const Rect jump{w.content_right() - wj, y, wj, w.h_row};
        const Rect roll{jump.x - g - wr, y, wr, w.h_row};
        if (usable(roll, jump)) {
            f.roll_button = roll;
            f.jump_button = jump;
            f.labelled_buttons = labelled;
            return;
        }
    }
    const float pair_w = 2 * a + g;
    const float right = f.bar ? w.right(*f.bar) : w.content_right();
    const float bottom = f.bar ? f.bar->y - g : w.content_bottom();
    // The pair is placed as one rectangle, so an obstacle can't part the two buttons.
    const Rect wish{right - pair_w, bottom - w.h_row, pair_w, w.h_row};
    Rect placed = place_clear(wish, f.content, obstacles, g);
    // If no clear place was found, the buttons keep the wished place and overlap something, rather
    // than vanish.
    if (overlaps_any(placed, obstacles)) placed = wish;
    f.roll_button = Rect{placed.x, placed.y, a, w.h_row};
    f.jump_button = Rect{placed.x + a + g, placed.y, a, w.h_row};
}

// Treats the pieces laid out so far as obstacles, which is why it follows the pill and the touch
// buttons. If there is no room, none of the rail's rectangles is set, never just some of them.
void lay_out_rail(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    // Sets rail_grid for a touch frame that gets no rail. Portrait allows text below 1.5,
    // landscape only up to 1. Without touch the flag is left alone.
    const auto keep_flag = [&] {
        if (k.touch) f.rail_grid = w.portrait ? k.t < 1.5f : k.t <= 1;
    };
    if (w.chat_active() && (w.class2 || (w.tv && k.large_text))) {
        keep_flag();
        return;
    }
    const float g = k.gap;
    const std::vector<Rect> obstacles = occupied_rects(f).rects;
    if (k.touch) {
        const float a = std::max(44 * k.u, 44 * k.s);
        const bool row = w.class2 && !w.portrait;
        // Three joined squares, a gap and the menu square. With a = 132 and g = 24 the length is
        // 552. In the row the menu comes last, at 420; in the column it comes first and the three
        // follow at 156.
        const float rw = row ? 4 * a + g : a;
        const float rh = row ? a : 4 * a + g;
        const float y = w.class2 && w.portrait ? w.bottom(f.glance_box) + g : f.content.y;
        const Rect placed = place_clear({w.content_right() - rw, y, rw, rh}, f.content, obstacles, g);
        if (overlaps_any(placed, obstacles)) {
            keep_flag();
            return;
        }
        if (row) {
            f.rail_map = Rect{placed.x, placed.y, a, a};
            f.rail_bags = Rect{placed.x + a, placed.y, a, a};
            f.rail_chat = Rect{placed.x + 2 * a, placed.y, a, a};
            f.rail_menu = Rect{placed.x + 3 * a + g, placed.y, a, a};
            // rail spans only the three joined squares. The menu square is separate, so code that
            // must avoid the whole group has to test rail_menu too.
            f.rail = Rect{placed.x, placed.y, 3 * a, a};
        } else {
            f.rail_menu = Rect{placed.x, placed.y, a, a};
            const float top = placed.y + a + g;
            f.rail_map = Rect{placed.x, top, a, a};
            f.rail_bags = Rect{placed.x, top + a, a, a};
            f.rail_chat = Rect{placed.x, top + 2 * a, a, a};
            f.rail = Rect{placed.x, top, a, 3 * a};
        }
        f.rail_grid = false;
        return;
    }
    // A row grows with the text but not below 28 units: t = 1 gives 28, t = 2 gives 48. Three rows
    // and 6 units of padding above and below make 96 at normal size.
    const float r = std::max(28 * k.u, (8 + 20 * k.t) * k.u);
    const float rw = std::min(m.rail_width.value_or(132 * k.text_unit), f.content.width);
    const float rh = 12 * k.u + 3 * r;
    const Rect placed = place_clear({w.content_right() - rw, f.content.y, rw, rh}, f.content, obstacles, g);
    if (overlaps_any(placed, obstacles)) return;
    f.rail = placed;
    const float top = placed.y + 6 * k.u;
    f.rail_map = Rect{placed.x, top, placed.width, r};
    f.rail_bags = Rect{placed.x, top + r, placed.width, r};
    f.rail_chat = Rect{placed.x, top + 2 * r, placed.width, r};
    f.rail_grid = true;
}

// The rail's first square: the menu on touch, else the first button.
std::optional<Rect> rail_first(const HudFrame& f) { return f.rail_menu ? f.rail_menu : f.rail_map; }

// Runs only with the chat closed. A width of 0 is the mark for hidden lines, and the rest of the
// rectangle then has no meaning. Class2 landscape puts two lines under the status box; elsewhere
// the lines grow upwards from the chat box's bottom, covering the collapsed row.
void lay_out_recent(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    if (w.chat_active()) return;
    const float g = k.gap;
    const float u = k.u;
    const Rect second = glance_second_rect(f);
    if (w.class2 && !w.portrait) {
        f.recent_at_top = true;
        const Rect& status = f.status_box;
        Rect box{status.x, status.height > 0 ? w.bottom(status) + g : status.y,
                 std::min(250 * k.c, f.content.width), 2 * 20 * k.text_unit};
        const Rect& glance = f.glance_box;
        const bool same_height = glance.y < w.bottom(box) && box.y < w.bottom(glance);
        // The cut can leave a negative width; the 120 unit check below turns that into 0, as it
        // does after the rail's cut.
        if (same_height && glance.x >= box.x) box.width = std::min(box.width, glance.x - g - box.x);
        if (overlaps(second, box)) box.y = w.bottom(second) + g;
        for (const std::optional<Rect>& r : {f.rail, rail_first(f)}) {
            if (r && overlaps(*r, box)) box.width = std::min(box.width, r->x - g - box.x);
        }
        if (overlaps_opt(box, f.center_pill) || box.width < 120 * u) box.width = 0;
        f.recent_box = box;
        return;
    }
    const int lines = w.class2 || w.tv ? 3 : 4;
    float width = w.class2 ? 0.77f * f.content.width : w.tv ? 440 * u : 380 * k.c;
    width = std::min(width, f.content.width);
    const float height = lines * 20 * k.text_unit;
    Rect box{f.chat_box.x, w.bottom(f.chat_box) - height, width, height};

    std::optional<float> leftmost;
    std::optional<float> highest;
    // Collects the left and top limits of whatever shares the box's height and starts to its
    // right. The pill also counts if it starts further left but ends inside or beyond the box. The
    // calls must come before the box is changed, because they compare with its first position.
    const auto consider = [&](const std::optional<Rect>& o, bool pill) {
        if (!o) return;
        const bool beside = o->x > box.x || (pill && w.right(*o) > box.x);
        const bool across = o->y < w.bottom(box) && box.y < w.bottom(*o);
        if (!beside || !across) return;
        leftmost = leftmost ? std::min(*leftmost, o->x) : o->x;
        highest = highest ? std::min(*highest, o->y) : o->y;
    };
    consider(f.bar, false);
    consider(f.roll_button, false);
    consider(f.jump_button, false);
    consider(f.interface_button, false);
    consider(f.center_pill, true);
    consider(f.picker_button, false);
    if (leftmost) {
        // A distant piece changes nothing: a bar at 723 and a box at 28 leave 723 - 24 - 28 = 671,
        // more than the 380 wanted. With under 160 units, and in class2 at any width, the box
        // moves above the highest piece instead.
        const float room = *leftmost - 24 * u - box.x;
        if (!w.class2 && room >= 160 * u) {
            box.width = std::min(box.width, room);
        } else {
            box.y = *highest - g - box.height;
        }
    }
    // Tests the final position, as moving up may have brought the box into the pieces at the top.
    const bool hidden = overlaps(box, f.status_box) || overlaps(box, f.glance_box) || overlaps(box, second) ||
                        overlaps_opt(box, f.center_pill) || overlaps_opt(box, f.rail) ||
                        overlaps_opt(box, rail_first(f)) || box.y < f.content.y || box.width < 120 * u;
    if (hidden) box.width = 0;
    f.recent_box = box;
}

// The strip gives way to the pill, the chat box and the recent lines, so it runs after all three
// are placed. Label widths of 50, 60 and 70 at c = 1 give an outer box of 186 by 20, with cells 14
// high and 3 from its top and bottom.
void lay_out_tier_strip(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    if (m.device_class != kDesktop || m.input_kind != kKeyboardMouse || !f.bar || m.dock_stacked || !m.tier_labels)
        return;
    const float c = k.c;
    const float h = std::max(18 * c, 18 * k.t * c);
    const auto& widths = *m.tier_labels;
    TierStrip strip;
    strip.outer.width = widths[0] + widths[1] + widths[2] + 6 * c;
    strip.outer.height = h + 2 * c;
    strip.outer.x = f.bar->x + k.gap;
    strip.outer.y = f.bar->y - 2 * c - strip.outer.height;
    float x = strip.outer.x + 3 * c;
    for (int i = 0; i < 3; ++i) {
        strip.cells[i] = {x, strip.outer.y + 3 * c, widths[i], h - 4 * c};
        x += widths[i];
    }
    if (overlaps_opt(strip.outer, f.center_pill) || overlaps(strip.outer, f.chat_box) ||
        overlaps(strip.outer, f.recent_box))
        return;
    f.tier_strip = strip;
}

// Splits the pill's rectangle: the label goes to its top, the smaller pill to its bottom, both
// centred. A label without a pill size takes the pill's place. Widths are capped at the old pill,
// heights are not.
void lay_out_pill_label(Work& w) {
    HudFrame& f = w.f;
    const HudMetrics& m = w.m;
    if (!f.center_pill || !m.pill_label_size) return;
    const Rect pill = *f.center_pill;
    const float lw = std::min((*m.pill_label_size)[0], pill.width);
    f.pill_label = Rect{pill.x + (pill.width - lw) / 2, pill.y, lw, (*m.pill_label_size)[1]};
    if (!m.pill_size) {
        f.center_pill.reset();
        return;
    }
    const float pw = std::min((*m.pill_size)[0], pill.width);
    const float ph = (*m.pill_size)[1];
    f.center_pill = Rect{pill.x + (pill.width - pw) / 2, w.bottom(pill) - ph, pw, ph};
}

}  // namespace

// The order matters, as each step avoids what earlier ones placed. The ceiling is taken first
// because lay_out_pill may move the bar. The label comes last so that the others keep clear of the
// whole pill area, not of the shrunken pill.
void lay_out_pieces(Work& w) {
    const float ceil_y = ceiling(w);
    lay_out_bar_buttons(w);
    lay_out_pill(w, ceil_y);
    lay_out_touch_buttons(w);
    lay_out_rail(w);
    lay_out_recent(w);
    lay_out_tier_strip(w);
    lay_out_pill_label(w);
}

void lay_out_chat_controls(Work& w) {
    HudFrame& f = w.f;
    const Scales& k = w.k;
    const HudMetrics& m = w.m;
    if (w.collapsed_chat()) return;
    const Rect& box = f.chat_box;
    const float u = k.u;
    const float g = k.gap;
    const float b = w.button;
    const float p = 12 * u;
    const float w_in = std::max(box.width - 24 * u, 0.0f);
    const float left = box.x + p;
    const float inner_bottom = w.bottom(box) - p;
    const bool tall_input = w.class2 && w.portrait && k.touch && k.large_text;

    // Three quarters of the row height, at least 28 units or 44 touch points, but never wider than
    // the row is high. b = 32 gives 28 with a mouse.
    const float kk = std::min(b, std::max(k.touch ? 44 * k.s : 28 * u, 0.75f * b));
    f.chat_size_button = Rect{w.right(box) - p - kk, box.y + p, kk, b};
    if (!w.class2) f.chat_toggle_button = Rect{w.right(box) - p - 4 * u - 2 * kk, box.y + p, kk, b};

    // What the tabs may use beside the buttons. A 380 wide box leaves 356 inside its padding, and
    // two 28 wide buttons with their gaps leave 288.
    const float strip = std::max(w.class2 ? w_in - kk - g : w_in - 4 * u - 2 * kk - g, 0.0f);
    // Four tabs, or a single one if the label doesn't fit a quarter. A strip of 288 gives tabs of
    // (288 - 12) / 4 = 69, so labels up to 57 wide keep four.
    int count = 4;
    if ((w.class2 && w.portrait && k.t >= 2) || (m.tab_label_width && *m.tab_label_width + p > (strip - p) / 4))
        count = 1;
    for (int i = 0; i < count; ++i) {
        f.chat_tabs.push_back({left + i * (4 * u + strip) / count, box.y + p,
                               (strip - (count - 1) * 4 * u) / count, b});
    }

    const float lines_top = box.y + p + b + g;
    float lines_bottom = inner_bottom;
    if (m.chat_typing) {
        float row_y = inner_bottom - b;
        float send_w = 0;
        if (k.touch) send_w = std::max(m.send_button_width.value_or(69 * u), 44 * k.s);
        // On a shared row the channel button may take 40 percent, leaving the rest to the input.
        // The touch minimum is applied after this cap and wins over it.
        const float room = tall_input ? w_in - send_w - g : 0.4f * w_in;
        const float channel_w =
            std::max(std::min(m.channel_button_width.value_or(80 * k.text_unit), room), k.touch ? 44 * k.s : 0.0f);
        if (tall_input) {
            f.chat_input = Rect{left, row_y, w_in, b};
            // The input keeps the lowest row to itself, and the channel and send buttons move one
            // row up.
            row_y -= b + g;
        }
        f.channel_button = Rect{left, row_y, channel_w, b};
        if (k.touch) f.send_button = Rect{left + w_in - send_w, row_y, send_w, b};
        if (!tall_input) {
            const float x = left + channel_w + g;
            const float end = k.touch ? left + w_in - send_w - g : left + w_in;
            f.chat_input = Rect{x, row_y, std::max(end - x, 0.0f), b};
        }
        float top_row = row_y;
        if (m.input_kind == kGamepad || m.input_kind == kRemote) {
            const float pw = (w_in - 2 * g) / 3;
            const float y = row_y - g - b;
            for (int i = 0; i < 3; ++i) f.quick_phrases.push_back({left + i * (pw + g), y, pw, b});
            // The message area has to end above the phrase row, not just above the channel row.
            top_row = y;
        }
        lines_bottom = top_row - g;
    }
    f.chat_lines = Rect{left, lines_top, w_in, std::max(lines_bottom - lines_top, 0.0f)};
    const float nw = std::min(132 * k.text_unit, w_in);
    // The button lies over the message area, 4 units from its bottom, and is never higher than
    // that area.
    const float nh = std::min(std::max(k.touch ? 44 * k.s : 24 * u, 0.75f * b), f.chat_lines.height);
    f.new_messages_button = Rect{f.chat_lines.x + (f.chat_lines.width - nw) / 2,
                                 f.chat_lines.y + f.chat_lines.height - 4 * u - nh, nw, nh};
}

}  // namespace qm::hud_layout::internal
