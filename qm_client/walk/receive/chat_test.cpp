// test-labels: walk_frame chat
#include <gtest/gtest.h>

#include <cstdio>

#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::receive {
namespace {

namespace we = walk::world_event;

wire::ChatEvent said(const char* name, const char* text) {
    return wire::ChatEvent{.press = 0, .channel = ChatKind::Say, .character = 0, .name = name, .text = text, .error = 0};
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

}  // namespace
}  // namespace qm::receive
