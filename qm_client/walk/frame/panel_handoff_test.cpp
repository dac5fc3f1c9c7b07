// test-labels: market walk_frame
#include "qm_client/walk/frame/panel_handoff.hpp"

#include <gtest/gtest.h>

#include "qm_client/play/market/market.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using R = ServiceRequest;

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
