// test-labels: townsfolk_trade world_client
// Trading and learning over an online walk: the walk's frame run every 16 ms as the desktop
// runs it, the shop's and the shrine's requests written by the world client and their answers
// read back into the panel.
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <cmath>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/panel/sections.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_net/testing/service_frames.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace k = townsfolk::command_kind;

using walk_testing::bytes_of;
using walk_testing::kResident;

using TradeOnlineTest = walk_testing::ResidentWalkTest;

// The request number goes inside the reply and has to equal the number given to answer_request, as
// both tests keep them paired. The resident is fixed to kResident, the one the talk is begun with.
MarketReply stock_reply(std::uint32_t request, std::vector<VendorGood> goods) {
    MarketReply reply;
    reply.request = request;
    reply.vendor = VendorList{kResident, std::move(goods), {}};
    return reply;
}

// Reads the focus order that draw_panel lays out, so draw the panel first; after a change of stock
// the old rows stay until the next draw.
bool has_command(const play::Play& p, std::uint8_t kind) {
    return std::ranges::any_of(p.townsfolk.layout.focus_order,
                               [&](const townsfolk::TownsfolkCommand& c) { return c.kind == kind; });
}

// Three vendor requests go out in turn: the list, the purchase and the sale. The first two have
// prepared answers, and the sale is judged by the request written and by the pick being emptied.
TEST_F(TradeOnlineTest, BuyingThreeAndSellingAStackOfSeven) {
    auto& server = start_walk();
    // Answers are prepared before the walk runs, so the list request made by begin_talk finds its
    // answer waiting. Request 1 is that list and request 2 is the purchase.
    server.answer_request(1, net::testing::request_answer::Frame{wire::kKindMarketReply,
                                                 net::testing::market_reply_payload(stock_reply(1, {VendorGood{10, 7, 25}}))});
    // The second stock adds good 11, so the change can be seen: one Buy row before the purchase,
    // two after it.
    server.answer_request(2, net::testing::request_answer::Frame{wire::kKindMarketReply,
                                                 net::testing::market_reply_payload(
                                                     stock_reply(2, {VendorGood{10, 7, 25}, VendorGood{11, 2, 5}}))});
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] {
            return server.joined() && std::holds_alternative<phase::InWorld>(walk_->phase);
        }));
        townsfolk::begin_talk(play(), kResident, 1, walk_->action_stamp);
        EXPECT_TRUE(co_await frames_until([&] { return play().market.vendor.has_value(); }));
        const std::vector<townsfolk::TownsfolkTab> tabs = townsfolk::available_tabs(play());
        EXPECT_NE(std::ranges::find(tabs, townsfolk::tab::Shop), tabs.end()) << "the stock gives a Shop tab";
        townsfolk::apply_command(play(), townsfolk::TownsfolkCommand::with_byte(k::Tab, townsfolk::tab::Shop),
                                 walk_->action_stamp, 1);
        // The quantity starts at 1, so two steps of 1 make the 3 that the purchase request must
        // carry.
        for (int i = 0; i < 2; ++i) {
            townsfolk::apply_command(play(), townsfolk::TownsfolkCommand::with_byte(k::QuantityStep, 1), walk_->action_stamp, 1);
        }
        townsfolk::draw_panel(play(), {1920, 1080}, 1.0f);
        EXPECT_TRUE(has_command(play(), k::Buy));
        // The word is the code of the good, 10 as in VendorGood{10, 7, 25}; the quantity comes
        // from the panel's state and not from the command.
        townsfolk::apply_command(play(), townsfolk::TownsfolkCommand::with_word(k::Buy, 10), walk_->action_stamp, 1);
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindVendorRequest).size() == 2; }));
        const auto sent = sent_of(server, wire::kKindVendorRequest);
        if (sent.size() == 2) {
            EXPECT_NE(sent[1].find(R"("VendorBuy":{"resident":77,"code":10,"quantity":3})"), std::string::npos) << sent[1];
        }
        // The vendor is already filled by the first answer, so the wait looks for two goods;
        // asking only whether there is a vendor would pass at once.
        EXPECT_TRUE(co_await frames_until([&] { return play().market.vendor && play().market.vendor->goods.size() == 2; }));
        townsfolk::draw_panel(play(), {1920, 1080}, 1.0f);
        EXPECT_EQ(std::ranges::count_if(play().townsfolk.layout.focus_order,
                                        [](const townsfolk::TownsfolkCommand& c) { return c.kind == k::Buy; }),
                  2)
            << "the answer's stock replaces the rows";

        // The world's play event brings a stack of 7 into the backpack.
        server.send(wire::kKindPlayEvent,
                    bytes_of(R"({"press":0,"characters":[],"items":[{"id":41,"kind":10,"quantity":7,"version":2,)"
                             R"("place":{"container":0,"slot":3}}],"bank_open":false,"error":0})"));
        EXPECT_TRUE(co_await frames_until([&] { return play().snapshot.items.size() == 1; }));
        // Container 0 and slot 3 are where the play event put item 41, so the pick takes up that
        // whole stack of 7.
        townsfolk::apply_command(play(), townsfolk::panel::grid_pick_command(0, 3), walk_->action_stamp, 1);
        EXPECT_TRUE(play().picked);
        EXPECT_EQ(play().picked_count, 7u);
        // The command holds neither the item nor its amount. Item 41, version 2 and quantity 7 in
        // the request come from the picked stack, and the version is the one the play event gave.
        townsfolk::apply_command(play(), townsfolk::TownsfolkCommand{k::SellPicker, 0, 4, 0}, walk_->action_stamp, 1);
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindVendorRequest).size() == 3; }));
        const auto sold = sent_of(server, wire::kKindVendorRequest);
        if (sold.size() == 3) {
            EXPECT_NE(sold[2].find(R"("VendorSell":{"resident":77,"item":41,"version":2,"quantity":7})"), std::string::npos)
                << sold[2];
        }
        EXPECT_FALSE(play().picked) << "the whole stack went";
        EXPECT_FALSE(stopped_.has_value());
    });
}

// Opens the shrine, learns its one skill and follows the answer through to the gesture. The
// requests are logged under the mail request kind, while the answers come back as market replies.
TEST_F(TradeOnlineTest, LearningAtTheShrine) {
    auto& server = start_walk();
    MarketReply folio;
    folio.request = 1;
    folio.shrine = ShrineFolio{1, 1, 1, 12, {ShrineSkill{3, "Brace", "brace", "", 6, 50, 1, std::nullopt}}, std::nullopt};
    server.answer_request(1, net::testing::request_answer::Frame{wire::kKindMarketReply, net::testing::market_reply_payload(folio)});
    // The second answer is a copy of the first with only the request number, the skill's state (1
    // to 0) and the learned place changed, so what the panel does next can only come from those.
    MarketReply learned = folio;
    learned.request = 2;
    learned.shrine->skills[0].state = 0;
    learned.shrine->learned = 3;
    server.answer_request(2, net::testing::request_answer::Frame{wire::kKindMarketReply, net::testing::market_reply_payload(learned)});
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] {
            return server.joined() && std::holds_alternative<phase::InWorld>(walk_->phase);
        }));
        // The service has to be in reach for the command below to open it. It is set by hand
        // directly before the command, with no frame run in between.
        play().townsfolk.services_in_reach = {4};
        townsfolk::apply_command(play(), townsfolk::TownsfolkCommand::with_byte(k::Service, 4), walk_->action_stamp, 1);
        EXPECT_TRUE(co_await frames_until([&] { return play().market.shrine.has_value(); }));
        townsfolk::draw_panel(play(), {1920, 1080}, 1.0f);
        EXPECT_TRUE(has_command(play(), k::ShrineLearn));
        // The byte 3 is the first field of the ShrineSkill above and comes out as the place in the
        // request.
        townsfolk::apply_command(play(), townsfolk::TownsfolkCommand::with_byte(k::ShrineLearn, 3), walk_->action_stamp, 1);
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindMailRequest).size() == 2; }));
        const auto sent = sent_of(server, wire::kKindMailRequest);
        if (sent.size() == 2) {
            EXPECT_NE(sent[1].find(R"({"ShrineLearn":{"place":3}})"), std::string::npos) << sent[1];
        }
        // The folio is already there from the first answer, so the wait is for learned, which only
        // the second answer fills.
        EXPECT_TRUE(co_await frames_until([&] {
            return play().market.shrine && play().market.shrine->learned.has_value();
        }));
        // The gesture is queued once; the gait takes it up on a later step.
        const auto queued = [&] {
            // A gesture sits first in the requests and then in the overlay, so both places are
            // counted. Looking at the requests alone would miss one that the gait had already
            // taken up.
            const auto& gait = walk_->frame.own_gait;
            return std::ranges::count(gait.requests, std::string("shrine_pray_learn")) +
                   (gait.overlay && gait.overlay->name == "shrine_pray_learn" ? 1 : 0);
        };
        EXPECT_TRUE(co_await frames_until([&] { return queued() >= 1; }));
        // The wait accepts one or more; this check catches a gesture queued twice, such as one
        // playing and one still waiting, which would count 2.
        EXPECT_EQ(queued(), 1);
        EXPECT_FALSE(play().market.learn_cue) << "the cue is taken once";
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
