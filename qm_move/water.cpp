/*
 * Finds the water that counts for a body at one point. The terrain cell's water is offered first,
 * then the active water volumes listed in the point's broad cell. Each offer must overlap the body
 * deeply enough, and the highest top wins. The terrain sample must belong to the same point, since
 * its cell and fractions locate the surface.
 */
#include "qm_move/water.hpp"

#include "qm_core/result.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/terrain_cells.hpp"

namespace qm {
namespace {

using move::internal::footprint_holds;

// A NaN candidate never replaces the value.
float min_of(float value, float candidate) { return candidate < value ? candidate : value; }
float max_of(float value, float candidate) { return candidate > value ? candidate : value; }


}  // namespace

namespace move {

std::optional<WaterInterval> terrain_water(const CollisionWorld& w, const TerrainSample& s) {
    if (s.found != 1 || s.cell == kNoCell) return std::nullopt;
    check(s.cell < w.cells.size(), "index in range");
    // The water flag is tested before the corners are indexed, because water_corners is empty in a
    // world without water.
    const TerrainCell& c = w.cells[s.cell];
    if ((c.flags & kCellWater) == 0) return std::nullopt;
    check(s.cell < w.water_corners.size(), "index in range");
    const auto& h = w.water_corners[s.cell].heights;
    const float top = internal::surface_height(h, (c.flags & kCellWaterFlat) != 0, s.fx, s.fz);
    // Written as a negation so that a NaN surface is rejected along with one level with the
    // ground.
    if (!(top > s.height)) return std::nullopt;
    return WaterInterval{s.height, top};
}

bool water_counts(const WaterInterval& water, float v, float h, float swim_depth) {
    return min_of(v + h, water.top) - max_of(water.bottom, v) > swim_depth;
}

float floating_level(const WaterInterval& water, float swim_depth) {
    // The extra 0.001 makes the overlap pass the strict test in water_counts: top 9 and depth 0.5
    // give 8.499. In shallow water the bottom wins.
    return max_of(water.top - swim_depth - 0.001f, water.bottom);
}

}  // namespace move

std::optional<WaterInterval> move::water_top(const CollisionWorld& world, float px, float pz,
                                             float v, float h, float swim_depth,
                                             const TerrainSample& sample) {
    std::optional<WaterInterval> kept;
    auto offer = [&](const WaterInterval& water) {
        if (!move::water_counts(water, v, h, swim_depth)) return;
        // On equal tops the earlier offer stays, so terrain water beats a volume.
        if (!kept || water.top > kept->top) kept = water;
    };
    if (const auto terrain = move::terrain_water(world, sample)) offer(*terrain);
    const std::uint64_t cell =
        static_cast<std::uint64_t>(move::broad_column(world, px)) +
        static_cast<std::uint64_t>(move::broad_row(world, pz)) * world.broad_wide;
    // The next cell's first entry ends this cell's range, so both must exist.
    check(cell + 1 < world.broad_cells.size(), "index in range");
    const BroadCell& bc = world.broad_cells[cell];
    if (bc.water_volume == 0) return kept;
    for (std::uint64_t i = bc.first; i < world.broad_cells[cell + 1].first; ++i) {
        check(i < world.broad_entries.size(), "index in range");
        const std::uint32_t index = world.broad_entries[i].collider;
        check(index < world.colliders.size(), "index in range");
        const Collider& c = world.colliders[index];
        // active_kind, unlike kind, excludes volumes that are switched off.
        if (c.active_kind != ColliderKind::water_volume || !footprint_holds(c, px, pz)) continue;
        offer(WaterInterval{c.bottom, (c.top.z * pz + c.top.x * px) + c.top.constant});
    }
    return kept;
}

}  // namespace qm
