// test-labels: quic
#include "qm_core/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qm::channel {
namespace {

TEST(Unbounded, DeliversInOrderAndClosesWhenTheLastSenderGoes) {
    auto [tx, rx] = unbounded<std::string>();
    Sender<std::string> second = tx;
    EXPECT_TRUE(tx.send("one"));
    EXPECT_TRUE(second.send("two"));
    tx.reset();
    EXPECT_EQ(rx.try_receive().value(), "one");
    EXPECT_EQ(rx.try_receive().value(), "two");
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty);  // a copy still sends
    second.reset();
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
}

TEST(Unbounded, ValuesQueuedBeforeTheCloseAreStillReceived) {
    auto [tx, rx] = unbounded<int>();
    for (int i = 0; i < 3; ++i) tx.send(i);
    tx.reset();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rx.try_receive().value(), i);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
}

TEST(Unbounded, SendingWithoutAReceiverDropsTheValue) {
    auto [tx, rx] = unbounded<int>();
    EXPECT_TRUE(tx.receiver_alive());
    rx.reset();
    EXPECT_FALSE(tx.receiver_alive());
    EXPECT_FALSE(tx.send(1));
}

TEST(Unbounded, ManyProducersLoseNothing) {
    auto [tx, rx] = unbounded<int>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([tx = tx, t] {
            for (int i = 0; i < 1000; ++i) tx.send(t * 1000 + i);
        });
    }
    tx.reset();
    for (auto& th : threads) th.join();
    std::vector<int> last(4, -1);
    int count = 0;
    for (auto v = rx.try_receive(); v; v = rx.try_receive()) {
        const int t = *v / 1000;
        EXPECT_GT(*v % 1000, last[t]);  // each producer's order is kept
        last[t] = *v % 1000;
        ++count;
    }
    EXPECT_EQ(count, 4000);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
}

TEST(Oneshot, DeliversOneValueThenCloses) {
    auto [tx, rx] = oneshot<int>();
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty);
    EXPECT_TRUE(std::move(tx).send(7));
    EXPECT_EQ(rx.try_receive().value(), 7);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
}

TEST(Oneshot, ADroppedSenderReadsAsCancelled) {
    auto [tx, rx] = oneshot<int>();
    tx.reset();
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);

    auto [tx2, rx2] = oneshot<int>();
    rx2.reset();
    EXPECT_FALSE(tx2.receiver_alive());
    EXPECT_FALSE(std::move(tx2).send(1));
}

}  // namespace
}  // namespace qm::channel
