// test-labels: move
#include "qm_move/steep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_move/primitives.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/world.hpp"

namespace qm {
namespace {

// The block's steep slope in tile (1, 0) rises 2 m per metre from x = 640 to 672, for
// z 64 to 448; the ground before it is flat at 10.
constexpr float kFoot = 640.0f;

class SteepClip : public ::testing::Test {
  protected:
    static const CollisionWorld& world() { return move_testing::sample_world(); }

    static MoverBody body() {
        MoverBody b;
        b.min_ground_upness = 0.7f;
        return b;
    }

    // The clipped target and checks that the sample is the terrain under it.
    static Position clip(Position start, Position target) {
        TerrainSample terrain;
        move::clip_to_steep_terrain(world(), terrain, start, target, body());
        EXPECT_EQ(terrain, move::terrain_sample(world(), target.x, target.z));
        EXPECT_EQ(target.y, start.y);
        return target;
    }
};

float below(float v) { return std::nextafter(v, -std::numeric_limits<float>::infinity()); }

TEST_F(SteepClip, MovesAgainstTheSlope) {
    struct Case {
        const char* name;
        Position start;
        Position target;
        Position want;
    };
    const Case cases[] = {
        {"no wall on the way",
         {600.0f, 10.0f, 201.0f},
         {610.0f, 3.0f, 205.0f},
         {610.0f, 10.0f, 205.0f}},
        {"start equal to the target",
         {630.5f, 10.0f, 201.0f},
         {630.5f, 10.0f, 201.0f},
         {630.5f, 10.0f, 201.0f}},
        // Standing on the ground the whole steep triangle is a wall. Beside the foot the
        // sample rounds onto the slope, so the foot itself is the nearest allowed point.
        {"standing: stops at the foot",
         {630.0f, 10.0f, 201.0f},
         {650.0f, 10.0f, 201.0f},
         {kFoot, 10.0f, 201.0f}},
        {"standing: the foot itself is wall",
         {630.0f, 10.0f, 201.0f},
         {640.001f, 10.0f, 201.0f},
         {kFoot, 10.0f, 201.0f}},
        // Five millimetres up, the slope is a wall only from its contour at 640.0025.
        {"in the air: short of the contour",
         {630.0f, 10.005f, 201.0f},
         {640.001f, 10.005f, 201.0f},
         {640.001f, 10.005f, 201.0f}},
        {"in the air: steep target beside walkable ground",
         {630.0f, 10.005f, 201.0f},
         {below(kFoot), 10.005f, 201.0f},
         {below(below(kFoot)), 10.005f, 201.0f}},
        {"two metres up: stops at the contour",
         {630.0f, 12.0f, 201.0f},
         {650.0f, 12.0f, 201.0f},
         {641.0f, 12.0f, 201.0f}},
        {"at an angle: slides along the contour",
         {630.0f, 12.0f, 200.5f},
         {650.0f, 12.0f, 202.5f},
         {641.0f, 12.0f, 202.5f}},
        // The contour piece of one triangle ends at z = 207; the rest of the move starts
        // again from that vertex and slides on along the next triangle's piece.
        {"at an angle: slides on past a polygon vertex",
         {640.5f, 12.0f, 205.0f},
         {641.5f, 12.0f, 207.5f},
         {641.0f, 12.0f, 207.5f}},
        {"along the contour from on it",
         {641.0f, 12.0f, 201.0f},
         {641.0f, 12.0f, 211.0f},
         {641.0f, 12.0f, 211.0f}},
        {"away from the contour from on it",
         {641.0f, 12.0f, 201.0f},
         {630.0f, 12.0f, 201.0f},
         {630.0f, 12.0f, 201.0f}},
        {"into the slope from on the contour",
         {641.0f, 12.0f, 201.0f},
         {660.0f, 12.0f, 201.0f},
         {641.0f, 12.0f, 201.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clip(c.start, c.target), c.want);
    }
}

TEST_F(SteepClip, AStayingMoveKeepsTheStartSample) {
    TerrainSample terrain;
    Position target{641.0f, 99.0f, 201.0f};
    move::clip_to_steep_terrain(world(), terrain, Position{641.0f, 12.0f, 201.0f}, target, body());
    EXPECT_EQ(target, (Position{641.0f, 12.0f, 201.0f}));
    EXPECT_EQ(terrain, move::terrain_sample(world(), 641.0f, 201.0f));
}

}  // namespace
}  // namespace qm
