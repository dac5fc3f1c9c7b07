// test-labels: move
#include "qm_move/dynamic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qm_move/build.hpp"
#include "qm_move/primitives.hpp"

namespace qm {
namespace {

// The set top bit makes this the largest of the three ids, so in id order the trunk comes last and
// takes slot 2.
constexpr std::uint64_t kTrunkId = (std::uint64_t{0x8000} << 48) | 5;
constexpr std::uint64_t kDoorId = 7;
constexpr std::uint64_t kLadderId = 9;

Collider box(float x0, float z0, float x1, float z1, ColliderKind kind = ColliderKind::solid) {
    Prism p;
    p.id = 1;
    p.vertex_count = 4;
    p.vertices = {Vec2{x0, z0}, Vec2{x1, z0}, Vec2{x1, z1}, Vec2{x0, z1}};
    p.y_min = 2.0f;
    p.top = TopPlane{0.0f, 0.0f, 5.0f};
    // The cast relies on PrismKind and ColliderKind giving the same number to each kind used here.
    // If they drift apart, the ladder would be built as some other kind.
    p.kind = static_cast<PrismKind>(kind);
    return Collider::from_prism(p);
}

// One tile at level 2.0 with the given colliders in the program's broad-phase index.
CollisionWorld world_with(std::vector<Collider> colliders, std::vector<std::uint64_t> ids) {
    CollisionWorld w;
    w.cells.assign(kTileCells, move::terrain_cell({2.0f, 2.0f, 2.0f, 2.0f}));
    w.tile_slots = {0};
    w.tiles_wide = w.tiles_deep = 1;
    w.broad_wide = w.broad_deep = 64;
    w.x = w.z = WorldAxis{0.0f, 0.0f, 1.0f, 128.0f, 63};
    w.colliders = std::move(colliders);
    // One cell more than the 64 * 64 grid, because a walk over all entries of a cell ends at the
    // next cell's first index. The last real cell needs that neighbour too.
    w.broad_cells.assign(64 * 64 + 1, BroadCell{});
    // Indexing comes before the switch build and the dynamic-cell rebuild, which work on the
    // indexed world. ADD_FAILURE is used because a fatal ASSERT cannot be placed in a function
    // that returns a value.
    if (!move::index_colliders(w)) ADD_FAILURE() << "the colliders do not fit the index";
    w.dynamic = DynamicColliders::build(w, std::move(ids));
    dynamic::rebuild_dynamic_cells(w);
    return w;
}

// Slots in id order: the door (7), the ladder (9), then the trunk.
CollisionWorld sample_world() {
    Collider trunk;
    trunk.is_cylinder = 1;
    trunk.centre = Vec2{100.0f, 100.0f};
    trunk.radius = 0.5f;
    trunk.bottom = 1.0f;
    trunk.top = TopPlane{0.0f, 0.0f, 9.0f};
    std::vector<Collider> cs = {
        box(10.0f, 10.0f, 12.0f, 12.0f),                               // 0: door, near
        box(300.0f, 200.0f, 301.0f, 201.0f),                           // 1: door, far
        box(10.5f, 10.5f, 11.0f, 11.0f, ColliderKind::climb_surface),  // 2: ladder
        trunk,                                                         // 3: trunk
        box(40.0f, 40.0f, 42.0f, 42.0f),                               // 4: no switch
    };
    cs[1].bottom = -1.0f;
    // An owner is a slot, not an id: it must match the position of the id in the list passed
    // below. Collider 4 gets no owner and so belongs to no switch.
    cs[0].owner = cs[1].owner = 0;
    cs[2].owner = 1;
    cs[3].owner = 2;
    return world_with(std::move(cs), {kDoorId, kLadderId, kTrunkId});
}

std::uint32_t cell_of(const CollisionWorld& w, float x, float z) {
    // The factor 64 must equal broad_wide in world_with. The point (11, 11) falls in column 1, row
    // 1, which gives cell 65.
    return static_cast<std::uint32_t>(move::broad_row(w, z) * 64 + move::broad_column(w, x));
}

TEST(DynamicColliders, BuildListsMembersAndTrunks) {
    const CollisionWorld w = sample_world();
    const DynamicColliders& d = w.dynamic;
    // The members of slot s run from member_starts[s] up to member_starts[s + 1]: colliders 0 and
    // 1 for the door, 2 for the ladder, 3 for the trunk. Collider 4 is in no run.
    EXPECT_EQ(d.member_starts, (std::vector<std::uint32_t>{0, 2, 3, 4}));
    EXPECT_EQ(d.member_colliders, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(d.member_cells[0], (std::array<std::uint32_t, 4>{1, 1, 1, 1}));
    // First and last column, then first and last row. Broad cells are 8 units wide here, so x 300
    // to 301 lies in column 37 and z 200 to 201 in row 25.
    EXPECT_EQ(d.member_cells[1], (std::array<std::uint32_t, 4>{37, 37, 25, 25}));
    // The whole word starts set, including the bits past the three slots in use.
    EXPECT_EQ(d.on, (std::vector<std::uint64_t>{~std::uint64_t{0}}));
    ASSERT_EQ(d.trunks.size(), 1u);
    // The last value is the terrain level 2.0 under the trunk, not the collider's own bottom of
    // 1.0. Trunk heights are counted from it.
    EXPECT_EQ(d.trunks.at(2), (TrunkSlot{Vec2{100.0f, 100.0f}, 3, 0.5f, 9.0f, 2.0f}));
    EXPECT_EQ(w.dynamic_words.size(), 0u);
}

TEST(DynamicColliders, SwitchingChecksTheWholeBatchFirst) {
    CollisionWorld w = sample_world();
    EXPECT_TRUE(DynamicColliders::set_switches(w, {}));
    CollisionWorld none = world_with({box(1, 1, 2, 2)}, {});
    EXPECT_TRUE(DynamicColliders::set_switches(none, {}));
    const SwitchChange unknown_first[] = {{3, false}};
    EXPECT_EQ(DynamicColliders::set_switches(none, unknown_first).error(),
              SwitchError{UnknownSwitch{3}});

    // The unknown id stands between two known ones, so applying changes while still checking would
    // already have turned the door off when the error is found.
    const SwitchChange mixed[] = {{kDoorId, false}, {8, false}, {kLadderId, false}};
    const auto r = DynamicColliders::set_switches(w, mixed);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "UnknownSwitch(8)");
    EXPECT_EQ(w.colliders[0].active_kind, ColliderKind::solid);
    EXPECT_EQ(w.dynamic.on[0], ~std::uint64_t{0});
}

TEST(DynamicColliders, SwitchOffAndOnRefreshesTheCells) {
    CollisionWorld w = sample_world();
    const std::uint32_t near = cell_of(w, 11.0f, 11.0f);
    EXPECT_EQ(w.broad_cells[near].solid_count, 1);
    // The ladder shares this cell and is not solid, so a solid_when_only_solid walk has to read
    // the full entry list here.
    EXPECT_EQ(w.broad_cells[near].only_solid, 0);

    const SwitchChange off[] = {{kDoorId, false}, {kLadderId, false}};
    ASSERT_TRUE(DynamicColliders::set_switches(w, off));
    EXPECT_EQ(w.colliders[0].active_kind, ColliderKind::off);
    EXPECT_EQ(w.colliders[1].active_kind, ColliderKind::off);
    EXPECT_EQ(w.colliders[2].active_kind, ColliderKind::off);
    EXPECT_EQ(w.broad_cells[near].solid_count, 0);
    EXPECT_EQ(w.broad_cells[near].only_solid, 1);  // off entries do not count
    EXPECT_FALSE(DynamicColliders::set_state(w, 0, false));

    // The batch names just the ladder, and the door stays off. The cell then has an active entry
    // that is not solid, which gives zero for both summary values.
    const SwitchChange on[] = {{kLadderId, true}};
    ASSERT_TRUE(DynamicColliders::set_switches(w, on));
    EXPECT_EQ(w.colliders[2].active_kind, ColliderKind::climb_surface);
    EXPECT_EQ(w.broad_cells[near].only_solid, 0);
    EXPECT_EQ(w.broad_cells[near].solid_count, 0);
    EXPECT_TRUE(DynamicColliders::set_state(w, 0, true));
    // set_state is called directly with a slot here, so the test refreshes the cell summaries
    // itself before reading them.
    dynamic::refresh_switch_cells(w, 0);
    EXPECT_EQ(w.broad_cells[near].solid_count, 1);
    EXPECT_EQ(w.solid_entries[w.broad_cells[near].first].collider, 0u);
}

TEST(DynamicColliders, TrunksAreCutToTheirLargestSizeAndReportGrowth) {
    CollisionWorld w = sample_world();
    struct Case {
        const char* name;
        float radius, height;
        bool grew;
        ColliderKind kind;
        float expected_radius, expected_top;
    };
    // Ground 2.0, largest radius 0.5, highest top 9.0.
    const Case cases[] = {
        {"shrinks", 0.25f, 3.0f, false, ColliderKind::solid, 0.25f, 5.0f},
        {"stays", 0.25f, 3.0f, false, ColliderKind::solid, 0.25f, 5.0f},
        {"grows taller", 0.25f, 4.0f, true, ColliderKind::solid, 0.25f, 6.0f},
        {"cut to the largest", 2.0f, 100.0f, true, ColliderKind::solid, 0.5f, 9.0f},
        {"radius zero turns it off", 0.0f, 4.0f, false, ColliderKind::off, 0.5f, 9.0f},
        {"negative stays off", -1.0f, 4.0f, false, ColliderKind::off, 0.5f, 9.0f},
        {"reappears smaller", 0.1f, 1.0f, true, ColliderKind::solid, 0.1f, 3.0f},
    };
    // The cases share one world and their order matters, since growth is judged against the size
    // the case before left. Height 3 gives top 2 + 3 = 5, while height 100 would give 102 and is
    // cut to 9. Coming back from off counts as growth even at radius 0.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DynamicColliders::set_trunk(w, 2, c.radius, c.height), c.grew);
        EXPECT_EQ(w.colliders[3].active_kind, c.kind);
        EXPECT_EQ(w.colliders[3].radius, c.expected_radius);
        EXPECT_EQ(w.colliders[3].top.constant, c.expected_top);
    }
    // The door is a known switch but has no trunk, so it is refused like an unknown id. The valid
    // trunk change ahead of it must not be applied either, and the radius stays 0.1.
    const TrunkChange not_a_trunk[] = {{kTrunkId, 0.2f, 1.0f}, {kDoorId, 0.2f, 1.0f}};
    EXPECT_EQ(DynamicColliders::switch_trunks(w, not_a_trunk).error(),
              SwitchError{UnknownSwitch{kDoorId}});
    EXPECT_EQ(w.colliders[3].radius, 0.1f);
}

TEST(DynamicColliders, SwitchPositionIsTheCentreOfJointBoundsAtTheLowestBottom) {
    const CollisionWorld w = sample_world();
    // The bounds join both door boxes, so the centre (155.5, 105.5) lies in neither of them. The
    // height comes from the far box, whose bottom was lowered to -1.
    EXPECT_EQ(DynamicColliders::switch_position(w, kDoorId),
              (Position{(10.0f + 301.0f) * 0.5f, -1.0f, (10.0f + 201.0f) * 0.5f}));
    EXPECT_EQ(DynamicColliders::switch_position(w, kTrunkId), (Position{100.0f, 1.0f, 100.0f}));
    EXPECT_FALSE(DynamicColliders::switch_position(w, 8));
}

TEST(DynamicColliders, BatchesMarkWhatTurnedOnOrGrewAndForgetThePreviousBatch) {
    CollisionWorld w = sample_world();
    const SwitchChange off[] = {{kDoorId, false}};
    ASSERT_TRUE(DynamicColliders::apply_changes(w, off, {}));
    EXPECT_TRUE(w.dynamic.marked_slots.empty());  // turning off marks nothing
    EXPECT_TRUE(w.dynamic_words.empty());

    const SwitchChange on[] = {{kDoorId, true}};
    // Height 7 over ground 2 reaches the highest top of 9, and the radius is already 0.5.
    const TrunkChange grow[] = {{kTrunkId, 0.5f, 7.0f}};  // already at its largest: no growth
    ASSERT_TRUE(DynamicColliders::apply_changes(w, on, grow));
    EXPECT_EQ(w.dynamic.marked_slots, (std::vector<std::uint32_t>{0}));
    // Cells (1, 1) and (37, 25) are marked, each in its own word.
    EXPECT_EQ(w.dynamic.moved_words.size(), 2u);
    // Reads one bit in the same row-by-row numbering that any_dynamic_bit uses. With 64 columns,
    // each row fills exactly one word.
    auto dyn = [&](std::uint64_t col, std::uint64_t row) {
        const std::uint64_t bit = row * 64 + col;
        return ((w.dynamic_cells[bit / 64] >> (bit % 64)) & 1u) != 0;
    };
    // The door's near box covers cell (1, 1) alone; the margin of one widens that to columns and
    // rows 0 to 2, so column 3 stays clear.
    for (std::uint64_t row = 0; row <= 2; ++row) {
        for (std::uint64_t col = 0; col <= 2; ++col) EXPECT_TRUE(dyn(col, row));
    }
    EXPECT_FALSE(dyn(3, 1));
    EXPECT_TRUE(dyn(36, 24));
    EXPECT_TRUE(dyn(38, 26));
    EXPECT_FALSE(dyn(39, 25));

    // A failing batch changes nothing, not even the marks of the last one.
    const TrunkChange unknown[] = {{kTrunkId + 1, 1.0f, 1.0f}};
    EXPECT_FALSE(DynamicColliders::apply_changes(w, {}, unknown));
    EXPECT_EQ(w.dynamic.marked_slots.size(), 1u);

    // The next batch forgets the marks.
    ASSERT_TRUE(DynamicColliders::apply_changes(w, {}, {}));
    EXPECT_TRUE(w.dynamic.marked_slots.empty());
    EXPECT_EQ(w.dynamic.marked[0], 0u);
    EXPECT_TRUE(std::all_of(w.dynamic.moved_cells.begin(), w.dynamic.moved_cells.end(),
                            [](std::uint64_t word) { return word == 0; }));
    EXPECT_TRUE(w.dynamic_words.empty());
    EXPECT_FALSE(dyn(1, 1));
}

TEST(DynamicColliders, TwoMovedCellsInOneWordNeedOneEntry) {
    Collider wide = box(8.0f, 8.0f, 20.0f, 10.0f);  // broad cells (1..2, 1)
    wide.owner = 0;
    CollisionWorld w = world_with({wide}, {kDoorId});
    // The switch starts on, and it must be off first for the next batch to turn it on and mark its
    // cells.
    ASSERT_TRUE(DynamicColliders::set_switches(w, std::vector<SwitchChange>{{kDoorId, false}}));
    ASSERT_TRUE(DynamicColliders::apply_changes(w, std::vector<SwitchChange>{{kDoorId, true}}, {}));
    // The entry is a cell number, not a word index: cells 65 and 66 both lie in word 1, and the
    // first one stands for the word.
    EXPECT_EQ(w.dynamic.moved_words, (std::vector<std::uint32_t>{65}));
    EXPECT_EQ(w.dynamic.moved_cells[1], (std::uint64_t{1} << 1) | (std::uint64_t{1} << 2));
}

TEST(DynamicColliders, NextEntryYieldsKnownIdsTheServerReported) {
    const CollisionWorld w = sample_world();
    const std::set<std::uint64_t> predicted{1, kDoorId, 8, kLadderId, kTrunkId};
    // Id 1 is reported but not in the world, 8 is in neither, and the ladder is in the world but
    // not reported, so all three are skipped. The door yields the server's false although it is on
    // in this world.
    const std::map<std::uint64_t, bool> server{{1, true}, {kDoorId, false}, {kTrunkId, true}};
    auto it = predicted.cbegin();
    std::vector<SwitchChange> got;
    while (auto e = dynamic::next_entry(it, predicted.cend(), w, server)) got.push_back(*e);
    EXPECT_EQ(got, (std::vector<SwitchChange>{{kDoorId, false}, {kTrunkId, true}}));
}

}  // namespace
}  // namespace qm
