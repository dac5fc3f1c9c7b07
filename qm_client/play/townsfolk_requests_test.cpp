// test-labels: play_state
#include "qm_client/play/townsfolk_requests.hpp"

#include <gtest/gtest.h>

namespace qm::townsfolk {
namespace {

// Takes one state from closed to talk, to chooser and back to closed, checking the sheet and the
// queue on the way.
TEST(TownsfolkRequestsTest, TalksAndTheChooserOpenAndCloseTheSheet) {
    TownsfolkState t;
    const TalkClock::time_point now = TalkClock::now();
    end_talk(t, 1, now);
    EXPECT_TRUE(t.requests.empty());  // nothing open: nothing to end
    EXPECT_FALSE(t.closed_at.has_value());

    begin_talk(t, 9, 3, 4);
    EXPECT_TRUE(t.sheet_open());
    EXPECT_EQ(t.talk, (Talk{9, 3, 4, true}));
    // The last field, state, starts at 7 so that its reset to 0 can be seen.
    Chooser chooser{{0, 2}, true, 9, 3, 7};
    open_chooser(t, chooser, 5, now);
    EXPECT_FALSE(t.talk.has_value());
    ASSERT_TRUE(t.chooser.has_value());
    EXPECT_EQ(t.chooser->state, 0);  // reset
    EXPECT_EQ(t.closed_at, now);      // the talk it replaced closed
    // BeginTalk, then the EndTalk that open_chooser queued with its press 5, then OpenChooser; the
    // end_talk on the closed sheet added nothing.
    ASSERT_EQ(t.requests.size(), 3u);
    EXPECT_EQ(std::get<request::EndTalk>(t.requests[1]).press, 5u);
    EXPECT_TRUE(std::holds_alternative<request::OpenChooser>(t.requests[2]));
    set_input_mode(t, false);  // no talk: nothing to mark
    end_talk(t, 6, now);
    EXPECT_FALSE(t.sheet_open());
}

TEST(TownsfolkRequestsTest, TheQueueKeepsTheNewestRequests) {
    TownsfolkState t;
    // Entities 0 to 68 make 69 pushes against a limit of 64, so 0 to 4 drop off the front, leaving
    // 5 first and 68 last.
    for (std::uint32_t i = 0; i < kRequestLimit + 5; ++i) begin_talk(t, i, 1, i);
    ASSERT_EQ(t.requests.size(), kRequestLimit);
    EXPECT_EQ(std::get<request::BeginTalk>(t.requests.front()).entity, 5u);
    EXPECT_EQ(std::get<request::BeginTalk>(t.requests.back()).entity, kRequestLimit + 4);
}

}  // namespace
}  // namespace qm::townsfolk
