/*
 * Turns timed ground marks into coloured triangles and builds the arcs of the target ring, keeping
 * no state between calls. For a mark, elapsed time gives the reach of the fill and the strength of
 * the fade, its shape gives the edge widths, and a search of the laid areas gives the ground to
 * lie on. The bands go into one shared triangle list, which is converted to the renderer's type at
 * the end.
 */
#include "qm_client/walk/blows/ground_arcs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_client/walk/session/lay.hpp"

namespace qm::blows {

namespace {

namespace we = walk::world_event;

inline constexpr float kFade = 0.35f;
inline constexpr float kPulse = 0.3f;

struct MarkColour {
    std::array<float, 3> rgb;
    float opacity;
};
inline constexpr MarkColour kPassing{{0.8879232f, 0.79129803f, 0.5520115f}, 0.7019608f};
inline constexpr MarkColour kLasting{{0.74540436f, 0.05951124f, 0.028426038f}, 0.8509804f};

// Stops at zero, so before a mark's end the time since that end reads 0 and the fade stays at full
// strength.
float seconds_after(Instant a, Instant b) {
    return a <= b ? 0.0f : static_cast<float>(std::chrono::duration<double>(a - b).count());
}

// Exact float equality is intended: a radius of 1.01 does not match 1.0.
bool same_shape(const we::LaidArea& l, const MarkShape& s) {
    return l.x == s.x && l.y == s.y && l.z == s.z && l.radius == s.radius && l.width == s.length &&
           l.heading == s.direction && l.angle == s.sweep && l.full == (s.whole_ring != 0);
}

}  // namespace

std::vector<world::ArcTriangle> timed_ground_arcs(const std::deque<GroundMark>& marks,
                                                  const std::deque<we::LaidArea>& laid, Instant now,
                                                  std::uint8_t flash_suppression) {
    std::vector<lay::GroundTriangle> triangles;
    for (const GroundMark& m : marks) {
        const float T = seconds_after(m.end, m.start);
        const float E = seconds_after(now, m.start);
        const float R = seconds_after(now, m.end);
        // A mark without duration counts as full at once, which also avoids dividing by zero.
        const float k = T > 0.0f ? std::min(1.0f, E / T) : 1.0f;
        const float U = std::clamp(1.0f - R / kFade, 0.0f, 1.0f);
        float q = 0.45f;
        if (flash_suppression != 0) {
            q = m.lasting == 0 ? 0.25f : 0.45f;
        } else if (m.lasting == 1) {
            // Swells over the last 0.3 s: 0.45 before it, 0.535 at 0.15 s to go, 0.62 from the end
            // on.
            q = 0.45f + 0.17f * std::clamp(1.0f - (T - E) / kPulse, 0.0f, 1.0f);
        }

        const MarkShape& s = m.shape;
        const lay::Shape shape{s.x, s.z, s.radius, s.length, s.direction, s.sweep, s.whole_ring != 0};
        // Searches from the back so the newest match wins, and skips areas without a grid because
        // the match is dereferenced below.
        const auto cached = std::find_if(laid.rbegin(), laid.rend(), [&](const we::LaidArea& l) {
            return l.grid != nullptr && same_shape(l, s);
        });
        std::optional<we::LayGrid> flat;
        if (cached == laid.rend()) flat = lay::flat_grid(shape, s.y);
        const we::LayGrid& ground = flat ? *flat : *cached->grid;

        const bool ring = s.whole_ring != 0;
        const float P = std::max(s.radius, 0.25f);
        const float L = ring ? 2.0f * std::numbers::pi_v<float> * P
                        : s.length > 0.0f ? s.length
                                          : static_cast<float>(s.sweep) * std::numbers::pi_v<float> / 180.0f * P;
        const float a = std::min(0.1f / P, 0.5f);
        // Edges are 0.1 wide, expressed as a share of the shape. The cap of 0.5 lets the two sides
        // of a very narrow shape meet in the middle instead of crossing.
        const float b = std::min(0.1f / std::max(L, 0.01f), 0.5f);
        float W = 0.0f;
        float X = 1.0f;
        float Y = 0.0f;
        bool sides = false;
        if (!ring && s.length > 0.0f) {
            W = b;
            X = 1.0f - b;
            Y = a;
            sides = true;
        } else if (!ring && s.sweep < 360) {
            W = b;
            X = 1.0f - b;
            sides = true;
        }
        const float Z = 1.0f - a;
        // With radius 2 and half the time gone, a = 0.05, Z = 0.95 and the fill ends at 0.475. Y
        // keeps it from ending below the near edge.
        const float F = std::max(k * Z, Y);

        const MarkColour& c = m.lasting == 0 ? kPassing : kLasting;
        const auto band = [&](float s0, float s1, float r0, float r1, float opacity) {
            lay::lay_on_ground(ground, shape, s0, s1, r0, r1, {c.rgb[0], c.rgb[1], c.rgb[2], opacity}, triangles);
        };
        const float G = c.opacity;
        // The bands share borders but do not overlap, so no translucent colour is laid twice.
        band(W, X, Y, F, q * G * U);
        band(W, X, F, Z, 0.14f * G * U);
        band(0.0f, 1.0f, Z, 1.0f, G * U);
        if (sides) {
            band(0.0f, W, 0.0f, Z, G * U);
            band(X, 1.0f, 0.0f, Z, G * U);
        }
        if (Y > 0.0f) band(W, X, 0.0f, Y, G * U);
    }
    std::vector<world::ArcTriangle> out;
    out.reserve(triangles.size());
    for (const lay::GroundTriangle& t : triangles) {
        out.push_back({t.colour, t.vertices[0], t.vertices[1], t.vertices[2]});
    }
    return out;
}

}  // namespace qm::blows

namespace qm::markers {

std::array<world::GroundArc, 3> target_ground_ring(const std::array<double, 3>& centre, float angle,
                                                   std::uint8_t palette) {
    const std::array<float, 4> colour = palette == 0 ? std::array{0.8713672f, 0.19461781f, 0.10702311f, 1.0f}
                                                     : std::array{0.6938719f, 0.09084173f, 0.049706563f, 1.0f};
    const auto arc = [&](float radius, float width, float start, float sweep) {
        world::GroundArc a;
        a.colour = colour;
        a.position = centre;
        a.radius = radius;
        a.width = width;
        a.start = start;
        a.sweep = sweep;
        return a;
    };
    // A pointer step starts half its sweep before the angle: for angle 1 the inner one runs from
    // 0.78 to 1.22.
    return {arc(0.95f, 0.06f, 0.0f, 2.0f * std::numbers::pi_v<float>), arc(1.0699999f, 0.1f, angle - 0.22f, 0.44f),
            arc(1.2f, 0.08f, angle - 0.1f, 0.2f)};
}

}  // namespace qm::markers
