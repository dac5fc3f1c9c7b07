// test-labels: walk_frame chat verification
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "qm_client/play/chat_timers.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::receive {
namespace {

namespace we = walk::world_event;

wire::ChatEvent said(const char* name, const char* text) {
    return wire::ChatEvent{.press = 0, .channel = ChatKind::Say, .character = 0, .name = name, .text = text, .error = 0};
}

using namespace std::chrono_literals;

// A player's line, a system line and the mail notice are stamped at the frame they arrive in,
// on the clock the chat's fade then reads: each stays its fifteen seconds and fades over the
// next one, whether the frame's clock runs ahead of the machine's or behind it.
TEST(ReceiveChat, ReceivedLinesFadeByTheirSecondsOnTheFramesClock) {
    for (const std::chrono::hours from_machine : {-1h, 1h}) {
        SCOPED_TRACE(from_machine.count());
        walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        walk.play.emplace(play::Play::create({}, {}));
        const walk::FrameClock::time_point arrived = walk::FrameClock::now() + from_machine;
        walk.frame.clock = [arrived] { return arrived; };
        auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        ASSERT_TRUE(tx.send(we::Chat{said("Ana", "one")}));
        ASSERT_TRUE(tx.send(we::SystemLine{61001}));
        ASSERT_TRUE(tx.send(we::NewMail{}));
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(apply_world_events(walk, out));
        std::fclose(out);
        const auto& lines = walk.play->hud.chat.lines;
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& [after, opacity] : {std::pair{15000ms, 1.0f}, std::pair{15500ms, 0.5f}, std::pair{16000ms, 0.0f}}) {
            chat_timers::advance(*walk.play, arrived + after, false);
            for (const play::ChatLine& line : lines) {
                EXPECT_FLOAT_EQ(line.opacity, opacity) << line.text << ", " << after.count() << " ms on";
            }
        }
    }
}

TEST(ReceiveChat, ChatLinesReachThePlayStateInArrivalOrder) {
    for (const bool with_play : {false, true}) {
        SCOPED_TRACE(with_play);
        walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        if (with_play) walk.play.emplace(play::Play::create({}, {}));
        auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        ASSERT_TRUE(tx.send(we::Chat{said("Ana", "one")}));
        ASSERT_TRUE(tx.send(we::Chat{said("Bo", "two")}));
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(apply_world_events(walk, out));
        std::fclose(out);
        if (!with_play) continue;
        const auto& lines = walk.play->hud.chat.lines;
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "one");
        EXPECT_EQ(lines[1].name, "Bo");
        ASSERT_EQ(walk.play->recent.size(), 2u);
        EXPECT_EQ(walk.play->recent[1].text, "Bo: two");
    }
}

// A refused line comes back with its notice, which the recent lines keep once: refused by the
// world or never sent, with the chat panel in front or another panel.
TEST(ReceiveChat, ARefusedLinesNoticeIsKeptOnce) {
    struct Case {
        const char* what;
        bool sent;      // the world refused it; else it never left
        bool in_front;  // the chat panel is the open panel
    };
    const Case cases[] = {
        {"refused, chat in front", true, true},
        {"refused, items in front", true, false},
        {"unsent, chat in front", false, true},
        {"unsent, items in front", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        play::Play& p = walk.play.emplace(play::Play::create({}, {}));
        p.snapshot.character = Character{};
        p.open_keyboard(std::string("hi"), false);
        p.send_chat_line(0);
        ASSERT_TRUE(p.pending_text.has_value());
        if (!c.in_front) p.open_play_panel();
        auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        std::string notice;
        if (c.sent) {
            wire::ChatEvent refused = said("Me", "hi");
            refused.press = p.pending_press;
            refused.error = 61001;
            ASSERT_TRUE(tx.send(we::Chat{refused}));
            notice = strings::game_text(61001);
        } else {
            ASSERT_TRUE(tx.send(we::NotSent{p.pending_press, we::NotSent::ChatLine, "too long"}));
            notice = play::unsent_notice(we::NotSent::kCode, "too long");
        }
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(apply_world_events(walk, out));
        std::fclose(out);
        EXPECT_FALSE(p.pending_text.has_value());
        EXPECT_EQ(p.edit_text, "hi");
        EXPECT_EQ(p.hud.chat.notice, notice);
        EXPECT_EQ(std::ranges::count(p.recent, notice, &play::RecentLine::text), 1);
        EXPECT_EQ(p.hud.chat.lines.size(), c.in_front ? 0u : 1u);
    }
}

}  // namespace
}  // namespace qm::receive
