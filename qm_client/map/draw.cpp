/*
 * Turns the map state and the view into one frame of surfaces and texts. draw_panel asks
 * view_sample for the current centre and scale; without a sample it returns a waiting screen,
 * otherwise it appends picture, edge dashes, labels, badges, own marker, focus with its card,
 * reticle and chrome in that order, later surfaces lying over earlier ones. edge_dashes finds
 * where discovered and undiscovered cells meet and hands the runs to DashPen, which cuts them into
 * rectangles. Lengths are multiplied by s, the UI scale, and font sizes by the text scale as well.
 */
#include "qm_client/map/draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_client/map/items.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::map {

namespace {

using items::figure;
using items::icon;
using items::kFont1;
using items::kFont2;
using items::text_item;
using text::FontChoice;

// Zero alpha: passed as the fill of bare rings and as the border of plain areas.
constexpr Colour kNone{0, 0, 0, 0};

// Channels run from 0 to 255 and alpha is fixed at 1, so rgb(51, 0, 255) gives 0.2, 0 and 1.
constexpr Colour rgb(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}

// Water without a discovery grid, the undiscovered colour with one.
Colour background(bool day, bool grid) {
    if (day) return grid ? rgb(211, 204, 188) : rgb(169, 200, 216);
    return grid ? rgb(33, 31, 29) : rgb(20, 36, 54);
}

// A square of side 2r with corner radius r is a circle: r = 14 gives a 28 by 28 square centred on
// p.
front::FrontSurface circle(front::Point p, float r, Colour fill, Colour border, float border_width) {
    return figure({p[0] - r, p[1] - r, 2 * r, 2 * r}, r, fill, border, border_width);
}

// Recovers a line count from a wrapped height, taking one line as 1.35 times the font size: at
// size 13 a height of 35.1 gives 2. Empty text still counts as one line. Callers multiply the
// count by their own line step, so box and text agree.
float lines_of(float wrapped, float size) { return std::max(std::round(wrapped / (1.35f * size)), 1.0f); }

// Casting a double outside the 64-bit range is undefined, so NaN becomes 0 and huge values become
// half the limit. The half leaves room for the - 1 and + 1 that edge_dashes applies to the result.
std::int64_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max() / 2;
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min() / 2;
    return static_cast<std::int64_t>(v);
}

// The dashes of one segment along an axis: screen range [a, b] on that axis, the bar's band
// across it [c0, c1]; horizontal: along x.
struct DashPen {
    // Borrowed, not owned: both pens of edge_dashes append to the same list, so the dash cap
    // counts horizontal and vertical dashes together.
    std::vector<Rect>& out;
    float s = 1;
    // Screen range worth drawing on the pen's axis; clipping to it first keeps the dash count
    // small for a run that reaches far off the surface.
    float limit_low = 0;
    float limit_high = 0;
    // Screen position where the pattern starts. Dashes lie at whole periods from it, whatever the
    // segment's own ends are.
    float anchor = 0;
    // Set when a dash is refused because the list is at its cap; the row and column loops stop on
    // it.
    bool full = false;

    void segment(float a, float b, float c0, float c1, bool horizontal) {
        // Vertical runs arrive reversed, since screen y falls as the row number grows.
        if (a > b) std::swap(a, b);
        const float lo = std::max(a, limit_low);
        const float hi = std::min(b, limit_high);
        // Written as a negated comparison so that a NaN end leaves here too, as does a segment
        // wholly outside the limits.
        if (!(lo < hi)) return;
        const float period = 10 * s;
        const float length = 6 * s;
        if (!(period > 0)) return;
        // Steps back to the last pattern start at or before lo. With s = 1, anchor 3 and a segment
        // from 17 to 40, start is 13: the first dash, 13 to 19, is cut to 17 to 19, and 23 to 29
        // and 33 to 39 follow.
        float start = anchor + std::floor((lo - anchor) / period) * period;
        // A start that does not move (float precision far from the anchor) ends the segment.
        for (float previous = -std::numeric_limits<float>::infinity(); start < hi && start > previous;
             previous = start, start += period) {
            if (out.size() >= kMaxEdgeDashes) {
                full = true;
                return;
            }
            const float d0 = std::max(start, lo);
            const float d1 = std::min(start + length, hi);
            // The segment begins in the gap after this dash, so nothing is left of it; the loop
            // still advances to the next one.
            if (!(d0 < d1)) continue;
            out.push_back(horizontal ? Rect{d0, c0, d1 - d0, c1 - c0} : Rect{c0, d0, c1 - c0, d1 - d0});
        }
    }
};

// Walks the grid lines rather than the cells: a stretch of line is an edge when exactly one of the
// two cells beside it is discovered. Neighbouring stretches with the same undiscovered side merge
// into one run before being dashed, which spares a projection and a segment per cell.
std::vector<Rect> edge_dashes(const MapView& view, const ViewSample& v, const wire::DiscoveryGrid& grid) {
    const float s = view.ui_scale;
    const float W = view.surface[0];
    const float H = view.surface[1];
    // Half the surface in metres: v.k is units per metre before the UI scale, so W = 800, s = 2
    // and k = 0.5 give 400 metres to either side of v.cx.
    const double half_w = W / (2.0 * s * v.k);
    const double half_h = H / (2.0 * s * v.k);
    // The keys are read as signed 32-bit numbers, so a grid may begin west or south of the world
    // origin.
    const std::int64_t ox = static_cast<std::int32_t>(grid.key_a);
    const std::int64_t oz = static_cast<std::int32_t>(grid.key_b);
    // Lines are limited to those in view and those of the grid, with one spare on either side. A
    // grid from column -5 with width 10 gives at most -6 to 6, however far the map is zoomed out.
    const std::int64_t c_lo = std::max(saturate(std::floor((v.cx - half_w) / kCellMetres)) - 1, ox - 1);
    const std::int64_t c_hi = std::min(saturate(std::ceil((v.cx + half_w) / kCellMetres)) + 1, ox + grid.width + 1);
    const std::int64_t r_lo = std::max(saturate(std::floor((v.cz - half_h) / kCellMetres)) - 1, oz - 1);
    const std::int64_t r_hi = std::min(saturate(std::ceil((v.cz + half_h) / kCellMetres)) + 1, oz + grid.height + 1);
    std::vector<Rect> out;
    // The world origin on screen anchors both pens, so the dashes move with the land when the map
    // is panned instead of sliding along the edge.
    const front::Point zero = project(v, view, 0.0, 0.0);
    const float bar = 2 * s;
    // Passing 0 for the other coordinate relies on project keeping the axes apart, with no
    // rotation: a column has the same x at every z.
    const auto x_of = [&](std::int64_t c) { return project(v, view, static_cast<double>(c) * kCellMetres, 0.0)[0]; };
    const auto y_of = [&](std::int64_t r) { return project(v, view, 0.0, static_cast<double>(r) * kCellMetres)[1]; };

    // Horizontal lines z = 64 row, walking the columns; then vertical lines x = 64 column.
    DashPen along_x{out, s, -10 * s, W + 10 * s, zero[0]};
    // The outermost lines compare a grid cell with one beyond the grid, so cell_set is also asked
    // about rows outside it.
    for (std::int64_t row = r_lo; row <= r_hi && !along_x.full; ++row) {
        const float y = y_of(row);
        // 0 none, 1 the undiscovered side above (north), 2 below.
        int run = 0;
        std::int64_t run_start = 0;
        const auto flush = [&](std::int64_t end) {
            if (run == 0) return;
            // The bar lies wholly on the undiscovered side of the line: above it for run 1, below
            // it for run 2.
            const float c0 = run == 1 ? y - bar : y;
            along_x.segment(x_of(run_start), x_of(end), c0, c0 + bar, true);
        };
        // One step past c_hi, where side is 0 by the test below, so a run still open at the end is
        // flushed.
        for (std::int64_t c = c_lo; c <= c_hi + 1; ++c) {
            int side = 0;
            if (c <= c_hi && c >= ox && c < ox + grid.width) {
                const bool south = cell_set(grid, c, row - 1);
                const bool north = cell_set(grid, c, row);
                // Row r covers the land north of line r. If north is discovered, the undiscovered
                // side is below, hence 2.
                if (south != north) side = north ? 2 : 1;
            }
            if (side != run) {
                flush(c);
                run = side;
                run_start = c;
            }
        }
    }
    DashPen along_y{out, s, -10 * s, H + 10 * s, zero[1]};
    // Carries a reached cap over, so that the vertical lines are not walked for nothing.
    along_y.full = along_x.full;
    for (std::int64_t col = c_lo; col <= c_hi && !along_y.full; ++col) {
        const float x = x_of(col);
        // 1 the undiscovered side to the west, 2 to the east.
        int run = 0;
        std::int64_t run_start = 0;
        const auto flush = [&](std::int64_t end) {
            if (run == 0) return;
            const float c0 = run == 1 ? x - bar : x;
            along_y.segment(y_of(run_start), y_of(end), c0, c0 + bar, false);
        };
        // Runs one past r_hi for the same reason as the column walk above: the last run needs a
        // change of side to be flushed.
        for (std::int64_t r = r_lo; r <= r_hi + 1; ++r) {
            int side = 0;
            if (r <= r_hi && r >= oz && r < oz + grid.height) {
                const bool west = cell_set(grid, col - 1, r);
                const bool east = cell_set(grid, col, r);
                if (west != east) side = east ? 1 : 2;
            }
            if (side != run) {
                flush(r);
                run = side;
                run_start = r;
            }
        }
    }
    return out;
}

struct CardRow {
    std::uint8_t icon = 0;
    std::string text;
};

// The subtitle counts only while rows is empty; with rows present draw_card ignores it. A missing
// icon gives its space to the title.
struct Card {
    std::optional<std::uint8_t> icon;
    std::string title;
    std::vector<CardRow> rows;
    std::optional<std::string> subtitle;
};

// Measures first, then places: the width must be settled before the wrapped heights, and the
// height before the choice of above or below the point p.
void draw_card(front::FrontFrame& frame, const MapView& view, const ScreenPalette& pal, const Card& card, front::Point p) {
    const float s = view.ui_scale;
    const float ts = view.text_scale * s;
    const float W = view.surface[0];
    const float H = view.surface[1];
    // Room for the 20-unit icon and an 8-unit gap; the title starts after it and wraps in what is
    // left.
    const float g = card.icon ? 28 * s : 0.0f;
    const float title_width = text::measure_width(card.title, 17 * ts, kFont2, 0) + g;
    float body_width = 0;
    if (!card.rows.empty()) {
        for (const CardRow& row : card.rows) body_width = std::max(body_width, text::measure_width(row.text, 13 * ts, kFont1, 0));
        body_width += 24 * s;
    } else if (card.subtitle) {
        body_width = text::measure_width(*card.subtitle, 13 * ts, kFont1, 0);
    }
    // Content is capped at 260 before the 24 of padding is added, then the whole at the space
    // between the insets. At scale 1 a title 300 wide gives a card of 284, and the title wraps.
    const float cw = std::min(std::min(std::max(title_width, body_width), 260 * ts) + 24 * s,
                              std::max(W - view.right() - view.left(), 1.0f));
    const float th = 22 * ts * lines_of(text::measure_wrapped(card.title, std::max(cw - 24 * s - g, 1.0f), 17 * ts, kFont2, 0), 17 * ts);
    std::vector<float> row_heights;
    float body = 0;
    for (const CardRow& row : card.rows) {
        // 48 is the padding of 24 plus 24 for the row's icon and gap; the same width is used when
        // the text is drawn, or the line counts would differ.
        const float h = 18 * ts * lines_of(text::measure_wrapped(row.text, std::max(cw - 48 * s, 1.0f), 13 * ts, kFont1, 0), 13 * ts);
        row_heights.push_back(h);
        body += h;
    }
    if (card.rows.empty() && card.subtitle) {
        body = 18 * ts * lines_of(text::measure_wrapped(*card.subtitle, std::max(cw - 24 * s, 1.0f), 13 * ts, kFont1, 0), 13 * ts);
    }
    const float ch = std::min(th + body + 16 * s, std::max(H - view.top() - view.bottom(), 1.0f));
    // 26 units of distance keep the card off the focus rings, whose outer radius is 24.
    float y = p[1] - 26 * s - ch;
    // No room above, so the card goes below the point, held inside the bottom inset. With H = 600,
    // no insets, scale 1, ch = 80 and the point at 90, y would be -16 and becomes 116. If both
    // insets cannot be kept, the top one wins.
    if (y < view.top()) y = std::min(std::max(H - view.bottom() - ch, view.top()), std::max(view.top(), p[1] + 26 * s));
    // Centred on the point, then pushed inside the side insets.
    const float x = std::min(std::max(view.left(), p[0] - cw / 2), std::max(W - view.right() - cw, view.left()));
    frame.surfaces.push_back(figure({x, y, cw, ch}, 8 * s, pal.card_fill, pal.card_border, s));
    if (card.icon) icon(frame, x + 12 * s, y + 8 * s, 20 * s, pal.ink, *card.icon);
    frame.texts.push_back(text_item(card.title, {x + 12 * s + g, y + 8 * s, std::max(cw - 24 * s - g, 1.0f), std::min(th, ch - 16 * s)},
                                    17 * ts, 22 * ts, kFont2, pal.ink, true));
    float row_y = y + 8 * s + th;
    for (std::size_t i = 0; i < card.rows.size(); ++i) {
        // A row is drawn whole or not at all, and the first that does not fit ends the list, so
        // the order of rows decides which survive on a small surface.
        if (row_y + row_heights[i] > y + ch - 8 * s) break;
        icon(frame, x + 12 * s, row_y, 16 * s, pal.ink_soft, card.rows[i].icon);
        frame.texts.push_back(text_item(card.rows[i].text, {x + 36 * s, row_y, std::max(cw - 48 * s, 1.0f), row_heights[i]},
                                        13 * ts, 18 * ts, kFont1, pal.ink_soft, true));
        row_y += row_heights[i];
    }
    if (card.rows.empty() && card.subtitle && !card.subtitle->empty() && ch > 16 * s + th) {
        frame.texts.push_back(text_item(*card.subtitle,
                                        {x + 12 * s, y + 8 * s + th, std::max(cw - 24 * s, 1.0f),
                                         std::min(body, std::max(ch - th - 16 * s, 0.0f))},
                                        13 * ts, 18 * ts, kFont1, pal.ink_soft, true));
    }
}

// Sits centred just above the bottom furniture, so its height is limited by whatever buttons and
// hint bar are present.
void draw_empty_card(front::FrontFrame& frame, const MapView& view, const ScreenPalette& pal) {
    const float s = view.ui_scale;
    const float ts = view.text_scale * s;
    const float W = view.surface[0];
    const float H = view.surface[1];
    const std::string title = strings::text("map_nothing");
    const std::string body = strings::text("map_fills_in");
    const float sw = std::max(W - view.right() - view.left(), 1.0f);
    const float cw = std::min(std::max(text::measure_width(body, 13 * ts, kFont1, 0),
                                       16 * s + 6 * s + text::measure_width(title, 15 * ts, kFont1, 0)) +
                                  24 * s,
                              sw);
    const float iw = cw - 24 * s;
    const float tb = 20 * ts * lines_of(text::measure_wrapped(title, std::max(iw - 22 * s, 1.0f), 15 * ts, kFont1, 0), 15 * ts);
    const float bb = 18 * ts * lines_of(text::measure_wrapped(body, std::max(iw, 1.0f), 13 * ts, kFont1, 0), 13 * ts);
    // The highest top edge among bottom buttons and hint bar. With buttons at 540 and the bar at
    // 550, floor is 540 and at scale 1 the card ends at 516. The close button is left out, as it
    // is not part of the bottom furniture.
    float floor = H - view.bottom();
    for (const MapButton& b : screen_buttons(view)) {
        if (b.kind != kButtonClose) floor = std::min(floor, b.y);
    }
    if (hint_bar_shown(view)) floor = std::min(floor, hint_bar_rect(view, pal)[1]);
    const float limit = std::max(floor - 24 * s, view.top());
    const float ch = std::min(tb + bb + 16 * s, std::max(limit - view.top(), 1.0f));
    const float x = view.left() + (sw - cw) / 2;
    const float y = std::max(limit - ch, view.top());
    frame.surfaces.push_back(figure({x, y, cw, ch}, 8 * s, pal.card_fill, pal.card_border, s));
    // Centres the 16-unit icon on the first title line, which is 20 high before text scaling, so
    // it stays level when the title wraps.
    icon(frame, x + 12 * s, y + 8 * s + (20 * ts - 16 * s) / 2, 16 * s, pal.ink, 15);
    frame.texts.push_back(text_item(title, {x + 34 * s, y + 8 * s, std::max(iw - 22 * s, 1.0f), std::min(tb, std::max(ch - 16 * s, 0.0f))},
                                    15 * ts, 20 * ts, kFont1, pal.ink, true));
    // On a very low surface the title takes all the height and the body text is dropped.
    if (ch > 16 * s + tb) {
        frame.texts.push_back(text_item(body, {x + 12 * s, y + 8 * s + tb, std::max(iw, 1.0f), std::min(bb, ch - tb - 16 * s)},
                                        13 * ts, 18 * ts, kFont1, pal.ink_soft, true));
    }
}

// Both the waiting screen and the full map start from this frame, so scene, insets and input flags
// stay the same when the picture arrives.
front::FrontFrame frame_for(const MapView& view) {
    front::FrontFrame frame;
    frame.viewport = {view.surface[0], view.surface[1]};
    frame.safe_insets = view.insets;
    frame.day = view.day;
    frame.world_style = true;
    frame.reduced_motion = view.reduced_motion;
    frame.touch = view.touch;
    frame.pointer_present = false;
    // Drawn over the world: the overlay scene keeps the world's picture under it.
    frame.scene = 5;
    frame.backdrop_alpha = 0.0f;
    return frame;
}

}  // namespace

front::FrontFrame draw_panel(const WorldMapState& state, const MapView& view) {
    const ScreenPalette& pal = screen_palette(view.day);
    front::FrontFrame frame = frame_for(view);
    const float s = view.ui_scale;
    const float ts = view.text_scale * s;
    const float W = view.surface[0];
    const float H = view.surface[1];
    const std::optional<ViewSample> sample = view_sample(state, view);

    // Nothing can be projected without a sample, so this path uses surface coordinates alone and
    // tells the chrome that the map is still being read.
    if (!sample) {
        const Colour wash = view.day ? pal.edge_disabled : pal.fill_pressed;
        frame.surfaces.push_back(figure({0, 0, W, H}, 0, wash, wash, 0));
        frame.texts.push_back(text_item(strings::text("map_reading"), {0, H / 2 - 11 * s, W, 22 * ts}, 17 * ts, 22 * ts,
                                        kFont2, pal.ink_soft, false, 1));
        draw_chrome(state.focus_kind, state.zoom, view, pal, frame, view.text_scale, s, true);
        return frame;
    }
    const ViewSample& v = *sample;
    // Dereferenced without a test: this relies on view_sample giving a sample only when
    // view.overview is set.
    const OverviewExtent& o = *view.overview;

    // The background, then the picture only where it covers the surface.
    frame.surfaces.push_back(figure({0, 0, W, H}, 0, background(view.day, view.discovery.has_value()), kNone, 0));
    const front::Point nw = project(v, view, o.origin_x, o.origin_z);
    // The overview's origin is its north-west corner and z grows northwards, hence plus for x and
    // minus for z.
    const front::Point se = project(v, view, o.origin_x + o.width * o.metres_per_texel, o.origin_z - o.height * o.metres_per_texel);
    const float x0 = std::max(nw[0], 0.0f);
    const float y0 = std::max(nw[1], 0.0f);
    const float x1 = std::min(se[0], W);
    const float y1 = std::min(se[1], H);
    // The second pair of tests keeps the divisions below from a zero or negative picture size.
    if (x0 < x1 && y0 < y1 && se[0] > nw[0] && se[1] > nw[1]) {
        // The share of the picture on the surface, in texels of the sheet's corner.
        const float u0 = (x0 - nw[0]) / (se[0] - nw[0]);
        // With the picture from -200 to 800 and W = 600, u0 is 0.2 and u1 is 0.8; for 1000 texels
        // that picks 600 of them from texel 200.
        const float u1 = (x1 - nw[0]) / (se[0] - nw[0]);
        const float v0 = (y0 - nw[1]) / (se[1] - nw[1]);
        const float v1 = (y1 - nw[1]) / (se[1] - nw[1]);
        const auto w = static_cast<float>(o.width);
        const auto h = static_cast<float>(o.height);
        front::FrontSurface picture = figure({x0, y0, x1 - x0, y1 - y0}, 0, kNone, kNone, 0);
        picture.picture = front::SurfacePicture{{u0 * w, v0 * h, (u1 - u0) * w, (v1 - v0) * h}, 0.0f, 1.0f};
        frame.surfaces.push_back(picture);
    }

    if (view.discovery) {
        for (const Rect& dash : edge_dashes(view, v, *view.discovery)) frame.surfaces.push_back(figure(dash, 0, pal.edge, kNone, 0));
    }

    const std::vector<MapLabelBox> labels = place_labels(state, view, pal);
    // Needs the labels just placed, so that focus and drawing work from the same boxes.
    const MapFocus focus = resolve_focus(state, view, pal, labels);

    for (const MapLabelBox& label : labels) {
        const Rect& b = label.box;
        if (focus.kind == kFocusPlace && focus.index == label.place) {
            frame.surfaces.push_back(figure(b, 4 * s, pal.fill_button, pal.edge, s));
            frame.surfaces.push_back(figure({b[0] - 4 * s, b[1] - 4 * s, b[2] + 8 * s, b[3] + 8 * s}, 6 * s, kNone, pal.accent, 2 * s));
        }
        const bool region = label.kind == formats::PlaceKind::region;
        frame.texts.push_back(text_item(label.text, {b[0], b[1] + s, b[2], label.line_height * ts}, label.size * ts,
                                        label.line_height * ts, label.font, region ? pal.ink_soft : pal.ink, false, 1,
                                        label.letter_spacing));
    }

    if (state.zoom == MapZoom::Near) {
        for (std::size_t i = 0; i < view.services.size(); ++i) {
            // The focused badge is drawn later, larger and with rings, so it is skipped here to
            // avoid a second one underneath.
            if (focus.kind == kFocusService && focus.index == i) continue;
            const MapService& service = view.services[i];
            if (!discovered(view, service.x, service.z)) continue;
            const front::Point p = project(v, view, service.x, service.z);
            // The margin equals the badge's radius: a badge that would touch the furniture is left
            // out whole rather than partly covered.
            if (!point_clear_of_chrome(view, pal, p, 14 * s)) continue;
            frame.surfaces.push_back(circle(p, 14 * s, pal.fill_button, pal.ink, 2 * s));
            icon(frame, p[0] - 8 * s, p[1] - 8 * s, 16 * s, pal.ink, service.icon);
        }
    }

    const front::Point own = project(v, view, view.own_position[0], view.own_position[1]);
    if (point_clear_of_chrome(view, pal, own, 18 * s)) {
        frame.surfaces.push_back(circle(own, 18 * s, pal.ink, pal.fill_hover, 2 * s));
        icon(frame, own[0] - 10 * s, own[1] - 10 * s, 20 * s, pal.fill_hover, 16, view.heading);
    }

    // Radii 2 apart and borders 2 wide, so the two rings meet without a gap.
    const auto rings = [&](front::Point p) {
        frame.surfaces.push_back(circle(p, 22 * s, kNone, pal.fill_hover, 2 * s));
        frame.surfaces.push_back(circle(p, 24 * s, kNone, pal.accent, 2 * s));
    };
    // Zoom and discovery are not tested again here; whether a service can hold the focus rests
    // with resolve_focus.
    if (focus.kind == kFocusService && focus.index < view.services.size()) {
        const MapService& service = view.services[focus.index];
        const front::Point p = project(v, view, service.x, service.z);
        // 26 covers the outer ring as well as the badge; too close to the furniture, badge, rings
        // and card are all dropped together.
        if (point_clear_of_chrome(view, pal, p, 26 * s)) {
            frame.surfaces.push_back(circle(p, 18 * s, pal.ink, pal.fill_hover, 2 * s));
            icon(frame, p[0] - 10 * s, p[1] - 10 * s, 20 * s, pal.fill_hover, service.icon);
            rings(p);
            Card card{service.icon, strings::text(service.label_key), {}, std::nullopt};
            // Without a town nearby the subtitle stays unset and the card shrinks to its title.
            if (const auto town = marker_near(view.places, service.x, service.z)) card.subtitle = view.places[*town].name;
            draw_card(frame, view, pal, card, p);
        }
    } else if (focus.kind == kFocusPlace && focus.index < view.places.size()) {
        const formats::PlaceLabel& place = view.places[focus.index];
        const front::Point p = project(v, view, place.position[0], place.position[1]);
        Card card{std::nullopt, place.name, {}, std::nullopt};
        for (const std::size_t i : services_of_place(view.services, view.places, place)) {
            const MapService& service = view.services[i];
            // One row per icon, the first service giving the text: two services sharing an icon
            // show as a single row.
            if (std::ranges::any_of(card.rows, [&](const CardRow& r) { return r.icon == service.icon; })) continue;
            card.rows.push_back({service.icon, strings::text(service.label_key)});
        }
        if (card.rows.empty()) card.subtitle = strings::text("map2_no_services");
        draw_card(frame, view, pal, card, p);
    } else if (focus.kind == kFocusOwn) {
        if (point_clear_of_chrome(view, pal, own, 26 * s)) {
            rings(own);
            draw_card(frame, view, pal, Card{std::nullopt, view.own_name, {}, strings::text("map_you_are_here")}, own);
        }
    }

    if (view.gamepad) {
        // The middle of the surface is where the view's centre, v.cx and v.cz, falls, so the
        // reticle stays put while the map moves under it.
        const front::Point c{W / 2, H / 2};
        frame.surfaces.push_back(circle(c, 16 * s, kNone, pal.fill_hover, 2 * s));
        frame.surfaces.push_back(circle(c, 14 * s, kNone, pal.ink, 2 * s));
        frame.surfaces.push_back(circle(c, 12 * s, kNone, pal.fill_hover, 2 * s));
        frame.surfaces.push_back(circle(c, 2 * s, pal.ink, pal.ink, 2 * s));
    }

    draw_chrome(state.focus_kind, state.zoom, view, pal, frame, view.text_scale, s, false);

    // Needs a grid: without one nothing is known to be undiscovered and no card appears. A grid
    // whose bits are empty counts as undiscovered too. Drawn after the chrome, whose positions it
    // measures itself.
    if (view.discovery && std::ranges::none_of(view.discovery->bits, [](std::uint8_t b) { return b != 0; })) {
        draw_empty_card(frame, view, pal);
    }
    return frame;
}

}  // namespace qm::map
