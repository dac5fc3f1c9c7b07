// test-labels: move
#include "qm_move/prepass.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_formats/plant.hpp"
#include "qm_move/contacts.hpp"
#include "qm_move/dynamic.hpp"
#include "qm_move/tables.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;
using continent::PathPose;

// The walking body without gravity.
MoverBody body() {
    MoverBody b = move_testing::walker_body();
    b.gravity = 0.0f;
    return b;
}

// Poses the block's platform between two given poses, as the tick's advance would.
void pose(CollisionWorld& w, PathPose previous, PathPose current) {
    MovingPlatform& p = w.platforms.platforms.at(0);
    const auto& headings = move::heading_table();
    p.previous = previous;
    p.current = current;
    p.facing = headings[current.heading];
    // The cast wraps the difference to 16 bits, so going from heading 49152 to 0 is a quarter turn
    // of 16384.
    p.turn = headings[static_cast<std::uint16_t>(current.heading - previous.heading)];
    // The colliders have to follow the new pose, because the pass tests their shapes as well as
    // reading the platform record.
    w.platforms.place_colliders(w.colliders);
    dynamic::rebuild_dynamic_cells(w);
}

MoveState standing(Position at, bool grounded, std::optional<std::uint64_t> platform) {
    MoveState s;
    s.position = at;
    s.grounded = grounded;
    s.platform = platform;
    return s;
}

TEST(CarryAndResolve, RidingPlatforms) {
    struct Case {
        const char* name;
        PathPose previous;
        PathPose current;
        MoveState state;
        Position want;
        std::optional<std::uint64_t> platform;
    };
    const PathPose start{{300.0f, 10.5f, 300.0f}, 0};
    // In the first case x is 300.5 + 1 = 301.5 and y is 10.5 + 0.5 = 11; airborne, y stays 12. The
    // quarter turn takes the offset (2, 0) to (0, 2). Id 99 names no platform, so that body isn't
    // moved.
    const Case cases[] = {
        {"grounded rides along and up",
         start,
         {{301.0f, 11.0f, 300.0f}, 0},
         standing({300.5f, 10.5f, 300.5f}, true, pg::kPlatformId),
         {301.5f, 11.0f, 300.5f},
         pg::kPlatformId},
        {"airborne rides along only",
         start,
         {{301.0f, 11.0f, 300.0f}, 0},
         standing({300.5f, 12.0f, 300.5f}, false, pg::kPlatformId),
         {301.5f, 12.0f, 300.5f},
         pg::kPlatformId},
        {"a quarter turn carries +x to +z",
         start,
         {{300.0f, 10.5f, 300.0f}, 16384},
         standing({302.0f, 10.5f, 300.0f}, true, pg::kPlatformId),
         {300.0f, 10.5f, 302.0f},
         pg::kPlatformId},
        {"an unknown platform is cleared",
         start,
         {{301.0f, 11.0f, 300.0f}, 0},
         standing({250.0f, 10.0f, 250.0f}, true, 99),
         {250.0f, 10.0f, 250.0f},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionWorld w = move_testing::sample_world();
        pose(w, c.previous, c.current);
        const dynamic::CarryResult r = dynamic::carry_and_resolve(w, c.state, body());
        EXPECT_FALSE(r.pushed);
        // x and z may carry rounding from the turn's sine and cosine; heights are plain sums and
        // compare exactly.
        EXPECT_NEAR(r.state.position.x, c.want.x, 1e-4f);
        EXPECT_EQ(r.state.position.y, c.want.y);
        EXPECT_NEAR(r.state.position.z, c.want.z, 1e-4f);
        EXPECT_EQ(r.state.platform, c.platform);
        MoveState rest = r.state;
        // With position and platform put back, the comparison shows that the other fields came
        // through unchanged.
        rest.position = c.state.position;
        rest.platform = c.state.platform;
        EXPECT_EQ(rest, c.state);
    }
}

// With a radius of 0.5 the body reaches z 300.3, inside the wall that starts at z 300. It rides
// nothing and the wall is fixed, so the state comes back untouched.
TEST(CarryAndResolve, NothingMovedNearLeavesAnOverlapAlone) {
    const CollisionWorld w = move_testing::sample_world();
    const MoveState s = standing({205.0f, 10.0f, 299.8f}, true, std::nullopt);
    EXPECT_EQ(dynamic::carry_and_resolve(w, s, body()), (dynamic::CarryResult{s, false}));
}

TEST(CarryAndResolve, ACarriedBodyIsPushedOutOfAFixedWall) {
    // The deck moves from (300, 300) to just south of the wall at z 300..301.
    CollisionWorld w = move_testing::sample_world();
    // The carry of -95 in x and -4 in z puts the body at (205.5, 299.8), 0.2 from the wall face
    // with a radius of 0.5. Having been carried, it now reacts to fixed colliders.
    pose(w, {{300.0f, 10.5f, 300.0f}, 0}, {{205.0f, 10.5f, 296.0f}, 0});
    const MoveState s = standing({300.5f, 10.5f, 303.8f}, true, pg::kPlatformId);
    const dynamic::CarryResult r = dynamic::carry_and_resolve(w, s, body());
    EXPECT_TRUE(r.pushed);
    EXPECT_NEAR(r.state.position.x, 205.5f, 1e-4f);
    EXPECT_EQ(r.state.position.y, 10.5f);
    // Radius 0.5 plus the 0.001 margin, reached by a move of 0.301 away from the face.
    EXPECT_NEAR(r.state.position.z, 300.0f - 0.501f, 1e-4f);
    EXPECT_EQ(r.state.platform, pg::kPlatformId);
}

TEST(CarryAndResolve, RisingTopLiftsTheBody) {
    CollisionWorld w = move_testing::sample_world();
    pose(w, {{300.0f, 10.5f, 300.0f}, 0}, {{300.0f, 10.8f, 300.0f}, 0});
    const MoveState s = standing({301.0f, 10.5f, 301.0f}, true, std::nullopt);
    const dynamic::CarryResult r = dynamic::carry_and_resolve(w, s, body());
    EXPECT_FALSE(r.pushed);
    EXPECT_EQ(r.state.position, (Position{301.0f, 10.8f, 301.0f}));
}

// Starts each test with the trunk taken away, so that regrow can make it appear around a body
// already there.
class RegrownTrunk : public ::testing::Test {
  protected:
    void SetUp() override {
        world_ = move_testing::sample_world();
        trunk_ = *plant::tree_switch_id(0, 0, pg::kTreeGridIndex);
        const TrunkChange off{trunk_, 0.0f, 0.0f};
        ASSERT_TRUE(DynamicColliders::apply_changes(world_, {}, std::span(&off, 1)));
    }
    // Regrows the trunk in one batch, optionally taking its log away in the same batch.
    void regrow(bool log_on) {
        // A failed ASSERT in this helper leaves only regrow; the calling test carries on.
        const TrunkChange on{trunk_, 0.5f, 9.0f};
        const SwitchChange log{plant::log_switch_id(trunk_), log_on};
        ASSERT_TRUE(DynamicColliders::apply_changes(world_, std::span(&log, 1), std::span(&on, 1)));
    }
    CollisionWorld world_;
    std::uint64_t trunk_ = 0;
};

TEST_F(RegrownTrunk, PushesTheBodyOutToTheNearestFreeSide) {
    regrow(false);
    struct Case {
        const char* name;
        Position at;
        Position want;
    };
    // From 0.3 off the axis the way out along +x is 1.001 - 0.3 = 0.701, the shortest. On the axis
    // every sideways direction is 1.001 long, and the tie goes to +x because it was inserted
    // first.
    const Case cases[] = {
        {"beside the axis, straight away from it",
         {260.3f, 10.0f, 260.0f},
         {261.001f, 10.0f, 260.0f}},
        {"on the axis, along +x first", {260.0f, 10.0f, 260.0f}, {261.001f, 10.0f, 260.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const dynamic::CarryResult r =
            dynamic::carry_and_resolve(world_, standing(c.at, true, std::nullopt), body());
        EXPECT_TRUE(r.pushed);
        EXPECT_NEAR(r.state.position.x, c.want.x, 1e-4f);
        EXPECT_EQ(r.state.position.y, c.want.y);
        EXPECT_NEAR(r.state.position.z, c.want.z, 1e-4f);
    }
}

TEST_F(RegrownTrunk, ABlockedCandidateIsSkipped) {
    regrow(true);  // the log lies along +x from the trunk
    const Position at{260.3f, 10.0f, 260.0f};
    const dynamic::CarryResult r =
        dynamic::carry_and_resolve(world_, standing(at, true, std::nullopt), body());
    EXPECT_TRUE(r.pushed);
    EXPECT_FALSE(move::body_blocked(world_, r.state.position, body()));
    // Straight +x would end at 261.001, so a smaller x shows that another direction was taken.
    EXPECT_LT(r.state.position.x, 261.0f);
    const float dx = r.state.position.x - 260.0f, dz = r.state.position.z - 260.0f;
    // Whatever the direction, the body should end trunk radius plus body radius plus margin from
    // the axis: 0.5 + 0.5 + 0.001.
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1.001f, 0.05f);
}

}  // namespace
}  // namespace qm
