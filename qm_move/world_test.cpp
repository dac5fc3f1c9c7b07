// test-labels: move
#include "qm_move/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace qm {
namespace {

// Both windings start at (0, 0) and cover the same 2 by 2 square. The kind is not the collider's
// default, so a kind that was not copied would show.
Prism square(bool clockwise) {
    Prism p;
    p.id = 1;
    p.vertex_count = 4;
    if (clockwise) {
        p.vertices = {Vec2{0, 0}, Vec2{0, 2}, Vec2{2, 2}, Vec2{2, 0}};
    } else {
        p.vertices = {Vec2{0, 0}, Vec2{2, 0}, Vec2{2, 2}, Vec2{0, 2}};
    }
    p.y_min = -1.0f;
    p.top = TopPlane{0.0f, 0.0f, 3.0f};
    p.kind = PrismKind::climb_surface;
    return p;
}

TEST(CollisionWorldCollider, EitherWindingGivesTheSameOutwardNormals) {
    // Sets are compared because the two windings visit the edges in different order. They also
    // treat 0.0 and -0.0 as one key, which matters since flipping the sign can produce a negative
    // zero.
    std::set<std::pair<float, float>> normals[2];
    for (int w = 0; w < 2; ++w) {
        const Collider c = Collider::from_prism(square(w == 0));
        ASSERT_EQ(c.vertex_count, 4);
        for (int i = 0; i < 4; ++i) {
            const ColliderEdge& e = c.edges[static_cast<std::size_t>(i)];
            normals[w].insert({e.nx, e.nz});
            // Every side is 2 long, so the inverse square is exactly 1/4.
            EXPECT_EQ(e.inv_length_sq, 0.25f);
            // Outward: the square's centre lies behind every edge.
            EXPECT_LT((1.0f - e.x) * e.nx + (1.0f - e.z) * e.nz, 0.0f);
        }
        // Slots past the vertex count keep their default values.
        EXPECT_EQ(c.edges[4], ColliderEdge{});
    }
    EXPECT_EQ(normals[0], normals[1]);
    // Four distinct normals rule out two sets that agree only because normals collapsed.
    EXPECT_EQ(normals[0].size(), 4u);
}

TEST(CollisionWorldCollider, KeepsKindPlaneAndBottomAndHasNoOwner) {
    Prism p = square(false);
    // The slopes have exactly representable squares, 0.25 and 0.0625, so the expected upness can
    // be compared without a tolerance.
    p.top = TopPlane{0.5f, -0.25f, 4.0f};
    const Collider c = Collider::from_prism(p);
    EXPECT_EQ(c.bottom, -1.0f);
    EXPECT_EQ(c.top, p.top);
    EXPECT_EQ(c.upness, 1.0f / std::sqrt((0.25f + 1.0f) + 0.0625f));
    EXPECT_EQ(c.kind, ColliderKind::climb_surface);
    EXPECT_EQ(c.active_kind, ColliderKind::climb_surface);
    EXPECT_EQ(c.owner, kNoOwner);
    EXPECT_EQ(c.is_cylinder, 0);
    EXPECT_EQ(c.radius, 0.0f);
    // The first edge runs from (0, 0) to (2, 0), so outward is towards negative z.
    EXPECT_EQ(c.edges[0].nx, 0.0f);
    EXPECT_EQ(c.edges[0].nz, -1.0f);
}

// The last case differs from 2 by a single float step, which shows that no tolerance is applied.
// The subnormal case is finite and bit-identical, so it counts as flat.
TEST(CollisionWorldCell, FlatNeedsOneBitPatternThatIsNotNegativeZero) {
    struct Case {
        const char* name;
        std::array<float, 4> h;
        bool flat;
    };
    const Case cases[] = {
        {"all zero", {0.0f, 0.0f, 0.0f, 0.0f}, true},
        {"all negative zero", {-0.0f, -0.0f, -0.0f, -0.0f}, false},
        {"zero and negative zero", {0.0f, -0.0f, 0.0f, 0.0f}, false},
        {"subnormal", {1e-40f, 1e-40f, 1e-40f, 1e-40f}, true},
        {"negative height", {-3.5f, -3.5f, -3.5f, -3.5f}, true},
        {"one corner differs", {2.0f, 2.0f, 2.0f, 2.0000002f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerrainCell cell = move::terrain_cell(c.h);
        // Checks the flag as well as the function, since terrain_cell is what stores the result.
        EXPECT_EQ((cell.flags & kCellFlat) != 0, c.flat);
        EXPECT_EQ(move::flat_corners(c.h), c.flat);
    }
}

TEST(CollisionWorldCell, TriangleUpnessFromTheirOwnCorners) {
    // h00 = 0, h10 = 4, h01 = 0, h11 = 4: both triangles rise 4 m along x over 4 m.
    TerrainCell cell = move::terrain_cell({0.0f, 4.0f, 0.0f, 4.0f});
    EXPECT_EQ(cell.upness[0], 1.0f / std::sqrt(0.0f + (1.0f + 1.0f)));
    EXPECT_EQ(cell.upness[1], cell.upness[0]);
    // Equal slopes in both triangles do not make a cell flat; the heights themselves must match.
    EXPECT_EQ(cell.flags, 0);
    // Only h11 raised: the lower triangle stays level, the upper one tilts both ways.
    cell = move::terrain_cell({1.0f, 1.0f, 1.0f, 3.0f});
    EXPECT_EQ(cell.upness[0], 1.0f);
    // The upper triangle rises by 2 over 4 metres on both axes, so each slope is 0.5 and its
    // square 0.25.
    EXPECT_EQ(cell.upness[1], 1.0f / std::sqrt(0.25f + (0.25f + 1.0f)));
    EXPECT_EQ(cell.collider_upness, std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace qm
