/*
 * Builds the backdrop's line work as a flat list of vector instances, each carrying its kind in
 * style[0]. push_figures drives it: it sorts the bright stars, then appends group after group to
 * the same list, so a later group lies after an earlier one. The helpers share one read-only
 * Scene, and most brightness comes from glow() of a distance to the pointer, which feeds width,
 * colour mix and alpha together. In live sky a last pass rewrites the whole list, so it has to run
 * after everything that adds line work. Caption text goes to a separate list, and its lines and
 * panel go with the instances.
 */
#include "qm_render/front/cosmos_figures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "qm_render/front/emblem.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front::cosmos {

namespace {

// Half a turn in radians. Full turns below are written as twice this value.
constexpr float kHalfTurn = std::numbers::pi_v<float>;

float cubic_smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

float distance(Point a, Point b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

Point on_circle(Point centre, float radius, float angle) {
    return {centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle)};
}

// IEEE total order as an unsigned key.
std::uint32_t total_order_key(float f) {
    // Setting the top bit lifts positive floats above the negative ones, and inverting a negative
    // reverses its order, since a larger magnitude must sort lower. So 1.0 (0x3f800000) becomes
    // 0xbf800000, +0 becomes 0x80000000 and -0 becomes 0x7fffffff, just below it. A NaN also gets
    // a fixed place, which keeps the star sort a valid ordering where a plain float comparison
    // would not.
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Rects are x, y, width, height. The comparisons are strict, so two rects that share only an edge
// do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

struct Body {
    Point centre;
    float radius;
};

void push_geometry(std::vector<VectorInstance>& out, const Scene& s) {
    const Point c = s.layout.sun;
    const float r = 0.21f * s.layout.size;
    // Index 0 is the centre, 1 to 6 the inner six points at radius r, 7 to 12 the outer six at 2r
    // on the same angles. The loops below depend on this order.
    std::array<Point, 13> points{};
    points[0] = c;
    for (int j = 0; j < 6; ++j) {
        // Six points a sixth of a turn apart, all drifting slowly with s.t, so the figure turns as
        // one piece.
        const float a = 0.012f * s.t + static_cast<float>(j) * kHalfTurn / 3.0f;
        points[1 + j] = on_circle(c, r, a);
        points[7 + j] = on_circle(c, 2.0f * r, a);
    }

    // 6. Circles.
    const int circles = s.reduced ? 7 : 13;
    for (int j = 0; j < circles; ++j) {
        const float g = glow(s, distance(points[j], s.pointer), 1.45f);
        const float alpha = (s.day ? 0.075f : 0.08f) + 0.36f * g;
        // The mix share is clamped to 0..1, while width and alpha use g as it comes.
        out.push_back(ring(points[j], r, 0.7f + 0.5f * g,
                           mix_towards(s.chart, palette(s, 0.04f * j + s.hue), std::clamp(g, 0.0f, 1.0f), alpha)));
    }

    // 7. Lines between every pair; the reduced figure keeps the even-numbered pairs.
    int pair = 0;
    for (int a = 0; a < 13; ++a) {
        // pair advances in the loop header, so the continue below still counts the skipped pair.
        // 13 points give 13 * 12 / 2 = 78 pairs, numbered 0 to 77, of which the reduced figure
        // draws 39.
        for (int b = a + 1; b < 13; ++b, ++pair) {
            if (s.reduced && pair % 2 == 1) continue;
            const Point mid{(points[a][0] + points[b][0]) / 2.0f, (points[a][1] + points[b][1]) / 2.0f};
            // A line brightens by the distance from the pointer to its midpoint, not to the
            // nearest point on it.
            const float g = glow(s, distance(mid, s.pointer), 1.35f);
            const float alpha = (s.day ? 0.05f : 0.055f) + 0.34f * g;
            out.push_back(segment(points[a], points[b], 0.6f + 0.45f * g,
                                  mix_towards(s.chart, palette(s, 0.025f * static_cast<float>(a + b) + s.hue),
                                              std::clamp(g, 0.0f, 1.0f), alpha)));
        }
    }

    // 8. Nodes.
    for (int n = 0; n < 12; ++n) {
        // The offset of 1 leaves out the centre point, where the sun goes.
        const Point& p = points[1 + n];
        const float g = glow(s, distance(p, s.pointer), 1.25f);
        out.push_back(disc(p, 1.3f + 1.3f * g,
                           mix_towards(s.chart, palette(s, 0.05f * n + s.hue), std::clamp(g, 0.0f, 1.0f),
                                       0.2f + 0.54f * g)));
    }

    // 9. Golden spiral.
    const int dots = s.reduced ? 36 : 52;
    for (int j = 0; j < dots; ++j) {
        // Dividing by dots - 1 makes f reach exactly 1 at the last dot, so both dot counts span
        // the same curve and differ only in density.
        const float f = static_cast<float>(j) / static_cast<float>(dots - 1);
        const float angle = 5.0f * kHalfTurn * f + 0.015f * s.t - 0.6f;
        // Over f from 0 to 1 the angle covers two and a half turns while the radius grows by 1.618
        // to the fifth, about 11.09. It runs from 0.04 to about 0.44 of the layout size, a factor
        // of 1.618 each half turn.
        const float rho = 0.04f * s.layout.size * std::pow(1.618f, 5.0f * f);
        const Point p = on_circle(c, rho, angle);
        const float g = glow(s, distance(p, s.pointer), 1.0f);
        out.push_back(disc(p, (1.2f * f + 0.65f) * (0.35f * g + 0.75f),
                           mix_towards(s.chart, palette(s, s.hue + 0.34f - 0.28f * f), std::clamp(g, 0.0f, 1.0f),
                                       0.1f + 0.42f * g)));
    }
}

void push_rings(std::vector<VectorInstance>& out, const Scene& s) {
    const Point c = s.layout.sun;
    const float ro = s.layout.orbit;
    // 10. Inner sun ring.
    out.push_back(ring(c, 0.56f * ro, 0.7f, with_alpha(s.chart, 0.18f)));
    // 11. Planet orbit, lit where the pointer comes near the line.
    const float g = glow(s, std::fabs(distance(s.pointer, c) - ro), 1.5f);
    out.push_back(ring(c, ro, 1.0f + 0.6f * g,
                       mix_towards(s.chart, palette(s, s.hue + 0.04f), std::clamp(0.7f * g, 0.0f, 1.0f),
                                   0.34f + 0.24f * g)));
    // 12. Dotted outer ring.
    push_dotted_ring(out, c, 1.46f * ro, with_alpha(s.chart, 0.2f));
}

// 13. Lines between the brightest stars near the pointer. `kept` is sorted, largest first.
void push_constellations(std::vector<VectorInstance>& out, const Scene& s, std::span<const BrightStar> kept) {
    // b starts after a, so a pair is joined once. With the caller's limit of 14 stars that is at
    // most 91 lines, and with 5 at most 10.
    for (std::size_t a = 0; a < kept.size(); ++a) {
        for (std::size_t b = a + 1; b < kept.size(); ++b) {
            // The weight needs the two stars close together and both bright: the dimmer one sets
            // the limit. As the list is sorted, a is the higher-ranked star, and its rank picks
            // the hue.
            const float w = glow(s, distance({kept[a].x, kept[a].y}, {kept[b].x, kept[b].y}), 0.56f) *
                            std::min(kept[a].g, kept[b].g);
            // Written as a negated comparison so that a NaN weight is dropped along with the faint
            // ones.
            if (!(w > 0.015f)) continue;
            out.push_back(segment({kept[a].x, kept[a].y}, {kept[b].x, kept[b].y}, 0.7f + 0.45f * w,
                                  mix_towards(s.chart, palette(s, 0.06f * static_cast<float>(a) + s.hue), 0.9f,
                                              0.52f * w)));
        }
    }
}

// 14. Lines from the bright stars to a body the pointer is near.
void push_links(std::vector<VectorInstance>& out, const Scene& s, std::span<const BrightStar> kept,
                std::span<const Body> bodies) {
    // The strict comparison keeps the earlier body on a tie. The result matters only in live sky,
    // where a single body gets links; otherwise a body near enough to the pointer gets its own.
    std::size_t nearest = 0;
    for (std::size_t b = 1; b < bodies.size(); ++b)
        if (distance(s.pointer, bodies[b].centre) < distance(s.pointer, bodies[nearest].centre)) nearest = b;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        if (s.live_sky && b != nearest) continue;
        const float wb = glow(s, distance(s.pointer, bodies[b].centre), 1.15f);
        if (!(wb > 0.015f)) continue;
        for (const BrightStar& star : kept) {
            // A link is held down by the weaker of the body's glow and the star's brightness, then
            // scaled by how near the two are.
            const float v = glow(s, distance({star.x, star.y}, bodies[b].centre), 0.78f) * std::min(wb, star.g);
            if (!(v > 0.015f)) continue;
            // The line runs to the body's centre. In live sky clear_bodies later cuts it back to
            // the rim; otherwise the body is appended after it and covers the inner end.
            out.push_back(segment({star.x, star.y}, bodies[b].centre, 0.75f + 0.45f * v,
                                  mix_towards(s.chart, palette(s, s.hue + 0.14f * static_cast<float>(b)), 0.9f,
                                              0.56f * v)));
        }
    }
}

// 15. Sun, planet and moons, or in live sky only the moons' orbits, lit by the pointer.
void push_bodies(std::vector<VectorInstance>& out, const FrontFrame& frame, const Scene& s, float gs) {
    const CosmosLayout& l = s.layout;
    const float rp = l.planet_radius;
    // No sun, planet or moon is added here in live sky. The orbits stay as plain rings until
    // clear_bodies breaks them into chords.
    if (s.live_sky) {
        for (std::size_t i = 0; i < 3; ++i) {
            const float radius = l.moon_orbits[i];
            const float g = glow(s, std::fabs(distance(s.pointer, l.planet) - radius), 1.0f);
            out.push_back(ring(l.planet, radius, 0.8f * (1.0f + 0.6f * g),
                               mix_towards(rgb255(223, 180, 104), rgb255(92, 225, 230), std::clamp(g, 0.0f, 1.0f),
                                           0.24f + 0.48f * g)));
        }
        return;
    }
    const Point c = l.sun;
    const Colour ray = frame.day ? rgb255(158, 110, 36, 0.85f) : rgb255(223, 180, 104, 1.0f);
    // A still frame holds the rays at angle 0, whatever the clock says.
    const float turn = s.still ? 0.0f : 0.02f * s.t;
    for (int k = 0; k < 12; ++k) {
        const float angle = 2.0f * kHalfTurn * static_cast<float>(k) / 12.0f + turn;
        // Rays start 3.8 outside the sun's radius, and even ones end at 11.5, odd ones at 7.2,
        // giving lengths of 7.7 and 3.4. The ring at 6.0 crosses both kinds.
        const float reach = k % 2 == 0 ? 11.5f : 7.2f;
        out.push_back(segment(on_circle(c, gs + 3.8f, angle), on_circle(c, gs + reach, angle), 0.95f, ray));
    }
    out.push_back(ring(c, gs + 6.0f, 0.95f, ray));

    VectorInstance sun;
    sun.rect = {c[0] - gs, c[1] - gs, 2.0f * gs, 2.0f * gs};
    sun.color = s.day ? rgb255(184, 131, 47) : rgb255(245, 240, 234);
    sun.secondary = s.day ? rgb255(10, 26, 42) : rgb255(138, 106, 56);
    sun.style = {6.0f, 0.0f, 0.0f, 1.0f};
    out.push_back(sun);

    for (const float radius : l.moon_orbits) out.push_back(ring(l.planet, radius, 0.65f, with_alpha(s.chart, 0.24f)));

    // The outline width steps up for viewports 1800 or more high.
    const float outline = s.height < 1800.0f ? 1.15f : 2.0f;
    const auto towards_sun = [&](Point from) {
        const float dx = c[0] - from[0];
        const float dy = c[1] - from[1];
        // The floor of 1 avoids a division by zero when a body sits on the sun; the result is then
        // a zero vector instead of a direction.
        const float len = std::max(std::hypot(dx, dy), 1.0f);
        return Point{dx / len, dy / len};
    };
    // Planet and moons share kind 5. The style carries the number of sides and the turn, and uv
    // carries the direction to the sun, the land flag and the outline width.
    const auto body = [&](Point centre, float radius, const Colour& colour, const Colour& accent, float sides,
                          float turn_of, bool land) {
        VectorInstance v;
        v.rect = {centre[0] - radius, centre[1] - radius, 2.0f * radius, 2.0f * radius};
        v.color = colour;
        v.secondary = accent;
        v.style = {5.0f, sides, turn_of, 1.0f};
        const Point d = towards_sun(centre);
        v.uv = {d[0], d[1], land ? 1.0f : 0.0f, outline};
        return v;
    };
    out.push_back(body(l.planet, rp, rgb255(77, 125, 135), {}, 11.0f, 0.35f, true));

    struct Moon {
        Colour colour, day_accent, night_accent;
        float sides, turn;
    };
    static constexpr std::array<Moon, 3> kMoons{{
        {rgb255(245, 240, 234), rgb255(0, 123, 167), rgb255(92, 225, 230), 8.0f, 0.0f},
        {rgb255(139, 151, 166), rgb255(91, 63, 140), rgb255(168, 130, 245), 9.0f, 0.5f},
        {rgb255(193, 139, 67), rgb255(184, 74, 57), rgb255(244, 165, 174), 8.0f, 1.0f},
    }};
    for (std::size_t i = 0; i < 3; ++i) {
        const Moon& m = kMoons[i];
        const VectorInstance moon =
            body(l.moons[i], l.moon_radii[i], m.colour, s.day ? m.day_accent : m.night_accent, m.sides, m.turn, false);
        // The third moon wears the ring. Its back half must go in before the moon and its front
        // half after, or the ring would not appear to pass around it.
        if (i == 2) push_ring_half(out, l.moons[i], l.moon_radii[i], false, s.day);
        out.push_back(moon);
        if (i == 2) push_ring_half(out, l.moons[i], l.moon_radii[i], true, s.day);
    }
}

// 16. The loading emblem around the planet of the planet-centred view.
void push_emblem(std::vector<VectorInstance>& out, const FrontFrame& frame, const Scene& s) {
    const Point p = s.layout.planet;
    // The emblem is 0.45 of the layout size but at least 210, a floor that takes over below a size
    // of about 467. The box handed to dot_spiral is centred on the planet.
    const float e = std::max(0.45f * s.layout.size, 210.0f);
    emblem::dot_spiral(out, {p[0] - e / 2.0f, p[1] - e / 2.0f, e, e}, true, frame.load_progress,
                       s.still ? 0.0f : 0.06f * s.t, s.day);
    // 0.6 of the box side is more than its half side, so this ring clears the box's edges. The
    // ticks and the progress arc use the same radius, and the arc goes in last to lie over the
    // faint ring.
    const float radius = 0.6f * e;
    out.push_back(ring(p, radius, 0.9f, with_alpha(s.chart, 0.26f)));
    const Colour tick = s.day ? rgb255(184, 131, 47) : rgb255(223, 180, 104);
    for (int i = 0; i < 4; ++i) {
        // Quarter turns put the ticks at right, bottom, left and top. Each runs from 5 inside the
        // ring to 7 outside.
        const float angle = static_cast<float>(i) * kHalfTurn / 2.0f;
        out.push_back(segment(on_circle(p, radius - 5.0f, angle), on_circle(p, radius + 7.0f, angle), 1.15f, tick));
    }
    push_progress_arc(out, p, radius, frame.load_progress, s.day ? rgb255(0, 123, 167) : rgb255(223, 180, 104));
}

// 17. Hover captions of the sign-in screen's sun and planet.
void push_captions(CosmosBackdrop& out, const FrontFrame& frame, const Scene& s, float gs) {
    // The text scale is held to 0.75..2 before the television factor, so u lies between 0.75 and
    // 2.5.
    const float u = std::clamp(frame.text_scale, 0.75f, 2.0f) * (frame.tv ? 1.25f : 1.0f);
    const auto& in = frame.safe_insets;  // top, right, bottom, left
    // Negative insets count as 0, and the right and bottom edges never fall before the left and
    // top ones. Insets larger than the viewport thus leave an empty area in which no caption fits.
    const float safe_left = std::max(in[3], 0.0f);
    const float safe_top = std::max(in[0], 0.0f);
    const float safe_right = std::max(s.width - std::max(in[1], 0.0f), safe_left);
    const float safe_bottom = std::max(s.height - std::max(in[2], 0.0f), safe_top);

    struct Candidate {
        Point centre;
        float radius;
        const std::string* label;
    };
    const Candidate candidates[] = {{s.layout.sun, gs + 10.0f, &frame.sun_label},
                                    {s.layout.planet, s.layout.planet_radius + 6.0f, &frame.planet_label}};
    for (const Candidate& c : candidates) {
        // 0.72 on both axes is a point up and to the right, about 1.02 radii from the centre. The
        // widened radius keeps the leader outside the cut clear_bodies makes for its own body:
        // with gs = 30 it starts at 40.7, while the 3.6 wide stroke is cut to 35.8.
        const Point e{c.centre[0] + 0.72f * c.radius, c.centre[1] - 0.72f * c.radius};
        // Full strength within 20 of the centre, nothing from 125 on, and half at 72.5. The
        // smoothstep eases both ends.
        const float fade = cubic_smoothstep(std::clamp((125.0f - distance(s.pointer, c.centre)) / 105.0f, 0.0f, 1.0f));
        const Point elbow{e[0] + 20.0f, e[1] - 20.0f};
        if (!(fade > 0.03f) || c.label->empty()) continue;
        FrontText text;
        text.text = *c.label;
        text.wrap = true;
        text.letter_spacing = 1.7f * u;
        if (!s.live_sky) {
            // All four limits are tested before anything is pushed, so a caption that does not fit
            // leaves no stray leader behind. The leader's start is the leftmost and lowest point,
            // and the text box reaches furthest right and up.
            if (e[0] < safe_left || elbow[0] + 4.0f + 160.0f * u > safe_right || elbow[1] - 18.0f * u < safe_top ||
                e[1] > safe_bottom)
                continue;
            const Colour ink = s.day ? rgb255(0, 123, 167) : rgb255(223, 180, 104);
            const Colour line = with_alpha(ink, 0.88f * fade);
            out.instances.push_back(segment(e, elbow, 0.9f, line));
            out.instances.push_back(segment(elbow, {elbow[0] + 76.0f, elbow[1]}, 0.9f, line));
            out.instances.push_back(disc(e, 2.2f, line));
            text.rect = {elbow[0] + 4.0f, elbow[1] - 18.0f * u, 160.0f * u, 18.0f * u};
            text.colour = with_alpha(ink, 0.95f * fade);
            text.size = 11.0f * u;
            text.font = text::FontChoice::InterRegular;
        } else {
            // The box follows the measured label with 8u of padding on each side. Size, font and
            // letter spacing must match those set on the text below, or the label would not fit
            // its box.
            const float w = text::measure_width(*c.label, 13.0f * u, text::FontChoice::InterMedium, 1.7f * u) + 16.0f * u;
            const Rect box{elbow[0] + 4.0f, elbow[1] - 22.0f * u, w, 22.0f * u};
            if (box[0] < safe_left || box[0] + box[2] > safe_right || box[1] < safe_top || elbow[1] > safe_bottom)
                continue;
            // The label also gives way to any surface it would overlap, and below to the backdrop
            // rect when there is one.
            if (std::any_of(frame.surfaces.begin(), frame.surfaces.end(),
                            [&](const FrontSurface& f) { return overlaps(box, f.rect); }))
                continue;
            if (frame.backdrop_rect && overlaps(box, *frame.backdrop_rect)) continue;
            const Colour under{0.004f, 0.007f, 0.014f, fade};
            const Colour gold = rgb255(223, 180, 104, fade);
            for (const auto& [a, b] : {std::pair{e, elbow}, std::pair{elbow, Point{box[0], elbow[1]}}}) {
                // The wide dark stroke goes in first, leaving a rim of 1 on each side of the gold
                // one. Both fade with the pointer, whereas the panel and its text are added at
                // colours that ignore the fade.
                out.instances.push_back(segment(a, b, 3.6f, under));
                out.instances.push_back(segment(a, b, 1.6f, gold));
            }
            VectorInstance panel;
            panel.rect = box;
            panel.color = frame.day ? rgb255(243, 239, 229) : rgb255(30, 28, 26);
            panel.secondary = frame.day ? rgb255(94, 112, 121) : rgb255(163, 146, 133);
            panel.style = {10.0f, 4.0f, 1.0f, 0.0f};
            out.instances.push_back(panel);
            text.rect = {box[0] + 8.0f * u, box[1] + 2.0f * u, w - 16.0f * u, 18.0f * u};
            text.colour = frame.day ? rgb255(10, 26, 42) : rgb255(245, 237, 227);
            text.size = 13.0f * u;
            text.font = text::FontChoice::InterMedium;
        }
        out.captions.push_back(std::move(text));
    }
}

// 18. In live sky the globe draws the bodies: the line work is cut away around them.
void clear_bodies(std::vector<VectorInstance>& instances, std::span<const Body> bodies) {
    std::array<Clearance, 5> circles{};
    // The 2 added here comes on top of the margin in push_clipped_segment, so lines end at the
    // body's radius plus 4 plus half their width.
    for (std::size_t i = 0; i < circles.size() && i < bodies.size(); ++i)
        circles[i] = {bodies[i].centre[0], bodies[i].centre[1], bodies[i].radius + 2.0f};
    std::vector<VectorInstance> kept;
    kept.reserve(instances.size() * 3);
    for (const VectorInstance& v : instances) {
        const float kind = v.style[0];
        if (kind == 4.0f) {
            // Segments keep their two end points in rect, not a corner and a size, and their width
            // in style[2].
            push_clipped_segment(kept, {v.rect[0], v.rect[1]}, {v.rect[2], v.rect[3]}, v.style[2], v.color, circles);
        } else if (kind == 3.0f) {
            const float r = v.rect[2] / 2.0f;
            const Point centre{v.rect[0] + r, v.rect[1] + r};
            // A ring cannot be cut as a ring, so it becomes chords about 5 long, at least 24 of
            // them. A radius of 100 gives 628.3 / 5, rounded up to 126.
            const int n = std::max(static_cast<int>(std::ceil(2.0f * kHalfTurn * r / 5.0f)), 24);
            for (int i = 0; i < n; ++i)
                push_clipped_segment(kept, on_circle(centre, r, 2.0f * kHalfTurn * static_cast<float>(i) / n),
                                     on_circle(centre, r, 2.0f * kHalfTurn * static_cast<float>(i + 1) / n),
                                     v.style[2], v.color, circles);
        } else if (kind == 2.0f) {
            const Point centre{v.rect[0] + v.rect[2] / 2.0f, v.rect[1] + v.rect[3] / 2.0f};
            // Dots are kept or dropped whole, judged by their centre alone; their own radius does
            // not count.
            const bool near_body = std::any_of(bodies.begin(), bodies.end(), [&](const Body& b) {
                return distance(centre, b.centre) < b.radius + 2.0f;
            });
            if (!near_body) kept.push_back(v);
        } else {
            // Other kinds, such as the caption panel, pass through unchanged and in their place in
            // the order.
            kept.push_back(v);
        }
    }
    instances = std::move(kept);
}

}  // namespace

void push_clipped_segment(std::vector<VectorInstance>& out, Point a, Point b, float width, const Colour& colour,
                          std::span<const Clearance> circles) {
    const Point d{b[0] - a[0], b[1] - a[1]};
    const float l2 = d[0] * d[0] + d[1] * d[1];
    // Guards the divisions by l2 below. The negated form also rejects NaN coordinates.
    if (!(l2 >= 0.001f)) return;
    // Positions along the segment as fractions from a (0) to b (1). The list starts as the whole
    // segment and stays ordered and disjoint as circles take pieces out.
    std::vector<std::array<float, 2>> spans{{0.0f, 1.0f}};
    std::vector<std::array<float, 2>> next;
    for (const Clearance& c : circles) {
        const Point o{a[0] - c[0], a[1] - c[1]};
        // m is where the line comes nearest to the circle's centre, and m - root and m + root are
        // where it enters and leaves. For (0,0)-(100,0), width 2 and a circle of radius 10 at
        // (50,0), reach is 13, m is 0.5, q is 0.0169 and root 0.13, so 0.37 to 0.63 is removed.
        const float m = -(d[0] * o[0] + d[1] * o[1]) / l2;
        const float reach = c[2] + 2.0f + 0.5f * width;
        const float q = m * m - (o[0] * o[0] + o[1] * o[1] - reach * reach) / l2;
        // Zero or less means the line misses the circle or just touches it, and nothing is cut.
        if (!(q > 0.0f)) continue;
        const float root = std::sqrt(q);
        const float h0 = m - root;
        const float h1 = m + root;
        next.clear();
        for (const auto& [u0, u1] : spans) {
            if (u1 <= h0 || u0 >= h1) {
                next.push_back({u0, u1});
                continue;
            }
            // Both tests can hold, which splits the span in two. If neither does, the span lies
            // within the circle and disappears.
            if (u0 < h0) next.push_back({u0, h0});
            if (u1 > h1) next.push_back({h1, u1});
        }
        spans.swap(next);
    }
    for (const auto& [u0, u1] : spans)
        out.push_back(segment({a[0] + u0 * d[0], a[1] + u0 * d[1]}, {a[0] + u1 * d[0], a[1] + u1 * d[1]}, width, colour));
}

void push_ring_half(std::vector<VectorInstance>& out, Point centre, float r, bool front, bool day) {
    const float cos_t = std::cos(0.46f);
    const float sin_t = std::sin(0.46f);
    const auto point = [&](float x) {
        // An ellipse of half-axes 2.5r and 0.72r, tilted so that its right end rises on screen,
        // where y grows downwards.
        const float u = 2.5f * r * std::cos(x);
        const float v = 0.72f * r * std::sin(x);
        return Point{centre[0] + u * cos_t + v * sin_t, centre[1] - u * sin_t + v * cos_t};
    };
    const float width = front ? 1.0f : 0.9f;
    const Colour colour = front ? (day ? rgb255(10, 26, 42) : rgb255(245, 240, 234))
                                : (day ? rgb255(108, 120, 135) : rgb255(135, 150, 174));
    for (int i = 0; i < 24; ++i) {
        // The front half covers angles 0 to half a turn, where the short axis points down the
        // screen; the back half covers the rest. Each half is 24 equal steps.
        const float start = (static_cast<float>(i) / 24.0f + (front ? 0.0f : 1.0f)) * kHalfTurn;
        out.push_back(segment(point(start), point(start + kHalfTurn / 24.0f), width, colour));
    }
}

void push_dotted_ring(std::vector<VectorInstance>& out, Point centre, float radius, const Colour& colour) {
    // The count is rounded down and the dashes are then spread evenly, so the spacing is 9 or a
    // little more and no odd gap remains at the end. A radius of 50 gives 314.2 / 9, so 34 dashes.
    // A radius too small for one dash draws nothing.
    const int n = static_cast<int>(std::floor(2.0f * kHalfTurn * radius / 9.0f));
    for (int i = 0; i < n; ++i) {
        const float angle = 2.0f * kHalfTurn * static_cast<float>(i) / static_cast<float>(n);
        out.push_back(segment(on_circle(centre, radius, angle), on_circle(centre, radius, angle + 2.0f / radius), 0.65f,
                              colour));
    }
}

void push_progress_arc(std::vector<VectorInstance>& out, Point centre, float radius, float progress,
                       const Colour& colour) {
    // A NaN fails the comparison and becomes 0, so lround is not handed a NaN.
    const float clamped = progress >= 0.0f ? std::min(progress, 1.0f) : 0.0f;
    const int n = static_cast<int>(std::lround(clamped * 100.0f));
    for (int i = 0; i < n; ++i) {
        // Subtracting a quarter turn starts the arc at the top. Each step covers 3.6 degrees.
        const float from = 2.0f * kHalfTurn * static_cast<float>(i) / 100.0f - kHalfTurn / 2.0f;
        out.push_back(segment(on_circle(centre, radius, from),
                              on_circle(centre, radius, from + 2.0f * kHalfTurn / 100.0f), 1.6f, colour));
    }
}

void push_figures(CosmosBackdrop& out, std::vector<BrightStar>& bright, const FrontFrame& frame, const Scene& s) {
    std::vector<VectorInstance>& list = out.instances;
    const CosmosLayout& l = s.layout;
    // The sun's radius has a floor of 14, reached below a layout size of about 341.
    const float gs = std::max(0.041f * l.size, 14.0f);
    // The order matters: push_links takes a body's hue from its index here.
    const std::array<Body, 5> bodies{{{l.sun, gs},
                                      {l.planet, l.planet_radius},
                                      {l.moons[0], l.moon_radii[0]},
                                      {l.moons[1], l.moon_radii[1]},
                                      {l.moons[2], l.moon_radii[2]}}};

    push_geometry(list, s);
    push_rings(list, s);

    // Reorders the caller's vector. Equal brightness keeps the incoming order, so ties do not
    // change which stars are kept.
    std::stable_sort(bright.begin(), bright.end(), [](const BrightStar& a, const BrightStar& b) {
        return total_order_key(a.g) > total_order_key(b.g);
    });
    // A view into bright, so the vector must not change until the last use of kept.
    const std::span<const BrightStar> kept(bright.data(), std::min<std::size_t>(bright.size(), s.reduced ? 5 : 14));
    push_constellations(list, s, kept);
    push_links(list, s, kept, bodies);
    push_bodies(list, frame, s, gs);
    if (frame.scene == 2 && !frame.sky_screen) push_emblem(list, frame, s);
    if (frame.scene == 1) push_captions(out, frame, s, gs);
    // Must stay last. It runs over the whole list, including instances that were in it before this
    // call.
    if (s.live_sky) clear_bodies(list, bodies);
}

}  // namespace qm::front::cosmos
