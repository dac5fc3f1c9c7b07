// test-labels: walk_frame
#include "qm_client/walk/own/gait.hpp"

#include <gtest/gtest.h>

namespace qm::gait {
namespace {

// The frames are left at their defaults, so what a test clip carries is its length: 31 frames at
// 30 a second span 30 steps, which is 1 s.
character::Clip clip(std::string name, std::size_t frames, std::uint8_t rate = 30, float speed = 0.0f) {
    character::Clip c;
    c.name = std::move(name);
    c.frame_rate = rate;
    c.speed = speed;
    c.frames.resize(frames);
    return c;
}

// The walk and run clips carry the 1.5 and 4.0 that the run threshold is made from. "land_hard"
// goes in last, so leaving it out does not move the index of another clip.
std::vector<character::Clip> body(bool with_land_hard = true) {
    std::vector<character::Clip> clips{clip("idle", 31),        clip("walk", 31, 30, 1.5f), clip("run", 21, 30, 4.0f),
                                       clip("jump_land", 19),    clip("fall", 11),           clip("use", 31),
                                       clip("brace", 16),        clip("get_up", 31),         clip("roll", 16),
                                       clip("block_brace", 10)};
    if (with_land_hard) clips.push_back(clip("land_hard", 29));
    return clips;
}

// A missing name gives the size of the list, which is no clip's index, so a comparison with a
// valid base clip fails rather than matching by accident.
std::uint64_t index_of(const std::vector<character::Clip>& clips, std::string_view name) {
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].name == name) return i;
    }
    return clips.size();
}

// The horizontal speed runs along +x, and the vertical speed is its own field: velocity's y stays
// 0 even in a fall.
GaitInput moving(double speed, bool grounded = true, double vertical = 0.0) {
    GaitInput in;
    in.velocity = {speed, 0.0, 0.0};
    in.vertical_speed = vertical;
    in.grounded = grounded;
    return in;
}

// Each frame gets a fresh copy because choose_clip takes its input by reference and may clear the
// roll in it. The state carries on from call to call, so successive calls in a test play one
// continuous stretch of time.
GaitPose run_frames(GaitState& s, const std::vector<character::Clip>& clips, GaitInput in, int frames, double dt = 0.02) {
    GaitPose pose;
    for (int i = 0; i < frames; ++i) {
        GaitInput copy = in;
        pose = choose_clip(s, clips, copy, dt);
    }
    return pose;
}

TEST(GaitTest, AHardFallLandsHardOrOnTheSoftClipWithoutIt) {
    for (const bool with_hard : {true, false}) {
        SCOPED_TRACE(with_hard);
        const auto clips = body(with_hard);
        GaitState s;
        // These grounded frames come first so that the fall starts from a character already
        // standing in its idle.
        run_frames(s, clips, moving(0.0), 5);
        run_frames(s, clips, moving(0.0, false, -12.0), 10);  // 0.2 s in the air
        const GaitPose landed = run_frames(s, clips, moving(0.0), 1);
        EXPECT_EQ(landed.base_clip, index_of(clips, with_hard ? "land_hard" : "jump_land"));
        // Standing still it is kept to its end.
        const GaitPose later = run_frames(s, clips, moving(0.0), 20);
        // 0.4 s after touching down both clips are still running: "jump_land" lasts 18 / 30 = 0.6
        // s and "land_hard" 28 / 30 ≈ 0.93 s.
        EXPECT_EQ(later.base_clip, index_of(clips, with_hard ? "land_hard" : "jump_land"));
    }
}

TEST(GaitTest, BriefDropsKeepTheStrideAndSlowWalksKeepTheirClip) {
    const auto clips = body();
    GaitState s;
    EXPECT_EQ(run_frames(s, clips, moving(1.5), 30).base_clip, index_of(clips, "walk"));
    EXPECT_EQ(run_frames(s, clips, moving(1.5, false, -1.0), 5).base_clip, index_of(clips, "walk"));  // 0.1 s
    // 0.2 m/s keeps a walk going but, as the next state shows, does not start one from idle: the
    // result depends on the clip already playing. The 200 frames, 4 s, give the smoothed velocity
    // time to settle.
    EXPECT_EQ(run_frames(s, clips, moving(0.2), 200).base_clip, index_of(clips, "walk"));

    GaitState idle;
    EXPECT_EQ(run_frames(idle, clips, moving(0.2), 200).base_clip, index_of(clips, "idle"));
    EXPECT_EQ(run_frames(idle, clips, moving(0.4), 200).base_clip, index_of(clips, "walk"));
    // The run threshold is sqrt(1.5 × 4) ≈ 2.449, × 1.12 upward.
    EXPECT_EQ(run_frames(idle, clips, moving(2.6), 200).base_clip, index_of(clips, "walk"));
    // The upward switch lies at about 2.449 × 1.12 ≈ 2.74, so 2.6 still walks and 2.8 runs.
    // Downward the run is kept at 2.3, below the plain threshold, and given up by 2.1.
    EXPECT_EQ(run_frames(idle, clips, moving(2.8), 200).base_clip, index_of(clips, "run"));
    EXPECT_EQ(run_frames(idle, clips, moving(2.3), 200).base_clip, index_of(clips, "run"));
    EXPECT_EQ(run_frames(idle, clips, moving(2.1), 200).base_clip, index_of(clips, "walk"));
    // With neither a walk nor a run clip to take speeds from, the threshold is 4.0.
    EXPECT_DOUBLE_EQ(run_threshold(std::vector<character::Clip>{clip("idle", 2)}), 4.0);
}

TEST(GaitTest, ReturningToAClipStillFadingOutSwapsTheTwo) {
    const auto clips = body();
    GaitState s;
    run_frames(s, clips, moving(1.5), 50);
    // One frame after the stop the smoothed velocity has not yet died down, so the walk is still
    // the base clip.
    GaitPose pose = run_frames(s, clips, moving(0.0), 1);
    ASSERT_EQ(pose.base_clip, index_of(clips, "walk"));
    // Stepping a frame at a time ends the loop on the very frame that switches to idle, while the
    // walk has only begun to fade. The limit of 100 keeps a switch that never comes from hanging
    // the test.
    for (int i = 0; i < 100 && pose.base_clip != index_of(clips, "idle"); ++i) pose = run_frames(s, clips, moving(0.0), 1);
    pose = run_frames(s, clips, moving(0.0), 2);  // to idle; the fade is still running
    ASSERT_TRUE(pose.fading_present);
    ASSERT_EQ(pose.fading_clip, index_of(clips, "walk"));
    const double progress = s.fade_progress;
    GaitInput again = moving(1.5);
    // Setting the smoothed velocity by hand, with a step of 0 below, makes the walk return at once
    // and leaves the fade where it was. Otherwise the progress compared at the end would have
    // moved on.
    s.smoothed = {1.5, 0.0, 0.0};
    pose = choose_clip(s, clips, again, 0.0);
    EXPECT_EQ(pose.base_clip, index_of(clips, "walk"));
    EXPECT_EQ(pose.fading_clip, index_of(clips, "idle"));
    // The fade turns round instead of starting over: had idle come in by 0.3, the walk would
    // resume at 0.7.
    EXPECT_NEAR(s.fade_progress, 1.0 - progress, 1e-12);
}

TEST(GaitTest, OneShotRequestsWaitOrInterruptByClass) {
    const auto clips = body();
    GaitState s;
    run_frames(s, clips, moving(0.0), 2);
    request(s, "use");
    run_frames(s, clips, moving(0.0), 1);
    ASSERT_TRUE(s.overlay);
    EXPECT_EQ(s.overlay->name, "use");
    // A second one-shot of the same class does not cut off the first; it is held in `pending`
    // until the first is half played.
    request(s, "use");
    run_frames(s, clips, moving(0.0), 1);
    ASSERT_TRUE(s.pending);  // waits for half of the first
    run_frames(s, clips, moving(0.0), 26);  // 0.54 s: past half of 1 s
    EXPECT_FALSE(s.pending);

    request(s, "brace");  // class 2 replaces a class 1 at once
    run_frames(s, clips, moving(0.0), 1);
    EXPECT_EQ(s.overlay->name, "brace");
    request(s, "use");  // waits until the brace ends
    run_frames(s, clips, moving(0.0), 1);
    EXPECT_EQ(s.overlay->name, "brace");
    EXPECT_TRUE(s.pending);
    // 30 frames are 0.6 s, longer than the 0.5 s of "brace" (15 steps at 30 a second), so the
    // waiting "use" has taken over.
    run_frames(s, clips, moving(0.0), 30);
    EXPECT_EQ(s.overlay->name, "use");

    note_get_up(s, true);
    // No frame runs between these calls, so nothing drains the queue and the last two requests are
    // dropped.
    for (int i = 0; i < 10; ++i) request(s, "use");
    EXPECT_EQ(s.requests.size(), kMaxRequests);
    // The queue is full at this point, yet "get_up" still goes in.
    note_get_up(s, false);
    EXPECT_EQ(s.requests.back(), "get_up");
    run_frames(s, clips, moving(0.0), 1);
    EXPECT_EQ(s.overlay->name, "get_up");  // class 3 replaces any overlay
}

TEST(GaitTest, ARollClearsEveryLayerAndFollowsItsProgress) {
    const auto clips = body();
    GaitState s;
    run_frames(s, clips, moving(0.0), 2);
    request(s, "use");
    run_frames(s, clips, moving(0.0), 2);
    ASSERT_TRUE(s.overlay);
    GaitInput in = moving(3.0);
    in.roll = RollPose{0.5f, 0.0f};
    const GaitPose pose = choose_clip(s, clips, in, 0.02);
    EXPECT_EQ(pose.base_clip, index_of(clips, "roll"));
    EXPECT_FALSE(pose.overlay_present);
    // The overlay is gone from the state as well as from the pose, so it cannot come back once the
    // roll ends.
    EXPECT_FALSE(s.overlay);
    // The time comes from the roll's progress, not from the frame step: 16 frames span 15 / 30 =
    // 0.5 s, and half of that is 0.25 s.
    EXPECT_NEAR(pose.base_time, 0.5 * 15.0 / 30.0, 1e-6);
    // Airborne the roll is not valid and is cleared.
    GaitInput air = moving(3.0, false);
    air.roll = RollPose{0.5f, 0.0f};
    // Called directly, since run_frames would clear the roll only in its own copy.
    choose_clip(s, clips, air, 0.02);
    EXPECT_FALSE(air.roll);
}

TEST(GaitTest, AHitStopFreezesAndIsPaidBackTwiceAsFast) {
    const auto clips = body();
    GaitState s;
    // A step of 0 picks the base clip without advancing it.
    run_frames(s, clips, moving(0.0), 1, 0.0);
    const double start = s.base->time;
    s.hit_stop = 0.1;
    run_frames(s, clips, moving(0.0), 5, 0.02);
    EXPECT_NEAR(s.base->time, start, 1e-12);
    run_frames(s, clips, moving(0.0), 5, 0.02);
    // Five frames are 0.1 s of steps, but the clip moves 0.2 s: 0.1 s of its own and the 0.1 s the
    // hit-stop held back.
    EXPECT_NEAR(s.base->time, start + 0.2, 1e-9);
    EXPECT_NEAR(s.catch_up, 0.0, 1e-12);
}

TEST(GaitTest, MountClipsFollowTheRouteOrTheMovement) {
    // At 20 ticks a second a tick is one twentieth, so the flight covers ticks 1000 to 1200. The
    // four route cases fall 0.25, 1, 3 and 9 s after departure, and the last is 1 s before the
    // end.
    const RouteTiming route{1000, 200};  // 10 s
    struct Case {
        std::uint32_t tick;
        std::optional<RouteTiming> flight;
        MoveMode mode;
        double speed;
        std::string_view clip;
    } cases[] = {
        {1005, route, MoveMode::Walk, 0.0, "take_off"}, {1020, route, MoveMode::Walk, 0.0, "fly"},
        {1060, route, MoveMode::Walk, 0.0, "glide"},    {1180, route, MoveMode::Walk, 0.0, "land"},
        {0, std::nullopt, MoveMode::Fall, 9.0, "fall"},  {0, std::nullopt, MoveMode::Walk, 6.0, "run"},
        {0, std::nullopt, MoveMode::Walk, 1.0, "walk"},  {0, std::nullopt, MoveMode::Walk, 0.05, "idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(movement_clip_name(c.tick, c.flight, c.mode, c.speed, 0.0, 20), c.clip);
    }
}

}  // namespace
}  // namespace qm::gait
