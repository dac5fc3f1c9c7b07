// test-labels: world_client
#include "qm_net/world_client/ticket_source.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "qm_net/testing/run.hpp"

namespace qm::world_client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Payload and signature both carry the number, so a comparison shows the origin: 1 is the stored
// ticket, 2 the factory's.
SignedWorldTicket ticket_named(std::uint8_t b) { return SignedWorldTicket{{b, b}, {b}}; }

TEST(TicketSource, AStoredTicketIsUsedOnceWhileYoungerThanTwentySeconds) {
    struct Case {
        const char* name;
        Clock::duration age;
        bool stored_used;
    };
    // One age on the near side of the limit, one exactly on it, and one below zero.
    const Case cases[] = {
        {"19 s old", 19s, true},
        {"20 s old", 20s, false},
        {"dated in the future", -5s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int factory_calls = 0;
        ContentStamp stored_stamp;
        stored_stamp.bytes[0] = 1;
        // Subtracting a negative age moves the time forward: -5 s dates the ticket five seconds
        // ahead. Time passing before the call only adds to the age, so the 20 s case cannot slip
        // back under the limit.
        TicketSource source(WorldTicket{ticket_named(1), stored_stamp, Clock::now() - c.age, std::nullopt},
                            [&factory_calls]() -> TicketFuture {
                                ++factory_calls;
                                co_return TicketGrant{ticket_named(2), ContentStamp{}};
                            });
        asio::io_context io;
        std::vector<TicketResult> got;
        // Both calls are awaited in turn, so got[0] shows the fate of the stored ticket and got[1]
        // what an emptied slot yields.
        net::testing::run_test(io, [&]() -> asio::awaitable<void> {
            got.push_back(co_await source());
            got.push_back(co_await source());
        });
        ASSERT_EQ(got.size(), 2u);
        ASSERT_TRUE(got[0].has_value() && got[1].has_value());
        EXPECT_EQ(got[0]->ticket, ticket_named(c.stored_used ? 1 : 2));
        EXPECT_EQ(got[0]->stamp, c.stored_used ? stored_stamp : ContentStamp{});
        // The slot is empty after the first call, whatever became of its ticket.
        EXPECT_EQ(got[1]->ticket, ticket_named(2));
        EXPECT_FALSE(source.holds_ticket());
        // A used ticket leaves one call for the factory, the second; a stale one sends both calls
        // there.
        EXPECT_EQ(factory_calls, c.stored_used ? 1 : 2);
    }
}

// The copy takes the ticket, and the original then finds the slot empty. Had the copy its own
// slot, the original would still yield ticket 1 instead of the failure.
TEST(TicketSource, CopiesShareTheSlotAndTheFactorysFailuresPassThrough) {
    TicketSource source(WorldTicket{ticket_named(1), {}, Clock::now(), std::nullopt}, []() -> TicketFuture {
        co_return std::unexpected(TicketFailure{TicketFailure::Message{"offline"}});
    });
    const TicketSource copy = source;
    asio::io_context io;
    // Optional, so that a body that stopped early shows as an empty value in the assertion below.
    std::optional<TicketResult> first;
    std::optional<TicketResult> second;
    net::testing::run_test(io, [&]() -> asio::awaitable<void> {
        first = co_await copy();
        second = co_await source();
    });
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->has_value());
    EXPECT_FALSE(source.holds_ticket());
    ASSERT_FALSE(second->has_value());
    // Null if the failure arrived as another kind, hence the assertion before it is read.
    const auto* message = std::get_if<TicketFailure::Message>(&second->error().value);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "offline");
}

}  // namespace
}  // namespace qm::world_client
