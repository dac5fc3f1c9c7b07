// test-labels: audio
#include "qm_audio/command_channel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "qm_audio/mixer.hpp"

namespace qm::audio::command_channel {
namespace {

// The receiver reports `empty` as long as any sender is left, and `closed` only once the last one
// is gone and the queue is drained.
TEST(CommandChannel, ReportsEmptyWhileASenderRemainsAndClosedAfter) {
    auto [sender, receiver] = unbounded<int>();
    EXPECT_EQ(receiver.try_receive().error(), ReceiveError::empty);
    // A copy counts as a sender of its own, so resetting `sender` below leaves the channel open
    // through `copy`.
    Sender<int> copy = sender;
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(copy.send(2));
    sender.reset();
    EXPECT_EQ(receiver.try_receive().value(), 1);
    EXPECT_EQ(receiver.try_receive().value(), 2);
    EXPECT_EQ(receiver.try_receive().error(), ReceiveError::empty);
    // Sent by the last sender just before it left: still received, then closed.
    EXPECT_TRUE(copy.send(3));
    copy.reset();
    EXPECT_EQ(receiver.try_receive().value(), 3);
    EXPECT_EQ(receiver.try_receive().error(), ReceiveError::closed);
    EXPECT_EQ(receiver.try_receive().error(), ReceiveError::closed);
    // A default-constructed end belongs to no channel: its send is refused, and its receive reads
    // as closed rather than empty.
    EXPECT_FALSE(Sender<int>().send(4));
    EXPECT_EQ(Receiver<int>().try_receive().error(), ReceiveError::closed);
}

TEST(CommandChannel, WithoutAReceiverASendDropsItsValue) {
    auto [sender, receiver] = unbounded<std::shared_ptr<int>>();
    const auto value = std::make_shared<int>(5);
    // The receiver goes before the send, so the value can neither be queued nor taken.
    receiver.reset();
    EXPECT_FALSE(sender.receiver_alive());
    EXPECT_FALSE(sender.send(value));
    // A count of 1 shows that the refused send kept no copy alive.
    EXPECT_EQ(value.use_count(), 1);
}

TEST(CommandChannel, ValuesNobodyTookAreFreedWithTheChannel) {
    const auto value = std::make_shared<int>(5);
    {
        auto [sender, receiver] = unbounded<std::shared_ptr<int>>();
        for (int i = 0; i < 3; ++i) sender.send(value);
        // One reference is held here and three wait in the queue.
        EXPECT_EQ(value.use_count(), 4);
        EXPECT_EQ(*receiver.try_receive().value(), 5);
        // The received temporary died at the end of the statement above, which leaves this
        // reference and two still queued.
        EXPECT_EQ(value.use_count(), 3);
    }
    // Leaving the scope destroyed both ends with two values unreceived, and their references went
    // too.
    EXPECT_EQ(value.use_count(), 1);
}

TEST(CommandChannel, EightProducersEachArriveInTheirOwnOrder) {
    constexpr int kThreads = 8;
    constexpr int kEach = 20000;
    auto [sender, receiver] = unbounded<MixerCommand>();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread's commands carry its number and a count in a listener.
        threads.emplace_back([t, own = CommandSender(sender)] {
            for (int i = 0; i < kEach; ++i)
                own.send(Listener{static_cast<float>(t), static_cast<float>(i), 0.0f, 0.0f});
        });
    }
    // Only the threads' own copies may remain. With this one alive the channel would never report
    // `closed`, and the loop below would not end.
    sender.reset();
    std::array<int, kThreads> next{};
    int received = 0;
    for (;;) {
        auto command = receiver.try_receive();
        if (!command) {
            // `closed` comes only after the last value, so it is the one way out; `empty` just
            // means that the producers are behind.
            if (command.error() == ReceiveError::closed) break;
            std::this_thread::yield();
            continue;
        }
        const auto& listener = std::get<Listener>(*command);
        const auto t = static_cast<std::size_t>(listener.x);
        ASSERT_LT(t, next.size());
        // Threads may interleave freely, but each one's counts must run 0, 1, 2 without a gap or a
        // repeat. Floats hold counts up to 20000 exactly.
        ASSERT_EQ(static_cast<int>(listener.y), next[t]) << "thread " << t;
        ++next[t];
        ++received;
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(received, kThreads * kEach);
    for (int n : next) EXPECT_EQ(n, kEach);
}

}  // namespace
}  // namespace qm::audio::command_channel
