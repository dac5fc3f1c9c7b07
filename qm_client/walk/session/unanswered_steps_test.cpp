// test-labels: session faults
// A macro's sequence step that no world will answer any more: the session says so to the walk,
// naming the macro, as a request finished not ok.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/thread.hpp"

namespace qm::session {
namespace {

using session_testing::FakeLoop;
using session_testing::SessionRig;
namespace we = walk::world_event;

constexpr std::uint32_t kMacro = 7;
constexpr std::uint32_t kOldest = 9;

// One Use step of kMacro handed over by the walk, and the session's pass that sends it.
void hand_over_use(SessionRig& rig) {
    rig.host_link->lock()->macro_steps.push_back({MacroAction::Use{}, kMacro, true});
    FakeLoop fake;
    internal::Pace pace{fake.now};
    ASSERT_TRUE(internal::pass(*rig.session, pace, fake.loop()));
}

TEST(UnansweredSteps, TheWalkIsToldOfEachStepNoAnswerWillCloseAnyMore) {
    struct Case {
        const char* what;
        std::function<void(SessionRig&)> happen;
        std::uint32_t given_up;  // the macro whose step the walk hears the end of
        std::size_t kept;        // presses still waiting for their answer
    };
    const Case cases[] = {
        {"an offline session, which no world answers",
         [](SessionRig& rig) {
             rig.session->loopback = rig.inbox;
             hand_over_use(rig);
         },
         kMacro, 0},
        {"a fresh session while a step is in flight",
         [](SessionRig& rig) {
             rig.session->macro_presses[40] = kMacro;
             ::testing::internal::CaptureStdout();
             ASSERT_TRUE(handle_connected(*rig.session, session_testing::connected(20, false, 0)));
             ::testing::internal::GetCapturedStdout();
         },
         kMacro, 0},
        {"a step past the bound of presses waiting",
         [](SessionRig& rig) {
             for (std::uint32_t press = 1; press <= kMostPlayPresses; ++press) {
                 rig.session->macro_presses[press] = press == 1 ? kOldest : 100 + press;
             }
             rig.session->press_counter = kMostPlayPresses;
             hand_over_use(rig);
         },
         kOldest, kMostPlayPresses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRig rig = SessionRig::make();
        c.happen(rig);
        const auto finished = session_testing::all_of<we::RequestFinished>(rig.take_events());
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].macro, std::optional<std::uint32_t>(c.given_up));
        EXPECT_FALSE(finished[0].ok);
        EXPECT_EQ(finished[0].request, 0u);
        EXPECT_EQ(rig.session->macro_presses.size(), c.kept);
    }
    // A resumed session still waits for its answer.
    SessionRig rig = SessionRig::make();
    rig.session->macro_presses[40] = kMacro;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(handle_connected(*rig.session, session_testing::connected(20, true, 0)));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(session_testing::all_of<we::RequestFinished>(rig.take_events()).empty());
    EXPECT_EQ(rig.session->macro_presses, (std::map<std::uint32_t, std::uint32_t>{{40, kMacro}}));
}

}  // namespace
}  // namespace qm::session
