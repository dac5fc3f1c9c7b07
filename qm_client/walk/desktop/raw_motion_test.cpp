// test-labels: world_entry
#include <gtest/gtest.h>

#include <chrono>
#include <numbers>

#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

// A full turn in radians, for the case whose yaw wraps below 0.
constexpr double kTurn = 2.0 * std::numbers::pi;

// GoogleTest builds a new fixture for each test, so tests start from a fresh walk with no hooks
// set. The time is read once and stays fixed, which makes the millisecond limits below exact.
struct RawMotionTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    WorldInputConsumers consumers;
    WalkClock::time_point now = WalkClock::now();

    void move(double dx, double dy) { raw_motion_event(walk, desktop::device_event::MouseMotion{dx, dy}, consumers, now); }
};

// Moves ten counts with the left button held and checks whether the yaw leaves 1.0. The block ends
// at 8000 ms, or at 400 ms with reduced motion, and the limit itself is already free.
TEST_F(RawMotionTest, TheEntryHoldsTheCameraForItsGracePeriodUnlessSkipped) {
    struct Case {
        const char* name;
        bool reduced_motion;
        std::chrono::milliseconds since;
        // Holds the block however long ago the entry began, as the 20000 ms row shows.
        bool waiting;
        bool skipped;
        // Blocks even when the entry counts as skipped.
        bool latch;
        bool turns;
    };
    const Case cases[] = {
        {"early in the entry", false, 7999ms, false, false, false, false},
        {"entry over", false, 8000ms, false, false, false, true},
        {"reduced motion, early", true, 399ms, false, false, false, false},
        {"reduced motion, over", true, 400ms, false, false, false, true},
        {"skipped", false, 1000ms, false, true, false, true},
        {"waiting for ground", false, 20000ms, true, false, false, false},
        {"skip in progress", false, 20000ms, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.reduced_motion = c.reduced_motion ? 1 : 0;
        // The start is moved back from the fixed time, so no test has to wait.
        walk.entry_state = EntryState{now - c.since, c.waiting, c.skipped};
        walk.input_block_latch = c.latch ? 1 : 0;
        // Reset for each case, since a case that turns leaves another yaw behind.
        walk.input.camera_yaw = 1.0;
        walk.pointer.left_held = true;
        move(10, 0);
        EXPECT_EQ(walk.input.camera_yaw != 1.0, c.turns);
    }
}

TEST_F(RawMotionTest, ARightDragTurnsOnlyOncePastFiveCounts) {
    walk.pointer.right_held = true;
    walk.ground_target = GroundTarget{1.0, 2.0, 3.0, now};
    move(3, 0);
    // Distance adds absolute counts of both axes: 3 + 2 = 5, which is not yet past the threshold.
    move(0, -2);
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    EXPECT_EQ(walk.input.camera_pitch, kDefaultCameraPitch);
    EXPECT_FALSE(walk.pointer.right_drag_started);
    EXPECT_TRUE(walk.ground_target.has_value());

    // The sixth count turns by itself only, through the camera bindings.
    move(1, 0);
    EXPECT_TRUE(walk.pointer.right_drag_started);
    // The yaw starts at 0, so one count right lands just below a full turn. The product is taken
    // in float, as in the handler, to match its rounding.
    EXPECT_DOUBLE_EQ(walk.input.camera_yaw, normalize_angle(-static_cast<double>(1.0f * kRawTurn)));
    EXPECT_FALSE(walk.ground_target.has_value());

    // Once started, any motion turns.
    move(0, 1);
    EXPECT_DOUBLE_EQ(walk.input.camera_pitch, kDefaultCameraPitch - static_cast<double>(kRawTurn));
}

TEST_F(RawMotionTest, ALeftDragOrbitsFromTheFirstCount) {
    struct Case {
        const char* name;
        float sensitivity;
        bool invert;
        double dx, dy;
        double yaw, pitch;  // before
        double want_yaw, want_pitch;
    };
    // The turn of 100 counts at sensitivity 1. The doubled case moves 50 counts and so expects the
    // same r.
    const double r = static_cast<double>(100.0f * kRawTurn);
    const Case cases[] = {
        {"100 counts right wraps below 0", 1.0f, false, 100, 0, 0.0, 0.0, kTurn - r, 0.0},
        {"100 counts left", 1.0f, false, -100, 0, 1.0, 0.0, 1.0 + r, 0.0},
        {"twice as sensitive", 2.0f, false, 50, 0, 1.0, 0.0, 1.0 - r, 0.0},
        {"down lowers the pitch", 1.0f, false, 0, 100, 0.0, 0.5, 0.0, 0.5 - r},
        {"inverted, down raises it", 1.0f, true, 0, 100, 0.0, 0.5, 0.0, 0.5 + r},
        {"the pitch stops at 1.3", 1.0f, false, 0, -100000, 0.0, 0.0, 0.0, 1.3},
        {"and at -1.3", 1.0f, false, 0, 100000, 0.0, 0.0, 0.0, -1.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.input.camera_sensitivity = c.sensitivity;
        walk.input.invert_pitch = c.invert;
        walk.input.camera_yaw = c.yaw;
        walk.input.camera_pitch = c.pitch;
        walk.pointer.left_held = true;
        // Cleared so that the started flag checked below comes from this case's own motion, which
        // is at least 50 counts.
        walk.pointer.left_drag_distance = 0.0;
        walk.pointer.left_drag_started = false;
        move(c.dx, c.dy);
        // Compared with a tolerance because the turn is computed in float and added in double.
        EXPECT_NEAR(walk.input.camera_yaw, c.want_yaw, 1e-6);
        EXPECT_NEAR(walk.input.camera_pitch, c.want_pitch, 1e-6);
        EXPECT_TRUE(walk.pointer.left_drag_started);
    }
    // Below six counts the camera turns all the same, but no drag has started.
    walk.pointer.left_drag_distance = 0.0;
    walk.pointer.left_drag_started = false;
    walk.input.camera_yaw = 1.0;
    // 2 + 3 = 5 counts sits exactly on the limit, which does not start a drag.
    move(2, 3);
    EXPECT_NE(walk.input.camera_yaw, 1.0);
    EXPECT_FALSE(walk.pointer.left_drag_started);
    EXPECT_EQ(walk.pointer.left_drag_distance, 5.0);
}

TEST_F(RawMotionTest, BothButtonsFollowTheRightPath) {
    walk.pointer.left_held = true;
    walk.pointer.right_held = true;
    // Four counts are below the right button's slack, so the yaw stays put; on the left path they
    // would have turned it.
    move(3, 1);
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    EXPECT_EQ(walk.pointer.right_drag_distance, 4.0);
    EXPECT_EQ(walk.pointer.left_drag_distance, 0.0);
}

TEST_F(RawMotionTest, NothingTurnsWithoutAButtonOrWhileASheetHasThePointer) {
    move(50, 50);
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    EXPECT_EQ(walk.input.camera_pitch, kDefaultCameraPitch);

    int asked = 0;
    consumers.panel_motion = [&](Walk&, double dx, double dy) {
        ++asked;
        // The hook gets the raw counts, before scaling and before the vertical sign is flipped.
        EXPECT_EQ(dx, 50.0);
        EXPECT_EQ(dy, -50.0);
        return true;
    };
    walk.pointer.left_held = true;
    move(50, -50);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    // A motion the hook takes does not count towards a drag either.
    EXPECT_EQ(walk.pointer.left_drag_distance, 0.0);
}

}  // namespace
}  // namespace qm::walk
