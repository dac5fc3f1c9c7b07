#include "qm_move/water.hpp"

#include "qm_core/result.hpp"

namespace qm {
namespace {

// A NaN candidate never replaces the value.
float min_of(float value, float candidate) { return candidate < value ? candidate : value; }
float max_of(float value, float candidate) { return candidate > value ? candidate : value; }

bool footprint_holds(const Collider& c, float x, float z) {
    if (c.is_cylinder != 0) {
        const float dz = z - c.centre.z;
        const float dx = x - c.centre.x;
        return dz * dz + dx * dx <= c.radius * c.radius;
    }
    for (std::size_t i = 0; i < c.vertex_count; ++i) {
        const ColliderEdge& e = c.edges[i];
        if (!((x - e.x) * e.nx + (z - e.z) * e.nz <= 0.0f)) return false;
    }
    return true;
}

}  // namespace

namespace move {

std::optional<WaterInterval> terrain_water(const CollisionWorld& w, const TerrainSample& s) {
    if (s.found != 1 || s.cell == kNoCell) return std::nullopt;
    check(s.cell < w.cells.size(), "index in range");
    const TerrainCell& c = w.cells[s.cell];
    if ((c.flags & kCellWater) == 0) return std::nullopt;
    check(s.cell < w.water_corners.size(), "index in range");
    const auto& h = w.water_corners[s.cell].heights;
    const float h00 = h[0], h10 = h[1], h01 = h[2], h11 = h[3];
    const float fx = s.fx, fz = s.fz;
    float top = 0.0f;
    if ((c.flags & kCellWaterFlat) != 0) {
        top = h00;
    } else if (fx + fz <= 1.0f) {
        top = (h01 - h00) * fz + ((h10 - h00) * fx + h00);
    } else {
        top = (1.0f - fz) * (h10 - h11) + ((1.0f - fx) * (h01 - h11) + h11);
    }
    if (!(top > s.height)) return std::nullopt;
    return WaterInterval{s.height, top};
}

bool water_counts(const WaterInterval& water, float v, float h, float swim_depth) {
    return min_of(v + h, water.top) - max_of(water.bottom, v) > swim_depth;
}

float floating_level(const WaterInterval& water, float swim_depth) {
    return max_of(water.top - swim_depth - 0.001f, water.bottom);
}

}  // namespace move

std::optional<WaterInterval> CollisionWorld::water_top(float px, float pz, float v, float h,
                                                       float swim_depth,
                                                       const TerrainSample& sample) const {
    std::optional<WaterInterval> kept;
    auto offer = [&](const WaterInterval& water) {
        if (!move::water_counts(water, v, h, swim_depth)) return;
        if (!kept || water.top > kept->top) kept = water;
    };
    if (const auto terrain = move::terrain_water(*this, sample)) offer(*terrain);
    const std::uint64_t cell = static_cast<std::uint64_t>(broad_column(px)) +
                               static_cast<std::uint64_t>(broad_row(pz)) * broad_wide;
    check(cell + 1 < broad_cells.size(), "index in range");
    const BroadCell& bc = broad_cells[cell];
    if (bc.water_volume == 0) return kept;
    for (std::uint64_t i = bc.first; i < broad_cells[cell + 1].first; ++i) {
        check(i < broad_entries.size(), "index in range");
        const std::uint32_t index = broad_entries[i].collider;
        check(index < colliders.size(), "index in range");
        const Collider& c = colliders[index];
        if (c.active_kind != ColliderKind::water_volume || !footprint_holds(c, px, pz)) continue;
        offer(WaterInterval{c.bottom, (c.top.z * pz + c.top.x * px) + c.top.constant});
    }
    return kept;
}

}  // namespace qm
