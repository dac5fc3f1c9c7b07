// test-labels: market walk_frame
#include "qm_client/walk/frame/panel_handoff.hpp"

#include <gtest/gtest.h>

#include "qm_client/play/market/market.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using R = ServiceRequest;

TEST(PanelHandoff, PlantsInReachBecomeTheItemsPanelsPickRows) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play.has_value());
    play::Play& play = *walk.play;
    play.snapshot.character = Character{};
    play.panel_open = 1;
    play.panel = play::panel_kind::Items{};
    play.item_mode = 0;
    play.rebuild_rows();
    const auto picks = [&] {
        std::vector<std::uint64_t> out;
        for (const play::PanelRow& row : play.rows) {
            const auto* intent = std::get_if<PlayIntent>(&row.action);
            const auto* harvest = intent ? std::get_if<play_intent::Harvest>(intent) : nullptr;
            if (harvest) {
                EXPECT_EQ(row.label, "Pick");
                out.push_back(harvest->herb);
            }
        }
        return out;
    };
    EXPECT_TRUE(picks().empty());
    walk.acting.reach.plants = {pick::PlantEntry{7, {2, 0, 0}, 4, 1}, pick::PlantEntry{9, {0, 0, 2}, 4, 1}};
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_EQ(play.plants, (std::vector<std::uint64_t>{7, 9}));
    EXPECT_EQ(picks(), (std::vector<std::uint64_t>{7, 9})) << "the open panel's rows follow at once";
    walk.acting.reach.plants.clear();
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_TRUE(play.plants.empty());
    EXPECT_TRUE(picks().empty());
}

TEST(PanelHandoff, MarketAnswersApplyBeforeTheFramesRequestsLeave) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play.has_value());
    play::Play& play = *walk.play;
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    walk.host_link->lock()->commands.clear();

    // A learned skill plays its gesture once.
    market::send_request(play, R{R::ShrineLearn{3}});
    auto& learn = std::get<world_client::command::Service>(play.outgoing_commands.back());
    MarketReply learned;
    learned.shrine = ShrineFolio{.level = 5, .learned = 3};
    ASSERT_TRUE(std::move(learn.reply).send(learned));
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_EQ(walk.frame.own_gait.requests, std::vector<std::string>{"shrine_pray_learn"});
    EXPECT_TRUE(std::holds_alternative<market::pending::None>(play.market.pending));
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_EQ(walk.frame.own_gait.requests.size(), 1u);

    // A take answered: the letter's new Read leaves with the same hand-off.
    play.market.mail = MailView{};
    play.market.mail->header.id = 8;
    market::issue(play, market::MarketAction{market::MarketAction::MailTakeAll, {}, 0, 0, 0});
    auto& take = std::get<world_client::command::Service>(play.outgoing_commands.back());
    ASSERT_TRUE(std::move(take.reply).send(MarketReply{}));
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    const auto link = walk.host_link->lock();
    ASSERT_EQ(link->commands.size(), 3u);
    const auto* read = std::get_if<world_client::command::Service>(&link->commands.back());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(std::holds_alternative<R::Read>(read->request.action.value));
    EXPECT_TRUE(play.outgoing_commands.empty());
}

}  // namespace
}  // namespace qm::walk
