/*
 * Turns a frame's emblem list into flat lists of VectorInstance records, appended to the caller's
 * vector. For each emblem the ink is chosen first from the surfaces beneath it, then passed to the
 * spiral or the wordmark as a dark-or-light switch. Both drawers read constant tables in design
 * units, scale them by the smaller of the two side ratios so that nothing is stretched, and centre
 * the result. A dot and a stroke share one record type and differ in style[0], 2 for a dot and 4
 * for a stroke.
 */
#include "qm_render/front/emblem.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "qm_render/front/palette.hpp"

namespace qm::front {

namespace {

struct Dot {
    float x, y, radius;
};

// Design box 176 x 184; the figure turns about (120, 110).
constexpr std::array<Dot, 30> kDots{{
    {168, 108, 2.59f},     {174.2f, 103.1f, 3.39f}, {179, 94.6f, 4.44f},     {180.9f, 83.2f, 5.73f},
    {178.5f, 68.9f, 7.05f}, {168.8f, 53.3f, 8.37f},  {150.2f, 42.8f, 10.36f}, {125.1f, 38.7f, 12.09f},
    {97.2f, 45.2f, 13.51f}, {72.6f, 61.2f, 14.08f},  {57.3f, 86.3f, 14.18f},  {55.2f, 115.7f, 15.17f},
    {62.9f, 146.3f, 16.13f}, {87.3f, 169.2f, 17},    {119.1f, 180.2f, 16.6f}, {150.7f, 177.8f, 14.84f},
    {175.2f, 163.4f, 11.95f}, {178.2f, 137.1f, 11.53f}, {157.7f, 148.1f, 8.54f}, {138.8f, 152, 8.04f},
    {120.4f, 149, 7.8f},    {105.1f, 139.8f, 7.4f},  {94.6f, 126.1f, 7.27f},  {90, 109.9f, 6.79f},
    {91.3f, 94, 6.38f},     {97.7f, 80.8f, 5.86f},   {107.3f, 70.3f, 5.47f},  {120.1f, 64.2f, 5.44f},
    {133.1f, 62.2f, 4.58f}, {144.1f, 65.5f, 4.18f},
}};

// Without progress every dot has one flat ink and `lit` is ignored. With it, unlit dots are faint
// and lit ones take a ramp over the index; 29 is the last index, so t runs from 0 to exactly 1.
Colour dot_colour(std::size_t i, bool show_progress, bool lit, bool day) {
    if (!show_progress) return day ? rgb255(91, 63, 140) : rgb255(168, 130, 245);
    if (!lit) return day ? rgb255(10, 26, 42, 0.16f) : rgb255(223, 180, 104, 0.18f);
    const float t = static_cast<float>(i) / 29.0f;
    if (day) return rgb255(91.0f * (1.0f - t), 63.0f + 60.0f * t, 140.0f + 27.0f * t);
    // The two night pieces meet without a jump: at t = 0.5 this one gives 123 + 45, 91 + 39 and
    // 181 + 64, which is the 168, 130, 245 the next piece starts from at u = 0.
    if (t < 0.5f) return rgb255(123.0f + 90.0f * t, 91.0f + 78.0f * t, 181.0f + 128.0f * t);
    const float u = 2.0f * t - 1.0f;
    return rgb255(168.0f - 76.0f * u, 130.0f + 95.0f * u, 245.0f - 15.0f * u);
}

// The wordmark, authored once in its 300 x 57 box: "Calunde" on a baseline at 44, x-height 22,
// ascenders 8, then the accent.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr int kEllipseSegments = 96;
constexpr int kCubicSegments = 20;

struct Line {
    Point a, b;
};
struct Arc {  // the part of an ellipse from angle `from` to `to` (radians, y down, 0 <= from < to <= 2 pi)
    Point centre, radii;
    float from, to;
};
// The inner two points only pull the curve. The u's bowl has them at y 47 but at t = 0.5 reaches
// 0.25 * 33 + 0.75 * 47 = 43.5, just above the baseline.
struct Cubic {
    Point p0, p1, p2, p3;
};

constexpr std::array<Line, 8> kStems{{
    {{80, 22}, {80, 44}},    // a
    {{96, 8}, {96, 44}},     // l
    {{110, 22}, {110, 33}},  // u
    {{130, 22}, {130, 44}},
    {{144, 22}, {144, 44}},  // n
    {{164, 33}, {164, 44}},
    {{198, 8}, {198, 44}},   // d
    {{212, 33}, {234, 33}},  // e's bar
}};
// Angle 0 points right and grows clockwise on screen. The e starts below its bar, runs round by
// the bottom, left and top, and closes at (234, 33), the bar's right end.
constexpr std::array<Arc, 4> kArcs{{
    {{33, 26}, {19, 18}, 0.75f, kTwoPi - 0.75f},  // C
    {{70, 33}, {10, 11}, 0.0f, kTwoPi},           // a's bowl
    {{188, 33}, {10, 11}, 0.0f, kTwoPi},          // d's bowl
    {{223, 33}, {11, 11}, 0.65f, kTwoPi},         // e
}};
constexpr std::array<Cubic, 2> kCubics{{
    {{110, 33}, {110, 47}, {130, 47}, {130, 33}},  // u's bowl
    {{144, 33}, {144, 19}, {164, 19}, {164, 33}},  // n's arch
}};
struct Accent {
    Line line;
    float width;
};
constexpr std::array<Accent, 4> kAccents{{
    {{{250, 44}, {250, 36}}, 5.2f},
    {{{262, 44}, {262, 28}}, 5.2f},
    {{{274, 44}, {274, 20}}, 5.2f},
    {{{14, 52}, {286, 52}}, 1.8f},
}};

}  // namespace

namespace emblem {

void dot_spiral(std::vector<VectorInstance>& out, const Rect& rect, bool show_progress, float progress, float angle,
                bool day) {
    const float s = std::fmin(rect[2] / 176.0f, rect[3] / 184.0f);
    const Point c{rect[0] + rect[2] * 0.5f, rect[1] + rect[3] * 0.5f};
    // The argument order also turns a NaN progress into 0, because the comparison inside std::max
    // is then false and its first argument is kept.
    const float p = std::min(1.0f, std::max(0.0f, progress));
    const float sin_a = std::sin(angle);
    const float cos_a = std::cos(angle);
    for (std::size_t i = 0; i < kDots.size(); ++i) {
        const float a = (kDots[i].x - 120.0f) * s;
        const float b = (kDots[i].y - 110.0f) * s;
        const float r = kDots[i].radius * s;
        const float x = c[0] + cos_a * a - sin_a * b;
        const float y = c[1] + sin_a * a + cos_a * b;
        // Dot 0 is lit even at progress 0, and dot 29 only at 1. At 0.5 the limit is 14.5 / 29, so
        // dots 0 to 14 are lit.
        const bool lit = p >= static_cast<float>(i) / 29.0f;
        const Colour colour = dot_colour(i, show_progress, lit, day);
        VectorInstance v;
        v.rect = {x - r, y - r, 2.0f * r, 2.0f * r};
        v.color = colour;
        v.secondary = colour;
        v.style = {2.0f, 0.0f, 0.0f, 0.0f};
        out.push_back(v);
    }
}

void wordmark(std::vector<VectorInstance>& out, const Rect& rect, bool dark) {
    // A 600 x 171 rectangle allows 2 across and 3 down, so k is 2; the drawing is 600 x 114 and
    // starts 28.5 below the top.
    const float k = std::fmin(rect[3] / 57.0f, rect[2] / 300.0f);
    const Point origin{rect[0] + (rect[2] - 300.0f * k) * 0.5f, rect[1] + (rect[3] - 57.0f * k) * 0.5f};
    const Colour main = dark ? rgb255(10, 26, 42) : rgb255(245, 240, 234);
    const Colour accent = dark ? rgb255(0, 123, 167) : rgb255(92, 225, 230);
    const auto at = [&](Point p) { return Point{origin[0] + p[0] * k, origin[1] + p[1] * k}; };
    const auto stroke = [&](Point a, Point b, float width, const Colour& colour, bool butt) {
        VectorInstance v;
        const Point pa = at(a);
        const Point pb = at(b);
        // For a stroke, rect holds the two end points, not a corner and a size as for a dot.
        v.rect = {pa[0], pa[1], pb[0], pb[1]};
        v.color = colour;
        v.secondary = colour;
        v.style = {4.0f, 0.0f, width * k, 0.0f};
        v.uv = {butt ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
        out.push_back(v);
    };
    constexpr float kLetter = 3.6f;
    for (const Line& line : kStems) stroke(line.a, line.b, kLetter, main, true);
    for (const Arc& arc : kArcs) {
        const auto point = [&](float angle) {
            return Point{arc.centre[0] + arc.radii[0] * std::cos(angle), arc.centre[1] + arc.radii[1] * std::sin(angle)};
        };
        for (int i = 0; i < kEllipseSegments; ++i) {
            const float a0 = kTwoPi * static_cast<float>(i) / kEllipseSegments;
            const float a1 = kTwoPi * static_cast<float>(i + 1) / kEllipseSegments;
            // Arcs keep whole steps of the 96-part circle, so the C runs from step 12 to step 84
            // in 72 chords. The tolerance keeps a step whose edge misses the arc's end only by
            // rounding.
            if (a0 < arc.from - 1e-4f || a1 > arc.to + 1e-4f) continue;
            stroke(point(a0), point(a1), kLetter, main, false);
        }
    }
    for (const Cubic& c : kCubics) {
        const auto point = [&](float t) {
            const float u = 1.0f - t;
            const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
            return Point{b0 * c.p0[0] + b1 * c.p1[0] + b2 * c.p2[0] + b3 * c.p3[0],
                         b0 * c.p0[1] + b1 * c.p1[1] + b2 * c.p2[1] + b3 * c.p3[1]};
        };
        // Both chords at a joint evaluate the same t, so their ends coincide. The steps are equal
        // in t, not in length.
        for (int i = 0; i < kCubicSegments; ++i)
            stroke(point(static_cast<float>(i) / kCubicSegments), point(static_cast<float>(i + 1) / kCubicSegments),
                   kLetter, main, false);
    }
    for (const Accent& a : kAccents) stroke(a.line.a, a.line.b, a.width, accent, true);
}

// Searches from the last surface back, and the first that qualifies decides. It must contain the
// whole rectangle, shared edges included, and have alpha above 0.5.
bool dark_ink(const FrontFrame& frame, const Rect& rect) {
    for (auto it = frame.surfaces.rbegin(); it != frame.surfaces.rend(); ++it) {
        const Rect& r = it->rect;
        const bool holds = r[0] <= rect[0] && r[1] <= rect[1] && rect[0] + rect[2] <= r[0] + r[2] &&
                           rect[1] + rect[3] <= r[1] + r[3];
        if (it->fill[3] > 0.5f && holds)
            return 0.299f * it->fill[0] + 0.587f * it->fill[1] + 0.114f * it->fill[2] >= 0.5f;
    }
    return frame.day;
}

}  // namespace emblem

void push_emblems(std::vector<VectorInstance>& out, const FrontFrame& frame) {
    for (const FrontEmblem& e : frame.emblems) {
        const bool dark = emblem::dark_ink(frame, e.rect);
        // The spiral's `day` argument receives the ink choice, so a light panel at night brings
        // the day colours.
        if (e.kind == 1) emblem::dot_spiral(out, e.rect, e.show_progress, e.progress, 0.0f, dark);
        else emblem::wordmark(out, e.rect, dark);
    }
}

}  // namespace qm::front
