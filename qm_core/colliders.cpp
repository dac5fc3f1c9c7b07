/*
 * Checks a prism, or a bare footprint, and returns the first broken rule as a fixed message.
 * Prism::check settles the vertex count, ids, plane and switch bits first, then hands the outline
 * to check_footprint, and last compares the top with the bottom at the used vertices. The count
 * has to come first because it bounds the vertex loops.
 */
#include "qm_core/colliders.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm {

namespace {

bool finite(float v) { return std::isfinite(v); }

bool ids_nonzero(std::uint64_t id, const std::optional<std::uint64_t>& switch_id,
                 const std::optional<std::uint64_t>& platform_id) {
    // An absent optional id counts as 1 and passes; one that is present and zero fails.
    return id != 0 && switch_id.value_or(1) != 0 && platform_id.value_or(1) != 0;
}

// Twice the signed area of p, q, r: (0,0), (1,0), (0,1) gives 1, and points on one line give 0.
// Widening to double comes before the subtraction, so float rounding does not blur the sign.
double orient(const Vec2& p, const Vec2& q, const Vec2& r) {
    return (double{r.z} - p.z) * (double{q.x} - p.x) - (double{r.x} - p.x) * (double{q.z} - p.z);
}

bool within_box(const Vec2& point, const Vec2& a, const Vec2& b) {
    return point.x >= std::min(a.x, b.x) && point.x <= std::max(a.x, b.x) &&
           point.z >= std::min(a.z, b.z) && point.z <= std::max(a.z, b.z);
}

bool edges_intersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    const double d1 = orient(a, b, c);
    const double d2 = orient(a, b, d);
    const double d3 = orient(c, d, a);
    const double d4 = orient(c, d, b);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // A zero means that point lies on the other edge's line; the box test then tells whether it
    // lies on the edge itself, so mere touching counts as intersecting.
    return (d1 == 0 && within_box(c, a, b)) || (d2 == 0 && within_box(d, a, b)) ||
           (d3 == 0 && within_box(a, c, d)) || (d4 == 0 && within_box(b, c, d));
}

}  // namespace

std::expected<void, std::string_view> Prism::check() const {
    if (vertex_count < 3 || vertex_count > 8) return std::unexpected(kPrismVertexCount);
    if (!ids_nonzero(id, switch_id, platform_id)) return std::unexpected(kZeroIds);
    if (!finite(y_min) || !finite(top.x) || !finite(top.z) || !finite(top.constant)) {
        return std::unexpected(kNonfinitePrismPlane);
    }
    if (switch_id && (*switch_id & kTreeSwitchIdBit) != 0) {
        if ((*switch_id & kLogSwitchIdBit) == 0) return std::unexpected(kTrunkSwitchMisuse);
        if ((*switch_id & kSiteReservedBits) != 0 || kind != PrismKind::solid) {
            return std::unexpected(kLogSwitchMisuse);
        }
    }
    QM_TRY_VOID(check_footprint(vertex_count, vertices));
    for (std::size_t i = 0; i < vertex_count; ++i) {
        const Vec2& v = vertices[i];
        const float height = v.x * top.x + v.z * top.z + top.constant;
        // Equality fails too: a flat top at 5 over a y_min of 5 is refused.
        if (!finite(height) || !(height > y_min)) return std::unexpected(kPrismTopBelowBottom);
    }
    return {};
}

std::expected<void, std::string_view> check_footprint(std::uint8_t vertex_count,
                                                      const Footprint& v) {
    const std::size_t n = vertex_count;
    if (n < 3 || n > 8) return std::unexpected(kFootprintVertexCount);
    for (std::size_t i = n; i < 8; ++i) {
        // Comparing bits rather than values also refuses -0.0, which would compare equal to zero.
        if (std::bit_cast<std::uint32_t>(v[i].x) != 0 ||
            std::bit_cast<std::uint32_t>(v[i].z) != 0) {
            return std::unexpected(kUnusedVerticesNonzero);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!finite(v[i].x) || !finite(v[i].z)) return std::unexpected(kFootprintNonfinite);
    }
    std::optional<double> earlier_turn;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2& a = v[i];
        const Vec2& b = v[(i + 1) % n];
        const Vec2& c = v[(i + 2) % n];
        const double turn =
            (double{b.x} - a.x) * (double{c.z} - a.z) - (double{c.x} - a.x) * (double{b.z} - a.z);
        // Either winding is accepted, since only a change of sign between successive corners is
        // refused.
        if (std::abs(turn) <= 1e-8 || (earlier_turn && *earlier_turn * turn < 0)) {
            return std::unexpected(kFootprintNotConvex);
        }
        earlier_turn = turn;
        if (i + 2 < n) {
            // Equal turns alone would admit a five-pointed star, which winds twice, so edges that
            // share no vertex are tested too. With four vertices that means edges 0 and 2, then 1
            // and 3.
            for (std::size_t k = i + 2; k < n; ++k) {
                if (i == 0 && k == n - 1) continue;  // shares vertex 0
                if (edges_intersect(v[i], v[i + 1], v[k], v[(k + 1) % n])) {
                    return std::unexpected(kFootprintSelfIntersects);
                }
            }
        }
    }
    return {};
}

}  // namespace qm
