/*
 * Draws a cursor by measuring, at each pixel centre, the distance to parsed path outlines and
 * turning it into coverage. rasterise() lays the paints over one another in a CursorCanvas, whose
 * three planes hold the visible weight of each paint, so the order of the draw calls decides what
 * covers what. It then turns those weights back into one coverage mask per layer. update() runs
 * rasterise(), composites the masks with the given colours into RGBA and scales the hot spot to
 * match. Both resolve kinds, badges and sizes through the same helpers, so picture, side and hot
 * spot agree.
 */
#include "qm_render/front/cursor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::cursor {

namespace {

using front::Contour;
using front::PathPoint;

constexpr std::string_view kArrowPath = "M5 4L17.5 15L12 15.6L9.4 21.2Z";
// Path coordinates leave the margin out, so this point lies 24.5 units from the raster's top and
// left edges.
constexpr PathPoint kRingCentre{22.5f, 22.5f};
constexpr float kPi = 3.14159265f;

enum class Mode : std::uint8_t { fill, stroke };

struct BadgeRecord {
    Mode mode = Mode::fill;
    // The full line width in units; draw_badge() halves it, and a fill leaves it unread.
    float width = 0.0f;
    std::string_view path;
};

struct Badge {
    // Only the first `count` records are drawn, so an entry with two needs a count of 2 or its
    // second is skipped.
    std::array<BadgeRecord, 2> records;
    std::uint8_t count = 1;
    std::array<std::uint8_t, 3> colour{};
};

// Indexed directly by the badge byte: reordering entries changes which picture and colour a badge
// value gives.
constexpr std::array<Badge, kBadgeCount> kBadges = {{
    {{{{Mode::fill, 0, "M19.5 25.5c0-3.4 2.6-6 6-6-.4 3.4-2.6 6-6 6Z"}}}, 1, {72, 184, 164}},
    {{{{Mode::stroke, 1.6f, "M19.5 25.5l5.5-5.5M21.5 19.5c1.8-.8 3.4 0 4 1.8-1.3 1-2.6 1.3-4 .4Z"}}}, 1, {232, 168, 82}},
    {{{{Mode::stroke, 1.7f, "M20 20l5 5M25 20l-5 5"}}}, 1, {217, 122, 102}},
    {{{{Mode::fill, 0, "M19.5 20h6v4h-3.8l-1.6 1.6V24h-.6Z"}}}, 1, {243, 241, 230}},
    {{{{Mode::fill, 0, "M19.5 22.5a3 3 0 1 0 6 0a3 3 0 1 0-6 0Z"}}}, 1, {229, 184, 88}},
    {{{{Mode::stroke, 1.5f, "M20.3 25.5v-4.2a2.2 2.2 0 0 1 4.4 0v4.2Z"}}}, 1, {224, 214, 194}},
    {{{{Mode::stroke, 1.4f, "M19.8 19.8h5.4v5.4h-5.4Z"}, {Mode::fill, 0, "M21.5 22.5a1 1 0 1 0 2 0a1 1 0 1 0-2 0Z"}}},
     2,
     {217, 185, 116}},
    {{{{Mode::stroke, 1.3f, "M19.4 20.2h6.2v4.6h-6.2Z"}, {Mode::stroke, 1.2f, "M19.4 20.2l3.1 2.6 3.1-2.6"}}},
     2,
     {138, 208, 216}},
    {{{{Mode::stroke, 1.3f, "M19.5 21.2h6M22.5 19.4v5.6M20.4 25h4.2"}}}, 1, {226, 190, 118}},
    {{{{Mode::fill, 0, "M19.4 24.8c2.2-.8 4.4-2.6 5.8-5.3-.5 2.7-1.8 4.8-4.5 5.6Z"}}}, 1, {237, 241, 245}},
    {{{{Mode::fill, 0, "M19.6 22.2l2.9-2.6 2.9 2.6Z"}, {Mode::stroke, 1.2f, "M20.6 25.4h3.8M22.5 25.4v-3.2"}}},
     2,
     {240, 196, 106}},
}};

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Projects p on the segment and clamps to its ends. For a (0, 0), b (10, 0) and p (13, 4), t is
// 1.3 clamped to 1, and the distance is length(3, 4) = 5.
float segment_distance(PathPoint p, PathPoint a, PathPoint b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    float t = 0.0f;
    // A segment of no length keeps t at 0, which avoids dividing by zero and gives the distance to
    // a.
    if (len2 > 0.0f) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f);
    return length(p.x - a.x - dx * t, p.y - a.y - dy * t);
}

// Distance to the contours' edges (a one-point contour to its point) and the even-odd
// inside test.
struct Shape {
    std::vector<Contour> contours;

    float distance(PathPoint p) const {
        // With no contours this stays infinite, and coverage() clamps that to 0, so an empty shape
        // paints nothing.
        float best = std::numeric_limits<float>::infinity();
        for (const Contour& c : contours) {
            if (c.size() == 1) best = std::min(best, length(p.x - c[0].x, p.y - c[0].y));
            // Writing i + 1 < size() rather than i < size() - 1 keeps an empty contour from
            // wrapping the unsigned count.
            for (std::size_t i = 0; i + 1 < c.size(); ++i) best = std::min(best, segment_distance(p, c[i], c[i + 1]));
        }
        return best;
    }

    // No edge is added from the last point back to the first, so a contour must repeat its first
    // point to enclose an area.
    bool inside(PathPoint p) const {
        bool in = false;
        for (const Contour& c : contours) {
            for (std::size_t i = 0; i + 1 < c.size(); ++i) {
                const PathPoint a = c[i], b = c[i + 1];
                // Counts edges crossed by a ray going right from p. The half-open test on y counts
                // a vertex shared by two edges once, and it skips horizontal edges, so b.y - a.y
                // is not zero in the division.
                if ((a.y <= p.y) != (b.y <= p.y) && a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) > p.x) in = !in;
            }
        }
        return in;
    }

    float signed_distance(PathPoint p) const {
        const float d = distance(p);
        return inside(p) ? -d : d;
    }
};

// Goes row by row, handing f the plane index and the pixel's centre in units. centre() takes the
// column first, hence (j, i).
template <typename F>
void each_pixel(CursorCanvas& canvas, F&& f) {
    for (std::uint32_t i = 0; i < canvas.side; ++i)
        for (std::uint32_t j = 0; j < canvas.side; ++j) f(std::size_t{i} * canvas.side + j, canvas.centre(j, i));
}

void solid_ring(CursorCanvas& canvas) {
    each_pixel(canvas, [&](std::size_t at, PathPoint p) {
        const float r = length(p.x - kRingCentre.x, p.y - kRingCentre.y);
        // Negative where r is within 0.75 of 7, which makes a band from 6.25 to 7.75 units.
        canvas.paint(0, at, canvas.coverage(std::abs(r - 7.0f) - 0.75f));
    });
}

// Ten dashes of about 19.6 degrees, one every 36.
void dashed_ring(CursorCanvas& canvas) {
    each_pixel(canvas, [&](std::size_t at, PathPoint p) {
        const float e = std::abs(length(p.x - kRingCentre.x, p.y - kRingCentre.y) - 7.0f) - 0.7f;
        // Adding pi makes the angle run from 0 to 2 pi, so fmod does not go negative. Times the
        // radius 7 it is an arc length, and the circumference of 14 pi holds ten periods of 1.4
        // pi, about 4.4 units each.
        const float phi = std::fmod((std::atan2(p.y - kRingCentre.y, p.x - kRingCentre.x) + kPi) * 7.0f, 1.4f * kPi);
        // Negative for phi between 0 and 2.4, the dash; the remaining 2 units or so of the period
        // are the gap.
        const float g = std::abs(phi - 1.2f) - 1.2f;
        // The larger of two signed distances is their intersection: a pixel must lie in both the
        // band and a dash.
        canvas.paint(0, at, canvas.coverage(std::isnan(g) ? e : std::max(e, g)));
    });
}

void centre_dot(CursorCanvas& canvas) {
    each_pixel(canvas, [&](std::size_t at, PathPoint p) {
        const float r = length(p.x - 16.0f, p.y - 16.0f);
        // The outline disc goes first, and the smaller fill disc then replaces its middle, leaving
        // a rim of 1.2 units. In the reverse order the outline would cover the fill.
        canvas.paint(0, at, canvas.coverage(r - 2.8f));
        canvas.paint(1, at, canvas.coverage(r - 1.6f));
    });
}

// Reads the table without a range check, so `badge` must be below kBadgeCount; rasterise() passes
// only values that cursor_badge() accepted.
void draw_badge(CursorCanvas& canvas, std::uint8_t badge, float strength) {
    const Badge& b = kBadges[badge];
    for (std::uint8_t r = 0; r < b.count; ++r) {
        const BadgeRecord& record = b.records[r];
        const Shape shape{parse_path(record.path)};
        each_pixel(canvas, [&](std::size_t at, PathPoint p) {
            // A fill needs the sign to cover its interior. A stroke uses the plain distance, so
            // even a closed path stays hollow.
            const float t = record.mode == Mode::fill ? shape.signed_distance(p) : shape.distance(p) - record.width / 2.0f;
            // Records build up where they overlap: at strength 0.72 a pixel fully covered by two
            // reaches 0.72 * 0.28 + 0.72 = 0.92.
            canvas.paint(2, at, strength * canvas.coverage(t));
        });
    }
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

CursorKind drawable(std::uint8_t kind) { return cursor_kind(kind).value_or(CursorKind::arrow); }

}  // namespace

std::optional<CursorKind> cursor_kind(std::uint8_t value) {
    // The enum has no 4, so the range check alone would let it through to the cast.
    if (value == 4 || value > 6) return std::nullopt;
    return static_cast<CursorKind>(value);
}

std::optional<std::uint8_t> cursor_badge(std::uint8_t value) {
    if (value >= kBadgeCount) return std::nullopt;
    return value;
}

bool shows_badge(CursorKind kind) { return kind == CursorKind::arrow_dashed_ring || kind == CursorKind::arrow_ring; }

// Clamps instead of failing: a badge of 200 gets the last entry's colour. Callers that must tell a
// bad badge apart ask cursor_badge() first.
std::array<std::uint8_t, 3> badge_colour(std::uint8_t badge) { return kBadges[std::min<std::size_t>(badge, kBadgeCount - 1)].colour; }

// These are path coordinates plus the 2-unit margin: the arrow's tip (5, 4) becomes (7, 6). The
// pressed arrow keeps the same hot spot although its picture moves.
PathPoint hot_spot_units(CursorKind kind) {
    if (kind == CursorKind::turn || kind == CursorKind::beam) return {18.0f, 18.0f};
    return {7.0f, 6.0f};
}

float cursor_scale(float size) {
    // Must come before the clamp, which would pass a NaN through.
    float v = std::isfinite(size) ? size : 1.0f;
    v = std::clamp(v, 1.0f, kMaxCursorSize);
    return v / 32.0f;
}

// 36 is the 32-unit box and its two margins. Rounding up keeps a partly used last pixel: size 1
// gives 1.125 and so a side of 2.
std::uint32_t raster_side(float scale) { return static_cast<std::uint32_t>(std::ceil(36.0f * scale)); }

CursorCanvas CursorCanvas::create(float size) {
    CursorCanvas canvas;
    canvas.scale = cursor_scale(size);
    canvas.side = raster_side(canvas.scale);
    const std::size_t n = std::size_t{canvas.side} * canvas.side;
    canvas.outline.assign(n, 0.0f);
    canvas.fill.assign(n, 0.0f);
    canvas.accent.assign(n, 0.0f);
    return canvas;
}

PathPoint CursorCanvas::centre(std::uint32_t column, std::uint32_t row) const {
    return {(static_cast<float>(column) + 0.5f) / scale - 2.0f, (static_cast<float>(row) + 0.5f) / scale - 2.0f};
}

// Fades all three planes by 1 - c and adds c to one, so with c at most 1 their sum never passes 1.
// Outline 0.8 under fill at 0.25 becomes 0.6 and 0.25, a sum of 0.85.
void CursorCanvas::paint(int plane, std::size_t index, float c) {
    // Written as a negation so that a NaN coverage is dropped too.
    if (!(c > 0.0f)) return;
    const float keep = 1.0f - c;
    outline[index] = plane == 0 ? outline[index] * keep + c : outline[index] * keep;
    fill[index] = plane == 1 ? fill[index] * keep + c : fill[index] * keep;
    accent[index] = plane == 2 ? accent[index] * keep + c : accent[index] * keep;
}

// t * scale is the distance in pixels, so the ramp stays one pixel wide at any size. At scale 2, t
// = 0.1 gives 0.5 - 0.2 = 0.3.
float CursorCanvas::coverage(float t) const { return std::clamp(0.5f - t * scale, 0.0f, 1.0f); }

void CursorCanvas::fill_disc(PathPoint c, float radius, float opacity) {
    each_pixel(*this, [&](std::size_t at, PathPoint p) { paint(1, at, opacity * coverage(length(p.x - c.x, p.y - c.y) - radius)); });
}

void draw_arrow(CursorCanvas& canvas, float offset) {
    Shape arrow{parse_path(kArrowPath)};
    // Moves the path's points, not the hot spot or the sampling grid.
    for (Contour& c : arrow.contours)
        for (PathPoint& p : c) p = {p.x + offset, p.y + offset};
    each_pixel(canvas, [&](std::size_t at, PathPoint p) {
        const float t = arrow.signed_distance(p);
        // The grown shape is painted whole as outline, then the shrunk one as fill on top; what
        // shows between them is the band.
        canvas.paint(0, at, canvas.coverage(t - 0.9f));
        canvas.paint(1, at, canvas.coverage(t + 0.9f));
    });
}

void stroke_path(CursorCanvas& canvas, std::string_view path, float width) {
    const Shape shape{parse_path(path)};
    each_pixel(canvas, [&](std::size_t at, PathPoint p) {
        const float d = shape.distance(p);
        canvas.paint(0, at, canvas.coverage(d - 2.0f));
        canvas.paint(1, at, canvas.coverage(d - width / 2.0f));
    });
}

LayerMasks rasterise(std::uint8_t kind_byte, std::uint8_t badge_byte, float size) {
    CursorCanvas canvas = CursorCanvas::create(size);
    const CursorKind kind = drawable(kind_byte);
    const std::optional<std::uint8_t> badge = cursor_badge(badge_byte);
    // There is no default case: drawable() has already mapped other bytes to the arrow.
    switch (kind) {
        case CursorKind::arrow_dashed_ring:
            draw_arrow(canvas, 0.0f);
            // Disc, ring and badge go in this order so that the ring covers the disc's edge and
            // the badge lies on top.
            canvas.fill_disc(kRingCentre, 7.0f, 0.52f);
            dashed_ring(canvas);
            if (badge) draw_badge(canvas, *badge, 0.72f);
            break;
        case CursorKind::arrow_ring:
            draw_arrow(canvas, 0.0f);
            canvas.fill_disc(kRingCentre, 7.0f, 1.0f);
            solid_ring(canvas);
            if (badge) draw_badge(canvas, *badge, 1.0f);
            break;
        case CursorKind::arrow:
            draw_arrow(canvas, 0.0f);
            break;
        case CursorKind::arrow_pressed:
            draw_arrow(canvas, 1.2f);
            break;
        case CursorKind::turn:
            stroke_path(canvas, "M9 12a8.5 8.5 0 0 1 14 0M23 20a8.5 8.5 0 0 1-14 0", 1.9f);
            centre_dot(canvas);
            break;
        case CursorKind::beam:
            stroke_path(canvas, "M12 6h8M12 26h8M16 6v20", 1.8f);
            break;
    }

    LayerMasks out;
    out.side = canvas.side;
    const std::size_t n = std::size_t{canvas.side} * canvas.side;
    for (auto& mask : out.masks) mask.resize(n);
    // Undoes paint(): a stored fill weight is its coverage times what accent leaves open, and an
    // outline weight is further cut by the fill. Weights 0.25, 0.25 and 0.5 give open 0.5, fill
    // 0.5, under 0.25 and outline 1.
    for (std::size_t i = 0; i < n; ++i) {
        const float a = canvas.outline[i], b = canvas.fill[i], c = canvas.accent[i];
        const float open = 1.0f - c;
        // Where the layers above hide nearly everything, the quotient would be noise or a division
        // by zero, so the hidden layer gets 0.
        const float fill = open > 0.001f ? b / open : 0.0f;
        const float under = open * (1.0f - fill);
        const float outline = under > 0.001f ? a / under : 0.0f;
        out.masks[0][i] = to_byte(outline);
        out.masks[1][i] = to_byte(fill);
        out.masks[2][i] = to_byte(c);
    }
    return out;
}

CursorImage update(std::uint8_t kind_byte, std::uint8_t badge_byte, float size, const std::array<float, 4>& fill,
                   const std::array<float, 4>& outline, bool premultiplied) {
    const CursorKind kind = drawable(kind_byte);
    const LayerMasks layers = rasterise(static_cast<std::uint8_t>(kind), badge_byte, size);
    std::array<float, 3> accent{0.0f, 0.0f, 0.0f};
    if (const auto badge = cursor_badge(badge_byte); badge && shows_badge(kind)) {
        const auto bytes = badge_colour(*badge);
        for (int c = 0; c < 3; ++c) accent[c] = static_cast<float>(bytes[c]) / 255.0f;
    }

    CursorImage image;
    image.side = layers.side;
    const std::size_t n = std::size_t{layers.side} * layers.side;
    image.pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(layers.masks[0][i]) / 255.0f;
        const float f = static_cast<float>(layers.masks[1][i]) / 255.0f;
        const float e = static_cast<float>(layers.masks[2][i]) / 255.0f;
        // Recombines the masks from the top down, each layer weighted by what those above leave
        // uncovered; m is the resulting opacity.
        const float we = e;
        const float wf = (1.0f - e) * f;
        const float wa = (1.0f - e - wf) * a;
        const float m = we + wf + wa;
        for (int c = 0; c < 3; ++c) {
            float v = accent[c] * we + fill[c] * wf + outline[c] * wa;
            // The sum is already premultiplied, so straight alpha divides it by the opacity.
            // Half-covered white is 128 premultiplied and 255 straight, both with alpha 128. A
            // clear pixel skips the division and stays 0.
            if (!premultiplied && m > 0.0f) v /= m;
            image.pixels[i * 4 + c] = to_byte(v);
        }
        image.pixels[i * 4 + 3] = to_byte(m);
    }
    const float s = cursor_scale(size);
    const PathPoint h = hot_spot_units(kind);
    image.hot_spot = {h.x * s, h.y * s};
    return image;
}

}  // namespace qm::cursor
