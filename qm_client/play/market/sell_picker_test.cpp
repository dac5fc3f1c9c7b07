// test-labels: items_panel townsfolk_trade market
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/market/testing/market_play.hpp"

namespace qm::market {
namespace {

using namespace testing;
using R = ServiceRequest;

// Drives the sell picker by feeding list cursors to apply_list_cursor and reading back the pick,
// its count and the queued requests. A fresh seller() play is built for each case, so no pick or
// pending request leaks into the next. Picking and stepping change only local state; the sell
// cursor is the one that may queue a VendorSell. No reply is ever delivered here, so what the
// tests see after a sale is the state left by sending it.
Item stack(std::int64_t id, std::uint32_t code, std::int64_t quantity, std::int16_t container, std::int16_t slot) {
    Item i;
    i.id = id;
    i.kind = code;
    i.quantity = quantity;
    i.version = 3;
    i.place = {container, slot};
    return i;
}

// A vendor that buys code 10 (and not 20), with a stack of 5 and one of 1 in the backpack, a
// stack of 4 of code 10 in the bank and an equipped one.
play::Play seller() {
    play::Play p = market_play();
    // The missing price is what makes the vendor refuse code 20. 77 is the number a sale has to
    // carry as its resident.
    p.market.vendor = VendorStock{{VendorGood{10, 7, 9}, VendorGood{20, std::nullopt, 4}}, {}, 77, "Ollm"};
    // Ids 1 to 3 lie in container 0, the backpack; container 6 is the bank and 20 the equipped
    // items. Three of the stacks outside slot 0 of the backpack share code 10, so a refusal there
    // comes from the place and not from the code.
    p.snapshot.items = {stack(1, 10, 5, 0, 0), stack(2, 10, 1, 0, 1), stack(3, 20, 2, 0, 2), stack(4, 10, 4, 6, 0),
                        stack(5, 10, 1, 20, 0)};
    return p;
}

// The first member of a cursor chooses the action: 1 picks the stack at a container and slot,
// while 0 moves the list position and reads the second member as that position.
ListCursor pick(std::uint16_t container, std::uint16_t slot) { return {1, container, slot}; }
constexpr ListCursor kFewer{2, 0, 0};
constexpr ListCursor kMore{3, 0, 0};
constexpr ListCursor kSell{4, 0, 0};

// The count starts at the full stack, then moves between 1 and the stack size: 5 goes to 4 and 3
// with two steps down, and back to 4 with one up. Dropping a pick clears only the picked flag, so
// the old count of 5 is still there afterwards.
TEST(SellPicker, PickingSetsTheCountToTheStackAndTwiceUnpicks) {
    struct Case {
        const char* what;
        std::vector<ListCursor> steps;
        bool picked;
        std::uint64_t item;
        std::uint64_t count;
    };
    const Case cases[] = {
        {"a stack of 5 starts at 5", {pick(0, 0)}, true, 1, 5},
        {"a single starts at 1", {pick(0, 1)}, true, 2, 1},
        {"picked twice unpicks", {pick(0, 0), pick(0, 0)}, false, 1, 5},
        {"another stack takes over", {pick(0, 0), pick(0, 1)}, true, 2, 1},
        {"an empty slot drops the pick", {pick(0, 0), pick(0, 9)}, false, 1, 5},
        {"more at the stack size stays", {pick(0, 0), kMore}, true, 1, 5},
        {"fewer steps down", {pick(0, 0), kFewer, kFewer}, true, 1, 3},
        {"fewer at 1 stays 1", {pick(0, 1), kFewer}, true, 2, 1},
        {"more from 3 is 4", {pick(0, 0), kFewer, kFewer, kMore}, true, 1, 4},
        {"a bank stack can be picked", {pick(6, 0)}, true, 4, 4},
        {"but not stepped", {pick(6, 0), kFewer}, true, 4, 1},
        {"a position change drops the pick", {pick(0, 0), ListCursor{0, 3, 0}}, false, 1, 5},
    };
    for (const Case& c : cases) {
        play::Play p = seller();
        for (const ListCursor& step : c.steps) apply_list_cursor(p, step);
        EXPECT_EQ(p.picked, c.picked) << c.what;
        // The item means something only while a pick stands, whereas the count is compared in
        // every case.
        if (c.picked) {
            EXPECT_EQ(p.picked_item, c.item) << c.what;
        }
        EXPECT_EQ(p.picked_count, c.count) << c.what;
        EXPECT_TRUE(p.outgoing_commands.empty()) << c.what;
    }
    play::Play p = seller();
    // The loop compares picks alone, so the new list position gets its own check.
    apply_list_cursor(p, ListCursor{0, 3, 0});
    EXPECT_EQ(p.sell_list_position, 3);
}

// Three steps down from 5 leave a count of 2. Selling sends 2 and sets the count to the 3 that
// remain, without waiting for an answer. Selling all 5 leaves nothing to pick, so the pick goes.
TEST(SellPicker, SellingSendsTheCountAndLeavesTheRest) {
    struct Case {
        const char* what;
        std::uint64_t fewer;
        std::int64_t sent;
        bool still_picked;
        std::uint64_t left;
    };
    const Case cases[] = {
        {"2 of 5 leaves 3", 3, 2, true, 3},
        {"all 5 leaves nothing", 0, 5, false, 0},
    };
    for (const Case& c : cases) {
        play::Play p = seller();
        apply_list_cursor(p, pick(0, 0));
        for (std::uint64_t i = 0; i < c.fewer; ++i) apply_list_cursor(p, kFewer);
        apply_list_cursor(p, kSell);
        // Exactly one request: neither the pick nor the steps may have sent anything.
        ASSERT_EQ(sent_count(p), 1u) << c.what;
        const auto* sell = last_request_as<R::VendorSell>(p);
        ASSERT_NE(sell, nullptr) << c.what;
        EXPECT_EQ(sell->quantity, c.sent) << c.what;
        EXPECT_EQ(sell->item, 1) << c.what;
        EXPECT_EQ(sell->version, 3) << c.what;
        EXPECT_EQ(sell->resident, 77u) << c.what;
        // The sale also writes its count, as text, into the form's quantity field.
        EXPECT_EQ(p.market.fields[field::kQuantity], std::to_string(c.sent)) << c.what;
        EXPECT_EQ(p.picked, c.still_picked) << c.what;
        if (c.still_picked) {
            EXPECT_EQ(p.picked_count, c.left) << c.what;
        }
    }
}

TEST(SellPicker, ARefusedOrUnwantedSaleChangesNothing) {
    struct Case {
        const char* what;
        ListCursor picked;
        bool busy;
    };
    const Case cases[] = {
        {"a request already pending", pick(0, 0), true},
        {"the vendor does not pay for it", pick(0, 2), false},
        {"a stack in the bank", pick(6, 0), false},
        {"an equipped stack", pick(20, 0), false},
    };
    for (const Case& c : cases) {
        play::Play p = seller();
        // Never answered, so this request is still pending when the sale is tried.
        if (c.busy) send_request(p, R{R::Inbox{}});
        // Counted after the Inbox request, so the busy case expects 1 and the others 0.
        const std::size_t before = sent_count(p);
        apply_list_cursor(p, c.picked);
        // Recorded between pick and sale: the test claims only that the refused sale changes
        // neither value, not what the pick itself did.
        const bool picked = p.picked;
        const std::uint64_t count = p.picked_count;
        apply_list_cursor(p, kSell);
        EXPECT_EQ(sent_count(p), before) << c.what;
        EXPECT_EQ(p.picked, picked) << c.what;
        EXPECT_EQ(p.picked_count, count) << c.what;
    }
    // Nothing picked: nothing to sell.
    play::Play p = seller();
    apply_list_cursor(p, kSell);
    EXPECT_TRUE(p.outgoing_commands.empty());
}

}  // namespace
}  // namespace qm::market
