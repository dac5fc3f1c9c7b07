/*
 * Builds coloured triangle lists, relative to the camera, for arcs lying on the ground, timed
 * triangles and solid triangles. Arcs are cut into segments by arc_segments and follow the ground
 * through arc_height; timed triangles then share what is left of the same vertex limit.
 */
#include "qm_render/world/arcs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::world {

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// Subtracts in double and narrows afterwards, so points far from the world origin keep their
// precision near the camera.
Vec3 relative(const DVec3& p, const DVec3& camera) {
    return {static_cast<float>(p[0] - camera[0]), static_cast<float>(p[1] - camera[1]),
            static_cast<float>(p[2] - camera[2])};
}

}  // namespace

// One segment per 0.105 radians, from 1 to 64: a full turn gives ceil(59.84) = 60.
std::uint32_t arc_segments(float sweep) {
    const double n = std::ceil(std::abs(static_cast<double>(sweep)) / 0.105);
    // Written as a negation so that a NaN sweep also gives 1.
    if (!(n >= 1.0)) return 1;
    return static_cast<std::uint32_t>(std::min(n, 64.0));
}

// Blends linearly between 16 heights spaced evenly around a turn: a quarter turn backwards wraps
// to f = 0.75 and reads heights[12].
float arc_height(const GroundArc& arc, float angle) {
    double f = std::fmod(static_cast<double>(angle) / kTurn, 1.0);
    if (f < 0.0) f += 1.0;
    const double s = 16.0 * f;
    const double k = std::floor(s);
    const double t = s - k;
    const auto i = static_cast<std::size_t>(k);
    // The remainders close the ring from 15 to 0, and cover a tiny negative angle whose f rounds
    // up to 1, giving i = 16.
    return static_cast<float>((1.0 - t) * arc.heights[i % 16] + t * arc.heights[(i + 1) % 16]);
}

std::vector<ColouredVertex> ground_arc_vertices(std::span<const GroundArc> arcs, std::span<const ArcTriangle> timed,
                                                const DVec3& camera) {
    std::vector<ColouredVertex> out;
    for (const GroundArc& arc : arcs) {
        const std::uint32_t n = arc_segments(arc.sweep);
        const double inner = arc.radius - arc.width / 2.0;
        const double outer = arc.radius + arc.width / 2.0;
        const Vec4 colour = {arc.colour[0], arc.colour[1], arc.colour[2], arc.colour[3]};
        const auto point = [&](double a, double q) {
            const DVec3 p{arc.position[0] + q * std::cos(a),
                          arc.position[1] + arc_height(arc, static_cast<float>(a)) + 0.06,
                          arc.position[2] + q * std::sin(a)};
            return ColouredVertex{relative(p, camera), colour};
        };
        // Stops before a segment whose six vertices would not fit.
        for (std::uint32_t i = 0; i < n && out.size() + 6 <= kArcMeshVertices; ++i) {
            const double a0 = arc.start + static_cast<double>(arc.sweep) * i / n;
            const double a1 = arc.start + static_cast<double>(arc.sweep) * (i + 1) / n;
            out.insert(out.end(), {point(a0, inner), point(a0, outer), point(a1, outer), point(a0, inner),
                                   point(a1, outer), point(a1, inner)});
        }
    }
    for (const ArcTriangle& t : timed) {
        if (out.size() >= kArcMeshVertices) break;
        const Vec4 colour = {t.colour[0], t.colour[1], t.colour[2], t.colour[3]};
        for (const DVec3& c : {t.a, t.b, t.c}) out.push_back({relative({c[0], c[1] + 0.08, c[2]}, camera), colour});
    }
    // The loop tests the size before adding three vertices, so the last triangle can pass the
    // limit.
    if (out.size() > kArcMeshVertices) out.resize(kArcMeshVertices);
    return out;
}

std::vector<ColouredVertex> solid_vertices(std::span<const WorldTriangle> triangles, const DVec3& camera, bool high) {
    const std::size_t most = 256 * (1 + (high ? 1 : 0));
    std::vector<ColouredVertex> out;
    for (std::size_t i = 0; i < std::min(most, triangles.size()); ++i) {
        const WorldTriangle& t = triangles[i];
        // NaN is handled first because clamp would let it through.
        const float opacity = std::isnan(t.opacity) ? 0.0f : std::clamp(t.opacity, 0.0f, 1.0f);
        const Vec4 colour = {t.colour[0], t.colour[1], t.colour[2], opacity};
        for (const DVec3& c : {t.a, t.b, t.c}) out.push_back({relative(c, camera), colour});
    }
    return out;
}

}  // namespace qm::world
