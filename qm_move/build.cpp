/*
 * Turns server tiles and a continent into a CollisionWorld: terrain cells, one list of colliders,
 * a broad grid over both, and the starting state of switches and platforms. move::build works in
 * stages that feed one another. It sizes the grids from the tile keys, fills the cells and merges
 * colliders by id, derives the broad cell tops, numbers the switches, and then makes the collider
 * list that the later stages read. Platform prisms join that list last, after index_colliders and
 * the Stamper have run over the static part. The first failure returns an error and the unfinished
 * world is dropped.
 */
#include "qm_move/build.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <variant>

#include "qm_core/result.hpp"
#include "qm_move/dynamic.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/tables.hpp"
#include "qm_move/terrain_cells.hpp"
#include "qm_move/world.hpp"

namespace qm {
namespace {

using Merged = std::variant<Prism, tile::Cylinder>;

// The largest finite floats either way. They serve as floor and top of a no-fly area, which covers
// the finite heights without bringing infinities into the arithmetic.
constexpr float kFarDown = -3.4028235e38f;
constexpr float kFarUp = 3.4028235e38f;

// Stays invalid where no exact or finite bound could be had; the Stamper then marks the unit as
// not clear.
struct Interval {
    bool valid = false;
    float lo = 0.0f;
    float hi = 0.0f;
};

// One representable float down, and below it one up. Rounding to nearest errs by less than such a
// step, so stepping outwards after an operation keeps the bound on the outer side of the exact
// result.
float dn(float v) { return std::nextafter(v, -std::numeric_limits<float>::infinity()); }
float up(float v) { return std::nextafter(v, std::numeric_limits<float>::infinity()); }

// For every unit index of one axis, a world interval that certainly holds every coordinate
// whose local unit coordinate lies in [a, a + 1], whatever the rounding of the subtractions.
std::vector<Interval> axis_intervals(const WorldAxis& axis, std::uint64_t units) {
    std::vector<Interval> out(units);
    for (std::uint64_t a = 0; a < units; ++a) {
        // Above 2^24 a float no longer holds every integer. The first limit keeps a + 1 at
        // 16777216 or less, and 4194304 cells of 4 units come to the same figure.
        if (a > 16777215 || axis.cell_count > 4194304.0f) continue;
        const float q = static_cast<float>(a) * 0.25f;
        const float q1 = static_cast<float>(a + 1) * 0.25f;
        const float l1 = dn(q) * 4.0f;
        const float l2 = dn(dn(l1));
        // Reverses Stamper::unit, which subtracts origin and then offset: offset is added back
        // first and origin second, widening at each step. With origin 1024 and offset 1536, unit
        // 40 becomes an interval slightly wider than 2600 to 2601.
        const float l3 = dn(l2 + axis.offset);
        const float h1 = up(q1) * 4.0f;
        const float h2 = up(up(h1));
        const float h3 = up(axis.offset + h2);
        if (!std::isfinite(l3) || !std::isfinite(h3)) continue;
        const float l4 = dn(dn(l3) + axis.origin);
        const float h4 = up(axis.origin + up(h3));
        if (!std::isfinite(l4) || !std::isfinite(h4)) continue;
        out[a] = Interval{true, l4, h4};
    }
    return out;
}

// The highest point of a cell's two triangle planes over the whole cell square.
float cell_top(const std::array<float, 4>& h) {
    const float h00 = h[0], h10 = h[1], h01 = h[2], h11 = h[3];
    // Each triangle's plane is extended over the full square and its highest corner taken, so the
    // result can lie above the real surface. Corners 0, 4, 4, 0 give 8 from both planes, although
    // no corner is higher than 4.
    const float lower = (std::fmax(h10 - h00, 0.0f) + h00) + std::fmax(h01 - h00, 0.0f);
    const float upper = (std::fmax(h01 - h11, 0.0f) + h11) + std::fmax(h10 - h11, 0.0f);
    return std::fmax(lower, upper);
}

bool finite(float v) { return std::isfinite(v); }

// Whether a unit square lies clear of the collider by more than half a metre.
bool square_clear(const Collider& c, const Interval& xi, const Interval& zi) {
    if (c.is_cylinder != 0) {
        // Clamping the centre into the square gives the square's nearest point. For radius 1 the
        // reach is 1.5, so a nearest point 2 away compares 4 with 2.25 and the square is clear.
        const float dx = std::clamp(c.centre.x, xi.lo, xi.hi) - c.centre.x;
        const float dz = std::clamp(c.centre.z, zi.lo, zi.hi) - c.centre.z;
        const float lhs = dz * dz + dx * dx;
        const float reach = c.radius + 0.5f;
        const float rhs = reach * reach;
        // An overflow or a NaN counts as not clear, which can only add marks.
        return finite(lhs) && finite(rhs) && lhs >= rhs;
    }
    for (std::size_t i = 0; i < c.vertex_count; ++i) {
        const ColliderEdge& e = c.edges[i];
        // Picks the corner that lies least far along the edge normal, so m is the smallest value
        // over the square. If even that reaches 0.5, the whole square is beyond this edge's line
        // and one such edge settles it. With nx = 1, nz = 0 and e.x = 10, a square from x 11 to 12
        // gives m = 1.
        const float xc = e.nx >= 0.0f ? xi.lo : xi.hi;
        const float zc = e.nz >= 0.0f ? zi.lo : zi.hi;
        // The opposite corner has no part in the distance test; it only makes all_finite cover the
        // far side of the square as well.
        const float xo = e.nx >= 0.0f ? xi.hi : xi.lo;
        const float zo = e.nz >= 0.0f ? zi.hi : zi.lo;
        const float tz = (zc - e.z) * e.nz;
        const float tx = (xc - e.x) * e.nx;
        const float m = tz + tx;
        const float oz = (zo - e.z) * e.nz;
        const float ox = (xo - e.x) * e.nx;
        const float mo = oz + ox;
        const bool all_finite = finite(zc - e.z) && finite(xc - e.x) && finite(tz) && finite(tx) &&
                                finite(m) && finite(zo - e.z) && finite(xo - e.x) && finite(oz) &&
                                finite(ox) && finite(mo);
        if (all_finite && m >= 0.5f) return true;
    }
    // No single edge separates the square. Near a prism's corner this can include squares further
    // off than half a metre, and they are marked all the same.
    return false;
}

// Marks, per terrain cell, which of its 4 by 4 unit squares may be near a solid collider. x_units
// and z_units must hold one interval for each unit of their axis, 512 a tile, because stamp
// indexes them without a bounds check. The world is borrowed and changed in place.
struct Stamper {
    CollisionWorld& world;
    std::vector<Interval> x_units;
    std::vector<Interval> z_units;

    std::int32_t unit(float v, const WorldAxis& a) const {
        const std::int32_t last = move::trunc_to_i32(a.cell_count) * 4 - 1;
        // Coordinates outside the world clamp to the first or last unit, so the result is a usable
        // index. For one tile of 128 cells, last is 511.
        return std::clamp(move::trunc_to_i32((v - a.origin) - a.offset), 0, last);
    }

    void stamp(const Collider& c, const std::array<float, 4>& b) {
        // The bounds are min x, min z, max x, max z. The half metre added on each side matches the
        // margin in square_clear, so squares within that margin are visited.
        const std::int32_t x0 = unit(b[0] - 0.5f, world.x), x1 = unit(b[2] + 0.5f, world.x);
        const std::int32_t z0 = unit(b[1] - 0.5f, world.z), z1 = unit(b[3] + 0.5f, world.z);
        for (std::int32_t cz = z0 / 4; cz <= z1 / 4; ++cz) {
            for (std::int32_t cx = x0 / 4; cx <= x1 / 4; ++cx) {
                const std::uint32_t index = move::internal::cell_at(
                    world, static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cz));
                if (index == kNoCell) continue;
                std::uint16_t marks = 0;
                for (std::int32_t p = 0; p < 4; ++p) {
                    const std::int32_t uz = 4 * cz + p;
                    if (uz < z0 || uz > z1) continue;
                    for (std::int32_t j = 0; j < 4; ++j) {
                        const std::int32_t ux = 4 * cx + j;
                        if (ux < x0 || ux > x1) continue;
                        const Interval& xi = x_units[static_cast<std::size_t>(ux)];
                        const Interval& zi = z_units[static_cast<std::size_t>(uz)];
                        // The shape is consulted only when both intervals are valid and no switch
                        // owns the collider. Otherwise each visited unit of the padded bounds is
                        // marked.
                        const bool clear =
                            xi.valid && zi.valid && c.owner == kNoOwner && square_clear(c, xi, zi);
                        // Bit p * 4 + j stands for row p along z and column j along x: p = 2 and j
                        // = 1 set bit 9.
                        if (!clear) marks |= static_cast<std::uint16_t>(1u << (p * 4 + j));
                    }
                }
                // Without this a collider that only has the cell inside its padded bounds would
                // still lower the cell's collider_upness.
                if (marks == 0) continue;
                check(index < world.cells.size(), "index in range");
                TerrainCell& cell = world.cells[index];
                // Several colliders may touch one cell: their masks add up and the least upness is
                // kept.
                cell.collider_mask |= marks;
                cell.collider_upness = std::fmin(cell.collider_upness, c.upness);
            }
        }
    }
};

// A cylinder has a level top, so the plane is a constant and upness is 1. It has no edges either;
// is_cylinder sends square_clear to the centre and radius instead. The owner is filled in later by
// build.
Collider prepare_cylinder(const tile::Cylinder& cy) {
    Collider c;
    c.bottom = cy.bottom;
    c.top = TopPlane{0.0f, 0.0f, cy.top};
    c.upness = 1.0f;
    c.vertex_count = 0;
    c.kind = static_cast<ColliderKind>(cy.kind);
    c.active_kind = c.kind;
    c.is_cylinder = 1;
    c.centre = Vec2{cy.x, cy.z};
    c.radius = cy.radius;
    return c;
}

std::optional<std::uint64_t> switch_of(const Merged& m) {
    return std::visit([](const auto& c) { return c.switch_id; }, m);
}

// The cast gives both alternatives one type to compare with ColliderKind, which relies on their
// kinds being numbered alike.
std::uint8_t kind_of(const Merged& m) {
    return std::visit([](const auto& c) { return static_cast<std::uint8_t>(c.kind); }, m);
}

}  // namespace

// The views point at string literals and so stay valid. There is no default text: a value without
// a case ends in fail_invariant, so a new error needs a case here.
std::string_view error_text(CollisionWorldError error) {
    switch (error) {
        case CollisionWorldError::Empty:
            return "Empty";
        case CollisionWorldError::InvalidTile:
            return "InvalidTile";
        case CollisionWorldError::DuplicateTile:
            return "DuplicateTile";
        case CollisionWorldError::ConflictingPrism:
            return "ConflictingPrism";
        case CollisionWorldError::UnsupportedCollider:
            return "UnsupportedCollider";
        case CollisionWorldError::TooLarge:
            return "TooLarge";
        case CollisionWorldError::InvalidContinent:
            return "InvalidContinent";
        case CollisionWorldError::InvalidGridOrigin:
            return "InvalidGridOrigin";
    }
    fail_invariant("collision world error out of range");
}

// Fills the broad grid's entry lists by a counting sort: count per cell, turn counts into offsets,
// then write each collider into the cells its bounds cover. broad_cells must already have its
// size; the loops here set only first and water_volume, so the tops from build stay. A TooLarge
// return can leave some offsets already written.
std::expected<void, CollisionWorldError> move::index_colliders(CollisionWorld& w) {
    using E = CollisionWorldError;
    const std::uint64_t cells = w.broad_wide * w.broad_deep;
    check(w.broad_cells.size() == cells + 1, "one broad cell each and a closing one");
    // Entries per broad cell, then running offsets.
    std::vector<std::array<float, 4>> bounds;
    bounds.reserve(w.colliders.size());
    std::vector<BroadRange> ranges;
    ranges.reserve(w.colliders.size());
    std::vector<std::uint64_t> counts(cells, 0);
    for (const Collider& c : w.colliders) {
        const auto b = move::footprint_bounds(c);
        bounds.push_back(b);
        const BroadRange r = move::broad_range(w, b[0], b[2], b[1], b[3]);
        ranges.push_back(r);
        for (std::int32_t row = r.r0; row <= r.r1; ++row) {
            for (std::int32_t col = r.c0; col <= r.c1; ++col) {
                ++counts[static_cast<std::uint64_t>(row) * w.broad_wide +
                         static_cast<std::uint64_t>(col)];
            }
        }
    }
    // Counts 2, 0, 3 give the offsets 0, 2, 2 and a closing 5. A cell's entries run from its own
    // first up to the next cell's first, and an empty cell has both equal.
    std::uint64_t total = 0;
    for (std::uint64_t cell = 0; cell < counts.size(); ++cell) {
        if (counts[cell] > 65535) return std::unexpected(E::TooLarge);
        w.broad_cells[cell].first = static_cast<std::uint32_t>(total);
        total += counts[cell];
        // `first` is 32 bits wide.
        if (total > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(E::TooLarge);
    }
    w.broad_cells.back().first = static_cast<std::uint32_t>(total);
    std::vector<std::uint32_t> cursor(counts.size());
    for (std::uint64_t cell = 0; cell < counts.size(); ++cell)
        cursor[cell] = w.broad_cells[cell].first;
    w.broad_entries.resize(total);
    // Uses the ranges kept from the counting pass. If they differed from what was counted, a
    // cursor would run into the next cell's entries.
    for (std::uint32_t i = 0; i < w.colliders.size(); ++i) {
        const Collider& c = w.colliders[i];
        const auto& b = bounds[i];
        const BroadRange& r = ranges[i];
        for (std::int32_t row = r.r0; row <= r.r1; ++row) {
            for (std::int32_t col = r.c0; col <= r.c1; ++col) {
                const std::uint64_t cell = static_cast<std::uint64_t>(row) * w.broad_wide +
                                           static_cast<std::uint64_t>(col);
                // The entry also carries the first column and row of the collider's range. They
                // fit 16 bits because build allows 1024 tiles a side, which makes 65535 the last
                // broad index.
                w.broad_entries[cursor[cell]++] = BroadEntry{b, i, static_cast<std::uint16_t>(r.c0),
                                                             static_cast<std::uint16_t>(r.r0)};
                if (c.kind == ColliderKind::water_volume) w.broad_cells[cell].water_volume = 1;
            }
        }
    }
    // The copy has the same length, so the offsets in first fit both arrays when the cells are
    // sorted.
    w.solid_entries = w.broad_entries;
    for (std::uint64_t cell = 0; cell < counts.size(); ++cell) dynamic::sort_broad_cell(w, cell);
    return {};
}

std::expected<CollisionWorld, CollisionWorldError> move::build(
    std::vector<tile::ServerTile> tiles, const continent::Continent& continent,
    std::optional<TileKey> origin) {
    using E = CollisionWorldError;
    if (!continent::validate_continent(continent)) return std::unexpected(E::InvalidContinent);
    if (tiles.empty()) return std::unexpected(E::Empty);

    CollisionWorld w;
    std::int32_t min_x = tiles[0].key.x, max_x = min_x, min_z = tiles[0].key.z, max_z = min_z;
    for (const tile::ServerTile& t : tiles) {
        min_x = std::min(min_x, t.key.x);
        max_x = std::max(max_x, t.key.x);
        min_z = std::min(min_z, t.key.z);
        max_z = std::max(max_z, t.key.z);
    }
    // A given origin may not exceed the smallest key on either axis, so the offsets below are not
    // negative. Without one the smallest keys are used and both offsets are 0.
    if (origin && (origin->x > min_x || origin->z > min_z)) {
        return std::unexpected(E::InvalidGridOrigin);
    }
    const TileKey o = origin.value_or(TileKey{min_x, min_z});
    w.tile_min_x = min_x;
    w.tile_min_z = min_z;
    // Widened to 64 bits first, since the difference of two 32-bit keys can overflow. Gaps count
    // too: keys 3 and 7 alone make a width of 5, and the limit of 4096 below applies to such
    // positions, not to tiles.
    w.tiles_wide = static_cast<std::uint64_t>(std::int64_t{max_x} - min_x + 1);
    w.tiles_deep = static_cast<std::uint64_t>(std::int64_t{max_z} - min_z + 1);
    std::uint64_t positions = 0;
    if (__builtin_mul_overflow(w.tiles_wide, w.tiles_deep, &positions) || positions > 4096) {
        return std::unexpected(E::TooLarge);
    }
    w.tile_slots.assign(positions, kNoTileSlot);
    w.broad_wide = 64 * w.tiles_wide;
    w.broad_deep = 64 * w.tiles_deep;
    auto axis = [](std::int32_t origin_key, std::int32_t min_key, std::uint64_t count) {
        WorldAxis a;
        // A local position is the world position minus origin minus offset. Origin key 2 and
        // smallest key 5 give 1024 and 1536, which add up to 2560, the edge of tile 5.
        a.origin = static_cast<float>(std::int64_t{512} * origin_key);
        a.offset = static_cast<float>(std::int64_t{512} * (std::int64_t{min_key} - origin_key));
        a.tiles = static_cast<float>(count);
        a.cell_count = static_cast<float>(128 * count);
        a.broad_max = static_cast<std::int32_t>(64 * count - 1);
        return a;
    };
    w.x = axis(o.x, min_x, w.tiles_wide);
    w.z = axis(o.z, min_z, w.tiles_deep);

    // water_corners is either empty or parallel to cells: once one tile has water, dry tiles push
    // default corners too, so one index serves both.
    const bool any_water = std::any_of(
        tiles.begin(), tiles.end(), [](const tile::ServerTile& t) { return t.water.has_value(); });
    // Ordered by id, which makes the collider order independent of the order of the tiles.
    std::map<std::uint64_t, Merged> merged;
    w.cells.reserve(tiles.size() * kTileCells);
    if (any_water) w.water_corners.reserve(tiles.size() * kTileCells);
    for (std::size_t s = 0; s < tiles.size(); ++s) {
        const tile::ServerTile& t = tiles[s];
        // Has to precede the loops, because corners_of reads the height grids up to row and column
        // 128 without a check.
        if (!tile::validate_server_tile(t)) return std::unexpected(E::InvalidTile);
        constexpr std::size_t n = tile::kSamplesPerSide;
        for (std::size_t z = 0; z < 128; ++z) {
            for (std::size_t x = 0; x < 128; ++x) {
                auto corners_of = [&](const std::vector<float>& h) {
                    return std::array<float, 4>{h[z * n + x], h[z * n + x + 1], h[(z + 1) * n + x],
                                                h[(z + 1) * n + x + 1]};
                };
                TerrainCell cell = move::terrain_cell(corners_of(t.ground));
                cell.blocked = tile::cell_flag(t.blocked, x, z) ? 1 : 0;
                WaterCorners water;
                if (t.water) {
                    water.heights = corners_of(t.water->heights);
                    // A blocked cell keeps its water heights but does not get the water flags.
                    if (cell.blocked == 0 && tile::cell_flag(t.water->cells, x, z)) {
                        cell.flags |= kCellWater;
                        if (move::flat_corners(water.heights)) cell.flags |= kCellWaterFlat;
                    }
                }
                w.cells.push_back(cell);
                if (any_water) w.water_corners.push_back(water);
            }
        }
        const std::uint64_t position =
            static_cast<std::uint64_t>(std::int64_t{t.key.z} - min_z) * w.tiles_wide +
            static_cast<std::uint64_t>(std::int64_t{t.key.x} - min_x);
        if (w.tile_slots[position] != kNoTileSlot) return std::unexpected(E::DuplicateTile);
        // Cells were pushed tile by tile, so the tile's place in the input is all that cell_index
        // needs to find them again.
        w.tile_slots[position] = static_cast<std::uint32_t>(s);

        // The same collider may appear in several tiles. Equal copies collapse into one; an id
        // with differing data, or shared by a prism and a cylinder, is a conflict.
        auto merge = [&](std::uint64_t id, Merged collider) -> std::expected<void, E> {
            const auto [it, added] = merged.try_emplace(id, collider);
            if (!added && it->second != collider) return std::unexpected(E::ConflictingPrism);
            return {};
        };
        for (const Prism& p : t.prisms) {
            if (p.platform_id) return std::unexpected(E::UnsupportedCollider);
            QM_TRY_VOID(merge(p.id, p));
        }
        for (const tile::Cylinder& c : t.cylinders) {
            if (c.platform_id) return std::unexpected(E::UnsupportedCollider);
            QM_TRY_VOID(merge(c.id, c));
        }
    }
    // The limit of 4096 positions would still allow a strip 4096 tiles long, so each side is
    // limited as well.
    if (merged.size() > 4294967294u || w.tiles_wide > 1024 || w.tiles_deep > 1024) {
        return std::unexpected(E::TooLarge);
    }
    w.has_water_cells = std::any_of(w.cells.begin(), w.cells.end(), [](const TerrainCell& c) {
        return (c.flags & kCellWater) != 0;
    });
    for (const auto& [id, m] : merged) {
        w.has_water_volumes |= kind_of(m) == static_cast<std::uint8_t>(ColliderKind::water_volume);
        w.has_climb_surfaces |=
            kind_of(m) == static_cast<std::uint8_t>(ColliderKind::climb_surface);
    }

    // A tile has 64 by 64 broad cells, and one closing cell is added for index_colliders. This
    // resets the tops, so it must come before the passes that raise them.
    w.broad_cells.assign(positions * 4096 + 1, BroadCell{});
    for (std::uint64_t position = 0; position < positions; ++position) {
        const std::uint32_t slot = w.tile_slots[position];
        if (slot == kNoTileSlot) continue;
        const std::uint64_t column = position % w.tiles_wide;
        const std::uint64_t row = position / w.tiles_wide;
        for (std::uint64_t z = 0; z < 128; ++z) {
            for (std::uint64_t x = 0; x < 128; ++x) {
                const std::uint32_t index = move::internal::cell_index(slot, z, x);
                const TerrainCell& cell = w.cells[index];
                if (cell.blocked != 0) continue;
                float t = cell_top(cell.corners);
                if ((cell.flags & kCellWater) != 0) {
                    t = std::fmax(t, cell_top(w.water_corners[index].heights));
                }
                // Two terrain cells share a broad cell along each side. In a world 3 tiles wide,
                // position 5 is column 2, row 1; its cell x = 10, z = 7 falls in broad row 67 and
                // column 133, index 67 * 192 + 133 = 12997.
                const std::uint64_t broad = (64 * row + z / 2) * w.broad_wide + 64 * column + x / 2;
                w.broad_cells[broad].top = std::fmax(w.broad_cells[broad].top, t);
            }
        }
    }

    std::vector<std::uint64_t> switch_ids;
    for (const auto& [id, m] : merged) {
        if (const auto sw = switch_of(m)) switch_ids.push_back(*sw);
    }
    // An owner is a position in this sorted list without duplicates: ids 40, 7, 40 become 7, 40,
    // and a collider switched by 40 gets owner 1. DynamicColliders::build later receives the list
    // in the same order.
    std::sort(switch_ids.begin(), switch_ids.end());
    switch_ids.erase(std::unique(switch_ids.begin(), switch_ids.end()), switch_ids.end());
    if (switch_ids.size() >= (std::uint64_t{1} << 31)) return std::unexpected(E::TooLarge);

    w.colliders.reserve(merged.size() + continent.no_fly_areas.size());
    for (const auto& [id, m] : merged) {
        Collider c = std::holds_alternative<Prism>(m)
                         ? Collider::from_prism(std::get<Prism>(m))
                         : prepare_cylinder(std::get<tile::Cylinder>(m));
        if (const auto sw = switch_of(m)) {
            const auto it = std::lower_bound(switch_ids.begin(), switch_ids.end(), *sw);
            if (it == switch_ids.end() || *it != *sw) fail_invariant("collected id");
            c.owner = static_cast<std::uint32_t>(it - switch_ids.begin());
        }
        w.colliders.push_back(c);
    }
    // No-fly areas follow the merged colliders and are given no owner. Both kind fields are
    // overwritten after from_prism so that they agree.
    for (const continent::NoFlyArea& area : continent.no_fly_areas) {
        Prism p;
        p.id = area.id;
        p.vertex_count = area.vertex_count;
        p.vertices = area.vertices;
        p.y_min = kFarDown;
        p.top = TopPlane{0.0f, 0.0f, kFarUp};
        Collider c = Collider::from_prism(p);
        c.kind = c.active_kind = ColliderKind::no_fly;
        w.colliders.push_back(c);
    }

    // Runs before the platform prisms are appended, so the static entries refer only to merged
    // colliders and no-fly areas.
    QM_TRY_VOID(move::index_colliders(w));

    Stamper stamper{w, axis_intervals(w.x, 512 * w.tiles_wide),
                    axis_intervals(w.z, 512 * w.tiles_deep)};
    for (const Collider& c : w.colliders) {
        const auto b = move::footprint_bounds(c);
        if (c.kind == ColliderKind::solid) {
            w.min_solid_upness = std::fmin(w.min_solid_upness, c.upness);
            stamper.stamp(c, b);
        }
        // Raises top over the collider's bounds and half a metre around. A level solid counts with
        // its height, so terrain at 12 under a flat roof at 20 gives 20. A sloped solid, a water
        // volume or a no-fly area makes it infinite, and fmax keeps it so.
        if (c.kind == ColliderKind::solid || c.kind == ColliderKind::water_volume ||
            c.kind == ColliderKind::no_fly) {
            const bool level = c.kind == ColliderKind::solid && c.top.x == 0.0f && c.top.z == 0.0f;
            const BroadRange wide =
                move::broad_range(w, b[0] - 0.5f, b[2] + 0.5f, b[1] - 0.5f, b[3] + 0.5f);
            for (std::int32_t row = wide.r0; row <= wide.r1; ++row) {
                for (std::int32_t col = wide.c0; col <= wide.c1; ++col) {
                    BroadCell& bc = w.broad_cells[static_cast<std::uint64_t>(row) * w.broad_wide +
                                                  static_cast<std::uint64_t>(col)];
                    bc.top = level ? std::fmax(bc.top, c.top.constant)
                                   : std::numeric_limits<float>::infinity();
                }
            }
        }
    }

    // The size must be read before the list is moved away in the next statement.
    w.switch_count = static_cast<std::uint32_t>(switch_ids.size());
    w.dynamic = DynamicColliders::build(w, std::move(switch_ids));
    w.flight_ceiling = continent.flight_ceiling;
    w.has_no_fly_areas = !continent.no_fly_areas.empty();

    // The continent is const, so pointers to its platforms are sorted instead. Platform order then
    // follows the ids and not the input.
    std::vector<const continent::Platform*> platforms;
    for (const auto& p : continent.platforms) platforms.push_back(&p);
    std::sort(platforms.begin(), platforms.end(),
              [](const auto* a, const auto* b) { return a->id < b->id; });
    MovingPlatforms& mp = w.platforms;
    const auto& headings = move::heading_table();
    for (const continent::Platform* p : platforms) {
        MovingPlatform platform;
        platform.id = p->id;
        platform.path = p->path;
        platform.prisms = p->prisms;
        // A platform's prisms go in as one unbroken run, so this index and the number of prisms
        // locate its colliders.
        platform.first_collider = static_cast<std::uint32_t>(w.colliders.size());
        for (const Prism& prism : p->prisms) w.colliders.push_back(Collider::from_prism(prism));
        if (w.colliders.size() > 2147483647u) return std::unexpected(E::TooLarge);
        // The pose at time 0 agrees with mp.time below. previous and current start out equal, so
        // there is no movement between them yet.
        platform.previous = platform.current = continent::pose_on_path(p->path, 0);
        platform.facing = headings[platform.current.heading];
        platform.turn = headings[0];
        mp.platforms.push_back(std::move(platform));
    }
    mp.time = 0;
    // Eight columns and rows a tile make squares of 64 on a tile 512 wide, counted from the
    // world's lowest corner.
    mp.columns = 8 * w.tiles_wide;
    mp.rows = 8 * w.tiles_deep;
    mp.grid_origin = Vec2{static_cast<float>(std::int64_t{512} * w.tile_min_x),
                          static_cast<float>(std::int64_t{512} * w.tile_min_z)};
    // Comes after the loop because it takes the complete collider list, with the prisms of all
    // platforms in it.
    mp.place_colliders(w.colliders);

    dynamic::rebuild_dynamic_cells(w);
    w.tree_species = continent.tree_species;
    w.log_flag = continent.log_flag;
    return w;
}

}  // namespace qm
