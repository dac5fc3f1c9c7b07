// test-labels: session_events
#include "qm_client/walk/session/lay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "qm_client/walk/session/testing/session_rig.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::lay {
namespace {

// Serves two ends here: as a radius it must still give a usable grid size, and as a height it
// marks a point without ground. NaN never compares equal, not even to itself, so holes are checked
// with std::isnan or by counting triangles.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::array<float, 4> kRed{1.0f, 0.0f, 0.0f, 0.5f};

// The zeros are width, heading and angle, in the order of Shape's fields; the last value marks a
// full circle, so the angle stays 0.
Shape disc(float radius, float x = 0.0f, float z = 0.0f) { return Shape{x, z, radius, 0.0f, 0, 0, true}; }

// lay_on_ground appends to the vector it is given. A fresh one for each call makes the size of the
// result the triangle count of this band alone.
std::vector<GroundTriangle> band(const LayGrid& grid, const Shape& shape, float s0, float s1, float r0, float r1,
                                 std::array<float, 4> colour = kRed) {
    std::vector<GroundTriangle> out;
    lay_on_ground(grid, shape, s0, s1, r0, r1, colour, out);
    return out;
}

TEST(LayTest, GridSizesFollowTheShape) {
    struct Case {
        const char* name;
        Shape shape;
        GridSize size;
    };
    // The expected sizes fit cells of half a metre, rounded up and then held to the limits. The 90
    // degree sector of 4 m has 4 / 0.5 = 8 rows, and its arc of 6.28 m gives 12.6, so 13 steps.
    // The 10 m disc has 20 rows, but its 62.8 m around would need 126 steps and stops at 96.
    const Case cases[] = {
        {"a tiny disc counts as a quarter metre", disc(0.1f), {1, 16}},
        {"a wide disc has 32 rows at most", disc(20.0f), {32, 96}},
        {"a disc of 10 m has 96 steps at most", disc(10.0f), {20, 96}},
        {"a 90 degree sector of 4 m", Shape{0, 0, 4.0f, 0.0f, 0, 90, false}, {8, 13}},
        {"a strip 3 m wide and 6 m long", Shape{0, 0, 6.0f, 3.0f, 0, 0, false}, {12, 6}},
        {"a sector without an angle", Shape{0, 0, 4.0f, 0.0f, 0, 0, false}, {8, 1}},
        {"a radius that is not a number", Shape{0, 0, kNaN, 0.0f, 0, 0, true}, {1, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid_size(c.shape), c.size);
    }
}

TEST(LayTest, StripsRunFromTheCentreAlongTheHeading) {
    const Shape east{10.0f, 20.0f, 6.0f, 3.0f, 0, 0, false};
    const GridSize size = grid_size(east);
    // Heading 0 points along +x. Row 12 is the far end, 6 m out at x = 16, and step 0 is the edge
    // half the width to the side, z = 20 - 1.5 = 18.5.
    const auto far_left = grid_point(east, size, 12.0, 0.0);
    EXPECT_NEAR(far_left.x, 16.0, 1e-9);
    EXPECT_NEAR(far_left.z, 18.5, 1e-9);
    const auto near_right = grid_point(east, size, 0.0, 6.0);
    EXPECT_NEAR(near_right.x, 10.0, 1e-9);
    EXPECT_NEAR(near_right.z, 21.5, 1e-9);
    // 16384 of 65536 is a quarter turn, which points along +z. Step 3 of 6 lies on the centre
    // line, so the tip moves by the length alone, from z = 20 to 26.
    const Shape north{10.0f, 20.0f, 6.0f, 3.0f, 16384, 0, false};
    const auto tip = grid_point(north, size, 12.0, 3.0);
    EXPECT_NEAR(tip.x, 10.0, 1e-9);
    EXPECT_NEAR(tip.z, 26.0, 1e-9);
    // A sector spans its angle around the heading.
    const Shape sector{0, 0, 4.0f, 0.0f, 16384, 90, false};
    // The sector is centred on a quarter turn, so its 90 degrees run from 45 to 135 and step 0
    // lies at pi / 4.
    const auto first = grid_point(sector, grid_size(sector), 8.0, 0.0);
    EXPECT_NEAR(std::atan2(first.z, first.x), std::numbers::pi / 4, 1e-9);
}

TEST(LayTest, BandsCoverTheirRowsAndSteps) {
    const Shape shape = disc(2.0f);
    const LayGrid flat = flat_grid(shape, 7.0f);
    ASSERT_EQ(flat.rows, 4u);
    ASSERT_EQ(flat.steps, 26u);
    // A band without extent in either direction, or with a colour of alpha 0, must add no triangle
    // at all, not degenerate ones.
    EXPECT_TRUE(band(flat, shape, 0.0f, 1.0f, 0.5f, 0.5f).empty());
    EXPECT_TRUE(band(flat, shape, 0.3f, 0.3f, 0.0f, 1.0f).empty());
    EXPECT_TRUE(band(flat, shape, 0.0f, 1.0f, 0.0f, 1.0f, {1, 1, 1, 0}).empty()) << "alpha 0";

    // Fractions 0.5 to 1 of 4 rows are row cells 2 and 3. Each has 26 cells of two triangles, 104
    // in all, with radii from 1 m to 2 m.
    const auto outer = band(flat, shape, 0.0f, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(outer.size(), 2u * 26u * 2u) << "row cells 2 and 3";
    for (const GroundTriangle& t : outer) {
        EXPECT_EQ(t.colour, kRed);
        for (const auto& v : t.vertices) {
            const double rho = std::hypot(v[0], v[2]);
            EXPECT_GE(rho, 1.0 - 1e-9);
            EXPECT_LE(rho, 2.0 + 1e-9);
            EXPECT_EQ(v[1], 7.0) << "a flat grid lies at its height";
        }
    }
    // Out-of-range fractions are clamped.
    EXPECT_EQ(band(flat, shape, -1.0f, 2.0f, -1.0f, 2.0f).size(), 4u * 26u * 2u);
}

TEST(LayTest, ACutCellIsInterpolatedAndAMissingCornerLeavesAHole) {
    const Shape shape = disc(2.0f);
    LayGrid grid = flat_grid(shape, 0.0f);
    for (std::uint64_t j = 0; j <= grid.rows; ++j) {
        // Heights are stored row by row with steps + 1 points in a row, 27 here, because both ends
        // of the step range have a point. The height rises by 0.01 a step, gentle enough for the
        // coarse cells to be drawn.
        for (std::uint64_t k = 0; k <= grid.steps; ++k) grid.heights[j * (grid.steps + 1) + k] = 0.01f * k;
    }
    // Steps 0 to 1.5 of row cell 0: a whole cell and half of the next.
    const auto cut = band(grid, shape, 0.0f, 1.5f / 26.0f, 0.0f, 0.25f);
    ASSERT_EQ(cut.size(), 4u);
    // Each cell gives two triangles, so index 2 is the first one of the second, cut cell. Its
    // vertex 1 lies on the cut at step 1.5, where the height is halfway between 0.01 and 0.02. The
    // check depends on the order in which triangles and vertices are written.
    EXPECT_NEAR(cut[2].vertices[1][1], 0.015, 1e-7) << "the cut lies between the heights of steps 1 and 2";

    // The index is 2 * 27 + 5 = 59. The point is a corner of the cells at rows 1 and 2 and steps 4
    // and 5, so 4 of the 104 cells go.
    grid.heights[2 * (grid.steps + 1) + 5] = kNaN;  // a grid point inside: four cells touch it
    EXPECT_EQ(band(grid, shape, 0.0f, 1.0f, 0.0f, 1.0f).size(), (4u * 26u - 4u) * 2u);
}

TEST(LayTest, SteepCellsDrawOnlyTheirFlatRefinedParts) {
    const Shape shape = disc(2.0f);
    LayGrid grid = flat_grid(shape, 0.0f);
    grid.heights[1] = 5.0f;  // row 0, step 1: the cells at steps 0 and 1 of row 0 are steep
    // The band ends at step 1.9 and so reaches into both steep cells. Neither has an entry in
    // refined, so nothing is left to draw.
    EXPECT_EQ(band(grid, shape, 0.0f, 1.9f / 26.0f, 0.0f, 0.25f).size(), 0u) << "not refined: skipped";

    // Five by five points span four by four sub-cells. Losing the one at the far corner leaves 15,
    // with two triangles each. The band stops at step 0.9, which cuts the last column of sub-cells
    // but still touches it and stays out of the steep cell at step 1.
    std::array<float, 25> fine{};
    fine.fill(1.0f);
    fine[24] = kNaN;  // the sub-cell at its far corner has no ground
    grid.refined[{0, 0}] = fine;
    const auto drawn = band(grid, shape, 0.0f, 0.9f / 26.0f, 0.0f, 0.25f);
    EXPECT_EQ(drawn.size(), 15u * 2u);
    for (const auto& t : drawn) {
        // The heights come from the fine samples at 1, not from the coarse corners at 0 and 5.
        for (const auto& v : t.vertices) EXPECT_EQ(v[1], 1.0);
    }
}

TEST(LayTest, AGridThatDoesNotHoldItsSizeLaysNothing) {
    const Shape shape = disc(2.0f);
    LayGrid grid = flat_grid(shape, 0.0f);
    // 4 rows and 26 steps need 5 * 27 = 135 heights. With 134 the whole grid is refused, even
    // though most cells still have their corners.
    grid.heights.pop_back();
    EXPECT_TRUE(band(grid, shape, 0.0f, 1.0f, 0.0f, 1.0f).empty());
}

TEST(LayTest, SamplingFollowsTheGroundAndRefinesSteepCells) {
    const CollisionWorld& world = session_testing::block_world();
    const LayGrid flat = sample_grid(world, disc(3.0f, 100.0f, 400.0f), 10.0f);
    for (const float h : flat.heights) EXPECT_EQ(h, packgen::kGroundHeight);
    EXPECT_TRUE(flat.refined.empty());

    const LayGrid off = sample_grid(world, disc(1.0f, 5000.0f, 5000.0f), 10.0f);
    for (const float h : off.heights) EXPECT_TRUE(std::isnan(h)) << "no ground off the continent";

    // Across the block's wall, a metre thick and 4 m above the ground: the grid starts on its
    // top and finds the ground beside it, and the cells across its edges are sampled finely.
    const float top = packgen::kGroundHeight + 4.0f;
    const LayGrid wall = sample_grid(world, disc(2.0f, 205.0f, 300.5f), top);
    // Index 0 is row 0, step 0, the centre of the disc, which lies on top of the wall.
    EXPECT_EQ(wall.heights[0], top);
    EXPECT_FALSE(wall.refined.empty());
    bool low = false;
    bool high = false;
    // One refined cell may lie wholly on one level, so both levels are looked for across all of
    // them.
    for (const auto& [cell, fine] : wall.refined) {
        for (const float h : fine) {
            low = low || h == packgen::kGroundHeight;
            high = high || h == top;
        }
    }
    EXPECT_TRUE(low && high) << "the fine samples find both levels";
}

TEST(LayTest, TheSamplerYieldsOneLaidAreaForEachAreaItem) {
    namespace we = walk::world_event;
    // Items 1 and 3 carry an area and 0 and 2 do not, so the sampler has to skip both before the
    // first area and between two. It keeps a span of the items and a pointer to the world, so both
    // must outlive it.
    std::vector<we::CombatItem> items(4);
    items[1].area = we::AreaEffect{1.0f, 100.0f, 10.0f, 400.0f, 2.0f, 0.0f, 0, 0, true};
    items[3].area = we::AreaEffect{1.0f, 90.0f, 10.0f, 400.0f, 6.0f, 3.0f, 0, 0, false};
    GroundSampler sampler = sample_ground_around(session_testing::block_world(), items);
    const auto first = sampler.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->x, 100.0f);
    // The sampled grid has the size of its own item's shape: a radius of 2 m gives 4 rows, and the
    // strip's width of 3 m gives 6 steps below.
    EXPECT_EQ(first->grid->rows, 4u);
    const auto second = sampler.next();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->width, 3.0f);
    EXPECT_EQ(second->grid->steps, 6u);
    EXPECT_FALSE(sampler.next().has_value());
}

}  // namespace
}  // namespace qm::lay
