/*
 * Turns the drawing requests for one pane into surfaces, marks and texts appended to a frame,
 * after testing them against the pane's viewport. Pieces follow one of three policies there: boxes
 * are dropped whole when not inside or cut to the visible part, and row texts are kept but carry
 * the viewport as their clip. The free functions at the end build chips, tiles and option buttons
 * from these Canvas calls. Canvas holds references to the frame and the palette, so both must
 * outlive it. Entries are only appended, so the order of calls is the order within each list.
 */
#include "qm_client/panes/canvas.hpp"

#include <algorithm>

#include "qm_client/pane/pressed_inside.hpp"
#include "qm_client/panes/measure.hpp"
#include "qm_render/front/rounded.hpp"

namespace qm::pane {

namespace {

constexpr Colour rgba(int r, int g, int b, int a) {
    return Colour{static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255,
                  static_cast<float>(a) / 255};
}

}  // namespace

// Both sets are function-local statics, so the returned reference stays valid for a Canvas to
// hold. They are filled by position: adding or moving a field in Palette means changing both lists
// in the same way, as the neighbouring colours share one type and a slip would still compile.
const Palette& palette(bool day) {
    static const Palette night{
        rgba(35, 46, 40, 255),    rgba(46, 61, 53, 255),    rgba(27, 36, 31, 255),    rgba(78, 73, 55, 255),
        rgba(166, 182, 163, 77),  rgba(166, 182, 163, 92),  rgba(166, 182, 163, 56),  rgba(243, 240, 225, 255),
        rgba(177, 192, 178, 255), rgba(136, 153, 139, 255), rgba(141, 203, 185, 255), rgba(24, 35, 30, 255),
        rgba(134, 225, 187, 255), rgba(240, 182, 115, 255), rgba(224, 122, 114, 255), rgba(154, 168, 158, 255),
        front::SurfaceShadow{rgba(4, 10, 8, 115), {0, 5}, 18},
    };
    static const Palette light{
        rgba(244, 241, 229, 255), rgba(232, 230, 216, 255), rgba(223, 221, 206, 255), rgba(212, 226, 211, 255),
        rgba(106, 121, 103, 87),  rgba(94, 112, 99, 136),   rgba(106, 121, 103, 72),  rgba(36, 51, 42, 255),
        rgba(87, 102, 89, 255),   rgba(109, 124, 112, 255), rgba(40, 93, 81, 255),    rgba(244, 241, 229, 255),
        rgba(40, 93, 81, 255),    rgba(196, 110, 36, 255),  rgba(158, 58, 52, 255),   rgba(90, 104, 96, 255),
        front::SurfaceShadow{rgba(20, 34, 28, 46), {0, 3}, 12},
    };
    return day ? light : night;
}

// Tones outside 1 to 4 give nothing, and callers choose their own fallback.
std::optional<Colour> tone_colour(const Palette& c, std::uint8_t tone) {
    switch (tone) {
        case 1: return c.green;
        case 2: return c.amber;
        case 3: return c.red;
        case 4: return c.grey;
        default: return std::nullopt;
    }
}

// Must know exactly the tones that tone_colour knows: row drawing takes the presence of an icon as
// proof that there is a colour too.
std::optional<std::uint8_t> tone_icon(std::uint8_t tone) {
    switch (tone) {
        case 1: return 26;
        case 2: return 42;
        case 3: return 43;
        case 4: return 44;
        default: return std::nullopt;
    }
}

// Sizes are given at scale 1 and multiplied by e: factors 15 and 20 with e = 1.5 give a 22.5 size
// on a 30 line. The box is taken as it is, already scaled.
front::FrontText text_run(std::string text, const Rect& box, float size_factor, float line_factor, FontChoice font,
                          const Colour& colour, std::uint8_t align, std::optional<Rect> clip, float e) {
    front::FrontText out;
    out.text = std::move(text);
    out.rect = box;
    out.colour = colour;
    out.line_height = line_factor * e;
    out.clip = clip;
    out.size = size_factor * e;
    out.wrap = true;
    out.align = align;
    out.font = font;
    return out;
}

// The left and top edges count and the right and bottom ones don't, so a pointer on the border
// between two touching rectangles is over just one of them.
bool Canvas::over(const Rect& r) const {
    if (!pointer) return false;
    const auto [px, py] = *pointer;
    return r[0] <= px && px < r[0] + r[2] && r[1] <= py && py < r[1] + r[3];
}

// A missing pointer is passed as mode 0 with a default point as filler, so the point means
// something only together with mode 1.
bool Canvas::pressed(const Rect& r) const {
    const std::uint8_t mode = pointer ? 1 : 0;
    const PointerState state{held, pointer ? ui::Point{(*pointer)[0], (*pointer)[1]} : ui::Point{}};
    return PressedInside(mode, state)(ui::Rect{r[0], r[1], r[2], r[3]});
}

bool Canvas::inside(const Rect& r) const {
    const Rect& v = viewport;
    return r[0] >= v[0] - 0.5f && r[1] >= v[1] - 0.5f && r[0] + r[2] <= v[0] + v[2] + 0.5f &&
           r[1] + r[3] <= v[1] + v[3] + 0.5f;
}

std::optional<Rect> Canvas::clip(const Rect& r) const {
    const Rect& v = viewport;
    const float x0 = std::max(r[0], v[0]);
    const float y0 = std::max(r[1], v[1]);
    const float x1 = std::min(r[0] + r[2], v[0] + v[2]);
    const float y1 = std::min(r[1] + r[3], v[1] + v[3]);
    // Touching edges leave no area and give none. Written as a negation so that a NaN coordinate
    // in r, which fails each comparison, ends here too. With a viewport of {0, 100, 200, 300},
    // {10, 80, 50, 40} becomes {10, 100, 50, 20}.
    if (!(x1 > x0 && y1 > y0)) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Makes no viewport test itself; callers choose between inside and clipped_box.
void Canvas::box(const Rect& r, float radius, const Colour& fill, const Colour& border, float border_width,
                 std::optional<Point> dash) {
    front::FrontSurface out = front::rounded_surface(r, radius, fill, border, border_width);
    out.dash = dash;
    frame.surfaces.push_back(out);
}

void Canvas::clipped_box(const Rect& r, float radius, const Colour& fill, const Colour& border, float border_width,
                         std::optional<Point> dash) {
    // The visible part is drawn as a box of its own, so a cut side gets a border and rounded
    // corners as well.
    if (const std::optional<Rect> cut = clip(r)) box(*cut, radius, fill, border, border_width, dash);
}

void Canvas::plain_box(const Rect& r, const Colour& fill) {
    front::FrontSurface out;
    out.rect = r;
    out.fill = fill;
    out.border = kPlainEdge;
    out.border_width = 1;
    out.shape = 0;
    frame.surfaces.push_back(out);
}

// Takes two corners, not a corner and a size, and cuts them before the size is worked out.
void Canvas::plain_span(float x0, float y0, float x1, float y1, const Colour& fill) {
    const Rect& v = viewport;
    x0 = std::max(x0, v[0]);
    y0 = std::max(y0, v[1]);
    x1 = std::min(x1, v[0] + v[2]);
    y1 = std::min(y1, v[1] + v[3]);
    if (x1 > x0 && y1 > y0) plain_box(Rect{x0, y0, x1 - x0, y1 - y0}, fill);
}

// The fill is transparent so that what it surrounds stays visible. Call it after the box it marks,
// or that box is appended over it.
void Canvas::focus_outline(const Rect& r, float radius) { box(r, radius, kTransparent, c.accent, 2 * s); }

void Canvas::icon(float x, float y, float side, const Colour& colour, std::uint8_t kind, bool only_inside) {
    // A mark is given no clip, so an icon crossing the viewport's edge is either left out or drawn
    // whole.
    if (only_inside && !inside(Rect{x, y, side, side})) return;
    frame.marks.push_back(front::FrontMark{{x, y}, side, colour, 0.0f, kind});
}

void Canvas::row_text(std::string text, const Rect& box, float size_factor, float line_factor, FontChoice font,
                      const Colour& colour, std::uint8_t align, bool wrap) {
    // The clip is the viewport and not the text's box, so a long unwrapped text can run past its
    // box.
    front::FrontText item = text_run(std::move(text), box, size_factor, line_factor, font, colour, align, viewport, e);
    item.wrap = wrap;
    frame.texts.push_back(std::move(item));
}

// The returned width does not depend on whether the chip's box was drawn, so the chips after it
// keep their places at the viewport's edge. The text line of 18e sits 2e down in the chip's height
// of 22e.
float layout_text(Canvas& k, const PaneChip& chip, float x, float y) {
    const float s = k.s;
    const float e = k.e;
    switch (chip.kind) {
        case PaneChip::Kind::Key: {
            const float w = chip_width(chip, s, e);
            if (k.inside(Rect{x, y, w, 22 * e})) k.box(Rect{x, y, w, 22 * e}, 4 * s, k.c.pane_fill, k.c.control_edge, s);
            k.row_text(chip.text, Rect{x, y + 2 * e, w, 18 * e}, 13, 18, FontChoice::InterMedium, k.c.text, kAlignCentre);
            return w;
        }
        case PaneChip::Kind::Plus: {
            const float w = chip_width(chip, s, e);
            k.row_text("+", Rect{x, y + 2 * e, w, 18 * e}, 13, 18, FontChoice::InterRegular, k.c.secondary, kAlignCentre);
            return w;
        }
        case PaneChip::Kind::Blank: break;
    }
    if (k.inside(Rect{x, y, 22 * e, 22 * e})) {
        k.box(Rect{x, y, 22 * e, 22 * e}, 4 * s, kTransparent, k.c.control_edge, s, Point{4 * s, 3 * s});
    }
    return 22 * e;
}

void layout_text_lines(Canvas& k, const PaneTileContent& content, const Rect& tile, const Colour& fill,
                       const Colour& border, float border_width, const Colour& content_colour) {
    if (!k.inside(tile)) return;
    k.box(tile, 4 * k.s, fill, border, border_width);
    switch (content.kind) {
        case PaneTileContent::Kind::Icon: {
            // Keeps 4s free on either side: at scale 1 a 32 px tile gets the full 20 px icon, a 24
            // px tile one of 16 px, and a tile of 8 px or less none. The tile has already passed
            // the viewport test, so the icon skips it.
            const float q = std::min(20 * k.e, tile[2] - 8 * k.s);
            if (q > 0) k.icon(tile[0] + (tile[2] - q) / 2, tile[1] + (tile[3] - q) / 2, q, content_colour, content.icon, false);
            return;
        }
        case PaneTileContent::Kind::Text:
            k.row_text(content.text, Rect{tile[0], tile[1] + (tile[3] - 18 * k.e) / 2, tile[2], 18 * k.e}, 13, 18,
                       FontChoice::InterMedium, content_colour, kAlignCentre, false);
            return;
        case PaneTileContent::Kind::Empty: return;
    }
}

void layout_rows(Canvas& k, const std::vector<Rect>& parts, const std::vector<std::string>& options,
                 std::size_t selected) {
    // The shorter list sets the number of buttons. A selected index beyond it marks none of them.
    const std::size_t n = std::min(parts.size(), options.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Rect& p = parts[i];
        const bool chosen = i == selected;
        // Selection wins over hover, and the label below then takes the pane's fill colour to
        // stand out from the text-coloured button.
        const Colour& fill = chosen ? k.c.text : k.over(p) ? k.c.control_hover : k.c.pane_fill;
        k.clipped_box(p, 6 * k.s, fill, k.c.control_edge, k.s);
        k.row_text(options[i], Rect{p[0], p[1] + (p[3] - 20 * k.e) / 2, p[2], 20 * k.e}, 15, 20,
                   FontChoice::InterMedium, chosen ? k.c.pane_fill : k.c.text, kAlignCentre, false);
    }
}

}  // namespace qm::pane
