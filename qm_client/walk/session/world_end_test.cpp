// test-labels: session
#include "qm_client/walk/session/world_end.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/update.hpp"

namespace qm::session {
namespace {

using session_testing::SessionRig;
namespace ev = world_client::event;
namespace reason = world_client::end_reason;

// The six counters all differ, so two of them swapped in the written line would fail the
// comparison.
ev::Ended ended(world_client::WorldEndReason r) {
    return ev::Ended{std::move(r), world_client::SnapshotCounters{1, 2, 3, 4, 5, 6}};
}

// Each row runs one reason through handle_ended and checks the written line, the ended mark and
// the resulting stop.
TEST(WorldEndTest, EndReasonsBecomeTheirStops) {
    struct Case {
        const char* name;
        world_client::WorldEndReason reason;
        bool stop_flag;
        std::string_view key;  // empty: no failure
        std::string suffix;
    };
    // Left appears with the flag up and down because only that pair changes the outcome.
    // NotReading has the flag up to show that the flag alone excuses nothing.
    const Case cases[] = {
        {"left after the walk went", reason::Left{}, true, "", ""},
        {"left while the walk runs", reason::Left{}, false, "world_left", ""},
        {"banned", reason::Banned{}, false, "world_banned", ""},
        {"session ended", reason::SessionEnded{}, false, "world_session_ended", ""},
        {"not reading", reason::NotReading{}, true, "world_not_reading", ""},
        {"stale content", reason::TicketStaleContent{}, false, "world_failed", " (content)"},
        {"ticket session ended", reason::TicketSessionEnded{}, false, "world_session_ended", ""},
        {"refused: schema", reason::Refused{wire::refusal::Schema{}}, false, "game_outdated", " (Schema)"},
        {"refused: framing", reason::Refused{wire::refusal::Framing{}}, false, "game_outdated", " (Framing)"},
        {"refused: full", reason::Refused{wire::refusal::Full{7}}, false, "world_failed", " (Full { place: 7 })"},
        {"failed", reason::Failed{"connection lost"}, false, "world_failed", " (connection lost)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, since handle_ended leaves the session marked as ended.
        SessionRig rig = SessionRig::make();
        rig.stop_flag->store(c.stop_flag);
        ::testing::internal::CaptureStdout();
        const auto result = handle_ended(*rig.session, ended(c.reason));
        // Compared whole, newline included, so any further output from handle_ended would fail as
        // well.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "m4_slices applied=1 held=2 held_dropped=3 stale=4 duplicate=5 undecodable=6\n");
        EXPECT_TRUE(rig.session->ended);
        // A success carries no error to inspect, so the row is finished here.
        if (c.key.empty()) {
            EXPECT_TRUE(result);
            continue;
        }
        // An assertion rather than an expectation, because error() may not be read from a result
        // that holds a value. It leaves the whole test, so later rows do not run.
        ASSERT_FALSE(result);
        const auto* stopped = std::get_if<walk::Stopped>(&result.error());
        ASSERT_NE(stopped, nullptr);
        EXPECT_EQ(stopped->label, c.key);
        // The expected text is built from the same strings table, so rewording an entry does not
        // break the test.
        EXPECT_EQ(stopped->detail, strings::text(c.key) + c.suffix);
    }
}

TEST(WorldEndTest, StampRefusalNamesItsStamp) {
    wire::refusal::Stamp stamp;
    // One nonzero byte at the front shows that the bytes are printed in order, as decimal numbers.
    stamp.stamp.bytes[0] = 9;
    const std::string text = to_string(wire::WorldRefusal{stamp});
    // rfind from position 0 can match only at the start, which makes this a prefix check. The next
    // line checks the last seven characters, so the stamp's length is not fixed here.
    EXPECT_EQ(text.rfind("Stamp { stamp: ContentStamp([9, 0, 0, ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 7), ", 0]) }");
}

// An orderly close after the walk went away lets the update go on; any other end stops it,
// and the messages behind it stay in the inbox.
TEST(WorldEndTest, UpdateGoesOnOnlyAfterAnOrderlyClose) {
    for (const bool stop_flag : {true, false}) {
        SCOPED_TRACE(stop_flag);
        SessionRig rig = SessionRig::make();
        rig.stop_flag->store(stop_flag);
        rig.send(ended(reason::Left{}));
        // Queued behind the end on purpose: what becomes of it shows whether update went on.
        rig.send(ev::Queued{3});
        ::testing::internal::CaptureStdout();
        const auto result = update(*rig.session);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.has_value(), stop_flag);
        // With the flag up, the one event is the message behind the end; the end itself yields
        // none. With it down, that message is still counted in the inbox.
        EXPECT_EQ(rig.take_events().size(), stop_flag ? 1u : 0u);
        EXPECT_EQ(rig.session->inbox.queued(), stop_flag ? 0u : 1u);
    }
}

}  // namespace
}  // namespace qm::session
