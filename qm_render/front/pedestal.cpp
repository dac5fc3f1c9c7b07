/*
 * Builds the pedestal as a flat list of drawing instances, appended in painting order so that
 * later shapes cover earlier ones. The caller's rectangle is first split into two radii and two
 * heights; the wide lower tier is then emitted before the narrow upper one, between a ground
 * shadow and a decorative ring. Both tiers share one routine that projects a twelve-sided rim,
 * draws the walls facing the viewer, and closes them with a lid and outlines. Y grows downwards
 * throughout, so a larger y is nearer the viewer.
 */
#include "qm_render/front/pedestal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "qm_render/front/palette.hpp"

namespace qm::front {

namespace {

constexpr float kFlat = 0.26f;
constexpr float kPi = std::numbers::pi_v<float>;

// The rect of a line instance holds its two end points, not a corner and a size, and the width
// travels in style[2]. Kind 4 in style[0] is what makes the shader read it that way.
VectorInstance edge_segment(Point a, Point b, float width, const Colour& colour) {
    VectorInstance v;
    v.rect = {a[0], a[1], b[0], b[1]};
    v.color = colour;
    v.secondary = colour;
    v.style = {4.0f, 0.0f, width, 0.0f};
    return v;
}

}  // namespace

// Appends 33 instances for a positive radius: six facets of three instances each, the lid, twelve
// rim edges and two silhouettes.
std::size_t pedestal_tier(std::vector<VectorInstance>& out, float cx, float top, float r, float h,
                          const Colour& edge, float w) {
    static constexpr Colour kLit = rgb255(70, 76, 86);
    static constexpr Colour kHalf = rgb255(52, 57, 66);
    static constexpr Colour kShade = rgb255(34, 38, 46);
    static constexpr Colour kTop = rgb255(86, 92, 102);

    // The small turn keeps every rim point off the exact left and right extremes.
    std::array<Point, 12> p{};
    for (int k = 0; k < 12; ++k) {
        const float a = 0.1318f + static_cast<float>(k) * kPi / 6.0f;
        p[k] = {cx + r * std::cos(a), top + kFlat * r * std::sin(a)};
    }
    const auto below = [&](Point q) { return Point{q[0], q[1] + h}; };

    // The modulo closes the ring: facet 12 joins p[11] to p[0].
    for (int j = 1; j <= 12; ++j) {
        const Point a = p[j - 1];
        const Point b = p[j % 12];
        // A facet faces the viewer when its midpoint is not above the centre line. The midpoints
        // lie at about 22.6, 52.6 and so on up to 172.6 degrees for the first six facets, and the
        // seventh, at 202.6, is skipped.
        if (!(a[1] + b[1] >= 2.0f * top)) continue;  // behind the top
        const float dx = (a[0] + b[0]) / 2.0f - cx;
        // Dividing by kFlat undoes the flattening, so the light is compared with the direction on
        // the round cylinder.
        const float dy = ((a[1] + b[1]) / 2.0f - top) / kFlat;
        const float shade = (0.66f * dy - 0.75f * dx) / std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
        const Colour& colour = shade > 0.35f ? kLit : shade > -0.25f ? kHalf : kShade;
        VectorInstance facet;
        const Point qb = below(b);
        const Point qa = below(a);
        facet.rect = {a[0], a[1], b[0], b[1]};
        // The lower corners go in as b then a so that the four points run round the outline; the
        // shader's kind 16 walks them as consecutive edges.
        facet.uv = {qb[0], qb[1], qa[0], qa[1]};
        facet.color = colour;
        facet.secondary = colour;
        facet.style = {16.0f, 0.0f, 0.0f, 0.0f};
        out.push_back(facet);
        out.push_back(edge_segment(qa, qb, w, edge));
        out.push_back(edge_segment(a, qa, 0.6f * w, edge));
    }

    VectorInstance lid;
    lid.rect = {cx - r, top - kFlat * r, 2.0f * r, 2.0f * kFlat * r};
    lid.color = kTop;
    lid.secondary = kTop;
    lid.style = {6.0f, 0.0f, 0.0f, 0.0f};
    out.push_back(lid);

    for (int k = 0; k < 12; ++k) out.push_back(edge_segment(p[k], p[(k + 1) % 12], w, edge));

    // The loop above leaves the left end of the sixth facet without a side edge, and draws the
    // right end of the first one only at 0.6 of the width.
    const auto [leftmost, rightmost] =
        std::minmax_element(p.begin(), p.end(), [](const Point& a, const Point& b) { return a[0] < b[0]; });
    out.push_back(edge_segment(*leftmost, below(*leftmost), w, edge));
    out.push_back(edge_segment(*rightmost, below(*rightmost), w, edge));
    return out.size();
}

void push_pedestal(std::vector<VectorInstance>& out, const Rect& rect, bool day) {
    const float x = rect[0];
    const float y = rect[1];
    const float w = rect[2];
    const float h = rect[3];
    const float t = w / 2.0f;
    const float cx = x + t;
    const float r1 = 0.78f * t;
    const float top = y + kFlat * r1;
    // The lower lid's whole ellipse, 0.52 t high, is set aside before 62 percent of the remainder
    // goes to the upper tier.
    const float h2 = 0.62f * std::max(h - kFlat * r1 - 0.52f * t, 0.0f);
    // Measured back from the base, so rounding or clamping in h2 is absorbed here. For h = 160 and
    // t = 220, h2 is about 0.61 and h1 about 57.57.
    const float h1 = std::max(y + h - kFlat * t - (top + h2), 0.0f);
    const float j = std::clamp(w / 220.0f, 1.0f, 3.0f);

    const Colour tier = day ? rgb255(10, 26, 42) : rgb255(223, 180, 104, 0.85f);
    const Colour shadow = day ? rgb255(10, 26, 42, 0.16f) : rgb255(0, 0, 0, 0.45f);
    const Colour rim = day ? rgb255(184, 131, 47, 0.8f) : rgb255(223, 180, 104, 0.8f);

    VectorInstance ground;
    // Centred on the lower tier's base and 12 percent wider, with the same flattening: 0.2912 is
    // 0.26 times 1.12.
    ground.rect = {cx - 1.12f * t, top + h2 + h1 - 0.2912f * t, 2.24f * t, 0.5824f * t};
    ground.color = shadow;
    ground.secondary = shadow;
    ground.style = {2.0f, 0.0f, 0.0f, 0.0f};
    out.push_back(ground);

    pedestal_tier(out, cx, top + h2, t, h1, tier, j);
    pedestal_tier(out, cx, top, r1, h2, tier, j);

    const float big = 0.72f * r1;
    const auto rim_point = [&](int i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / 48.0f;
        return Point{cx + big * std::cos(a), top + kFlat * big * std::sin(a)};
    };
    // Point 48 lies a full turn from point 0, so the last segment closes the ring without a
    // modulo.
    for (int i = 0; i < 48; ++i) out.push_back(edge_segment(rim_point(i), rim_point(i + 1), 0.8f * j, rim));
}

}  // namespace qm::front
