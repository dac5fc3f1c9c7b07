// test-labels: entry_notice
#include "qm_client/front/notice/thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qm_client/front/notice/fetch.hpp"

namespace qm::notice {
namespace {

using namespace std::chrono_literals;
using sign_in_value::LoginResponse;
using sign_in_value::WorldStop;

// A pass sleeps 500 ms, so the fake sleep walks through 25 frames.
constexpr auto kFrame = 20ms;   // a reader's frame
constexpr auto kFetchTakes = 1ms;

// The notice thread's passes on a fake clock. Between passes the sleep moves the clock on
// frame by frame, reading the slot on the frames `reading` names, until `end` drops the slot.
struct Passes {
    front::Instant start{std::chrono::hours(2)};
    // The fake clock's current instant; only the fake fetch and the fake sleep move it.
    front::Instant t = start;
    std::shared_ptr<NoticeSlot> slot = std::make_shared<NoticeSlot>();
    // Takes seconds since the start and says whether the frame at that time reads the slot.
    std::function<bool(double)> reading = [](double) { return false; };
    // What the fetch at this instant gives; its clock is moved on by kFetchTakes afterwards.
    std::function<std::optional<EntryNotice>(front::Instant)> answer = [](front::Instant) {
        return std::optional<EntryNotice>(EntryNotice{});
    };
    double end = 60;
    std::vector<double> fetches;  // seconds since the start
    std::vector<std::pair<double, EntryNotice>> reads;
    // Counts sleeps begun after the drop. It stays 0 when the loop returns at its first failed
    // lock.
    int passes_after_drop = 0;

    double seconds(front::Instant at) const { return std::chrono::duration<double>(at - start).count(); }

    // Runs the real loop on the calling thread until the slot is dropped, so the options must be
    // set before the call.
    void go() {
        bool dropped = false;
        internal::Pacing pacing{
            [this](const net::ClientConfig&) {
                // Recorded before the clock moves on, so this is the time at which the fetch
                // began.
                fetches.push_back(seconds(t));
                auto got = answer(t);
                t += kFetchTakes;
                return got;
            },
            [this] { return t; },
            [this, &dropped] {
                // Checked before the frames, so the sleep during which the drop happens is not
                // counted itself.
                if (dropped) ++passes_after_drop;
                for (auto step = 0ms; step < kPass; step += kFrame) {
                    t += kFrame;
                    // The slot pointer is null once dropped, so the flag must be tested before the
                    // dereference.
                    if (!dropped && reading(seconds(t))) reads.emplace_back(seconds(t), read_notice(*slot, t));
                    if (!dropped && seconds(t) >= end) {
                        // Releases the last strong reference, because the loop gave up its own
                        // before sleeping; the next lock then fails.
                        slot.reset();
                        dropped = true;
                    }
                }
            },
        };
        const std::weak_ptr<NoticeSlot> weak = slot;
        internal::fetch_loop(net::ClientConfig{}, weak, pacing);
        EXPECT_TRUE(weak.expired());
    }
};

// The due time is reached from the first pass on, so only the missing read holds the fetch back.
TEST(NoticeThread, WithoutReadersNothingIsFetched) {
    Passes run;
    run.end = 120;
    run.go();
    EXPECT_TRUE(run.fetches.empty());
    EXPECT_EQ(run.passes_after_drop, 0) << "a dropped slot ends the thread at its next pass";
}

TEST(NoticeThread, ReadsEveryFrameFetchAtOnceThenEveryFortyFiveSeconds) {
    Passes run;
    run.reading = [](double s) { return s < 50; };
    run.end = 120;
    run.go();
    ASSERT_EQ(run.fetches.size(), 2u);
    EXPECT_LE(run.fetches[0], 0.5);
    EXPECT_GE(run.fetches[1] - run.fetches[0], 45.0);
    EXPECT_LE(run.fetches[1] - run.fetches[0], 45.5);
}

TEST(NoticeThread, FetchingStopsThreeSecondsAfterTheReadsAndResumesWithThem) {
    Passes run;
    // The second fetch would be due at about 45.5 s, 3.5 s after the last read.
    run.reading = [](double s) { return s < 42 || (s >= 100.1 && s < 101); };
    run.end = 110;
    run.go();
    ASSERT_EQ(run.fetches.size(), 2u);
    // By the due time the last read is over 3 seconds old, so the overdue fetch waits for the
    // reads at 100.1 s and then goes out within one pass.
    EXPECT_LE(run.fetches[0], 0.5);
    EXPECT_GE(run.fetches[1], 100.1);
    EXPECT_LE(run.fetches[1], 100.6);

    Passes late;
    late.reading = [](double s) { return s < 43; };  // 2.5 s before the due time: still fetched
    late.end = 110;
    late.go();
    EXPECT_EQ(late.fetches.size(), 2u);
}

TEST(NoticeThread, AStopUnderTwoMinutesAwayIsFetchedEveryTenSeconds) {
    // Deadlines set as an answer is read, a moment before the interval is picked.
    const auto stop_after = [](std::chrono::milliseconds ahead) {
        return [ahead](front::Instant at) {
            return std::optional<EntryNotice>(EntryNotice{std::nullopt, PendingStop{"", at + kFetchTakes + ahead, {}}});
        };
    };
    // Goes through the real conversion, with the deadline counted from before that millisecond. So
    // 120 leaves 119.999 s and is near, while 121 leaves 120.999 s and is not.
    const auto seconds_left = [](std::uint32_t left) {
        return [left](front::Instant at) {
            return std::optional<EntryNotice>(entry_notice_from(
                LoginResponse::Notice{std::nullopt, WorldStop{sign_in_value::StopReason::Restart, left, ""}}, at));
        };
    };
    struct Case {
        const char* name;
        std::function<std::optional<EntryNotice>(front::Instant)> answer;
        double interval;
    };
    const std::vector<Case> cases{
        {"119.9 s ahead", stop_after(119'900ms), 10},
        {"120 s ahead", stop_after(120'000ms), 45},
        {"seconds_left 120", seconds_left(120), 10},
        {"seconds_left 121", seconds_left(121), 45},
        {"already past", stop_after(-5'000ms), 10},
        {"no stop", [](front::Instant) { return std::optional<EntryNotice>(EntryNotice{}); }, 45},
        {"a failed fetch", [](front::Instant) { return std::optional<EntryNotice>(); }, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Passes run;
        run.reading = [](double) { return true; };
        run.answer = c.answer;
        // Leaves room for a second fetch at about 45.5 s in the slow cases; the ten-second cases
        // fetch more often, hence the lower bound on the count.
        run.end = 58;
        run.go();
        ASSERT_GE(run.fetches.size(), 2u);
        EXPECT_GE(run.fetches[1] - run.fetches[0], c.interval);
        // A fetch waits for the first pass at or after its due time, so it may come up to one 500
        // ms sleep late.
        EXPECT_LE(run.fetches[1] - run.fetches[0], c.interval + 0.5);
    }
}

TEST(NoticeThread, EachFetchReplacesTheSlotAndAFailedOneEmptiesIt) {
    Passes run;
    int n = 0;
    run.reading = [](double) { return true; };
    run.answer = [&n](front::Instant at) -> std::optional<EntryNotice> {
        // The first fetch succeeds and the later ones fail.
        if (n++ > 0) return std::nullopt;
        return EntryNotice{WorldNotice{sign_in_value::NoticeSeverity::warning, "Mind the gap"},
                           PendingStop{"soon", at + 1h, sign_in_value::StopReason::Update}};
    };
    run.end = 50;
    run.go();
    ASSERT_EQ(run.fetches.size(), 2u);
    // Gives the latest copy read strictly before `s`. The reads are in time order, so the last
    // match wins; with no match the result is empty.
    const auto before = [&](double s) {
        EntryNotice last;
        for (const auto& [at, copy] : run.reads) {
            if (at < s) last = copy;
        }
        return last;
    };
    // The last read before the second fetch still shows the first answer, so the slot keeps it for
    // the whole interval.
    const EntryNotice shown = before(run.fetches[1]);
    ASSERT_TRUE(shown.notice);
    EXPECT_EQ(shown.notice->text, "Mind the gap");
    ASSERT_TRUE(shown.stop);
    EXPECT_EQ(shown.stop->reason, sign_in_value::StopReason::Update);
    EXPECT_EQ(before(run.fetches[0]), EntryNotice{}) << "empty until the first fetch";
    EXPECT_EQ(before(50), EntryNotice{}) << "the failed fetch emptied it";
}

}  // namespace
}  // namespace qm::notice
