#pragma once

// The primitives every movement query runs: the terrain under a point, the broad cells of a
// range, the blocking rule and the order in which the solid colliders near a body are
// visited. Disk contacts are members of the colliders.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "qm_core/mover_body.hpp"
#include "qm_core/result.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// f32 to i32 toward zero, saturating, NaN giving 0. Inline, like the broad cell lookups: a
// step runs them a dozen times.
inline std::int32_t trunc_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

TerrainSample terrain_sample(const CollisionWorld& world, float x, float z);

// The broad column (or row) of a coordinate, clamped into the grid.
inline std::int32_t broad_column(const CollisionWorld& world, float v) {
    return std::clamp(trunc_to_i32(((v - world.x.origin) - world.x.offset) * 0.125f), 0,
                      world.x.broad_max);
}
inline std::int32_t broad_row(const CollisionWorld& world, float v) {
    return std::clamp(trunc_to_i32(((v - world.z.origin) - world.z.offset) * 0.125f), 0,
                      world.z.broad_max);
}
inline BroadRange broad_range(const CollisionWorld& world, float min_x, float max_x, float min_z,
                              float max_z) {
    return BroadRange{broad_column(world, min_x), broad_column(world, max_x),
                      broad_row(world, min_z), broad_row(world, max_z)};
}

enum class ContactRole : std::uint8_t { blocks, support, ceiling };

// The top of a collider's plane at a contact point.
float top_at(const Collider& collider, Vec2 point);

// How a solid collider touched at `point` meets a body with its feet at `feet_y`.
ContactRole contact_role(const Collider& collider, Vec2 point, float feet_y, const MoverBody& body);

namespace internal {
inline bool widened_bounds_hold(const std::array<float, 4>& b, float r, const Vec2& p) {
    // Written as exclusions so that a NaN never excludes.
    return !(p.x < b[0] - r || p.x > b[2] + r || p.z < b[1] - r || p.z > b[3] + r);
}

inline bool bit_set(const std::vector<std::uint64_t>& words, std::uint64_t bit) {
    const std::uint64_t w = bit >> 6;
    check(w < words.size(), "index in range");
    return (words[w] >> (bit & 63)) & 1u;
}

// Whether (x, z) lies in the collider's footprint: its circle, or inside every edge.
inline bool footprint_holds(const Collider& c, float x, float z) {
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

// The platform id a support owner names, or nothing for terrain and static colliders.
inline std::optional<std::uint64_t> platform_of(const CollisionWorld& w, std::uint32_t owner) {
    if (owner == kNoOwner || (owner & kPlatformOwner) == 0) return std::nullopt;
    const std::uint32_t index = owner & 0x7FFFFFFFu;
    check(index < w.platforms.platforms.size(), "index in range");
    return w.platforms.platforms[index].id;
}

// f32 to u32 toward zero, saturating; negatives and NaN give 0.
inline std::uint32_t to_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}
}  // namespace internal

// Calls handle(collider_index) for every active solid collider whose widened bounds hold the
// body centre `centre`, static colliders first and then those of the moving platforms. The
// centre is read afresh before every entry, so `handle` may move it. A handler that returns
// bool ends the visit by returning true.
template <typename Handle>
void visit_solids(const CollisionWorld& world, const Vec2& centre, float r, float w,
                  Handle&& handle) {
    const BroadRange range =
        broad_range(world, centre.x - w, centre.x + w, centre.z - w, centre.z + w);
    // True when the handler asked to stop.
    auto consider = [&](const std::array<float, 4>& bounds, std::uint32_t index) -> bool {
        if (!internal::widened_bounds_hold(bounds, r, centre)) return false;
        check(index < world.colliders.size(), "index in range");
        if (world.colliders[index].active_kind != ColliderKind::solid) return false;
        if constexpr (std::is_same_v<std::invoke_result_t<Handle&, std::uint32_t>, bool>) {
            return handle(index);
        } else {
            handle(index);
            return false;
        }
    };
    auto cell_entries = [&](std::uint64_t cell, auto&& each) -> bool {
        check(cell + 1 < world.broad_cells.size(), "index in range");
        const BroadCell& bc = world.broad_cells[cell];
        for (std::uint64_t i = bc.first; i < std::uint64_t{bc.first} + bc.solid_count; ++i) {
            check(i < world.solid_entries.size(), "index in range");
            if (each(world.solid_entries[i])) return true;
        }
        return false;
    };
    if (range.c0 == range.c1 && range.r0 == range.r1) {
        const auto cell = static_cast<std::uint64_t>(range.c0) +
                          static_cast<std::uint64_t>(range.r0) * world.broad_wide;
        if (cell_entries(cell,
                         [&](const BroadEntry& e) { return consider(e.bounds, e.collider); })) {
            return;
        }
    } else if (range.c1 >= range.c0 && range.r1 >= range.r0) {
        for (std::int32_t row = range.r0; row <= range.r1; ++row) {
            for (std::int32_t col = range.c0; col <= range.c1; ++col) {
                const auto cell = static_cast<std::uint64_t>(col) +
                                  static_cast<std::uint64_t>(row) * world.broad_wide;
                const bool stop = cell_entries(cell, [&](const BroadEntry& e) {
                    if (col != std::max<std::int32_t>(range.c0, e.first_column) ||
                        row != std::max<std::int32_t>(range.r0, e.first_row)) {
                        return false;
                    }
                    return consider(e.bounds, e.collider);
                });
                if (stop) return;
            }
        }
    }

    const MovingPlatforms& mp = world.platforms;
    if (mp.platforms.empty() || range.r0 > range.r1) return;
    for (std::int32_t row = range.r0; row <= range.r1; ++row) {
        for (std::int32_t col = range.c0; col <= range.c1; ++col) {
            const std::uint64_t bit = static_cast<std::uint64_t>(col) +
                                      static_cast<std::uint64_t>(row) * world.broad_wide;
            if (!internal::bit_set(world.dynamic_cells, bit)) continue;
            const std::int32_t gc0 = range.c0 >> 3, gc1 = range.c1 >> 3;
            const std::int32_t gr0 = range.r0 >> 3, gr1 = range.r1 >> 3;
            for (std::int32_t grow = gr0; grow <= gr1; ++grow) {
                for (std::int32_t gcol = gc0; gcol <= gc1; ++gcol) {
                    const std::uint64_t g = static_cast<std::uint64_t>(grow) * mp.columns +
                                            static_cast<std::uint64_t>(gcol);
                    check(g + 1 < mp.grid_starts.size(), "index in range");
                    for (std::uint64_t i = mp.grid_starts[g]; i < mp.grid_starts[g + 1]; ++i) {
                        check(i < mp.grid_entries.size(), "index in range");
                        const PlatformCellEntry& e = mp.grid_entries[i];
                        if (gcol != std::max<std::int32_t>(gc0, e.first_column) ||
                            grow != std::max<std::int32_t>(gr0, e.first_row)) {
                            continue;
                        }
                        if (consider(e.bounds, e.collider)) return;
                    }
                }
            }
            return;
        }
    }
}

}  // namespace qm::move
