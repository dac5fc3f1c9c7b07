// test-labels: market world_client
// The loopback world's scripted and held answers, as a world client receives them.
#include <gtest/gtest.h>

#include <string>

#include "qm_net/testing/service_frames.hpp"
#include "qm_net/testing/world_server.hpp"
#include "qm_net/world_client/session_loop.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"

namespace qm::net::testing {
namespace {

using namespace std::chrono_literals;
using world_client::command::AuctionSearch;
using world_client::command::Service;

// Gives each request a oneshot channel of its own, so a test can watch one answer without
// disturbing the others.
class RequestAnswersTest : public world_client::testing::WorldClientFixture {
  protected:
    // The sending half travels with the command and the receiving half goes back to the caller,
    // who may look for the reply much later.
    channel::Receiver<MarketReply> inbox(std::uint32_t number) {
        auto [tx, rx] = channel::oneshot<MarketReply>();
        command(Service{MarketRequest{number, ServiceRequest{ServiceRequest::Inbox{}}}, std::move(tx)});
        // The move is spelled out because a structured binding is not moved implicitly on return.
        return std::move(rx);
    }
};

// Sends three requests whose answers come by different routes: 1 from the script, 2 held back, 3
// from the server's stock reply.
TEST_F(RequestAnswersTest, ScriptedAnswersGoByNumberAndAHeldOneEndsWithTheConnection) {
    WorldServer& server = start_server();
    start_client(server.address());
    MarketReply mails;
    mails.request = 1;
    mails.inbox.resize(3);
    mails.inbox[2].subject = "Third";
    // Both entries are in place before the client connects; a request that found no entry would
    // get the stock reply.
    server.answer_request(1, request_answer::Frame{wire::kKindMarketReply, market_reply_payload(mails)});
    server.answer_request(2, request_answer::Hold{});
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<world_client::event::Connected>());
        auto first = inbox(1);
        auto held = inbox(2);
        auto plain = inbox(3);
        // Waits for the other two answers before looking at the held one, so that its empty queue
        // says more than that nothing has arrived yet.
        EXPECT_TRUE(co_await eventually([&] { return first.queued() == 1 && plain.queued() == 1; }));
        auto answered = first.try_receive();
        EXPECT_TRUE(answered && *answered == mails);
        auto empty = plain.try_receive();
        EXPECT_TRUE(empty && empty->inbox.empty() && empty->request == 3);
        EXPECT_EQ(held.queued(), 0u);
        // A scripted answer is used once: the next request of that number gets the empty one.
        auto again = inbox(1);
        EXPECT_TRUE(co_await eventually([&] { return again.queued() == 1; }));
        auto plain_again = again.try_receive();
        EXPECT_TRUE(plain_again && plain_again->inbox.empty());
        // The server dropped the held entry without writing anything, so the answer that now
        // arrives is the client's own report of the lost connection.
        server.close(0, "finished");
        EXPECT_TRUE(co_await eventually([&] { return held.queued() == 1; }));
        auto lost = held.try_receive();
        EXPECT_TRUE(lost && lost->error == std::optional<std::string>(std::string(world_client::kConnectionLost)));
    });
}

}  // namespace
}  // namespace qm::net::testing
