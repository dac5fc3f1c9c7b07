// test-labels: prediction
#include "qm_client/walk/session/step_tuning.hpp"

#include <gtest/gtest.h>

#include "qm_client/walk/session/testing/session_rig.hpp"

namespace qm::session {
namespace {

using session_testing::offline_mover;

// 20 ticks a second at scale 1 make a step of 0.05 seconds, the tick_seconds expected below.
constexpr StepRate kRate{20, 1.0f};
constexpr std::uint16_t kHorse = 7;

// One mount under kHorse. Its speeds run ground, air, swim, climb, fly, the order in which the
// tests compare them. Code 0 and code 9 are left out of the table on purpose: the tests use them
// as a dismount and as an unknown mount.
formats::MountTable mounts() {
    formats::Mount horse;
    horse.body = MoverBody{0.6f, 2.2f, 0.5f, 0.3f, 0.05f, 0.7f, 9.81f, 4.0f, 1.2f};
    horse.speeds = {12.0f, 10.0f, 4.0f, 1.0f, 20.0f};
    return formats::MountTable{{kHorse, horse}};
}

TEST(StepTuningTest, AMountAppliesFromItsTickUntilTheDismount) {
    TickMap<std::uint16_t> codes;
    codes.insert_or_assign(100, kHorse);
    codes.insert_or_assign(120, 0);
    const formats::MountTable table = mounts();
    // Tick 99 lies before the first entry, so there is no code to look up.
    EXPECT_FALSE(mount_tuning(codes, table, 99, kRate));
    // 100 is the mounting tick itself, 101 has no entry of its own and 119 is the last tick before
    // the dismount.
    for (const std::uint32_t n : {100u, 101u, 119u}) {
        SCOPED_TRACE(n);
        const auto tuning = mount_tuning(codes, table, n, kRate);
        ASSERT_TRUE(tuning);
        EXPECT_EQ(tuning->body, table.at(kHorse).body);
        EXPECT_EQ(tuning->speeds.ground, 12.0f);
        EXPECT_EQ(tuning->tick_seconds, 0.05f);
        EXPECT_EQ(tuning->roll, RollParameters{});
        EXPECT_FALSE(tuning->may_fly);
    }
    // The dismount's 0 is found in the log but not in the table.
    EXPECT_FALSE(mount_tuning(codes, table, 120, kRate));

    formats::MountTable broken = table;
    // The code is found here, so the refusal comes from building the tuning.
    broken.at(kHorse).speeds[2] = -1.0f;
    EXPECT_FALSE(mount_tuning(codes, broken, 100, kRate)) << "a negative speed";
    codes.insert_or_assign(130, 9);
    EXPECT_FALSE(mount_tuning(codes, table, 130, kRate)) << "a code the table lacks";
}

// Shows which entries lead to a tuning of their own and which speeds it scales. An entry that
// forbids rolling needs one even at full speed, since the early return asks for both conditions.
TEST(StepTuningTest, SpeedModifiersScaleTheSpeedsButTheAirSpeed) {
    const Mover mover = offline_mover();
    struct Case {
        const char* name;
        SpeedEntry entry;
        bool tuned;
        float scale;
        bool blocked;
    };
    const Case cases[] = {
        {"half speed", {50, true}, true, 0.5f, false},
        {"full speed", {100, true}, false, 1.0f, false},
        {"full speed, no rolling", {100, false}, true, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickMap<SpeedEntry> speeds;
        speeds.insert_or_assign(10, c.entry);
        // One tick before the entry the default applies, full speed with rolling allowed, so the
        // session's tuning stands.
        EXPECT_FALSE(own_tuning(speeds, {}, mover, 9, kRate, false).tuning);
        const OwnTuning own = own_tuning(speeds, {}, mover, 10, kRate, false);
        EXPECT_EQ(own.roll_blocked, c.blocked);
        ASSERT_EQ(own.tuning.has_value(), c.tuned);
        if (!c.tuned) continue;
        EXPECT_EQ(own.tuning->speeds.ground, mover.speeds[0] * c.scale);
        // The air speed stays at the mover's value in both tuned cases, also at 50 percent.
        EXPECT_EQ(own.tuning->speeds.air, mover.speeds[1]);
        EXPECT_EQ(own.tuning->speeds.swim, mover.speeds[2] * c.scale);
        EXPECT_EQ(own.tuning->speeds.climb, mover.speeds[3] * c.scale);
        EXPECT_EQ(own.tuning->speeds.fly, mover.speeds[4] * c.scale);
        // No server roll is recorded here, so the mover's own roll comes through.
        EXPECT_EQ(own.tuning->roll, mover.roll);
        EXPECT_TRUE(own.tuning->may_fly);
    }
}

// Walks over both edges of the roll's window. The roll is recorded at 200 and lasts 8 ticks, so it
// first applies at 201 and last at 208.
TEST(StepTuningTest, AServerRollAppliesForItsDurationWhileRolling) {
    const ServerRoll roll{true, 200, RollParameters{3.0f, 8, 20, 2}};
    for (std::uint32_t n = 199; n <= 210; ++n) {
        SCOPED_TRACE(n);
        const bool applies = n >= 201 && n <= 208;
        // The empty speed log gives the default entry, so the roll alone decides both the tuning
        // and the block.
        const OwnTuning own = own_tuning({}, roll, offline_mover(), n, kRate, true);
        EXPECT_EQ(own.tuning.has_value(), applies);
        EXPECT_EQ(own.roll_blocked, applies);
        if (applies) {
            EXPECT_EQ(own.tuning->roll, roll.roll);
        }
    }
    // Tick 204 is inside the window, so only the rolling argument can turn the roll off.
    EXPECT_FALSE(own_tuning({}, roll, offline_mover(), 204, kRate, false).tuning) << "not rolling";
}

// Tells a refused change from one that cannot be looked up. Falling fails on the mode and the wall
// on the overlap, and both erase the entry. The unknown mount returns before that point, so its
// entry stays. The dismount in flight passes because code 0 skips the mode test.
TEST(StepTuningTest, AMountWhileFallingIsDroppedFromTheLog) {
    const CollisionWorld& world = session_testing::block_world();
    struct Case {
        const char* name;
        MoveMode mode;
        Position at;
        std::uint16_t code;
        bool changes;
    };
    const Case cases[] = {
        {"mounting while walking", MoveMode::Walk, {100, 10, 100}, kHorse, true},
        {"mounting while falling", MoveMode::Fall, {100, 12, 100}, kHorse, false},
        {"mounting inside the wall", MoveMode::Walk, {205, 10, 300.5f}, kHorse, false},
        {"dismounting while flying", MoveMode::Fly, {100, 20, 100}, 0, true},
        {"an unknown mount", MoveMode::Walk, {100, 10, 100}, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh log, since the call may erase from it.
        TickMap<std::uint16_t> codes;
        codes.insert_or_assign(50, c.code);
        MoveState own;
        own.position = c.at;
        own.mode = c.mode;
        const auto body = check_mount_change(codes, mounts(), 50, offline_mover(), own, world);
        EXPECT_EQ(body.has_value(), c.changes);
        // A change that cannot happen leaves the log; an unknown mount stays in it.
        EXPECT_EQ(codes.find(50) != nullptr, c.changes || c.code == 9);
        // Tick 51 has no entry of its own, so nothing changes there even when the mount at 50 went
        // through.
        EXPECT_FALSE(check_mount_change(codes, mounts(), 51, offline_mover(), own, world));
    }
}

TEST(StepTuningTest, RequireMoverAndCancelRoll) {
    EXPECT_EQ(long_form(require_mover(std::nullopt, "roll script needs server mover data").error()),
              "roll script needs server mover data");
    MoveState rolling;
    // A roll with 5 ticks left is cut short: ticks and direction go to 0 and the mover's cooldown
    // of 40 starts.
    rolling.roll = RollState{5, 1000, 0, 0};
    ASSERT_TRUE(cancel_roll(rolling, offline_mover()));
    EXPECT_EQ(rolling.roll, (RollState{0, 0, 40, 0}));
    MoveState waiting;
    // Only the buffer is set, so it is cleared and no cooldown starts.
    waiting.roll = RollState{0, 0, 0, 3};
    ASSERT_TRUE(cancel_roll(waiting, offline_mover()));
    EXPECT_EQ(waiting.roll, RollState{});
    EXPECT_EQ(long_form(cancel_roll(waiting, std::nullopt).error()), kMissingMover);
}

}  // namespace
}  // namespace qm::session
