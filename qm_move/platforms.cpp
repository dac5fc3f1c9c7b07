#include "qm_move/platforms.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_move/dynamic.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/tables.hpp"

namespace qm {
namespace {

using GridCells = std::array<std::uint32_t, 4>;  // first/last column, first/last row

bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Whether the platform's colliders already stand at its current position and facing.
bool placed_at_pose(const MovingPlatform& p) {
    if (!p.placed) return false;
    const auto& [at, facing] = *p.placed;
    const Position& now = p.current.position;
    return same_bits(at.x, now.x) && same_bits(at.y, now.y) && same_bits(at.z, now.z) &&
           same_bits(facing.sin, p.facing.sin) && same_bits(facing.cos, p.facing.cos);
}

// Prism k of platform h, turned and moved by the platform's current pose.
Collider posed_collider(const MovingPlatform& p, std::size_t h, std::size_t k) {
    const float s = p.facing.sin, c = p.facing.cos;
    const float px = p.current.position.x, py = p.current.position.y, pz = p.current.position.z;
    Prism placed = p.prisms[k];
    for (std::size_t v = 0; v < placed.vertices.size() && v < placed.vertex_count; ++v) {
        const Vec2 local = p.prisms[k].vertices[v];
        placed.vertices[v] = Vec2{c * local.x - s * local.z + px, c * local.z + s * local.x + pz};
    }
    const TopPlane t = p.prisms[k].top;
    const float a1 = c * t.x - s * t.z;
    const float b1 = c * t.z + s * t.x;
    placed.top = TopPlane{a1, b1, t.constant + py - (pz * b1 + px * a1)};
    placed.y_min = py + p.prisms[k].y_min;
    Collider collider = Collider::from_prism(placed);
    collider.owner = kPlatformOwner | static_cast<std::uint32_t>(h);
    return collider;
}

std::uint32_t grid_index(float v, float origin, std::uint64_t count) {
    const std::int32_t i = move::trunc_to_i32((v - origin) / 64.0f);
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(count) - 1));
}

GridCells grid_cells(const MovingPlatforms& mp, const std::array<float, 4>& b) {
    return {grid_index(b[0], mp.grid_origin.x, mp.columns),
            grid_index(b[2], mp.grid_origin.x, mp.columns),
            grid_index(b[1], mp.grid_origin.z, mp.rows), grid_index(b[3], mp.grid_origin.z, mp.rows)};
}

bool holds(const GridCells& g, std::uint64_t column, std::uint64_t row) {
    return g[0] <= column && column <= g[1] && g[2] <= row && row <= g[3];
}

PlatformCellEntry grid_entry(std::uint64_t cell, const std::array<float, 4>& b,
                             std::uint32_t collider, const GridCells& g) {
    return PlatformCellEntry{static_cast<std::uint32_t>(cell), b, collider,
                             static_cast<std::uint16_t>(g[0]), static_cast<std::uint16_t>(g[2])};
}

// Every platform collider in each grid cell of its bounds, sorted by cell; equal cells keep
// the order of filling.
void fill_grid(MovingPlatforms& mp, const std::vector<Collider>& colliders) {
    mp.grid_entries.clear();
    for (MovingPlatform& p : mp.platforms) {
        p.placed_cells.resize(p.prisms.size());
        for (std::size_t k = 0; k < p.prisms.size(); ++k) {
            const auto index = static_cast<std::uint32_t>(p.first_collider + k);
            check(index < colliders.size(), "index in range");
            const auto b = move::footprint_bounds(colliders[index]);
            const GridCells g = grid_cells(mp, b);
            p.placed_cells[k] = g;
            for (std::uint64_t r = g[2]; r <= g[3]; ++r) {
                for (std::uint64_t col = g[0]; col <= g[1]; ++col) {
                    mp.grid_entries.push_back(grid_entry(r * mp.columns + col, b, index, g));
                }
            }
        }
    }
    std::stable_sort(
        mp.grid_entries.begin(), mp.grid_entries.end(),
        [](const PlatformCellEntry& a, const PlatformCellEntry& b) { return a.cell < b.cell; });
    mp.grid_starts.assign(mp.columns * mp.rows + 1, 0);
    for (const PlatformCellEntry& e : mp.grid_entries) ++mp.grid_starts[std::uint64_t{e.cell} + 1];
    for (std::size_t i = 1; i < mp.grid_starts.size(); ++i) {
        mp.grid_starts[i] += mp.grid_starts[i - 1];
    }
}

// The platforms' colliders follow in platform and prism order, the order the grid is filled
// in, so within a cell the entries stand in collider order.
bool grid_before(const PlatformCellEntry& e, std::pair<std::uint32_t, std::uint32_t> key) {
    return e.cell != key.first ? e.cell < key.first : e.collider < key.second;
}

void shift_starts(std::vector<std::uint32_t>& starts, std::uint64_t from, std::uint64_t to,
                  std::int32_t delta) {
    if (delta == 0) return;
    check(to <= starts.size(), "index in range");
    for (std::uint64_t i = from; i < to; ++i) starts[i] = static_cast<std::uint32_t>(starts[i] + delta);
}

// Moves a collider's entries from the grid cells `was` to `now`. Walking the cells of both in
// grid order, an entry leaves each cell that only `was` holds and one comes into each that
// only `now` holds, and the starts after such a cell move by the count so far; where the
// number of cells is the same, the starts past the last changed cell stay.
void regrid(MovingPlatforms& mp, std::uint32_t collider, const GridCells& was, const GridCells& now,
            const std::array<float, 4>& b) {
    std::int32_t delta = 0;
    std::uint64_t shifted = 0;  // starts below this index are current
    for (std::uint64_t row = std::min(was[2], now[2]); row <= std::max(was[3], now[3]); ++row) {
        for (std::uint64_t col = std::min(was[0], now[0]); col <= std::max(was[1], now[1]); ++col) {
            const bool before = holds(was, col, row);
            const bool after = holds(now, col, row);
            if (before == after) continue;
            const std::uint64_t cell = row * mp.columns + col;
            shift_starts(mp.grid_starts, shifted, cell + 1, delta);
            shifted = cell + 1;
            const auto at = std::lower_bound(mp.grid_entries.begin(), mp.grid_entries.end(),
                                             std::pair{static_cast<std::uint32_t>(cell), collider},
                                             grid_before);
            if (after) {
                mp.grid_entries.insert(at, grid_entry(cell, b, collider, now));
                ++delta;
            } else {
                check(at != mp.grid_entries.end() && at->cell == cell && at->collider == collider,
                      "a platform collider in the grid cells it was placed in");
                mp.grid_entries.erase(at);
                --delta;
            }
        }
    }
    shift_starts(mp.grid_starts, shifted, mp.grid_starts.size(), delta);
}

// Gives a collider's entries, which stand in the cells `g`, its new bounds and first cell.
void refresh_entries(MovingPlatforms& mp, std::uint32_t collider, const GridCells& g,
                     const std::array<float, 4>& b) {
    for (std::uint64_t row = g[2]; row <= g[3]; ++row) {
        for (std::uint64_t col = g[0]; col <= g[1]; ++col) {
            const std::uint64_t cell = row * mp.columns + col;
            check(cell + 1 < mp.grid_starts.size(), "index in range");
            bool found = false;
            for (std::uint64_t i = mp.grid_starts[cell]; i < mp.grid_starts[cell + 1] && !found; ++i) {
                check(i < mp.grid_entries.size(), "index in range");
                PlatformCellEntry& e = mp.grid_entries[i];
                if (e.collider != collider) continue;
                e = grid_entry(cell, b, collider, g);
                found = true;
            }
            check(found, "a platform collider in the grid cells it was placed in");
        }
    }
}

// Path times whose placements a platform keeps: a replay goes back at most three seconds of
// ticks, and each tick looks up the time the one before ended at.
constexpr std::size_t kKeptPlacements = 128;

// The index of the placement at path time t, found among the kept ones (from `near` on, where
// the tick after the last one looked up usually is) or made from the path there in place of the
// oldest; the path never changes.
std::uint32_t placement_at(MovingPlatform& p, std::uint64_t t, std::optional<std::uint32_t> near) {
    std::vector<PlatformPlacement>& kept = p.placements;
    const std::size_t count = kept.size();
    if (near && *near < count) {
        for (std::size_t i = *near, seen = 0; seen < 2; ++seen, i = (i + 1) % count) {
            if (kept[i].time == t) return static_cast<std::uint32_t>(i);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (kept[i].time == t) return static_cast<std::uint32_t>(i);
    }
    std::uint32_t at = 0;
    if (count < kKeptPlacements) {
        kept.emplace_back();
        at = static_cast<std::uint32_t>(count);
    } else {
        at = static_cast<std::uint32_t>((std::size_t{p.newest_placement} + 1) % count);
    }
    p.newest_placement = at;
    PlatformPlacement& made = kept[at];
    made.time = t;
    made.pose = continent::pose_on_path(p.path, t);
    made.facing = move::heading_table()[made.pose.heading];
    made.placed = false;
    made.blocks.clear();
    return at;
}

// The kept placement of the platform's current position and facing, when it has one.
PlatformPlacement* current_placement(MovingPlatform& p) {
    if (!p.placement || *p.placement >= p.placements.size()) return nullptr;
    PlatformPlacement& known = p.placements[*p.placement];
    const Position& at = known.pose.position;
    const Position& now = p.current.position;
    const bool same = same_bits(at.x, now.x) && same_bits(at.y, now.y) && same_bits(at.z, now.z) &&
                      same_bits(known.facing.sin, p.facing.sin) && same_bits(known.facing.cos, p.facing.cos);
    return same ? &known : nullptr;
}

// Whether the dynamic cells' platform blocks still hold after a placing that kept every grid
// entry in its place (`entries_kept`): each platform's colliders mark the broad cells they
// marked before. Records the blocks of what is placed now for the next tick.
bool same_blocks(CollisionWorld& world, bool entries_kept) {
    MovingPlatforms& mp = world.platforms;
    bool same = entries_kept && dynamic::switch_cells_unchanged(world) &&
                world.dynamic_blocks.size() == mp.grid_entries.size();
    for (MovingPlatform& p : mp.platforms) {
        PlatformPlacement* now =
            p.placement && *p.placement < p.placements.size() ? &p.placements[*p.placement] : nullptr;
        if (now == nullptr || !now->placed || current_placement(p) != now) {
            p.placed_blocks.clear();
            same = false;
            continue;
        }
        if (now->blocks.size() != now->bounds.size()) {
            now->blocks.clear();
            for (const auto& b : now->bounds) now->blocks.push_back(dynamic::block_cells(world, b));
        }
        if (now->blocks != p.placed_blocks) {
            p.placed_blocks = now->blocks;
            same = false;
        }
    }
    return same;
}

}  // namespace

bool MovingPlatforms::place_colliders(std::vector<Collider>& colliders) {
    const bool first =
        grid_starts.size() != columns * rows + 1 ||
        std::any_of(platforms.begin(), platforms.end(), [](const MovingPlatform& p) {
            return !p.placed || p.placed_cells.size() != p.prisms.size();
        });
    min_upness = 1.0f;
    bool entries_kept = !first;
    for (std::size_t h = 0; h < platforms.size(); ++h) {
        MovingPlatform& p = platforms[h];
        const bool stays = !first && placed_at_pose(p);
        PlatformPlacement* known = stays ? nullptr : current_placement(p);
        // What a kept placement does not hold yet is made here and kept with it.
        const bool keep = known != nullptr && !known->placed;
        if (keep) {
            known->colliders.clear();
            known->bounds.clear();
            known->cells.clear();
            known->blocks.clear();
        }
        for (std::size_t k = 0; k < p.prisms.size(); ++k) {
            const std::uint64_t index = std::uint64_t{p.first_collider} + k;
            check(index < colliders.size(), "index in range");
            if (known != nullptr && known->placed) {
                check(k < known->colliders.size(), "index in range");
                colliders[index] = known->colliders[k];
            } else if (!stays) {
                colliders[index] = posed_collider(p, h, k);
                if (keep) {
                    const auto b = move::footprint_bounds(colliders[index]);
                    known->colliders.push_back(colliders[index]);
                    known->bounds.push_back(b);
                    known->cells.push_back(grid_cells(*this, b));
                }
            }
            min_upness = std::fmin(min_upness, colliders[index].upness);
        }
        if (keep) known->placed = true;
        p.placed = std::pair{p.current.position, p.facing};
        if (first || stays) continue;
        for (std::size_t k = 0; k < p.prisms.size(); ++k) {
            const auto index = static_cast<std::uint32_t>(p.first_collider + k);
            const auto b = known != nullptr ? known->bounds[k] : move::footprint_bounds(colliders[index]);
            const GridCells g = known != nullptr ? known->cells[k] : grid_cells(*this, b);
            if (g != p.placed_cells[k]) {
                regrid(*this, index, p.placed_cells[k], g, b);
                entries_kept = false;
            }
            p.placed_cells[k] = g;
            refresh_entries(*this, index, g, b);
        }
    }
    if (first) fill_grid(*this, colliders);
    return entries_kept;
}

namespace dynamic {

void pose_platforms(CollisionWorld& world, std::uint64_t t0, std::uint64_t t1) {
    MovingPlatforms& mp = world.platforms;
    if (mp.platforms.empty()) return;
    const auto& headings = move::heading_table();
    for (MovingPlatform& p : mp.platforms) {
        const std::uint32_t from = placement_at(p, t0, p.placement);
        p.previous = p.placements[from].pose;
        const std::uint32_t to = placement_at(p, t1, from);
        const PlatformPlacement& now = p.placements[to];
        p.current = now.pose;
        p.facing = now.facing;
        p.turn = headings[static_cast<std::uint16_t>(p.current.heading - p.previous.heading)];
        p.placement = to;
    }
    mp.time = t1;
    const bool entries_kept = mp.place_colliders(world.colliders);
    // A platform that moves within its broad cells leaves the dynamic cells as they are.
    if (!same_blocks(world, entries_kept)) dynamic::rebuild_dynamic_cells(world);
}

std::uint64_t path_time_step(float step) {
    const double units = std::round(static_cast<double>(step) * 65536.0);
    std::uint64_t h = 0;
    if (!(units > 0.0)) {
        h = 0;  // negative or NaN
    } else if (units >= 18446744073709551616.0) {
        h = UINT64_MAX;
    } else {
        h = static_cast<std::uint64_t>(units);
    }
    return h == 0 ? 1 : h;
}

std::expected<void, std::string> advance_platforms(CollisionWorld& world,
                                                   const SwitchSchedule& schedule,
                                                   std::set<std::uint64_t>& applied,
                                                   std::uint32_t tick, std::uint64_t t0, float step,
                                                   const PredictedTrees& predicted) {
    std::vector<SwitchChange> switches;
    for (auto it = schedule.lower_bound({tick, 0}); it != schedule.end() && it->first.first == tick;
         ++it) {
        const std::uint64_t id = it->first.second;
        if (!std::binary_search(world.dynamic.ids.begin(), world.dynamic.ids.end(), id)) continue;
        switches.push_back(SwitchChange{id, it->second});
        applied.insert(id);
    }
    switches.insert(switches.end(), predicted.logs.begin(), predicted.logs.end());
    // Moving the platforms rebuilds the dynamic cells; without platforms the batch does.
    const bool rebuild = world.platforms.platforms.empty();
    const DynamicColliders& d = world.dynamic;
    if (switches.empty() && predicted.trunks.empty() && d.marked_slots.empty() && d.moved_words.empty()) {
        // Most ticks: an empty batch after one that marked nothing changes no switch.
        if (rebuild) dynamic::rebuild_dynamic_cells(world);
    } else if (auto r = DynamicColliders::apply_changes(world, switches, predicted.trunks, rebuild); !r) {
        return std::unexpected("scheduled switch: " + to_string(r.error()));
    }
    pose_platforms(world, t0, t0 + path_time_step(step));
    return {};
}

}  // namespace dynamic
}  // namespace qm
