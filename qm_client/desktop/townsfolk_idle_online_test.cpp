// test-labels: townsfolk chat world_client gpu faults
// A talk left open past the chat line's idle close, over an online walk on the software device
// driven through the in-world dispatcher: the townsfolk panel opens as the same kind of play
// panel as the chat line, and the chat's clocks must leave it open, so that Escape still ends
// the talk and never opens the walk menu.
#include <gtest/gtest.h>

#include <chrono>

#include "qm_client/desktop/testing/driven_walk.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

using TownsfolkIdle = desktop_testing::TownsfolkGpuWalk;

TEST_F(TownsfolkIdle, EscapeEndsATalkLeftOpenPastTheChatLinesIdleClose) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        if (!co_await talk_with_picks(server)) co_return;
        EXPECT_EQ(panel_lines("townsfolk"), 1u) << printed();
        const std::size_t closes = panel_lines("none");
        // Frames run until one has begun well past the 8 s in which an untouched chat line
        // closes itself (the walk shows no motion, so it closes at once, without its fade).
        const auto since = walk_->frame.frame_clock;
        EXPECT_TRUE(co_await frames([&] { return walk_->frame.frame_clock - since > 9s; }));
        EXPECT_TRUE(walk_->play->townsfolk.panel_open);
        EXPECT_NE(walk_->play->panel_open, 0) << "the chat's clocks closed the talk's play panel";
        EXPECT_EQ(panel_lines("none"), closes) << printed();

        key("Escape");
        EXPECT_TRUE(co_await frames([&] {
            return sent_of(server, wire::kKindTownsfolkRequest).size() == 2 && panel_lines("none") == closes + 1;
        }));
        const auto sent = sent_of(server, wire::kKindTownsfolkRequest);
        EXPECT_EQ(sent.size(), 2u);
        if (sent.size() != 2) co_return;
        EXPECT_NE(sent[1].find(R"("press":2,)"), std::string::npos) << sent[1];
        EXPECT_NE(sent[1].find(R"("Close")"), std::string::npos) << sent[1];
        EXPECT_FALSE(walk_->play->townsfolk.panel_open);
        EXPECT_FALSE(walk_->menu.is_open) << "Escape opened the walk menu";
        EXPECT_EQ(panel_lines("none"), closes + 1) << printed();
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
