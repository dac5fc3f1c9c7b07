#include "qm_move/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {
namespace move {

std::int32_t trunc_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

float top_at(const Collider& c, Vec2 p) { return (c.top.z * p.z + c.top.x * p.x) + c.top.constant; }

ContactRole contact_role(const Collider& c, Vec2 point, float feet_y, const MoverBody& body) {
    const float t = top_at(c, point);
    const float s = c.upness < body.min_ground_upness ? body.steep_step_height : body.step_height;
    const float reach = s + feet_y;
    const float head = (feet_y + body.height) - 0.001f;
    if (t > reach && c.bottom < head) return ContactRole::blocks;
    return t <= reach ? ContactRole::support : ContactRole::ceiling;
}

}  // namespace move

TerrainSample CollisionWorld::terrain_sample(float px, float pz) const {
    const TerrainSample outside{0, 0.0f, 0.0f, kNoCell, 0.0f, 0.0f};
    const float gx = ((px - x.origin) - x.offset) * 0.25f;
    const float gz = ((pz - z.origin) - z.offset) * 0.25f;
    if (!(gx >= 0.0f && gx < x.cell_count && gz >= 0.0f && gz < z.cell_count)) return outside;
    const std::int32_t ix = move::trunc_to_i32(gx);
    const std::int32_t iz = move::trunc_to_i32(gz);
    const std::uint64_t position =
        static_cast<std::uint64_t>(iz >> 7) * tiles_wide + static_cast<std::uint64_t>(ix >> 7);
    check(position < tile_slots.size(), "index in range");
    const std::uint32_t slot = tile_slots[position];
    if (slot == kNoTileSlot) return outside;
    const std::uint32_t cell = slot << 14 | static_cast<std::uint32_t>(iz & 127) << 7 |
                               static_cast<std::uint32_t>(ix & 127);
    const float fx = gx - static_cast<float>(ix);
    const float fz = gz - static_cast<float>(iz);
    check(cell < cells.size(), "index in range");
    const TerrainCell& c = cells[cell];
    if (c.blocked != 0) return TerrainSample{0, 0.0f, 0.0f, cell, fx, fz};
    const float h00 = c.corners[0], h10 = c.corners[1], h01 = c.corners[2], h11 = c.corners[3];
    const float q = fx + fz;
    float height = 0.0f;
    if ((c.flags & kCellFlat) != 0) {
        height = h00;
    } else if (q <= 1.0f) {
        height = (h01 - h00) * fz + ((h10 - h00) * fx + h00);
    } else {
        height = (1.0f - fz) * (h10 - h11) + ((1.0f - fx) * (h01 - h11) + h11);
    }
    const float upness = q <= 1.0f ? c.upness[0] : c.upness[1];
    return TerrainSample{1, height, upness, cell, fx, fz};
}

BroadRange CollisionWorld::broad_range(float min_x, float max_x, float min_z, float max_z) const {
    auto column = [&](float v, const WorldAxis& a) {
        return std::clamp(move::trunc_to_i32(((v - a.origin) - a.offset) * 0.125f), 0, a.broad_max);
    };
    return BroadRange{column(min_x, x), column(max_x, x), column(min_z, z), column(max_z, z)};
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
    const float depth = r - best;
    return FootprintContact{1, Vec2{normal.x * depth, normal.z * depth}, Vec2{x, z}};
}

}  // namespace qm
