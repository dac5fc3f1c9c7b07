// test-labels: announcements play_state
#include "qm_client/play/announcements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "qm_client/play/chat_timers.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::announcements {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Drives the announcement calls on a bare Play with invented instants counted from t0, so no test
// waits for real time. A test stores a stop or warning with a take call, steps time forward
// through update, then reads what was left in the Play: chat lines, alert lines, cues, the planned
// line or the focus. State builds up inside one Play across calls, so the order of the calls and
// the instants given to them are part of what is checked. The last test goes further and draws the
// card and a chat line through the HUD.
const Instant t0 = Instant{} + std::chrono::hours(1000);

play::Play make_play() {
    play::Play p = play::Play::create({}, {});
    // stamp_entry and hud_card take no instant, so the Play has to start on the same timeline as
    // the tests.
    p.last_update = t0;
    return p;
}

std::vector<std::string> chat(const play::Play& p) {
    std::vector<std::string> out;
    for (const play::ChatLine& line : p.hud.chat.lines) out.push_back(line.text);
    return out;
}

// The list is not emptied by update, so a count of 1 after many frames means the cue was posted
// once.
std::size_t cues(const play::Play& p, std::string_view name) {
    return static_cast<std::size_t>(std::count(p.sound_cues.begin(), p.sound_cues.end(), name));
}

TEST(Announcements, DurationTexts) {
    struct Case {
        std::uint64_t s;
        std::string want;
    };
    // The cases sit on both sides of the rounding points: 44 stays in seconds while 45 becomes a
    // minute, and 89 rounds down where 90 rounds up.
    for (const Case& c : {Case{0, "0 seconds"}, Case{44, "44 seconds"}, Case{45, "1 minute"}, Case{89, "1 minute"},
                          Case{90, "2 minutes"}, Case{3570, "1 hour"}, Case{3599, "1 hour"}, Case{3600, "1 hour"},
                          Case{5400, "90 minutes"}, Case{7170, "2 hours"}, Case{7199, "2 hours"}}) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(duration_text(c.s), c.want);
    }
    EXPECT_EQ(seconds_left(t0 + milliseconds(1), t0), 1u);
    EXPECT_EQ(seconds_left(t0 + seconds(60), t0), 60u);
    EXPECT_EQ(seconds_left(t0, t0 + seconds(5)), 0u);
}

TEST(Announcements, ARestartAt300PostsOnceThenAt120) {
    play::Play p = make_play();
    ASSERT_TRUE(take_stop(p, 0, 300, "", t0));
    EXPECT_EQ(chat(p), std::vector<std::string>{"The world restarts in 5 minutes."});
    for (int s = 1; s <= 180; ++s) update(p, t0 + seconds(s));
    EXPECT_EQ(chat(p).size(), 2u);
    EXPECT_EQ(chat(p).back(), "The world restarts in 2 minutes.");
    // The stop starts at step 3, since the 300 mark equals its own length and is skipped. Passing
    // 120 moves it to 4, the index of the 60 mark.
    EXPECT_EQ(p.world_stop->step, 4u);
}

TEST(Announcements, AFrameGapPostsOneLineForTheNearestMark) {
    play::Play p = make_play();
    take_stop(p, 0, 905, "", t0);
    // 900 is exactly 5 s below 905, and a mark is skipped when it is less than 5 s below, so the
    // first step stays 0.
    EXPECT_EQ(p.world_stop->step, 0u);
    update(p, t0 + seconds(655));  // 250 s left
    EXPECT_EQ(chat(p).size(), 2u);
    // The frame jumps over 900, 600 and 300 at once. The line names the last mark passed: 250 s
    // would itself read as 4 minutes.
    EXPECT_EQ(chat(p).back(), "The world restarts in 5 minutes.");
    EXPECT_EQ(p.world_stop->step, 3u);
}

TEST(Announcements, TheCountdownLineFrom900ToNowAndGone) {
    play::Play p = make_play();
    take_stop(p, 0, 900, "", t0);
    ASSERT_EQ(p.alert_lines.size(), 1u);
    EXPECT_EQ(p.alert_lines[0].text, "Restart in 15:00");
    EXPECT_FALSE(p.alert_lines[0].urgent);
    EXPECT_EQ(p.alert_lines[0].icon, play::kCountdownIcon);
    update(p, t0 + seconds(899));
    EXPECT_EQ(p.alert_lines[0].text, "Restart in 00:01");
    EXPECT_TRUE(p.alert_lines[0].urgent);
    update(p, t0 + seconds(900));
    EXPECT_EQ(p.alert_lines[0].text, "Restarting now");
    update(p, t0 + seconds(959));
    EXPECT_EQ(p.alert_lines[0].text, "Restarting now");
    // The line goes 60 s after the deadline, while the stop itself stays until 600 s after it, at
    // 1500.
    update(p, t0 + seconds(960));
    EXPECT_TRUE(p.alert_lines.empty());
    ASSERT_TRUE(p.world_stop);  // kept for ten minutes past its deadline
    update(p, t0 + seconds(1500));
    EXPECT_FALSE(p.world_stop);
}

TEST(Announcements, UrgentCountdownComesBeforeTheWarning) {
    play::Play p = make_play();
    take_stop(p, 1, 120, "v2", t0);
    take_warning(p, "Storm", t0);
    ASSERT_EQ(p.alert_lines.size(), 2u);
    // With 120 s left the countdown is not urgent yet, so the warning leads.
    EXPECT_EQ(p.alert_lines[0].text, "Warning · Storm");
    EXPECT_EQ(p.alert_lines[1].text, "Update in 02:00 — v2");
    // The warning goes 10 s after it came.
    update(p, t0 + milliseconds(9999));
    EXPECT_TRUE(p.world_warning);
    update(p, t0 + seconds(10));
    EXPECT_FALSE(p.world_warning);
    EXPECT_EQ(p.alert_lines.size(), 1u);
    // From 60 s the countdown is urgent and leads.
    take_warning(p, "Storm again", t0 + seconds(60));
    ASSERT_EQ(p.alert_lines.size(), 2u);
    EXPECT_EQ(p.alert_lines[0].text, "Update in 01:00 — v2");
    EXPECT_TRUE(p.alert_lines[0].urgent);
    EXPECT_EQ(p.alert_lines[1].icon, play::kWarningIcon);
}

TEST(Announcements, CuesPlayOncePerStop) {
    play::Play p = make_play();
    take_stop(p, 0, 45, "", t0);
    EXPECT_EQ(cues(p, "countdown_pill_appear"), 1u);
    for (int s = 1; s <= 50; ++s) update(p, t0 + seconds(s));
    EXPECT_EQ(cues(p, "countdown_pill_appear"), 1u);
    // The stop was announced with 45 s left, already below a minute, so the one-minute cue has no
    // moment to play.
    EXPECT_EQ(cues(p, "countdown_one_minute"), 0u);
    EXPECT_EQ(cues(p, "countdown_zero"), 1u);

    play::Play q = make_play();
    take_stop(q, 0, 200, "", t0);
    for (int s = 1; s <= 200; ++s) update(q, t0 + seconds(s));
    EXPECT_EQ(cues(q, "countdown_pill_appear"), 1u);
    EXPECT_EQ(cues(q, "countdown_one_minute"), 1u);
    EXPECT_EQ(cues(q, "countdown_zero"), 1u);
}

TEST(Announcements, RepeatsWithin4sChangeNothing) {
    play::Play p = make_play();
    ASSERT_TRUE(take_stop(p, 0, 600, "w", t0));
    // 603 and 597 are both 3 s from the stored 600. A refused repeat leaves the stored deadline
    // alone, so 605 is compared with 600 and, 5 s away, counts as new.
    EXPECT_FALSE(take_stop(p, 0, 603, "w", t0));
    EXPECT_FALSE(take_stop(p, 0, 597, "w", t0));
    EXPECT_EQ(chat(p).size(), 1u);
    EXPECT_TRUE(take_stop(p, 0, 605, "w", t0));
    EXPECT_EQ(chat(p).size(), 2u);
    EXPECT_EQ(p.world_stop->deadline, t0 + seconds(605));
}

TEST(Announcements, ThePlannedLineIsForStopsPastFifteenMinutes) {
    play::Play p = make_play();
    take_stop(p, 2, 901, "", t0);
    // Minutes are rounded up: 901 s gives 16. One second later 900 s are left, no longer more than
    // 15 minutes, and the line goes.
    EXPECT_EQ(p.planned_stop_line, "Planned maintenance in 16 min");
    EXPECT_TRUE(p.alert_lines.empty());
    update(p, t0 + seconds(1));
    EXPECT_FALSE(p.planned_stop_line);
    take_stop(p, 0, 4000, "soon", t0);
    EXPECT_EQ(planned_line(p, t0), "Planned restart in 67 min — soon");
}

TEST(Announcements, TheFocusLeavesEnterWorldWithinAMinute) {
    play::Play p = make_play();
    p.rows.clear();
    p.rows.push_back(play::PanelRow{.label = "go", .action = play::row::EnterWorld{}});
    p.rows.push_back(play::PanelRow{.label = "back", .action = play::row::Back{}});
    p.focus = 0;
    take_stop(p, 0, 62, "", t0);
    update(p, t0 + seconds(1));
    EXPECT_EQ(p.focus, 0u);
    // 62 s less 2 leaves exactly 60, where the focus moves from the entry row to Back.
    update(p, t0 + seconds(2));
    EXPECT_EQ(p.focus, 1u);
    // Moved once: choosing the row again is the player's.
    p.focus = 0;
    update(p, t0 + seconds(3));
    EXPECT_EQ(p.focus, 0u);
}

TEST(Announcements, StampEntryPassesOnlyANearStop) {
    play::Play p = make_play();
    EXPECT_FALSE(stamp_entry(p));
    take_stop(p, 0, 300, "", t0);
    EXPECT_FALSE(stamp_entry(p));
    // 100 s are left here, under the two-minute limit that kept the stop out at 300.
    update(p, t0 + seconds(200));
    const auto lines = stamp_entry(p);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->icon, announce::kIconStop);
}

// Matches a whole text run exactly. The pointer leads into the frame's own list, so the frame must
// outlive it.
const front::FrontText* drawn(const front::FrontFrame& frame, std::string_view text) {
    for (const front::FrontText& t : frame.texts) {
        if (t.text == text) return &t;
    }
    return nullptr;
}

TEST(Announcements, TheHudCardShowsTheFirstAlertElseTheEntryBannerAndFadedLinesDrawFaded) {
    play::Play p = make_play();
    p.snapshot.character = Character{};
    EXPECT_FALSE(hud_card(p));

    // The front's entry notice, with no alert line.
    p.entry_notice = sign_in_value::WorldNotice{sign_in_value::NoticeSeverity::warning, "Slow sign-in tonight"};
    // hud_card reads the stored banner, so the notice has to be stamped before the card can show
    // it.
    p.entry_banner = stamp_entry(p);
    auto card = hud_card(p);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, strings::text("entry_notice_warning"));
    EXPECT_EQ(card->body, "Slow sign-in tonight");
    EXPECT_EQ(card->figure, announce::kIconWarning);

    // A warning from the world, then an urgent countdown, which comes first.
    take_warning(p, "Storm coming", t0);
    EXPECT_EQ(hud_card(p)->body, strings::text_with("announce_warning", {{"text", "Storm coming"}}));
    take_stop(p, 0, 30, "", t0);
    card = hud_card(p);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->urgent);
    EXPECT_EQ(card->figure, 47);
    EXPECT_EQ(card->body, strings::text_with("announce_countdown_restart", {{"time", "00:30"}}));

    // The HUD draws the card, and a chat line half way through its fade at half its alpha.
    p.hud.announcement = card;
    p.hud.chat.lines.clear();
    p.post_chat_notice("fading line");
    // Counts from the line's own added_at, since post_chat_notice is given no instant. At 15.5 s
    // the alpha is about half; a second later the line is no longer drawn.
    const Instant now = p.hud.chat.lines.back().added_at + milliseconds(15500);
    chat_timers::advance(p, now, false);
    const auto frame = world_hud::compose(p, {1920, 1080}, 1);
    ASSERT_TRUE(frame);
    EXPECT_NE(drawn(*frame, card->body), nullptr);
    const front::FrontText* line = drawn(*frame, "fading line");
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->colour[3], 0.5f, 0.02f);
    chat_timers::advance(p, now + seconds(1), false);
    EXPECT_EQ(drawn(*world_hud::compose(p, {1920, 1080}, 1), "fading line"), nullptr);
}

}  // namespace
}  // namespace qm::announcements
