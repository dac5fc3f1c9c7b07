// test-labels: entry_notice
#include "qm_client/front/entry_notice.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qm::announce {
namespace {

using namespace std::chrono_literals;
using notice::NoticeSeverity;
using notice::PendingStop;
using notice::StopReason;
using notice::WorldNotice;

// A fixed instant handed in as the current time, so the time left in each case is exact and does
// not depend on when the test runs.
const front::Instant kNow{std::chrono::hours(5)};

// Takes nanoseconds so that the cases can give microseconds, milliseconds or seconds without
// losing precision.
PendingStop stop_in(std::chrono::nanoseconds left, StopReason reason = StopReason::Restart,
                    std::string text = "Back in five") {
    return PendingStop{std::move(text), kNow + left, reason};
}

WorldNotice notice_of(NoticeSeverity severity, std::string text) { return WorldNotice{severity, std::move(text)}; }

TEST(EntryNoticeWording, EachCaseGetsItsLinesToneAndIcon) {
    struct Case {
        const char* name;
        std::optional<WorldNotice> notice;
        std::optional<PendingStop> stop;
        bool in_world;
        // None means that the notice box has nothing to show.
        std::optional<NoticeLines> want;
    };
    // The stop cases sit on both sides of each threshold: 59, 60 and 61 seconds around the urgent
    // one, 900 and 901 around the countdown. A stop with 400 microseconds left counts as come, and
    // it reads as the world being down on the front but as restarting now in the world. The cases
    // with both a notice and a stop fix the ranking. The headings are the strings table's own
    // wording, so a change to a template there has to be matched here.
    const std::vector<Case> cases{
        {"countdown", std::nullopt, stop_in(845s), false, NoticeLines{"Restart in 14:05", "Back in five", false, 1, 47}},
        {"under a minute", std::nullopt, stop_in(59s), false, NoticeLines{"Restart in 00:59", "Back in five", true, 2, 47}},
        {"sixty seconds", std::nullopt, stop_in(60s), false, NoticeLines{"Restart in 01:00", "Back in five", true, 2, 47}},
        {"sixty-one seconds", std::nullopt, stop_in(61s), false, NoticeLines{"Restart in 01:01", "Back in five", false, 1, 47}},
        {"fifteen minutes", std::nullopt, stop_in(900s), false, NoticeLines{"Restart in 15:00", "Back in five", false, 1, 47}},
        {"a millisecond is a second", std::nullopt, stop_in(1ms), true, NoticeLines{"Restart in 00:01", "Back in five", true, 2, 47}},
        {"planned", std::nullopt, stop_in(901s), false, NoticeLines{"Planned restart in 16 min", "Back in five", false, 0, 47}},
        {"planned update", std::nullopt, stop_in(3600s, StopReason::Update, ""), false,
         NoticeLines{"Planned update in 60 min", "", false, 0, 47}},
        {"maintenance countdown", std::nullopt, stop_in(90s, StopReason::Maintenance), false,
         NoticeLines{"Maintenance in 01:30", "Back in five", false, 1, 47}},
        {"come, on the front", std::nullopt, stop_in(400us), false, NoticeLines{"World down", "Back in five", true, 2, 43}},
        {"come, in the world", std::nullopt, stop_in(400us), true, NoticeLines{"Restarting now", "Back in five", true, 2, 47}},
        {"past, in the world", std::nullopt, stop_in(-30s, StopReason::Maintenance), true,
         NoticeLines{"Stopping for maintenance now", "Back in five", true, 2, 47}},
        {"come, no text", std::nullopt, stop_in(0s, StopReason::Update, ""), false,
         NoticeLines{"World down", "The world is down right now.", true, 2, 43}},
        {"down, no text", notice_of(NoticeSeverity::down, ""), std::nullopt, false,
         NoticeLines{"World down", "The world is down right now.", true, 2, 43}},
        {"down outranks a countdown", notice_of(NoticeSeverity::down, "Flooded"), stop_in(30s), true,
         NoticeLines{"World down", "Flooded", true, 2, 43}},
        {"warning over a far stop", notice_of(NoticeSeverity::warning, "Lag ahead"), stop_in(20min), false,
         NoticeLines{"Warning", "Lag ahead", false, 1, 42}},
        {"a near stop over a warning", notice_of(NoticeSeverity::warning, "Lag ahead"), stop_in(10min), false,
         NoticeLines{"Restart in 10:00", "Back in five", false, 1, 47}},
        {"info", notice_of(NoticeSeverity::info, "New hats"), std::nullopt, false,
         NoticeLines{"Notice", "New hats", false, 0, 45}},
        {"nothing", std::nullopt, std::nullopt, false, std::nullopt},
        {"nothing, in the world", std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three inputs vary by case while the current time stays the same, so a difference
        // comes from the wording rules alone.
        const auto got = entry_notice_lines(c.notice, c.stop, c.in_world, kNow);
        EXPECT_EQ(got, c.want);
        // Comparing the whole struct already decides the result; these checks say which field
        // differs, since the struct has no readable printed form. Both sides must hold a value
        // before they are dereferenced.
        if (got && c.want) {
            EXPECT_EQ(got->first_line, c.want->first_line);
            EXPECT_EQ(got->tone, c.want->tone);
        }
    }
}

TEST(EntryNoticeWording, RemainingTimeIsTruncatedToMillisecondsThenRoundedUp) {
    struct Case {
        std::chrono::nanoseconds left;
        std::uint64_t seconds;
    };
    // Each value goes through two steps. 999 microseconds truncate to 0 ms and give 0, while 1 ms
    // rounds up to 1 second. Two seconds and 999 microseconds truncate to 2000 ms, so the answer
    // is 2 and not 3; rounding up straight from the finer unit would fail here. The negative and
    // zero cases take the early return for a deadline that has passed.
    for (const Case& c : {Case{400us, 0}, Case{999us, 0}, Case{1ms, 1}, Case{1999ms, 2}, Case{2s, 2},
                          Case{2s + 999us, 2}, Case{-1s, 0}, Case{0s, 0}}) {
        // The trace shows the time left in nanoseconds, the unit that the case stores.
        SCOPED_TRACE(c.left.count());
        EXPECT_EQ(remaining_seconds(stop_in(c.left), kNow), c.seconds);
    }
}

}  // namespace
}  // namespace qm::announce
