// test-labels: move
#include "qm_move/walk.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_move/primitives.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/world.hpp"

namespace qm {
namespace {

class FastWalk : public ::testing::Test {
  protected:
    static const CollisionWorld& world() { return move_testing::sample_world(); }

    // Gravity and its step are set by hand because make_tuning does not run here; they must agree,
    // so 10 m/s² over 0.05 s gives 0.5. The sub-step limit is fixed too, which keeps the cases
    // independent of the walker's radius.
    static MoveTuning tuning(float ground, float snap) {
        MoveTuning t = move_testing::walker_tuning();
        t.body.snap_distance = snap;
        t.body.gravity = 10.0f;
        t.speeds.ground = ground;
        t.gravity_step = 10.0f * 0.05f;
        t.substep_length = 0.3f;
        return t;
    }
};

TEST_F(FastWalk, HandlesOnlyPlainGround) {
    // Repeats the arithmetic of walk_fast in the same order, since the positions are compared
    // exactly. At speed 4 each axis moves about 0.141.
    const float diag = 0.05f * (4.0f * (1.0f / std::sqrt(2.0f)) + 0.0f);
    struct Case {
        const char* name;
        Position at;
        float move_x, move_z, ground, snap;
        std::optional<Position> want;
        bool stepped_up;
    };
    // Refusals come from different checks. Speed 7 covers 0.35, more than the 0.3 sub-step. At the
    // world's edge the start is ordinary ground, but the step would end near -1536.1, so it is the
    // second terrain sample that fails. The two platform rows differ only in x, and show that a
    // platform matters just within the body's reach.
    const Case cases[] = {
        {"a plain walk",
         {100.0f, 10.0f, 100.0f},
         1.0f,
         0.0f,
         4.0f,
         0.05f,
         Position{100.0f + 0.05f * (4.0f * 1.0f + 0.0f), 10.0f, 100.0f},
         false},
        {"a diagonal is cut to unit length",
         {100.0f, 10.0f, 100.0f},
         1.0f,
         1.0f,
         4.0f,
         0.05f,
         Position{100.0f + diag, 10.0f, 100.0f + diag},
         false},
        {"standing still",
         {100.0f, 10.0f, 100.0f},
         0.0f,
         0.0f,
         4.0f,
         0.05f,
         Position{100.0f, 10.0f, 100.0f},
         false},
        {"standing below the ground steps up",
         {100.0f, 9.85f, 100.0f},
         0.0f,
         0.0f,
         4.0f,
         0.05f,
         Position{100.0f, 10.0f, 100.0f},
         true},
        {"longer than a sub-step",
         {100.0f, 10.0f, 100.0f},
         1.0f,
         0.0f,
         7.0f,
         0.05f,
         std::nullopt,
         false},
        {"next to a wall", {205.5f, 10.0f, 300.5f}, 1.0f, 0.0f, 4.0f, 0.05f, std::nullopt, false},
        {"in the pond", {180.0f, 6.0f, 700.0f}, 1.0f, 0.0f, 4.0f, 0.05f, std::nullopt, false},
        {"on the steep slope",
         {650.0f, 40.0f, 200.0f},
         1.0f,
         0.0f,
         4.0f,
         0.05f,
         std::nullopt,
         false},
        {"a platform's broad cell out of reach",
         {285.0f, 10.0f, 300.0f},
         1.0f,
         0.0f,
         4.0f,
         0.05f,
         Position{285.0f + 0.05f * (4.0f * 1.0f + 0.0f), 10.0f, 300.0f},
         false},
        {"a platform's broad cell within reach",
         {288.3f, 10.0f, 300.0f},
         1.0f,
         0.0f,
         4.0f,
         0.05f,
         std::nullopt,
         false},
        {"off the world's edge",
         {-1535.9f, 10.0f, 100.0f},
         -1.0f,
         0.0f,
         4.0f,
         0.05f,
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveState s;
        s.position = c.at;
        s.grounded = true;
        // Platform and cooldown start with values other than their defaults, so the checks below
        // prove that the outcome does not copy them.
        s.platform = 3;
        s.roll.cooldown_left = 1;
        // has_pitch keeps its default of 1, without which the diagonal would not be cut to unit
        // length.
        StepInput in;
        in.move_x = c.move_x;
        in.move_z = c.move_z;
        const auto got = move::walk_fast(world(), s, in, tuning(c.ground, c.snap),
                                         move::terrain_sample(world(), c.at.x, c.at.z));
        ASSERT_EQ(got.has_value(), c.want.has_value());
        // An empty result was expected here, as the assertion above has already matched it against
        // the case.
        if (!got) continue;
        EXPECT_EQ(got->state.position, *c.want);
        EXPECT_EQ(got->state.mode, MoveMode::Walk);
        EXPECT_TRUE(got->state.grounded);
        EXPECT_FALSE(got->state.platform);
        EXPECT_EQ(got->state.roll, RollState{});
        EXPECT_EQ(got->state.vertical_speed, 0.0f);
        EXPECT_EQ(got->stepped_up, c.stepped_up);
        EXPECT_FALSE(got->landing_speed);
        EXPECT_FALSE(got->blocked || got->slid || got->submerged);
    }
}

TEST_F(FastWalk, GroundFarBelowIsLeftToTheFullRoutine) {
    // Walking off the ledge (12.5) onto its slope down to the plain.
    const Position at{-251.95f, 12.5f, 200.0f};
    MoveState s;
    s.position = at;
    s.grounded = true;
    StepInput in;
    in.move_x = -1.0f;
    const TerrainSample here = move::terrain_sample(world(), at.x, at.z);
    // The step ends at x = -252.15. A snap of 0.05 reaches down to 12.45 and the fall of 0.025
    // only to 12.475, while the slope there is lower, so the step is refused. A snap of 0.2
    // reaches 12.3 and accepts the same ground.
    EXPECT_FALSE(move::walk_fast(world(), s, in, tuning(4.0f, 0.05f), here));
    const auto snapped = move::walk_fast(world(), s, in, tuning(4.0f, 0.2f), here);
    ASSERT_TRUE(snapped);
    const float nx = at.x + 0.05f * (4.0f * -1.0f + 0.0f);
    EXPECT_EQ(snapped->state.position,
              (Position{nx, move::terrain_sample(world(), nx, 200.0f).height, 200.0f}));
    // Confirms that the ground really lies beyond the smaller snap distance, so the refusal above
    // was for that reason.
    EXPECT_LT(snapped->state.position.y, 12.45f);
}

}  // namespace
}  // namespace qm
