// test-labels: core quic character_gpu
#include "qm_core/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm::channel {
namespace {

// Tests the channels through their sender and receiver handles, some on one thread and some with
// blocked or competing threads. The difference between empty and closed runs through them: the
// queue must be drained and each sender gone before closed is reported, so a handle left alive in
// a test changes the result. Tests with threads therefore move handles in, or copy them and reset
// the originals. Threads are joined before the results they write are read.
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
    // pop looks at the queue before the sender count, so closing first hides none of the three
    // values.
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
        // The sender is copied on this thread before the new one starts, so the reset below cannot
        // close the channel while a producer is still to run.
        threads.emplace_back([tx = tx, t] {
            for (int i = 0; i < 1000; ++i) tx.send(t * 1000 + i);
        });
    }
    tx.reset();
    for (auto& th : threads) th.join();
    std::vector<int> last(4, -1);
    int count = 0;
    for (auto v = rx.try_receive(); v; v = rx.try_receive()) {
        // A value encodes its producer and position: 2017 is item 17 of producer 2. last starts at
        // -1 so that item 0 passes the strict comparison.
        const int t = *v / 1000;
        EXPECT_GT(*v % 1000, last[t]);  // each producer's order is kept
        last[t] = *v % 1000;
        ++count;
    }
    EXPECT_EQ(count, 4000);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
}

TEST(Newest, AFloodKeepsTheNewestValuesAndCountsTheOnesThatGaveWay) {
    auto [tx, rx] = newest<int>(100);
    for (int i = 1; i <= 1003; ++i) ASSERT_TRUE(tx.send(i));
    EXPECT_EQ(rx.queued(), 100u);
    // 1003 sends into 100 places push out the oldest 903, so 904 is the first one left. Reading
    // the count also clears it.
    EXPECT_EQ(rx.take_dropped(), 903u);
    EXPECT_EQ(rx.take_dropped(), 0u);
    for (int i = 904; i <= 1003; ++i) EXPECT_EQ(rx.try_receive().value(), i);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty);
    // Below the bound nothing gives way.
    ASSERT_TRUE(tx.send(1));
    EXPECT_EQ(rx.take_dropped(), 0u);
    tx.reset();
    EXPECT_EQ(rx.try_receive().value(), 1);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
}

TEST(Oneshot, DeliversOneValueThenCloses) {
    auto [tx, rx] = oneshot<int>();
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty);
    // send gives up the only sender after queueing the value, so once 7 is taken the channel reads
    // closed and not empty.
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

TEST(Bounded, TryFormsRefuseAFullChannelAndReportTheClose) {
    auto [tx, rx] = bounded<int>(2);
    EXPECT_TRUE(tx.try_send(1).has_value());
    EXPECT_TRUE(tx.try_send(2).has_value());
    // The refused 3 is never queued, so the receiver sees 1, 2 and 4.
    EXPECT_EQ(tx.try_send(3).error(), SendError::full);
    EXPECT_EQ(tx.queued(), 2u);
    EXPECT_EQ(rx.try_receive().value(), 1);
    EXPECT_TRUE(tx.try_send(4).has_value());  // room again
    BoundedSender<int> copy = tx;
    tx.reset();
    EXPECT_EQ(rx.try_receive().value(), 2);
    EXPECT_EQ(rx.try_receive().value(), 4);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty);  // the copy still sends
    copy.reset();
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
    EXPECT_EQ(rx.receive().error(), ReceiveError::closed);  // and a blocking receive does not wait
}

// A sender blocked on a full channel goes on as values are taken, in order.
TEST(Bounded, BlockingSendWaitsForRoom) {
    auto [tx, rx] = bounded<int>(1);
    // The sender is moved in, so it goes with the thread; if a copy stayed here, the receive after
    // the join would wait for ever.
    std::thread producer([tx = std::move(tx)] {
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(tx.send(i).has_value());
    });
    for (int i = 0; i < 50; ++i) EXPECT_EQ(rx.receive().value(), i);
    producer.join();
    EXPECT_EQ(rx.receive().error(), ReceiveError::closed);
}

// However far the other side got, a blocked end wakes with the disconnection.
TEST(Bounded, BlockedEndsWakeWhenTheOtherSideGoes) {
    {
        auto [tx, rx] = bounded<int>(1);
        ASSERT_TRUE(tx.try_send(0).has_value());
        std::expected<void, SendError> second;
        // Whether the send is already waiting or starts only after the receiver has gone, it ends
        // in disconnected: dropping the receiver empties the queue, but push_locked checks for a
        // receiver before using the room.
        std::thread producer([&, tx = std::move(tx)] { second = tx.send(1); });
        rx.reset();
        producer.join();
        EXPECT_EQ(second.error(), SendError::disconnected);
    }
    {
        auto [tx, rx] = bounded<int>(1);
        ASSERT_TRUE(tx.try_send(7).has_value());
        std::vector<std::expected<int, ReceiveError>> got;
        std::thread consumer([&, rx = std::move(rx)]() mutable {
            got.push_back(rx.receive());
            got.push_back(rx.receive());
        });
        tx.reset();
        consumer.join();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].value(), 7);  // what was queued before the close still arrives
        EXPECT_EQ(got[1].error(), ReceiveError::closed);
    }
}

TEST(Bounded, TheLastReceiverTakesTheQueuedValuesWithIt) {
    auto [tx, rx] = bounded<std::shared_ptr<int>>(4);
    auto value = std::make_shared<int>(5);
    std::weak_ptr<int> watch = value;
    // value is moved, leaving the queue as the only owner; otherwise watch could not expire with
    // it.
    ASSERT_TRUE(tx.try_send(std::move(value)).has_value());
    BoundedReceiver<std::shared_ptr<int>> second = rx;
    rx.reset();
    EXPECT_TRUE(tx.receiver_alive());  // a copy still receives
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(tx.receiver_alive());
    EXPECT_EQ(tx.try_send(std::make_shared<int>(1)).error(), SendError::disconnected);
    EXPECT_EQ(tx.send(std::make_shared<int>(1)).error(), SendError::disconnected);
}

TEST(Bounded, ManyProducersAndConsumersLoseNothing) {
    auto [tx, rx] = bounded<int>(3);
    std::atomic<long> sum = 0;
    std::atomic<int> count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([tx = tx, t] {
            for (int i = 1; i <= 500; ++i) ASSERT_TRUE(tx.send(t * 1000 + i).has_value());
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&, rx = rx]() mutable {
            for (auto v = rx.receive(); v; v = rx.receive()) {
                sum += *v;
                ++count;
            }
        });
    }
    // The consumers' loops end only when no sender remains, so keeping tx here would leave them
    // blocked and the joins waiting.
    tx.reset();
    rx.reset();
    for (auto& th : threads) th.join();
    EXPECT_EQ(count, 2000);
    long want = 0;
    // The total is 500 * (0 + 1000 + 2000 + 3000) + 4 * 125250 = 3501000; together with the count
    // of 2000 it shows up lost or repeated values.
    for (int t = 0; t < 4; ++t)
        for (int i = 1; i <= 500; ++i) want += t * 1000 + i;
    EXPECT_EQ(sum, want);
}

}  // namespace
}  // namespace qm::channel
