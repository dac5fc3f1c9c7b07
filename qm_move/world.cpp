/*
 * Derives the stored geometry of terrain cells and colliders from corner heights and prisms.
 * Upness is the vertical part of a surface's unit normal, 1 when level and smaller as it steepens.
 * Bounds are read from a finished collider, whose edges hold the footprint's vertices.
 */
#include "qm_move/world.hpp"

#include <bit>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm {
namespace move {

float triangle_upness(float a, float b) { return 1.0f / std::sqrt(b * b + (a * a + 1.0f)); }

float top_upness(const TopPlane& top) {
    return 1.0f / std::sqrt((top.x * top.x + 1.0f) + top.z * top.z);
}

bool flat_corners(const std::array<float, 4>& h) {
    // Bits are compared because 0.0 and -0.0 are equal as floats. Testing the first height for
    // finiteness covers the others, which must match it.
    const std::uint32_t first = std::bit_cast<std::uint32_t>(h[0]);
    // Heights are finite; a stored -0.0 does not count as flat.
    if (first == 0x80000000u || !std::isfinite(h[0])) return false;
    return std::bit_cast<std::uint32_t>(h[1]) == first &&
           std::bit_cast<std::uint32_t>(h[2]) == first &&
           std::bit_cast<std::uint32_t>(h[3]) == first;
}

TerrainCell terrain_cell(const std::array<float, 4>& c) {
    TerrainCell cell;
    cell.corners = c;
    const float h00 = c[0], h10 = c[1], h01 = c[2], h11 = c[3];
    // The factor 0.25 turns a rise over the 4-metre side into a slope. Each triangle uses only its
    // own three corners.
    cell.upness[0] = triangle_upness((h10 - h00) * 0.25f, (h01 - h00) * 0.25f);
    cell.upness[1] = triangle_upness((h11 - h01) * 0.25f, (h11 - h10) * 0.25f);
    if (flat_corners(c)) cell.flags |= kCellFlat;
    return cell;
}

std::array<float, 4> footprint_bounds(const Collider& c) {
    if (c.is_cylinder != 0) {
        return {c.centre.x - c.radius, c.centre.z - c.radius, c.centre.x + c.radius,
                c.centre.z + c.radius};
    }
    // Starting from a real vertex keeps the origin out of the box.
    std::array<float, 4> b{c.edges[0].x, c.edges[0].z, c.edges[0].x, c.edges[0].z};
    for (std::size_t i = 1; i < c.vertex_count; ++i) {
        b[0] = std::fmin(b[0], c.edges[i].x);
        b[1] = std::fmin(b[1], c.edges[i].z);
        b[2] = std::fmax(b[2], c.edges[i].x);
        b[3] = std::fmax(b[3], c.edges[i].z);
    }
    return b;
}

}  // namespace move

Collider Collider::from_prism(const Prism& prism) {
    const std::uint8_t n = prism.vertex_count;
    check(n >= 3 && n <= 8, "prepared prism has 3 to 8 vertices");
    const auto& v = prism.vertices;
    // The turn at the first three vertices gives the winding, so they must not be collinear. For
    // (0,0), (2,0), (2,2), 4 > 0 gives +1, and the first edge's normal becomes (0, -1).
    const float sigma =
        (v[1].x - v[0].x) * (v[2].z - v[0].z) > (v[2].x - v[0].x) * (v[1].z - v[0].z) ? 1.0f
                                                                                      : -1.0f;
    Collider c;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2& from = v[i];
        const Vec2& to = v[(i + 1) % n];
        const float dx = to.x - from.x;
        const float dz = to.z - from.z;
        const float len = std::sqrt(dx * dx + dz * dz);
        // Dividing by the length makes the normal a unit vector, so neighbouring vertices must
        // differ.
        const float k = sigma / len;
        c.edges[i] = ColliderEdge{from.x, from.z, k * dz, (-dx) * k, 1.0f / (dx * dx + dz * dz)};
    }
    c.bottom = prism.y_min;
    c.top = prism.top;
    c.upness = move::top_upness(prism.top);
    c.owner = kNoOwner;
    c.vertex_count = n;
    // The cast relies on both enums numbering their kinds alike.
    c.kind = static_cast<ColliderKind>(prism.kind);
    c.active_kind = c.kind;
    c.is_cylinder = 0;
    c.centre = Vec2{};
    c.radius = 0.0f;
    return c;
}

}  // namespace qm
