#pragma once

// The broad-phase walks that the contact and session queries share: the static entries of a
// range in visiting order, each once, and the moving-platform grid once when a platform may
// be near.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

enum class Entries : std::uint8_t { solid, solid_when_only_solid, all };

inline const Collider& collider_of(const CollisionWorld& w, const BroadEntry& e) {
    check(e.collider < w.colliders.size(), "index in range");
    return w.colliders[e.collider];
}

// Calls each(entry) for the static entries of the range in visiting order, each entry once;
// each returns true to stop. Returns true when stopped.
template <typename Each>
bool static_entries(const CollisionWorld& w, const BroadRange& range, Entries which, Each&& each) {
    for (std::int32_t row = range.r0; row <= range.r1; ++row) {
        for (std::int32_t col = range.c0; col <= range.c1; ++col) {
            const std::uint64_t cell =
                static_cast<std::uint64_t>(col) + static_cast<std::uint64_t>(row) * w.broad_wide;
            check(cell + 1 < w.broad_cells.size(), "index in range");
            const BroadCell& bc = w.broad_cells[cell];
            const bool solid = which == Entries::solid ||
                               (which == Entries::solid_when_only_solid && bc.only_solid == 1);
            const std::vector<BroadEntry>& list = solid ? w.solid_entries : w.broad_entries;
            const std::uint64_t end =
                solid ? std::uint64_t{bc.first} + bc.solid_count : w.broad_cells[cell + 1].first;
            for (std::uint64_t i = bc.first; i < end; ++i) {
                check(i < list.size(), "index in range");
                const BroadEntry& e = list[i];
                if (col != std::max<std::int32_t>(range.c0, e.first_column) ||
                    row != std::max<std::int32_t>(range.r0, e.first_row)) {
                    continue;
                }
                if (each(e)) return true;
            }
        }
    }
    return false;
}

inline bool any_dynamic_bit(const CollisionWorld& w, const BroadRange& range) {
    for (std::int32_t row = range.r0; row <= range.r1; ++row) {
        for (std::int32_t col = range.c0; col <= range.c1; ++col) {
            const std::uint64_t bit =
                static_cast<std::uint64_t>(col) + static_cast<std::uint64_t>(row) * w.broad_wide;
            if (move::internal::bit_set(w.dynamic_cells, bit)) return true;
        }
    }
    return false;
}

// The platform grid once, when a platform may be near; entries as broad entries.
template <typename Each>
bool platform_entries(const CollisionWorld& w, const BroadRange& range, Each&& each) {
    const MovingPlatforms& mp = w.platforms;
    if (mp.platforms.empty() || range.r0 > range.r1 || !any_dynamic_bit(w, range)) return false;
    const std::int32_t gc0 = range.c0 >> 3, gc1 = range.c1 >> 3;
    const std::int32_t gr0 = range.r0 >> 3, gr1 = range.r1 >> 3;
    for (std::int32_t grow = gr0; grow <= gr1; ++grow) {
        for (std::int32_t gcol = gc0; gcol <= gc1; ++gcol) {
            const std::uint64_t g =
                static_cast<std::uint64_t>(grow) * mp.columns + static_cast<std::uint64_t>(gcol);
            check(g + 1 < mp.grid_starts.size(), "index in range");
            for (std::uint64_t i = mp.grid_starts[g]; i < mp.grid_starts[g + 1]; ++i) {
                check(i < mp.grid_entries.size(), "index in range");
                const PlatformCellEntry& e = mp.grid_entries[i];
                if (gcol != std::max<std::int32_t>(gc0, e.first_column) ||
                    grow != std::max<std::int32_t>(gr0, e.first_row)) {
                    continue;
                }
                if (each(BroadEntry{e.bounds, e.collider, e.first_column, e.first_row})) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The disk test of recorded collider i at the position, or nothing when it does not count.
inline std::optional<FootprintContact> recorded_contact(const CollisionWorld& w,
                                                        const ContactCache& cache, std::uint64_t i,
                                                        const Position& p, float r) {
    if (cache.results_valid == 1) {
        if (cache.contacts[i].hit != 1) return std::nullopt;
        return cache.contacts[i];
    }
    const BroadEntry& e = cache.entries[i];
    if (!internal::widened_bounds_hold(e.bounds, r, Vec2{p.x, p.z})) return std::nullopt;
    check(e.collider < w.colliders.size(), "index in range");
    const Collider& c = w.colliders[e.collider];
    if (c.active_kind != ColliderKind::solid) return std::nullopt;
    const FootprintContact f = c.disk_contact(p.x, p.z, r);
    if (f.hit == 0) return std::nullopt;
    return f;
}

}  // namespace qm::move
