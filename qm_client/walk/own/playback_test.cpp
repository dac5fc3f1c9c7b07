// test-labels: walk_frame entities
#include "qm_client/walk/own/playback.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace qm::walk {
namespace {

// Builds a sample with no roll under way; tests of the roll set the steps and heading themselves.
PlaybackSample at(double tick, DPoint position, std::vector<ColliderPoint> colliders = {}) {
    return PlaybackSample{tick, position, 0, 0, std::move(colliders)};
}

TEST(PlaybackTest, TheTargetRunsBehindTheNewestTickAndNeverAheadOfIt) {
    // 20 Hz, tick 100 arrived 0.02 s ago: 100 + 0.4 − 1.15.
    EXPECT_NEAR(playback_target(20, 10.02, 10.0, 100.0), 99.25, 1e-12);
    // Long after the arrival the lead stops at one tick; a clock behind the arrival gives none.
    EXPECT_NEAR(playback_target(20, 15.0, 10.0, 100.0), 99.85, 1e-12);
    // The arrival lies a second ahead of the clock, which would be a lead of -20 ticks; it is held
    // at 0, leaving 100 - 1.15.
    EXPECT_NEAR(playback_target(20, 9.0, 10.0, 100.0), 98.85, 1e-12);
}

TEST(PlaybackTest, FarOffTargetsJumpAndNearOnesConverge) {
    // The first target is exactly 5 ticks past the expected time and so over the limit of 4; the
    // second is 3 past it and must only be approached.
    const double dt = 0.016;
    // Expected time is 50 + 20 × 0.016 = 50.32.
    EXPECT_DOUBLE_EQ(advance_playback_time(50.0, 55.32, 20, dt), 55.32);
    const double converged = advance_playback_time(50.0, 53.32, 20, dt);
    EXPECT_NEAR(converged, 50.32 + 3.0 * (1.0 - std::exp(-1.5 * dt)), 1e-12);
    EXPECT_LT(converged, 53.32);
}

// At t = 5 the pair is ticks 1 and 2, so the factor is held at 2 and x runs from 1 to 3, one tick
// past the end. At t = -5 it is held at 0 and the first sample shows.
TEST(PlaybackTest, SamplingClampsBeforeTheStartAndRunsOnAtMostOneSpan) {
    PlaybackTrack track{at(0.0, {0, 0, 0}), at(1.0, {1, 0, 0}), at(2.0, {2, 0, 0})};
    struct Case {
        double t;
        double x;
    } cases[] = {{-5.0, 0.0}, {0.5, 0.5}, {1.5, 1.5}, {2.5, 2.5}, {5.0, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        auto pose = playback::sample_at(track, c.t, 0);
        ASSERT_TRUE(pose);
        EXPECT_NEAR(pose->position[0], c.x, 1e-12);
    }
    EXPECT_FALSE(playback::sample_at(PlaybackTrack{}, 0.0, 0));
    // With one sample there is no span to run on, so even a time far past it returns that sample's
    // position.
    auto single = playback::sample_at(PlaybackTrack{at(7.0, {4, 5, 6})}, 100.0, 0);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->position, (DPoint{4, 5, 6}));
}

TEST(PlaybackTest, SamplesFarApartAndCollidersJumpInsteadOfSliding) {
    // The later sample lists its colliders in another order and adds one, so the test fails if
    // they are paired by index instead of by id.
    PlaybackTrack track{at(0.0, {0, 0, 0}, {{7, {0, 0, 0}}, {8, {1, 1, 1}}}),
                        at(1.0, {5, 0, 0}, {{8, {2, 1, 1}}, {7, {10, 0, 0}}, {9, {3, 3, 3}}})};
    auto pose = playback::sample_at(track, 0.5, 0);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->position, (DPoint{5, 0, 0}));
    ASSERT_EQ(pose->colliders.size(), 3u);
    EXPECT_EQ(pose->colliders[0].id, 8u);
    // Collider 8 moves only 1 m and is blended halfway, from 1 to 2, although the character's own
    // position jumps in the same pair of samples.
    EXPECT_NEAR(pose->colliders[0].position[0], 1.5, 1e-12);
    EXPECT_EQ(pose->colliders[1].position, (DPoint{10, 0, 0}));  // 10 m: a jump
    EXPECT_EQ(pose->colliders[2].position, (DPoint{3, 3, 3}));   // new: itself
}

TEST(PlaybackTest, TheCorrectionFadesToOneOverEAfterATenthOfASecond) {
    TickPlayback playback;
    playback.correction = {1.0, -2.0, 0.5};
    const PlaybackTrack track{at(10.0, {0, 0, 0})};
    // Ten frames of 0.01 s each multiply the correction by e^(-0.1), which together make e^(-1).
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(play_tick(playback, track, 20, 0, 0.0, 0.01, std::nullopt));
    EXPECT_NEAR(playback.correction[0], std::exp(-1.0), 1e-12);
    EXPECT_NEAR(playback.correction[1], -2.0 * std::exp(-1.0), 1e-12);
    EXPECT_NEAR(playback.correction[2], 0.5 * std::exp(-1.0), 1e-12);
}

TEST(PlaybackTest, VelocityFollowsMovementButATeleportGivesZero) {
    TickPlayback playback;
    // A one-sample track returns its position at any playback time, so the movement seen between
    // calls comes only from swapping the track.
    PlaybackTrack track{at(10.0, {0, 0, 0})};
    auto first = play_tick(playback, track, 20, 0, 0.0, 0.0, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->velocity, (DPoint{0, 0, 0}));

    track = {at(10.0, {1, 0, 0})};
    // One metre divided by the smallest divisor of 0.001 gives 1000.
    auto moved = play_tick(playback, track, 20, 0, 0.0, 0.0, std::nullopt);  // dt 0 divides by 0.001
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->velocity[0], 1000.0, 1e-9);

    // From x = 1 to 11 is 10 m on one axis, so the velocity is left at zero while the displayed
    // position still moves at once.
    track = {at(10.0, {11, 0, 0})};
    auto teleported = play_tick(playback, track, 20, 0, 0.0, 0.1, std::nullopt);
    ASSERT_TRUE(teleported);
    EXPECT_EQ(teleported->velocity, (DPoint{0, 0, 0}));
    EXPECT_EQ(playback.displayed, (DPoint{11, 0, 0}));
}

// The early return comes before anything in the playback state is touched, so the next frame with
// samples still has a position to start from.
TEST(PlaybackTest, AnEmptyTrackKeepsTheDisplayedPosition) {
    TickPlayback playback;
    playback.displayed = DPoint{1, 2, 3};
    EXPECT_FALSE(play_tick(playback, PlaybackTrack{}, 20, 0, 0.0, 0.016, std::nullopt));
    EXPECT_EQ(playback.displayed, (DPoint{1, 2, 3}));
}

TEST(PlaybackTest, ThePlatformUnderTheFeetGivesItsVelocityAndStagesAreKept) {
    TickPlayback playback;
    playback.latest_stages = {{5, 2}, {6, 1}};
    // An old stage that the newest list must overwrite: 9 becomes 2.
    playback.collider_stages[5] = 9;
    PlaybackTrack track{at(10.0, {0, 1, 0}, {{5, {0, 0, 0}}, {6, {0, 0, 0}}})};
    // The first call only records where the colliders are; a velocity needs the second.
    ASSERT_TRUE(play_tick(playback, track, 20, 0, 0.0, 0.1, 5));
    track = {at(10.0, {0.5, 1, 0}, {{5, {0.5, 0, 0}}, {6, {1, 0, 0}}})};
    auto frame = play_tick(playback, track, 20, 0, 0.0, 0.1, 5);
    ASSERT_TRUE(frame);
    // The platform moved 0.5 m in 0.1 s, hence 5 m/s. Collider 6 moved twice as far but is not the
    // platform, so it must leave this value alone.
    EXPECT_NEAR(frame->platform_velocity[0], 5.0, 1e-9);
    EXPECT_NEAR(frame->velocity[0], 5.0, 1e-9);
    EXPECT_EQ(playback.collider_positions.at(6), (DPoint{1, 0, 0}));
    EXPECT_EQ(playback.collider_stages.at(5), 2);
    EXPECT_EQ(playback.collider_stages.at(6), 1);
}

TEST(PlaybackTest, JumpTestComparesUpToTheShorterLength) {
    const double a[] = {0.0, 0.0, 0.0};
    // Both pairs differ by exactly 4, which is still within the limit, and the third value of the
    // other array has no partner and is not read.
    const double b[] = {4.0, -4.0};
    const double c[] = {0.0, 4.5};
    EXPECT_FALSE(any_differs_by_more_than_4(a, b));
    EXPECT_TRUE(any_differs_by_more_than_4(a, c));
    EXPECT_FALSE(any_differs_by_more_than_4(a, std::span<const double>{}));
}

// At 3.5 the samples 1 and 2 go, since ticks 2 and 3 are already past. Sample 3 stays because 4 is
// still to come, and the pair around 3.5 is intact.
TEST(PlaybackTest, TrimmingKeepsTheSamplesAroundThePlaybackTime) {
    PlaybackTrack track{at(1, {}), at(2, {}), at(3, {}), at(4, {}), at(5, {})};
    trim_track(track, 3.5);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_EQ(track.front().tick, 3.0);
    // A time beyond every tick still leaves two samples, enough to run on past the newest.
    trim_track(track, 100.0);
    EXPECT_EQ(track.size(), 2u);
}

// The samples' step counters and headings blend into the roll pose at the sampled time, with the
// selector as the roll's length, and the frame carries it.
TEST(PlaybackTest, TheRollUnderWayIsSampledWithThePosition) {
    const auto rolling = [](double tick, std::uint8_t steps, std::uint16_t heading) {
        PlaybackSample s = at(tick, {tick, 0, 0});
        s.steps = steps;
        s.heading = heading;
        return s;
    };
    // The roll has 8 ticks left at tick 10, so it has just begun. At 10.5 it is half a tick in,
    // and heading 16384 is a quarter turn to which another quarter is added.
    const PlaybackTrack track{rolling(10, 8, 16384), rolling(11, 7, 16384), rolling(12, 0, 0)};
    const auto pose = playback::sample_at(track, 10.5, 8);
    ASSERT_TRUE(pose && pose->motion);
    EXPECT_FLOAT_EQ(pose->motion->progress, 0.5f / 8);
    EXPECT_FLOAT_EQ(pose->motion->direction, static_cast<float>(std::numbers::pi));
    EXPECT_NEAR(pose->position[0], 10.5, 1e-12);
    EXPECT_FALSE(playback::sample_at(track, 12.5, 8)->motion) << "past the last sample, which rolls no more";
    EXPECT_FALSE(playback::sample_at(track, 10.5, 0)->motion) << "no roll length, no roll";

    // The first frame jumps to 10 - 1.15, before the one sample: its roll, 4 ticks in, less 1.15.
    TickPlayback playback;
    // The one sample serves as both earlier and later, and the time lies before it, so its roll is
    // read backwards from the sample.
    const auto frame = play_tick(playback, PlaybackTrack{rolling(10, 4, 0)}, 20, 8, 0.0, 0.016, std::nullopt);
    ASSERT_TRUE(frame && frame->roll);
    EXPECT_FLOAT_EQ(frame->roll->progress, static_cast<float>(2.85 / 8));
    EXPECT_FLOAT_EQ(frame->roll->direction, static_cast<float>(std::numbers::pi / 2));
}

// All rows use a roll 8 ticks long. The row after the later sample has 6 left at 20 and is read at
// 21: 2 + 1 = 3 ticks in, or 0.375. Heading 32768 is half a turn, plus a quarter. The row before
// the earlier sample has 3 left at 10 and is read at 9: 5 - 1 = 4, or 0.5.
TEST(RollPoseTest, TheEarlierSampleCountsUntilTheLaterOneAndAloneBeforeItsOwnTime) {
    using playback::RollSample;
    const double quarter = std::numbers::pi / 2;
    struct Case {
        const char* what;
        RollSample earlier;
        RollSample later;
        double t;
        std::optional<float> progress;
        float direction = 0.0f;
    } cases[] = {
        {"two ticks into a roll", {10, 8, 16384}, {20, 0, 0}, 12, 0.25f, static_cast<float>(2 * quarter)},
        {"the earlier ends, the later has not begun", {10, 0, 0}, {20, 5, 0}, 12, std::nullopt},
        {"before the earlier sample its roll is final", {10, 3, 0}, {20, 8, 0}, 9, 0.5f, static_cast<float>(quarter)},
        {"before the earlier sample, no roll is final too", {10, 0, 0}, {11, 1, 0}, 9, std::nullopt},
        {"the earlier roll is over: the later one counts", {10, 1, 0}, {20, 6, 0}, 18, 0.0f, static_cast<float>(quarter)},
        {"after the later sample", {10, 0, 0}, {20, 6, 32768}, 21, 0.375f, static_cast<float>(3 * quarter)},
        {"more ticks left than a roll lasts", {10, 9, 0}, {20, 9, 0}, 12, std::nullopt},
        {"a time that is not a number", {10, 8, 0}, {20, 8, 0}, std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<gait::RollPose> roll = playback::roll_pose_at(8, c.earlier, c.later, c.t);
        // Presence is asserted first, so the expected progress is read only in rows that have one.
        ASSERT_EQ(roll.has_value(), c.progress.has_value());
        if (!roll) continue;
        EXPECT_FLOAT_EQ(roll->progress, *c.progress);
        EXPECT_FLOAT_EQ(roll->direction, c.direction);
    }
    // Without a roll length there is never a roll.
    EXPECT_FALSE(playback::roll_pose_at(0, {10, 1, 0}, {20, 1, 0}, 10));
}

}  // namespace
}  // namespace qm::walk
