// test-labels: world_client
#include "qm_net/world_client/messages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "qm_net/testing/world_server.hpp"
#include "qm_net/world_client/world_client.hpp"

namespace qm::world_client {
namespace {

using namespace std::chrono_literals;

// The heading is the tick times one hundred, so a list of headings tells which ticks were carried:
// tick 12 gives 1200. The cast keeps the low sixteen bits, so tick 0xffffffff gives 65436, the
// value the case across zero expects.
InputCommand command_for(std::uint32_t tick) {
    InputCommand c;
    c.heading = static_cast<std::uint16_t>(tick * 100);
    c.forward = static_cast<std::int8_t>(tick);
    return c;
}

std::vector<std::uint16_t> headings(const std::vector<InputCommand>& commands) {
    std::vector<std::uint16_t> out;
    for (const auto& c : commands) out.push_back(c.heading);
    return out;
}

TEST(RecentInputs, TakeTheNewestRunOfConsecutiveTicksNewestFirst) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, bool>> pushed;  // tick, holds a command
        std::uint32_t tick;
        std::vector<std::uint16_t> expected;
    };
    // Each case pushes ticks in order and asks for the run that ends at one tick. In the gap case
    // 13 was never pushed, so asking for 14 finds only 1400 although 10 to 12 are in the ring. In
    // the last but one case six ticks qualify and the oldest, 100, is left out.
    const Case cases[] = {
        {"one input", {{10, true}}, 10, {1000}},
        {"a run of three", {{10, true}, {11, true}, {12, true}}, 12, {1200, 1100, 1000}},
        {"a gap stops the run", {{10, true}, {11, true}, {12, true}, {14, true}}, 14, {1400}},
        {"an entry without command stops it", {{10, true}, {11, false}, {12, true}}, 12, {1200}},
        {"the newest without command gives nothing", {{10, true}, {11, false}}, 11, {}},
        {"at most five", {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}}, 6,
         {600, 500, 400, 300, 200}},
        {"the tick counts back across zero", {{0xffffffffu, true}, {0, true}}, 0, {0, 0xffffu * 100u & 0xffffu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRing ring;
        // A tick pushed with nullopt is in the ring but holds no command, which is a different
        // state from a tick that was never pushed. Both must end the run.
        for (auto [tick, has] : c.pushed) ring.push(tick, has ? std::optional(command_for(tick)) : std::nullopt);
        EXPECT_EQ(headings(recent_inputs(ring, c.tick)), c.expected);
    }
}

TEST(InputDatagram, CarriesTheRunItsHeaderAndTheReplicasNumbering) {
    InputRing ring;
    wire::Replica replica = wire::Replica::create(8);
    replica.events_received = 9;
    struct Sent {
        std::uint32_t tick;
        std::vector<std::uint16_t> carried;
    };
    // The ring and the replica are shared by all four sends, so each expected list depends on the
    // sends before it. Tick 14 follows 12 directly, and the missing 13 cuts its run down to
    // itself.
    const Sent sent[] = {{10, {1000}}, {11, {1100, 1000}}, {12, {1200, 1100, 1000}}, {14, {1400}}};
    std::uint16_t sequence = 0;
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.tick);
        // The test never pushes into the ring, so the carried runs show that input_datagram
        // records the command itself. Only tick 12 asks for a resync, so the flag must also be
        // down again at 14.
        const auto bytes = input_datagram(ring, replica, command::Input{s.tick, command_for(s.tick), s.tick == 12});
        const auto read = net::testing::read_client_datagram(bytes);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->header.kind, wire::kClientDatagramKind);
        // The sequence starts at 0 for a new replica and rises by one per datagram, not per tick:
        // tick 14 is sent as number 3.
        EXPECT_EQ(read->header.sequence, sequence++);
        EXPECT_EQ(read->header.tick, s.tick);
        EXPECT_EQ(read->header.events_received, 9u);
        EXPECT_EQ(read->header.resync, s.tick == 12);
        EXPECT_FALSE(read->header.report_present);
        EXPECT_EQ(headings(read->commands), s.carried);
    }
}

TEST(Backoff, DoublesFromTheFirstWaitUpToItsCapAndGivesUpPastTheLimit) {
    const WorldTimings timings;
    std::vector<std::chrono::milliseconds> waits{timings.first_backoff};
    // Six steps after the first wait: 200 doubles to 1600, the next doubling would be 3200 and is
    // cut to 3000, and from there the wait stays the same.
    for (int i = 0; i < 6; ++i) waits.push_back(next_backoff(waits.back(), timings.backoff_cap));
    const std::vector<std::chrono::milliseconds> expected{200ms, 400ms, 800ms, 1600ms, 3000ms, 3000ms, 3000ms};
    EXPECT_EQ(waits, expected);

    const auto first = std::chrono::steady_clock::time_point{} + 1000s;
    // The limit itself still counts as within the time: exactly 120 s after the first failure goes
    // on, one millisecond more gives up.
    EXPECT_FALSE(gives_up(first, first, timings.give_up));
    EXPECT_FALSE(gives_up(first, first + 120s, timings.give_up));
    EXPECT_TRUE(gives_up(first, first + 120s + 1ms, timings.give_up));
}

// The numbers are written out as literals so that reordering a variant fails here. A service
// command has no number of its own but takes that of its action: VendorBuy gives 17 and a default
// request 0.
TEST(Commands, VariantNumbersFollowTheProtocolsList) {
    MarketRequest vendor_buy;
    vendor_buy.action.value = ServiceRequest::VendorBuy{};
    EXPECT_EQ(variant_number(WorldCommand{command::Service{vendor_buy, {}}}), 17u);
    EXPECT_EQ(variant_number(WorldCommand{command::Service{MarketRequest{}, {}}}), 0u);
    EXPECT_EQ(variant_number(WorldCommand{command::Input{}}), 21u);
    EXPECT_EQ(variant_number(WorldCommand{command::MailFrameService{}}), 25u);
    EXPECT_EQ(variant_number(WorldCommand{command::Leave{}}), 28u);
    EXPECT_EQ(code(WorldEndReason{end_reason::Failed{"x"}}), 10u);
    EXPECT_EQ(code(WorldEndReason{end_reason::Refused{}}), 9u);
}

}  // namespace
}  // namespace qm::world_client
