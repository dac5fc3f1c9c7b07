/*
 * Answers the point and disk questions that the movement queries build on: what terrain lies under
 * a point, how a disk touches a collider's footprint and what that touch means for a body. A
 * contact is resolved in two steps. disk_contact gives a contact point and a horizontal push, then
 * top_at evaluates the top plane at that point, so a sloped collider is judged where it is
 * touched. The world is only read, and a miss comes back as a value whose found or hit is 0.
 */
#include "qm_move/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_move/terrain_cells.hpp"

namespace qm {
namespace move {

float top_at(const Collider& c, Vec2 p) { return (c.top.z * p.z + c.top.x * p.x) + c.top.constant; }

// With the feet at 10, a step of 0.5 and a height of 1.8, reach is 10.5 and head 11.799. A top at
// 10.5 supports; a higher one blocks if the bottom is under 11.799 and is a ceiling otherwise.
ContactRole contact_role(const Collider& c, Vec2 point, float feet_y, const MoverBody& body) {
    const float t = top_at(c, point);
    const float s = c.upness < body.min_ground_upness ? body.steep_step_height : body.step_height;
    const float reach = s + feet_y;
    const float head = (feet_y + body.height) - 0.001f;
    if (t > reach && c.bottom < head) return ContactRole::blocks;
    return t <= reach ? ContactRole::support : ContactRole::ceiling;
}

}  // namespace move

TerrainSample move::terrain_sample(const CollisionWorld& world, float px, float pz) {
    const TerrainSample outside{0, 0.0f, 0.0f, kNoCell, 0.0f, 0.0f};
    const WorldAxis& x = world.x;
    const WorldAxis& z = world.z;
    const float gx = ((px - x.origin) - x.offset) * 0.25f;
    const float gz = ((pz - z.origin) - z.offset) * 0.25f;
    // Phrased positively so that NaN fails it, and done before truncation, which would turn a
    // slightly negative coordinate into cell 0.
    if (!(gx >= 0.0f && gx < x.cell_count && gz >= 0.0f && gz < z.cell_count)) return outside;
    const std::int32_t ix = move::trunc_to_i32(gx);
    const std::int32_t iz = move::trunc_to_i32(gz);
    const std::uint32_t cell =
        internal::cell_at(world, static_cast<std::uint64_t>(ix), static_cast<std::uint64_t>(iz));
    if (cell == kNoCell) return outside;
    const float fx = gx - static_cast<float>(ix);
    const float fz = gz - static_cast<float>(iz);
    check(cell < world.cells.size(), "index in range");
    const TerrainCell& c = world.cells[cell];
    // A blocked cell gives no ground but keeps its index and fractions, which tells it apart from
    // a point outside.
    if (c.blocked != 0) return TerrainSample{0, 0.0f, 0.0f, cell, fx, fz};
    const float height = internal::surface_height(c.corners, (c.flags & kCellFlat) != 0, fx, fz);
    const float upness = fx + fz <= 1.0f ? c.upness[0] : c.upness[1];
    return TerrainSample{1, height, upness, cell, fx, fz};
}

FootprintContact Collider::disk_contact(float x, float z, float r) const {
    if (is_cylinder != 0) {
        const float dx = x - centre.x;
        const float dz = z - centre.z;
        const float q = dz * dz + dx * dx;
        const float reach = radius + r;
        if (q >= reach * reach) return {};
        const float h = std::sqrt(q);
        Vec2 n{1.0f, 0.0f};
        // At the exact centre there is no direction to divide out, so the push falls back to +x.
        if (h != 0.0f) n = Vec2{dx / h, dz / h};
        const float depth = reach - h;
        return FootprintContact{1, Vec2{n.x * depth, n.z * depth},
                                Vec2{centre.x + n.x * radius, centre.z + n.z * radius}};
    }
    const std::size_t k = vertex_count;
    check(k <= edges.size(), "index in range");
    std::array<float, 8> s{};
    for (std::size_t i = 0; i < k; ++i) {
        const ColliderEdge& e = edges[i];
        // Normals point outward, so a positive value is outside; a single edge at r or more
        // already separates the disk.
        s[i] = e.nx * (x - e.x) + e.nz * (z - e.z);
        if (s[i] >= r) return {};
    }
    float best_delta = std::numeric_limits<float>::infinity();
    Vec2 best_point;
    std::size_t looked = 0;
    for (std::size_t i = 0; i < k; ++i) {
        if (!(s[i] > 0.0f)) continue;
        ++looked;
        const ColliderEdge& e = edges[i];
        const ColliderEdge& next = edges[(i + 1) % k];
        const float wx = next.x - e.x;
        const float wz = next.z - e.z;
        float t = ((x - e.x) * wx + (z - e.z) * wz) * e.inv_length_sq;
        t = std::fmax(t, 0.0f);
        t = std::fmin(t, 1.0f);
        const Vec2 c{t * wx + e.x, t * wz + e.z};
        const float ddx = x - c.x;
        const float ddz = z - c.z;
        const float delta = ddx * ddx + ddz * ddz;
        if (delta < best_delta) {
            best_delta = delta;
            best_point = c;
        }
    }
    if (looked > 0 && best_delta != 0.0f) {
        // Past a corner each edge distance can be below r while the corner itself is not, hence
        // this second test.
        if (best_delta >= r * r) return {};
        const float h = std::sqrt(best_delta);
        const float scale = (r - h) / h;
        return FootprintContact{1, Vec2{(x - best_point.x) * scale, (z - best_point.z) * scale},
                                best_point};
    }
    // The centre lies inside or on the footprint: out through the nearest edge line.
    float best = -std::numeric_limits<float>::infinity();
    Vec2 normal;
    for (std::size_t i = 0; i < k; ++i) {
        if (s[i] > best) {
            best = s[i];
            normal = Vec2{edges[i].nx, edges[i].nz};
        }
    }
    // With best = -0.2 and r = 0.25 the depth is 0.45, which carries the centre to r outside that
    // edge line.
    const float depth = r - best;
    return FootprintContact{1, Vec2{normal.x * depth, normal.z * depth}, Vec2{x, z}};
}

}  // namespace qm
