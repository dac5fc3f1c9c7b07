// test-labels: continent
#include "qm_render/world/arcs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qm::world {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The defaults used across these tests give a ring whose edges lie half a width either side of the
// radius, at 1.5 and 2.5, centred 10 above the origin.
GroundArc arc(float sweep, float start = 0.0f) {
    GroundArc a;
    a.colour = {1.0f, 0.5f, 0.25f, 0.75f};
    a.position = {100.0, 10.0, -50.0};
    a.radius = 2.0f;
    a.width = 1.0f;
    a.start = start;
    a.sweep = sweep;
    return a;
}

// One segment covers at most 0.105 radians: a full turn gives 6.283 / 0.105 = 59.8, rounded up to
// 60, and a sweep of -1 gives 9.5, rounded up to 10, because only its size counts.
TEST(GroundArcs, SegmentsFollowTheSweep) {
    struct Case {
        const char* name;
        float sweep;
        std::uint32_t segments;
    };
    const Case cases[] = {
        {"no sweep still makes a degenerate quad", 0.0f, 1},
        {"a full ring", 2.0f * kPi, 60},
        {"backwards", -1.0f, 10},
        {"a huge sweep is capped", 100.0f, 64},
        {"not a number", std::nanf(""), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arc_segments(c.sweep), c.segments);
        const GroundArc a = arc(c.sweep);
        // The sweep that is not a number is checked for its segment count alone, and no mesh is
        // built from it.
        if (std::isfinite(c.sweep)) {
            EXPECT_EQ(ground_arc_vertices({&a, 1}, {}, {}).size(), 6u * c.segments);
        }
    }
}

TEST(GroundArcs, RingsSitOnTheirHeightsCameraRelative) {
    // Ten segments of six vertices share the sweep of -1, so each step turns by -0.1 and the first
    // one ends at 0.4.
    GroundArc a = arc(-1.0f, 0.5f);
    const std::vector<ColouredVertex> v = ground_arc_vertices({&a, 1}, {}, {100.0, 9.0, -50.0});
    ASSERT_EQ(v.size(), 60u);
    // The first triangle: inner and outer at the start angle, then outer at the first step back.
    EXPECT_NEAR(v[0].position[0], 1.5f * std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(v[0].position[2], 1.5f * std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(v[1].position[0], 2.5f * std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(v[2].position[0], 2.5f * std::cos(0.4f), 1e-5f);
    // The height is 10 - 9 from the camera, plus the 0.06 lift over flat heights.
    EXPECT_FLOAT_EQ(v[0].position[1], 1.06f);
    EXPECT_EQ(v[0].colour, (Vec4{1.0f, 0.5f, 0.25f, 0.75f}));
    // The last vertex lies at the end of the sweep.
    EXPECT_NEAR(v[59].position[0], 1.5f * std::cos(-0.5f), 1e-5f);
}

TEST(GroundArcs, HeightsInterpolateBySixteenthsOfATurn) {
    GroundArc a = arc(0.0f);
    // Only the last of the sixteen heights is raised, so the samples past 15/16 of a turn must
    // blend back towards height 0, across the wrap.
    a.heights[15] = 1.0f;
    const float turn = 2.0f * kPi;
    EXPECT_NEAR(arc_height(a, turn * 13.0f / 16.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(arc_height(a, turn * 14.0f / 16.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(arc_height(a, turn * 14.5f / 16.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(arc_height(a, turn * 15.0f / 16.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(arc_height(a, turn * 15.5f / 16.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(arc_height(a, turn * 15.9999f / 16.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(arc_height(a, -turn / 32.0f), 0.5f, 1e-5f) << "negative angles wrap";
}

TEST(GroundArcs, TimedEffectsFollowTheArcsRaisedAndTheMeshIsCapped) {
    const GroundArc a = arc(0.0f);
    const ArcTriangle t{{0.1f, 0.2f, 0.3f, 0.4f}, {1.0, 1.0, 1.0}, {2.0, 1.0, 1.0}, {1.0, 1.0, 2.0}};
    const auto v = ground_arc_vertices({&a, 1}, {&t, 1}, {1.0, 1.0, 1.0});
    // The arc without sweep still takes six vertices, so the effect's three start at index 6.
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[6].position, (Vec3{0.0f, 0.08f, 0.0f}));
    EXPECT_EQ(v[7].colour, (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
    // A full ring takes 360 vertices and the mesh holds 49152, so the 137th ring is cut short and
    // the ten effects find no room.
    const std::vector<GroundArc> many(9000, arc(2.0f * kPi));
    const std::vector<ArcTriangle> effects(10, t);
    EXPECT_EQ(ground_arc_vertices(many, effects, {}).size(), kArcMeshVertices);
    EXPECT_EQ(kArcMeshVertices * sizeof(ColouredVertex), 0x150000u);
}

TEST(Solids, TheFirst256Or512TrianglesWithOpacityClamped) {
    // With 600 triangles both limits, 256 and 512, cut the list.
    std::vector<WorldTriangle> triangles(600);
    triangles[0].opacity = 1.7f;
    triangles[1].opacity = -0.2f;
    triangles[0].a = {5.0, 6.0, 7.0};
    EXPECT_EQ(solid_vertices(triangles, {}, false).size(), 256u * 3);
    EXPECT_EQ(solid_vertices(triangles, {}, true).size(), 512u * 3);
    const auto v = solid_vertices(triangles, {1.0, 1.0, 1.0}, false);
    // Vertices 0 and 3 each open a triangle, so they carry the two opacities that are out of
    // range.
    EXPECT_EQ(v[0].colour[3], 1.0f);
    EXPECT_EQ(v[3].colour[3], 0.0f);
    EXPECT_EQ(v[0].position, (Vec3{4.0f, 5.0f, 6.0f}));
}

}  // namespace
}  // namespace qm::world
