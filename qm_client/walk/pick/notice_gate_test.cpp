// test-labels: pick walk_input verification
// The world is not picked while the controller notice is up or fading out; with reduced
// motion it goes at once, and the world is picked again at once.
#include <gtest/gtest.h>

#include <chrono>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::pick {
namespace {

using namespace std::chrono_literals;

TEST(NoticePickGate, ThePickIsOffWhileTheNoticeIsUpOrFadesOut) {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk.play = play::Play::create({}, {});
    walk.phase = walk::phase::InWorld{};
    const walk::WalkClock::time_point t0 = walk::WalkClock::now();
    ASSERT_TRUE(pick_gate_open(walk, t0)) << "no notice: the world is picked";

    struct Case {
        const char* name;
        bool reduced_motion;
        std::chrono::milliseconds since_lowered;
        bool open;
    };
    const Case cases[] = {
        {"just put away", false, 0ms, false},
        {"fading out", false, 79ms, false},
        {"faded out", false, 80ms, true},
        {"long after it was put away", false, 1000ms, true},
        {"with reduced motion it goes at once", true, 0ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play::Play& p = *walk.play;
        p.hud.reduced_motion = c.reduced_motion;
        controller_notice::raise(p, t0);
        EXPECT_FALSE(pick_gate_open(walk, t0 + 5s)) << "the notice is up";
        controller_notice::lower(p, t0 + 10s);
        EXPECT_EQ(pick_gate_open(walk, t0 + 10s + c.since_lowered), c.open);
    }
}

}  // namespace
}  // namespace qm::pick
