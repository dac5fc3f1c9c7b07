// test-labels: quic
#include "qm_net/async_channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "qm_net/testing/run.hpp"

namespace qm::net {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// The loop in the coroutine ends only when receive returns none, which needs the sender gone. That
// is why tx moves into the thread's lambda and is destroyed with it once the 500 sends are done.
TEST(AsyncReceive, WakesForValuesFromAnotherThreadAndEndsAtTheClose) {
    asio::io_context io;
    auto [tx, rx] = channel::unbounded<int>();
    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 0; i < 500; ++i) {
            tx.send(i);
            // Pauses ten times, at i = 0, 50 and so on up to 450, so the receiver can drain the
            // queue and park between bursts.
            if (i % 50 == 0) std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<int> got;
    testing::run_test(io, [&]() -> asio::awaitable<void> {
        while (auto v = co_await receive(rx)) got.push_back(*v);
    });
    producer.join();
    ASSERT_EQ(got.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
}

TEST(AsyncReceive, AReceiveThatLosesARaceLeavesTheValueQueued) {
    asio::io_context io;
    auto [tx, rx] = channel::unbounded<int>();
    testing::run_test(io, [&]() -> asio::awaitable<void> {
        for (int round = 0; round < 20; ++round) {
            asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
            // Nothing is queued yet, so the timer wins at index 1 and the parked receive is
            // cancelled. The value sent next must then reach a new receive, not the abandoned one.
            auto first = co_await (receive(rx) || timer.async_wait(asio::use_awaitable));
            EXPECT_EQ(first.index(), 1u);
            tx.send(round);
            EXPECT_EQ(*co_await receive(rx), round);
        }
    });
}

TEST(AsyncReceive, OneshotReplyArrivesOrReadsAsCancelled) {
    asio::io_context io;
    auto [tx, rx] = channel::oneshot<int>();
    auto [tx2, rx2] = channel::oneshot<int>();
    std::thread replier([tx = std::move(tx), tx2 = std::move(tx2)]() mutable {
        std::this_thread::sleep_for(5ms);
        std::move(tx).send(42);
        // Dropping the sender without a value is the cancelled case, which rx2 reads as none.
        tx2.reset();
    });
    testing::run_test(io, [&]() -> asio::awaitable<void> {
        EXPECT_EQ(co_await receive(rx), std::optional<int>(42));
        EXPECT_EQ(co_await receive(rx2), std::nullopt);
    });
    replier.join();
}

}  // namespace
}  // namespace qm::net
