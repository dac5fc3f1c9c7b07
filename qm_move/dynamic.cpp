/*
 * Keeps the colliders that can change while the world runs, namely switches and tree trunks, in
 * step with the broad phase. Each id has a slot, and a slot leads to its member colliders and the
 * rectangles of broad cells they cover. A change flips the active kinds, re-sorts those cells and,
 * through apply_changes, marks the cells where something appeared or grew. rebuild_dynamic_cells
 * then merges the marked cells with the platforms' blocks into one bit set. The bit sets have
 * lists of their nonzero words, so clearing them costs only what was set.
 */
#include "qm_move/dynamic.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "qm_core/result.hpp"
#include "qm_move/primitives.hpp"

namespace qm {
namespace {

// The top two bits of an id give its kind, and the pattern 10 stands for a trunk. The remaining 62
// bits play no part in the test.
constexpr std::uint64_t kTreeKindMask = std::uint64_t{0xC000} << 48;
constexpr std::uint64_t kTrunkKind = std::uint64_t{0x8000} << 48;

// Rounds up to whole words: 64 bits need one word and 65 need two, while 0 bits need none.
std::uint64_t words_for(std::uint64_t bits) { return (bits + 63) / 64; }

bool test_bit(const std::vector<std::uint64_t>& words, std::uint64_t bit) {
    check(bit / 64 < words.size(), "index in range");
    return (words[bit / 64] >> (bit % 64)) & 1u;
}

// Sets a bit; a word that was zero is first recorded in `nonzero` as `record(word index)`.
template <typename Record>
void set_bit(std::vector<std::uint64_t>& words, std::uint64_t bit, Record&& record) {
    check(bit / 64 < words.size(), "index in range");
    std::uint64_t& word = words[bit / 64];
    // The test comes before the bit is set, so a word is reported once, on its change from zero.
    // This holds only as long as words and their list are cleared together.
    if (word == 0) record();
    word |= std::uint64_t{1} << (bit % 64);
}

std::expected<std::uint32_t, SwitchError> checked_slot(const DynamicColliders& d,
                                                       std::uint64_t id) {
    const auto slot = d.slot_of(id);
    if (!slot) return std::unexpected(SwitchError{UnknownSwitch{id}});
    return *slot;
}

// Runs over the whole list before anything is changed, so one unknown id leaves the world as it
// was.
std::expected<void, SwitchError> check_switches(const DynamicColliders& d,
                                                std::span<const SwitchChange> changes) {
    for (const SwitchChange& c : changes) {
        QM_TRY_VOID(checked_slot(d, c.id));
    }
    return {};
}

std::expected<void, SwitchError> check_trunks(const DynamicColliders& d,
                                              std::span<const TrunkChange> changes) {
    for (const TrunkChange& c : changes) {
        const auto slot = d.slot_of(c.id);
        // A known switch without a trunk record is refused too, since set_trunk treats a missing
        // record as a broken invariant.
        if (!slot || !d.trunks.contains(*slot)) {
            return std::unexpected(SwitchError{UnknownSwitch{c.id}});
        }
    }
    return {};
}

// For ids that have passed a check. An unknown id here is a broken invariant and not an error to
// return.
std::uint32_t known_slot(const DynamicColliders& d, std::uint64_t id) {
    const auto slot = d.slot_of(id);
    if (!slot) fail_invariant("checked id");
    return *slot;
}

}  // namespace

std::string to_string(const SwitchError& error) {
    // std::get throws if the error holds another alternative, so a new kind of error needs its own
    // branch here. Id 7 gives "UnknownSwitch(7)".
    return "UnknownSwitch(" + std::to_string(std::get<UnknownSwitch>(error).id) + ")";
}

// A slot is the index of the id in `ids`, found by binary search, so `ids` must stay sorted in
// ascending order and must not change once slots are in use.
std::optional<std::uint32_t> DynamicColliders::slot_of(std::uint64_t id) const {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    return static_cast<std::uint32_t>(it - ids.begin());
}

// `switch_ids` must come sorted, and a collider's owner must already be the index of its id in
// that list. Each slot starts as on, but the colliders themselves are not touched here.
DynamicColliders DynamicColliders::build(const CollisionWorld& world,
                                         std::vector<std::uint64_t> switch_ids) {
    DynamicColliders d;
    d.ids = std::move(switch_ids);
    const std::uint64_t n = d.ids.size();
    d.on.assign(words_for(n), ~std::uint64_t{0});
    d.marked.assign(words_for(n), 0);
    d.moved_cells.assign(words_for(world.broad_wide * world.broad_deep), 0);
    d.broad_wide = world.broad_wide;

    struct Member {
        std::uint32_t slot;
        // First and last column, then first and last row, both ends included. The bounds come in
        // another order, x and z of the low corner before the high one, hence the indexes 0, 2, 1,
        // 3 below.
        std::array<std::uint32_t, 4> cells;
        std::uint32_t collider;
    };
    std::vector<Member> found;
    std::vector<bool> met(world.colliders.size(), false);
    for (const BroadEntry& e : world.broad_entries) {
        check(e.collider < world.colliders.size(), "index in range");
        const std::uint32_t owner = world.colliders[e.collider].owner;
        // An owner of n or more is not a switch. A collider can have an entry in several broad
        // cells, and `met` keeps it from becoming a member more than once.
        if (owner >= n || met[e.collider]) continue;
        met[e.collider] = true;
        found.push_back(Member{owner,
                               {static_cast<std::uint32_t>(move::broad_column(world, e.bounds[0])),
                                static_cast<std::uint32_t>(move::broad_column(world, e.bounds[2])),
                                static_cast<std::uint32_t>(move::broad_row(world, e.bounds[1])),
                                static_cast<std::uint32_t>(move::broad_row(world, e.bounds[3]))},
                               e.collider});
    }
    // Slot by slot, each slot's members in the order they were met.
    std::stable_sort(found.begin(), found.end(),
                     [](const Member& a, const Member& b) { return a.slot < b.slot; });
    // Slot s owns the members from member_starts[s] up to, but not including, member_starts[s +
    // 1]. For three slots with members in slots 0, 0 and 2 the starts are 0, 2, 2, 3, so slot 1 is
    // empty. The extra last start lets the final slot be read the same way.
    d.member_starts.assign(n + 1, 0);
    std::size_t next = 0;
    for (std::uint64_t s = 0; s < n; ++s) {
        d.member_starts[s] = static_cast<std::uint32_t>(next);
        while (next < found.size() && found[next].slot == s) ++next;
    }
    d.member_starts[n] = static_cast<std::uint32_t>(found.size());
    for (const Member& m : found) {
        d.member_cells.push_back(m.cells);
        d.member_colliders.push_back(m.collider);
    }

    for (std::uint64_t s = 0; s < n; ++s) {
        if ((d.ids[s] & kTreeKindMask) != kTrunkKind) continue;
        for (std::uint32_t m = d.member_starts[s]; m < d.member_starts[s + 1]; ++m) {
            const std::uint32_t index = d.member_colliders[m];
            const Collider& c = world.colliders[index];
            // Only cylinders can be resized as trunks. If a slot has several, the last one
            // replaces the others in the map.
            if (c.is_cylinder == 0) continue;
            const TerrainSample ground = move::terrain_sample(world, c.centre.x, c.centre.z);
            // The built radius and top become the upper limits for later changes. Heights are
            // measured from the terrain at the trunk's centre, or from the collider's bottom where
            // there is no terrain.
            d.trunks[static_cast<std::uint32_t>(s)] =
                TrunkSlot{c.centre, index, c.radius, c.top.constant,
                          ground.found == 1 ? ground.height : c.bottom};
        }
    }
    return d;
}

// Writes the slot's bit and the active kind of its members, and returns whether the bit changed.
// Switching on restores `kind`, which is never overwritten here. The broad cells are stale after a
// change until the caller refreshes them.
bool DynamicColliders::set_state(CollisionWorld& world, std::uint32_t slot, bool on_now) {
    DynamicColliders& d = world.dynamic;
    check(slot < d.ids.size(), "index in range");
    const bool was = test_bit(d.on, slot);
    const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
    if (on_now) {
        d.on[slot / 64] |= bit;
    } else {
        d.on[slot / 64] &= ~bit;
    }
    for (std::uint32_t m = d.member_starts[slot]; m < d.member_starts[slot + 1]; ++m) {
        check(d.member_colliders[m] < world.colliders.size(), "index in range");
        Collider& c = world.colliders[d.member_colliders[m]];
        c.active_kind = on_now ? c.kind : ColliderKind::off;
    }
    return was != on_now;
}

// Rebuilds the cell's part of solid_entries from its broad entries, in the same order. Both arrays
// use the same start, `first`, so the solids always fit. With a solid, an off, a no-fly and
// another solid collider, solid_count is 2 and only_solid is 0; without the no-fly one it would be
// 1, since colliders that are off are ignored.
void dynamic::sort_broad_cell(CollisionWorld& world, std::uint64_t cell) {
    check(cell + 1 < world.broad_cells.size(), "index in range");
    BroadCell& bc = world.broad_cells[cell];
    // A cell ends where the next one begins, so the array needs one more cell after the last one
    // sorted. The check above relies on that.
    const std::uint32_t end = world.broad_cells[cell + 1].first;
    std::uint32_t count = 0;
    float upness = 1.0f;
    bool only_solid = true;
    for (std::uint32_t i = bc.first; i < end; ++i) {
        check(i < world.broad_entries.size(), "index in range");
        const BroadEntry& e = world.broad_entries[i];
        check(e.collider < world.colliders.size(), "index in range");
        const Collider& c = world.colliders[e.collider];
        if (c.active_kind == ColliderKind::solid) {
            world.solid_entries[bc.first + count] = e;
            ++count;
            // A cell without solids keeps an upness of 1, the starting value.
            upness = std::fmin(upness, c.upness);  // a NaN upness is passed over
        } else if (c.active_kind != ColliderKind::off) {
            only_solid = false;
        }
    }
    bc.solid_count = static_cast<std::uint16_t>(count);
    bc.solid_upness = upness;
    bc.only_solid = only_solid ? 1 : 0;
}

// Sorts again every cell that a member of the slot may lie in. It has to follow a change of active
// kinds, because queries that read only solid entries would otherwise still see the old state.
void dynamic::refresh_switch_cells(CollisionWorld& world, std::uint32_t slot) {
    const DynamicColliders& d = world.dynamic;
    check(slot + 1 < d.member_starts.size(), "index in range");
    for (std::uint32_t m = d.member_starts[slot]; m < d.member_starts[slot + 1]; ++m) {
        const auto& rect = d.member_cells[m];
        // Cells shared by several members are sorted again with the same result.
        for (std::uint64_t row = rect[2]; row <= rect[3]; ++row) {
            for (std::uint64_t col = rect[0]; col <= rect[1]; ++col) {
                dynamic::sort_broad_cell(world, row * world.broad_wide + col);
            }
        }
    }
}

// Applies the changes in list order, so the last one wins for a repeated id. Unlike apply_changes,
// it marks nothing and leaves the dynamic cells alone.
std::expected<void, SwitchError> DynamicColliders::set_switches(
    CollisionWorld& world, std::span<const SwitchChange> changes) {
    if (changes.empty()) return {};
    if (auto s = check_switches(world.dynamic, changes); !s) return s;
    for (const SwitchChange& c : changes) {
        const std::uint32_t slot = known_slot(world.dynamic, c.id);
        if (set_state(world, slot, c.on)) dynamic::refresh_switch_cells(world, slot);
    }
    return {};
}

std::expected<void, SwitchError> DynamicColliders::switch_trunks(
    CollisionWorld& world, std::span<const TrunkChange> changes) {
    if (changes.empty()) return {};
    if (auto s = check_trunks(world.dynamic, changes); !s) return s;
    for (const TrunkChange& c : changes) {
        // The result, whether the trunk now takes up more room, is dropped because nothing is
        // marked here.
        set_trunk(world, known_slot(world.dynamic, c.id), c.radius, c.height);
    }
    return {};
}

// Returns true only when the trunk came on or got wider or taller, the changes that can newly
// obstruct a body. A radius of 0 or less switches it off and leaves its last shape in place.
bool DynamicColliders::set_trunk(CollisionWorld& world, std::uint32_t slot, float radius,
                                 float height) {
    const auto it = world.dynamic.trunks.find(slot);
    if (it == world.dynamic.trunks.end()) fail_invariant("no entry found for key");
    const TrunkSlot trunk = it->second;
    check(trunk.collider < world.colliders.size(), "index in range");
    Collider& c = world.colliders[trunk.collider];
    // The old size is read before it is overwritten, for the comparison at the end.
    const float r0 = c.is_cylinder != 0 ? c.radius : 0.0f;
    const float t0 = c.top.constant;
    const bool grows = radius > 0.0f;
    if (grows) {
        c.is_cylinder = 1;
        c.centre = trunk.centre;
        c.radius = std::fmin(radius, trunk.max_radius);
        // The height is above the ground, while the plane's constant is absolute. With the ground
        // at 10 and a max_top of 22, a height of 8 gives 18 and a height of 15 is cut from 25 to
        // 22. Neither limit can be passed, so the trunk stays within the cells recorded for it at
        // build.
        c.top = TopPlane{0.0f, 0.0f, std::fmin(height + trunk.ground, trunk.max_top)};
    }
    const bool changed = set_state(world, slot, grows);
    // A new size alone needs no sorting, because the collider keeps its kind and its entries.
    if (changed) dynamic::refresh_switch_cells(world, slot);
    if (!grows) return false;
    if (changed) return true;  // it was off
    return r0 < c.radius || t0 < c.top.constant;
}

// Notes the slot and all cells of its members as changed. A slot already marked is left alone, so
// a switch and a trunk change for the same id add it once.
void DynamicColliders::mark(std::uint32_t slot) {
    check(slot + 1 < member_starts.size(), "index in range");
    if (test_bit(marked, slot)) return;
    marked[slot / 64] |= std::uint64_t{1} << (slot % 64);
    marked_slots.push_back(slot);
    for (std::uint32_t m = member_starts[slot]; m < member_starts[slot + 1]; ++m) {
        const auto& rect = member_cells[m];
        for (std::uint64_t row = rect[2]; row <= rect[3]; ++row) {
            for (std::uint64_t col = rect[0]; col <= rect[1]; ++col) {
                const std::uint64_t cell = row * broad_wide + col;
                set_bit(moved_cells, cell,
                        [&] { moved_words.push_back(static_cast<std::uint32_t>(cell)); });
            }
        }
    }
}

// Both lists are checked before the marks of the previous call are cleared, so an error leaves
// those marks and the colliders untouched. Afterwards the marks describe this call alone.
std::expected<void, SwitchError> DynamicColliders::apply_changes(
    CollisionWorld& world, std::span<const SwitchChange> switches,
    std::span<const TrunkChange> trunks, bool rebuild_cells) {
    DynamicColliders& d = world.dynamic;
    if (auto s = check_switches(d, switches); !s) return s;
    if (auto s = check_trunks(d, trunks); !s) return s;
    for (const std::uint32_t slot : d.marked_slots) {
        // Clears only the bits that marked_slots lists, without going over the whole set.
        d.marked[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
    }
    d.marked_slots.clear();
    for (const std::uint32_t cell : d.moved_words) {
        check(cell / 64 < d.moved_cells.size(), "index in range");
        d.moved_cells[cell / 64] = 0;
    }
    d.moved_words.clear();
    for (const SwitchChange& c : switches) {
        const std::uint32_t slot = known_slot(d, c.id);
        if (set_state(world, slot, c.on)) {
            dynamic::refresh_switch_cells(world, slot);
            // Switching off needs the cells sorted but no mark, since a collider that vanishes
            // cannot newly obstruct anything.
            if (c.on) d.mark(slot);
        }
    }
    for (const TrunkChange& c : trunks) {
        const std::uint32_t slot = known_slot(d, c.id);
        if (set_trunk(world, slot, c.radius, c.height)) d.mark(slot);
    }
    // When this is false, the dynamic cells still show the last rebuild, until
    // rebuild_dynamic_cells is called.
    if (rebuild_cells) dynamic::rebuild_dynamic_cells(world);
    return {};
}

// The cells of the bounds, with one more on each side, cut off at the grid's edge. In a grid 10
// wide, columns 0 to 3 become 0 to 4, and columns 8 to 9 become 7 to 9.
BroadRange dynamic::block_cells(const CollisionWorld& world, const std::array<float, 4>& b) {
    return BroadRange{
        std::max(move::broad_column(world, b[0]) - 1, 0),
        static_cast<std::int32_t>(std::min(static_cast<std::uint64_t>(move::broad_column(world, b[2])) + 1,
                                           world.broad_wide - 1)),
        std::max(move::broad_row(world, b[1]) - 1, 0),
        static_cast<std::int32_t>(
            std::min(static_cast<std::uint64_t>(move::broad_row(world, b[3])) + 1, world.broad_deep - 1))};
}

// Needs no marks now and none at the last rebuild either, otherwise old switch bits could still be
// in the cells. The size check catches cells that do not fit the grid.
bool dynamic::switch_cells_unchanged(const CollisionWorld& world) {
    return world.dynamic_reusable && world.dynamic.moved_words.empty() &&
           world.dynamic_cells.size() == words_for(world.broad_wide * world.broad_deep);
}

// Returns the number of nonzero words. It updates the platform blocks first, and rewrites the bits
// only if a block, the switch part or the size differs from last time.
std::uint64_t dynamic::rebuild_dynamic_cells(CollisionWorld& world) {
    const std::uint64_t words = words_for(world.broad_wide * world.broad_deep);
    // The platform blocks first: when they and the empty switch part are as the last rebuild
    // left them, so are the bits and their word list. Unchanged bounds keep their block.
    bool same = dynamic::switch_cells_unchanged(world);
    const std::vector<PlatformCellEntry>& entries = world.platforms.grid_entries;
    // Without platforms, grid entries that may be left over are ignored.
    const std::size_t count = world.platforms.platforms.empty() ? 0 : entries.size();
    // Blocks are matched to entries by index, so after a change of count no stored bounds can be
    // trusted and each block is computed again.
    const bool resized = world.dynamic_blocks.size() != count;
    if (resized) {
        same = false;
        world.dynamic_blocks.resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<float, 4>& b = entries[i].bounds;
        DynamicBlock& block = world.dynamic_blocks[i];
        // Compares the bits and not the values, so a NaN bound equals itself and is not recomputed
        // each time. Zero and minus zero differ, which costs only a recomputation.
        if (!resized && std::bit_cast<std::array<std::uint32_t, 4>>(b) ==
                            std::bit_cast<std::array<std::uint32_t, 4>>(block.bounds)) {
            continue;
        }
        block.bounds = b;
        const BroadRange cells = dynamic::block_cells(world, b);
        // A platform that moved within the same cells changes no bits, so `same` may stay true.
        if (cells == block.cells) continue;
        block.cells = cells;
        same = false;
    }
    if (same) return world.dynamic_words.size();

    world.dynamic_cells.resize(words, 0);
    // Uses the word list of the last rebuild to clear the old bits, so it has to run before the
    // list is emptied.
    for (const std::uint32_t w : world.dynamic_words) {
        check(w < world.dynamic_cells.size(), "index in range");
        world.dynamic_cells[w] = 0;
    }
    world.dynamic_words.clear();
    // Sets the bits of a rectangle of cells, both ends included. Rectangles may overlap, and a
    // word still gets into the list only once.
    auto set_block = [&](std::uint64_t c0, std::uint64_t c1, std::uint64_t r0, std::uint64_t r1) {
        for (std::uint64_t row = r0; row <= r1; ++row) {
            for (std::uint64_t col = c0; col <= c1; ++col) {
                const std::uint64_t bit = row * world.broad_wide + col;
                set_bit(world.dynamic_cells, bit, [&] {
                    world.dynamic_words.push_back(static_cast<std::uint32_t>(bit / 64));
                });
            }
        }
    };
    for (const std::uint32_t entry : world.dynamic.moved_words) {
        // moved_words holds cell indexes, so this gives the word, and the loop below visits all
        // marked cells in it.
        const std::uint64_t word_index = entry / 64;
        check(word_index < world.dynamic.moved_cells.size(), "index in range");
        const std::uint64_t word = world.dynamic.moved_cells[word_index];
        for (std::uint64_t b = 0; b < 64; ++b) {
            if (((word >> b) & 1u) == 0) continue;
            const std::uint64_t cell = word_index * 64 + b;
            const std::uint64_t col = cell % world.broad_wide;
            const std::uint64_t row = cell / world.broad_wide;
            // Widens a marked cell by one on each side. In a grid 10 wide, cell 130 is column 0 of
            // row 13, so it sets columns 0 to 1 and rows 12 to 14, if the grid is deep enough. The
            // tests for 0 come before the subtraction because the values are unsigned and would
            // wrap.
            set_block(col == 0 ? 0 : col - 1, std::min(col + 1, world.broad_wide - 1),
                      row == 0 ? 0 : row - 1, std::min(row + 1, world.broad_deep - 1));
        }
    }
    for (const DynamicBlock& block : world.dynamic_blocks) {
        const BroadRange& r = block.cells;
        set_block(static_cast<std::uint64_t>(r.c0), static_cast<std::uint64_t>(r.c1),
                  static_cast<std::uint64_t>(r.r0), static_cast<std::uint64_t>(r.r1));
    }
    // Once switch bits are mixed in, the next rebuild has to run in full to remove them, even if
    // nothing is marked by then.
    world.dynamic_reusable = world.dynamic.moved_words.empty();
    return world.dynamic_words.size();
}

// The middle of the box around all members in x and z, at the lowest bottom. Members spanning x 2
// to 4 and 6 to 10 give x 6. Colliders that are off count as well, since only their shape is read.
std::optional<Position> DynamicColliders::switch_position(const CollisionWorld& world,
                                                          std::uint64_t id) {
    const DynamicColliders& d = world.dynamic;
    const auto slot = d.slot_of(id);
    if (!slot) return std::nullopt;
    const float inf = std::numeric_limits<float>::infinity();
    float min_x = inf, min_z = inf, max_x = -inf, max_z = -inf, bottom = inf;
    auto widen = [&](float px, float pz) {
        min_x = std::fmin(min_x, px);
        max_x = std::fmax(max_x, px);
        min_z = std::fmin(min_z, pz);
        max_z = std::fmax(max_z, pz);
    };
    for (std::uint32_t m = d.member_starts[*slot]; m < d.member_starts[*slot + 1]; ++m) {
        const Collider& c = world.colliders[d.member_colliders[m]];
        if (c.is_cylinder != 0) {
            widen(c.centre.x - c.radius, c.centre.z - c.radius);
            widen(c.centre.x + c.radius, c.centre.z + c.radius);
        } else {
            for (std::size_t i = 0; i < c.vertex_count; ++i) widen(c.edges[i].x, c.edges[i].z);
        }
        bottom = std::fmin(bottom, c.bottom);
    }
    // A slot without members leaves `bottom` at infinity, and then there is no position to give.
    if (!std::isfinite(bottom)) return std::nullopt;
    return Position{(min_x + max_x) * 0.5f, bottom, (min_z + max_z) * 0.5f};
}

namespace dynamic {

// Gives one change per call and moves `it` along, so repeated calls walk the set until nullopt.
// Ids without a slot in this world or without a server state are passed over.
std::optional<SwitchChange> next_entry(std::set<std::uint64_t>::const_iterator& it,
                                       std::set<std::uint64_t>::const_iterator end,
                                       const CollisionWorld& world,
                                       const std::map<std::uint64_t, bool>& server_states) {
    for (; it != end; ++it) {
        const std::uint64_t id = *it;
        if (!world.dynamic.slot_of(id)) continue;
        const auto state = server_states.find(id);
        if (state == server_states.end()) continue;
        // Moves past the id being returned, otherwise the next call would give the same one again.
        ++it;
        return SwitchChange{id, state->second};
    }
    return std::nullopt;
}

}  // namespace dynamic
}  // namespace qm
