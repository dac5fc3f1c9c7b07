// test-labels: walk_frame prediction unfed_state
// The world corrects a tick of the own character: the session replays from the corrected
// state and reports that tick again, the walk's receive step takes it into the track, and the
// walk frame's tick playback eases a near correction out and shows a far one at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "qm_client/walk/own/playback.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

namespace we = world_event;

constexpr std::uint32_t kTickHz = 20;
constexpr double kFrame = 1.0 / 60.0;  // three frames a tick

// A session standing still that reports to a walk. The walk's clock is the test's: each frame
// the session's reports reach the receive step as arriving then, and the frame plays the track
// back as the world road does; every third frame the session steps a tick first.
struct CorrectedWalk {
    session_testing::SessionRig rig = session_testing::SessionRig::make();
    session::Session& s = *rig.session;
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    WorldEventSender tx;
    std::FILE* out = std::tmpfile();
    double clock = 0.0;  // seconds since the walk was made
    int frames = 0;

    CorrectedWalk() {
        auto [sender, receiver] = channel::unbounded<WorldEvent>();
        tx = std::move(sender);
        walk.events_rx.emplace(std::move(receiver));
        session_testing::make_ready(s, {100, 10, 100}, 100, kTickHz);
        rig.take_events();
        // What the world's welcome tells the walk.
        EXPECT_TRUE(tx.send(we::Welcome{kTickHz, 0, 8, 0}));
    }
    ~CorrectedWalk() { std::fclose(out); }

    // One frame; the own character's shown position.
    DPoint frame() {
        if (frames++ % 3 == 0) {
            EXPECT_TRUE(session::step_movement(s));
        }
        clock += kFrame;
        const auto arrived = walk.created_at + std::chrono::duration_cast<FrameClock::duration>(
                                                   std::chrono::duration<double>(clock));
        for (WorldEvent& event : rig.take_events()) {
            if (auto* own = std::get_if<we::OwnMovement>(&event)) own->at = arrived;
            EXPECT_TRUE(tx.send(std::move(event)));
        }
        EXPECT_TRUE(receive::apply_world_events(walk, out));
        FrameState& f = walk.frame;
        EXPECT_TRUE(f.own.has_value());
        if (!f.own) return {};
        f.shown = play_tick(f.playback, f.track, f.tick_rate, f.roll_ticks, clock, kFrame, f.own->state.platform);
        EXPECT_TRUE(f.shown.has_value());
        return f.shown ? f.shown->position : DPoint{};
    }

    // The world's own state at the newest tick it has answered, `dx` metres east of the
    // prediction, as the next frame's first news.
    void correct_by(float dx) {
        const std::uint32_t tick = s.predicted_tick - 2;
        MoveState server = *s.predicted_states.find(tick);
        server.position.x += dx;
        world_client::event::ReplicaSample sample = session_testing::snapshot(tick);
        sample.sample.own_state = wire::own_state::Full{0, server};
        rig.send(sample);
        EXPECT_TRUE(session::update(s));
    }
};

TEST(OwnCorrection, ANearCorrectionEasesOutOverTheNextFramesAndAFarOneJumps) {
    struct Case {
        const char* name;
        float metres;
        bool eased;
    } const cases[] = {{"one metre", 1.0f, true}, {"five metres", 5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectedWalk w;
        // A second of standing still: the playback has settled on the standing place.
        DPoint before{};
        for (int i = 0; i < 60; ++i) before = w.frame();
        const std::uint32_t replayed = w.s.predicted_tick;
        w.correct_by(c.metres);
        ASSERT_EQ(w.s.predicted_tick, replayed) << "the replay reports the newest tick again";
        const double corrected = before[0] + c.metres;

        std::vector<double> xs{w.frame()[0]};
        const DPoint first_velocity = w.walk.frame.shown->velocity;
        for (int i = 1; i < 30; ++i) xs.push_back(w.frame()[0]);
        EXPECT_NEAR(xs.back(), corrected, 0.01) << "half a second on the correction is shown whole";
        EXPECT_NEAR(w.walk.frame.shown->position[2], before[2], 1e-6);
        if (c.eased) {
            // No frame takes the character most of the way; it is still on its way two frames on.
            double largest = xs[0] - before[0];
            for (std::size_t i = 1; i < xs.size(); ++i) largest = std::max(largest, xs[i] - xs[i - 1]);
            EXPECT_LT(largest, 0.5 * c.metres);
            EXPECT_GT(corrected - xs[2], 0.1 * c.metres);
            EXPECT_TRUE(std::ranges::is_sorted(xs)) << "it eases towards the correction without overshooting";
        } else {
            EXPECT_NEAR(xs[0], corrected, 1e-3) << "shown at once";
            EXPECT_EQ(first_velocity, (DPoint{})) << "as a jump, not a movement";
        }
    }
}

}  // namespace
}  // namespace qm::walk
