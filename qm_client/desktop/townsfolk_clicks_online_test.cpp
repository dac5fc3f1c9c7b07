// test-labels: townsfolk world_client gpu
// A talk with a resident over an online walk on the software device, driven as a player
// drives it: window events through the in-world dispatcher with the desktop's consumers, a
// right click on the resident picked in the drawn world, clicks on the regions the drawn panel
// recorded, keys typed into its field.
#include <gtest/gtest.h>

#include <cctype>

#include "qm_client/desktop/testing/driven_walk.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::desktop {
namespace {

namespace k = townsfolk::command_kind;

using TownsfolkClicks = desktop_testing::TownsfolkGpuWalk;

TEST_F(TownsfolkClicks, ARightClickOnTheResidentClicksOnTheTalkTabAndTheFieldThenEnterAndEscape) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        if (!co_await talk_with_picks(server)) co_return;
        const auto field = region_of(townsfolk::TownsfolkCommand::of(k::FocusInput));
        EXPECT_TRUE(field.has_value());
        if (!field) co_return;
        click(*field);
        for (const char c : std::string_view("hello")) key(std::string("Key") + static_cast<char>(std::toupper(c)), std::string(1, c));
        key("Enter");
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 2; }));
        key("Escape");
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 3; }));
        const auto sent = sent_of(server, wire::kKindTownsfolkRequest);
        if (sent.size() == 3) {
            EXPECT_NE(sent[1].find(R"("press":2,)"), std::string::npos) << sent[1];
            EXPECT_NE(sent[1].find(R"({"Line":{"text":"hello"}})"), std::string::npos) << sent[1];
            EXPECT_NE(sent[2].find(R"("press":3,)"), std::string::npos) << sent[2];
            EXPECT_NE(sent[2].find(R"("Close")"), std::string::npos) << sent[2];
        }
        EXPECT_FALSE(walk_->play->townsfolk.panel_open);
        EXPECT_FALSE(stopped_.has_value());
    });
}

TEST_F(TownsfolkClicks, AtFourPointZeroOneMetresThePicksLoseTheirRegionsAndAClickThereSendsNothing) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        if (!co_await talk_with_picks(server)) co_return;
        const auto pick = region_of(townsfolk::TownsfolkCommand::with_wide(k::QuickPick, 0));
        EXPECT_TRUE(pick.has_value());
        if (!pick) co_return;
        distance_ = 4.01;
        EXPECT_TRUE(co_await frames([&] {
            return !walk_->play->townsfolk.talk->in_reach && regions_of_kind(k::QuickPick) == 0;
        }));
        click(*pick);
        EXPECT_TRUE(co_await frames([&] { return true; }));
        EXPECT_EQ(sent_of(server, wire::kKindTownsfolkRequest).size(), 1u);
        // Back within reach the same click picks.
        distance_ = 3.0;
        EXPECT_TRUE(co_await frames([&] { return regions_of_kind(k::QuickPick) == 2; }));
        click(*pick);
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 2; }));
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
