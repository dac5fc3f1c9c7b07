// test-labels: move
#include "qm_move/primitives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qm::move {
namespace {

// Two tile positions side by side along x with only the first loaded; every cell level at 0
// except the ones a test sets.
CollisionWorld two_position_world() {
    // Cells are 4 units wide and broad cells 8, so 256 by 128 cells and 128 by 64 broad cells both
    // cover 1024 by 512 units. The counts must stay in step, or lookups would clamp or index
    // wrongly.
    CollisionWorld w;
    w.cells.assign(kTileCells, terrain_cell({0.0f, 0.0f, 0.0f, 0.0f}));
    w.tile_slots = {0, kNoTileSlot};
    w.tiles_wide = 2;
    w.tiles_deep = 1;
    w.broad_wide = 128;
    w.broad_deep = 64;
    w.x = WorldAxis{0.0f, 0.0f, 2.0f, 256.0f, 127};
    w.z = WorldAxis{0.0f, 0.0f, 1.0f, 128.0f, 63};
    // One entry beyond the grid, because visit_solids checks that cell + 1 is also in range.
    w.broad_cells.assign(128 * 64 + 1, BroadCell{});
    // One bit per broad cell, 64 to a word, all clear: no platform is looked up until a test sets
    // a bit.
    w.dynamic_cells.assign(128 * 64 / 64, 0);
    return w;
}

TEST(TerrainSample, TrianglesOutsideAndBlocked) {
    CollisionWorld w = two_position_world();
    // Cell (1, 0): h00 = 0, h10 = 4, h01 = 8, h11 = 0.
    w.cells[1] = terrain_cell({0.0f, 4.0f, 8.0f, 0.0f});
    w.cells[2].blocked = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float x, z;
        TerrainSample expected;
    };
    const TerrainSample outside{0, 0.0f, 0.0f, kNoCell, 0.0f, 0.0f};
    const float lower = w.cells[1].upness[0];
    const float upper = w.cells[1].upness[1];
    // At (6, 2) the grid position is (1.5, 0.5), so the fractions add up to exactly 1 and the
    // lower triangle gives 0.5 * 4 + 0.5 * 8 = 6. A z of 2.0078125 moves the sum just past 1 and
    // selects the other triangle. At x = 600 the column is 150, beyond the 128 of the loaded tile,
    // while z = 512 gives row 128, which equals the count and is already outside.
    const Case cases[] = {
        {"diagonal takes the lower triangle", 6.0f, 2.0f, {1, 6.0f, lower, 1, 0.5f, 0.5f}},
        {"just past the diagonal takes the upper",
         6.0f,
         2.0078125f,
         {1, (1.0f - 0.50195312f) * (4.0f - 0.0f) + ((1.0f - 0.5f) * (8.0f - 0.0f) + 0.0f), upper,
          1, 0.5f, 0.50195312f}},
        {"corner h00", 4.0f, 0.0f, {1, 0.0f, lower, 1, 0.0f, 0.0f}},
        {"flat cell", 1.0f, 1.0f, {1, 0.0f, 1.0f, 0, 0.25f, 0.25f}},
        {"blocked keeps cell and fractions", 9.0f, 3.0f, {0, 0.0f, 0.0f, 2, 0.25f, 0.75f}},
        {"position without a tile", 600.0f, 10.0f, outside},
        {"negative x", -0.001f, 10.0f, outside},
        {"z at the cell count", 10.0f, 512.0f, outside},
        {"NaN", nan, 10.0f, outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerrainSample got = move::terrain_sample(w, c.x, c.z);
        EXPECT_EQ(got.found, c.expected.found);
        EXPECT_EQ(got.cell, c.expected.cell);
        EXPECT_EQ(got.fx, c.expected.fx);
        EXPECT_EQ(got.fz, c.expected.fz);
        // Cell and fractions are compared even for a miss, since a blocked cell must still report
        // them; height and upness only count when ground was found.
        if (c.expected.found == 1) {
            EXPECT_EQ(got.height, c.expected.height);
            EXPECT_EQ(got.upness, c.expected.upness);
        }
    }
}

TEST(BroadRange, ClampsIntoTheGrid) {
    const CollisionWorld w = two_position_world();
    // -50 truncates to -6 and clamps to 0, and 20 / 8 = 2.5 gives 2. In z, 7.9 stays in row 0
    // while 8.0 starts row 1.
    EXPECT_EQ(move::broad_range(w, -50.0f, 20.0f, 7.9f, 8.0f), (BroadRange{0, 2, 0, 1}));
    // Huge values saturate in trunc_to_i32 before the clamp, and NaN becomes 0, so each still
    // lands on a valid column or row.
    EXPECT_EQ(move::broad_range(w, 1e30f, 2e30f, -1e30f, std::nanf("")),
              (BroadRange{127, 127, 0, 0}));
    // 1024 / 8 = 128 and 600 / 8 = 75 lie past the last column and row and are pulled back to 127
    // and 63.
    EXPECT_EQ(move::broad_range(w, 1023.9f, 1024.0f, 511.0f, 600.0f),
              (BroadRange{127, 127, 63, 63}));
}

// The vertex order sets the edge order: the first edge runs along z = z0 and faces -z. The tie
// case in the disk contact test depends on that.
Collider square_collider(float x0, float z0, float x1, float z1) {
    Prism p;
    p.id = 1;
    p.vertex_count = 4;
    p.vertices = {Vec2{x0, z0}, Vec2{x1, z0}, Vec2{x1, z1}, Vec2{x0, z1}};
    p.y_min = 0.0f;
    p.top = TopPlane{0.0f, 0.0f, 1.0f};
    return Collider::from_prism(p);
}

TEST(DiskContact, CylinderAndPolygonCases) {
    Collider cylinder;
    cylinder.is_cylinder = 1;
    cylinder.centre = Vec2{10.0f, 5.0f};
    cylinder.radius = 1.0f;
    const Collider square = square_collider(0.0f, 0.0f, 1.0f, 1.0f);
    // A square whose centre is 0.5 from two edges at once.
    struct Case {
        const char* name;
        const Collider* collider;
        float x, z, r;
        FootprintContact expected;
    };
    // The cylinder's reach is 1 + 0.5, so a centre 1.5 away is a miss and one 1.25 away is pushed
    // by 0.25. At (1.1, 1.1) the nearest point is the vertex (1, 1), about 0.141 away, and the
    // push follows that diagonal. In the last case the edge distances 0.375 and 0.5 are both below
    // r = 0.625, but the corner is exactly 0.625 away, so only the nearest point test rejects it.
    const Case cases[] = {
        {"cylinder centre pushes along +x",
         &cylinder,
         10.0f,
         5.0f,
         0.5f,
         {1, Vec2{1.5f, 0.0f}, Vec2{11.0f, 5.0f}}},
        {"cylinder side", &cylinder, 10.0f, 6.25f, 0.5f, {1, Vec2{0.0f, 0.25f}, Vec2{10.0f, 6.0f}}},
        {"cylinder just touching", &cylinder, 11.5f, 5.0f, 0.5f, {}},
        {"inside, nearer edge wins",
         &square,
         0.2f,
         0.5f,
         0.25f,
         {1, Vec2{-1.0f * (0.25f - -0.2f), 0.0f}, Vec2{0.2f, 0.5f}}},
        {"inside at equal distances, first edge wins",
         &square,
         0.5f,
         0.5f,
         0.25f,
         {1, Vec2{0.0f, -1.0f * (0.25f - -0.5f)}, Vec2{0.5f, 0.5f}}},
        {"outside near a vertex pushes away from it",
         &square,
         1.1f,
         1.1f,
         0.25f,
         {1,
          Vec2{(1.1f - 1.0f) * ((0.25f - std::sqrt((1.1f - 1.0f) * (1.1f - 1.0f) * 2.0f)) /
                                std::sqrt((1.1f - 1.0f) * (1.1f - 1.0f) * 2.0f)),
               (1.1f - 1.0f) * ((0.25f - std::sqrt((1.1f - 1.0f) * (1.1f - 1.0f) * 2.0f)) /
                                std::sqrt((1.1f - 1.0f) * (1.1f - 1.0f) * 2.0f))},
          Vec2{1.0f, 1.0f}}},
        {"signed distance exactly r", &square, 1.25f, 0.5f, 0.25f, {}},
        {"outside the edge",
         &square,
         1.125f,
         0.5f,
         0.25f,
         {1, Vec2{0.125f, 0.0f}, Vec2{1.0f, 0.5f}}},
        {"corner touching exactly r", &square, 1.375f, 1.5f, 0.625f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FootprintContact got = c.collider->disk_contact(c.x, c.z, c.r);
        EXPECT_EQ(got.hit, c.expected.hit);
        if (c.expected.hit == 1) {
            EXPECT_EQ(got.push, c.expected.push);
            EXPECT_EQ(got.point, c.expected.point);
        }
    }
}

TEST(DiskContact, InsideCentrePushedBeyondTheNearerEdge) {
    // 0.2 from the edge x = 0 and 0.3 from the edge x = 0.5.
    const Collider c = square_collider(0.0f, -2.0f, 0.5f, 2.0f);
    // The nearer edge has the signed distance -0.2, so the push is 0.4 + 0.2 = 0.6 toward -x. It
    // moves the centre from 0.2 to -0.4, a full radius outside the edge.
    const FootprintContact got = c.disk_contact(0.2f, 0.0f, 0.4f);
    ASSERT_EQ(got.hit, 1u);
    EXPECT_FLOAT_EQ(got.push.x, -(0.4f + 0.2f));
    EXPECT_EQ(got.push.z, 0.0f);
    EXPECT_EQ(got.point, (Vec2{0.2f, 0.0f}));
}

TEST(ContactRole, StepReachAndHead) {
    MoverBody body{0.4f, 1.8f, 0.5f, 0.3f, 0.2f, 0.7f, 20.0f, 6.0f, 1.0f};
    // Sets just the bottom, top and upness, the collider fields that contact_role reads; the
    // footprint plays no part.
    auto level = [](float bottom, float top) {
        Collider c;
        c.bottom = bottom;
        c.top = TopPlane{0.0f, 0.0f, top};
        c.upness = 1.0f;
        return c;
    };
    Collider steep = level(0.0f, 0.0f);
    steep.top = TopPlane{2.0f, 0.0f, 10.25f};  // at x = -5: 0.25
    steep.upness = top_upness(steep.top);
    struct Case {
        const char* name;
        Collider c;
        float feet;
        ContactRole expected;
    };
    // The body is 1.8 high with a level step of 0.5, so feet at 10 reach 10.5 and the head limit
    // is 11.799. The steep top is at 0.25: a steep step of 0.2 falls short from feet at 0 but
    // reaches 0.3 from feet at 0.1.
    const Case cases[] = {
        {"top exactly at the step supports", level(0.0f, 10.5f), 10.0f, ContactRole::support},
        {"a little higher blocks", level(0.0f, 10.5001f), 10.0f, ContactRole::blocks},
        {"bottom exactly below the head margin", level((10.0f + 1.8f) - 0.001f, 13.0f), 10.0f,
         ContactRole::ceiling},
        {"bottom just under the head margin blocks", level(11.79f, 13.0f), 10.0f,
         ContactRole::blocks},
        {"steep top uses the steep step", steep, 0.0f, ContactRole::blocks},
        {"steep top within the steep step", steep, 0.1f, ContactRole::support},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contact_role(c.c, Vec2{-5.0f, 0.0f}, c.feet, body), c.expected);
    }
}

TEST(VisitSolids, EachColliderOnceOnlySolidsAndWithinWidenedBounds) {
    CollisionWorld w = two_position_world();
    // Collider 0 spans broad cells (0, 0) and (1, 0); collider 1 is off; collider 2 lies far
    // from the body but in the same cell.
    w.colliders = {square_collider(2.0f, 2.0f, 12.0f, 6.0f),
                   square_collider(3.0f, 3.0f, 5.0f, 5.0f),
                   square_collider(7.0f, 7.0f, 7.9f, 7.9f)};
    w.colliders[1].active_kind = ColliderKind::off;
    const BroadEntry e0{{2.0f, 2.0f, 12.0f, 6.0f}, 0, 0, 0};
    const BroadEntry e1{{3.0f, 3.0f, 5.0f, 5.0f}, 1, 0, 0};
    const BroadEntry e2{{7.0f, 7.0f, 7.9f, 7.9f}, 2, 0, 0};
    // Collider 0 is listed twice, once for each broad cell it spans, and both entries name column
    // 0 as their first. Cell 0 owns the first three entries and cell 1 the fourth.
    w.solid_entries = {e0, e1, e2, e0};
    w.broad_entries = w.solid_entries;
    w.broad_cells[0] = BroadCell{0, 1.0f, 1.0f, 3, 0, 1};
    w.broad_cells[1] = BroadCell{3, 1.0f, 1.0f, 1, 0, 1};
    for (std::size_t i = 2; i < w.broad_cells.size(); ++i) w.broad_cells[i].first = 4;

    std::vector<std::uint32_t> seen;
    Vec2 centre{7.5f, 4.0f};
    // x from 6.5 to 8.5 covers columns 0 and 1, so the visit meets collider 0 twice. The entry in
    // column 1 is skipped because its first column is 0. Collider 2 widened by 0.5 starts at z =
    // 6.5, beyond the centre.
    visit_solids(w, centre, 0.5f, 1.0f, [&](std::uint32_t i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0}));

    // In one cell only: the far collider's widened bounds hold a body close to it.
    seen.clear();
    centre = Vec2{6.6f, 6.4f};
    // Here the range is one cell, which takes the path without the duplicate test. Collider 2
    // widened by 0.7 starts at 6.3 on both axes and so holds (6.6, 6.4).
    visit_solids(w, centre, 0.7f, 0.5f, [&](std::uint32_t i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 2}));

    // A handler that moves the body changes which later entries hold it.
    seen.clear();
    centre = Vec2{6.6f, 6.4f};
    visit_solids(w, centre, 0.7f, 0.5f, [&](std::uint32_t i) {
        seen.push_back(i);
        // The visit holds the centre by reference, so the test for collider 2 sees x = 1, left of
        // its widened bound 6.3. The range of cells was fixed at the start and does not follow.
        centre.x = 1.0f;
    });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0}));
}

}  // namespace
}  // namespace qm::move

namespace qm::move {
namespace {

TEST(VisitSolids, PlatformCollidersOnlyWhereDynamicCellsAreMarked) {
    CollisionWorld w = two_position_world();
    w.colliders = {square_collider(70.0f, 2.0f, 74.0f, 6.0f)};
    w.platforms.platforms.resize(1);
    w.platforms.columns = 16;
    w.platforms.rows = 8;
    // Grid cell 1 (64 to 128 m along x) holds the collider.
    w.platforms.grid_starts.assign(16 * 8 + 1, 1);
    // A grid cell owns the entries from its own start up to the next one. Starts of 0, 0, 1, 1 and
    // so on leave cell 0 empty, give cell 1 the single entry and leave the rest empty.
    w.platforms.grid_starts[0] = 0;
    w.platforms.grid_starts[1] = 0;
    w.platforms.grid_entries = {PlatformCellEntry{1, {70.0f, 2.0f, 74.0f, 6.0f}, 0, 1, 0}};
    for (std::size_t i = 2; i < w.broad_cells.size(); ++i) w.broad_cells[i].first = 0;

    std::vector<std::uint32_t> seen;
    // With w = 0.55 the x range is 71.45 to 72.55, which covers broad columns 8 and 9; both belong
    // to platform grid column 1.
    const Vec2 centre{72.0f, 4.0f};
    visit_solids(w, centre, 0.5f, 0.55f, [&](std::uint32_t i) { seen.push_back(i); });
    EXPECT_TRUE(seen.empty());

    // One marked cell in the range is enough: column 8 stays clear and is passed over, then column
    // 9 triggers a single walk of the platform grid.
    w.dynamic_cells[0] = std::uint64_t{1} << 9;  // broad cell (9, 0)
    visit_solids(w, centre, 0.5f, 0.55f, [&](std::uint32_t i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0}));
}

}  // namespace
}  // namespace qm::move
