// test-labels: market verification
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/market/testing/market_play.hpp"

namespace qm::market {
namespace {

using namespace testing;
using R = ServiceRequest;
using A = MarketAction;

// A bare item with just the members these tests read, so that an expected id, count or version can
// be seen at the call.
Item item(std::int64_t id, std::int64_t quantity, std::int64_t version = 1) {
    Item i;
    i.id = id;
    i.quantity = quantity;
    i.version = version;
    return i;
}

// Starting from the largest number makes the next one wrap. It must be 1, and the second letter
// must be dropped, as the first is still waiting for its reply.
TEST(MarketRequests, OneRequestIsInFlightAndNumbersSkipZero) {
    play::Play p = market_play();
    p.market.last_request = std::numeric_limits<std::uint32_t>::max();
    issue(p, act(A::ReadMail, 0, 0, 0, 41));
    issue(p, act(A::ReadMail, 0, 0, 0, 42));
    ASSERT_EQ(sent_count(p), 1u);
    const auto* read = last_request_as<R::Read>(p);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->i, 41);
    EXPECT_EQ(last_service(p)->request.request, 1u);
    EXPECT_EQ(p.market.last_request, 1u);
    // Local actions wait as well, and a request dropped uses no number.
    issue(p, act(A::SetDuration, 2));
    // The duration stays at its initial 0, which shows that issue turns away even an action that
    // would send nothing.
    EXPECT_EQ(p.market.duration, 0);
    // These two calls go round issue, so they reach the idle checks inside send_request and search
    // themselves.
    send_request(p, R{R::Inbox{}});
    search(p);
    EXPECT_EQ(sent_count(p), 1u);
    EXPECT_EQ(p.market.last_request, 1u);
    // The reply must also be polled before the market is idle again; the letter dropped earlier
    // then goes out under number 2, with no gap.
    ASSERT_TRUE(answer(p, MarketReply{}));
    poll_replies(p);
    issue(p, act(A::ReadMail, 0, 0, 0, 42));
    EXPECT_EQ(last_service(p)->request.request, 2u);
}

// The table pairs each kind of unreadable text with a near neighbour that is accepted, and tries
// both 64-bit limits along with the value just past each.
TEST(MarketRequests, IntegersOfTheForm) {
    struct Case {
        // No text means the key is left out of the map, which differs from an empty string stored
        // under it. field_as_integer gives nothing for either one.
        std::optional<std::string> text;
        std::optional<std::int64_t> want;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"12x", std::nullopt},
        {" 5", std::nullopt},
        {"5.0", std::nullopt},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        std::map<std::uint8_t, std::string> fields;
        if (c.text) fields[field::kBid] = *c.text;
        EXPECT_EQ(field_as_integer(fields, field::kBid), c.want);
        // field_text cannot tell an absent field from an empty one: both read as "". Code that
        // needs the difference has to ask the map.
        EXPECT_EQ(field_text(fields, field::kBid), c.text.value_or(""));
    }
}

// Every step goes through issue, so the table covers the reading of the action's two bytes, the
// key and the direction, as well as the arithmetic.
TEST(MarketRequests, StepFieldMovesByTheLeadingDigit) {
    struct Case {
        std::uint8_t key;
        std::optional<std::string> value;
        bool up;
        // The starting price matters only to the rows that raise an absent buyout, where it is
        // doubled. The other rows leave it out.
        std::optional<std::string> start;
        std::optional<std::string> want;
    };
    const std::string most = std::to_string(std::numeric_limits<std::int64_t>::max());
    const std::string least = std::to_string(std::numeric_limits<std::int64_t>::min());
    // Some rows are easy to misjudge. "11" goes down to 1 because the place comes from 10, and
    // "-5" goes down to 1 for a bid but up to -4 for a buyout. "abc" becomes 1 on a step up and is
    // erased on a step down.
    const Case cases[] = {
        {field::kBid, "9", true, std::nullopt, "10"},
        {field::kBid, "10", true, std::nullopt, "20"},
        {field::kBid, "100", false, std::nullopt, "90"},
        {field::kBid, "10", false, std::nullopt, "9"},
        {field::kBid, "1", true, std::nullopt, "2"},
        {field::kBuyout, "1", false, std::nullopt, std::nullopt},     // no buyout below 1
        {field::kQuantity, "1", false, std::nullopt, "1"},
        {field::kQuantity, "0", true, std::nullopt, "1"},
        {field::kBuyout, "0", true, std::nullopt, "1"},                // up keeps counting by one
        {field::kBuyout, "-5", true, std::nullopt, "-4"},
        {field::kBid, "-5", false, std::nullopt, "1"},
        {field::kBuyout, "0", false, std::nullopt, std::nullopt},
        {field::kBid, "11", false, std::nullopt, "1"},
        {field::kStart, least, true, std::nullopt, std::to_string(std::numeric_limits<std::int64_t>::min() + 1)},
        {field::kStart, least, false, std::nullopt, "1"},
        {field::kBuyout, std::nullopt, true, "25", "50"},
        {field::kBuyout, std::nullopt, true, "0", "2"},
        {field::kBuyout, std::nullopt, true, std::nullopt, "2"},
        {field::kBuyout, std::nullopt, true, most, most},              // twice saturates
        {field::kStart, "abc", true, std::nullopt, "1"},
        {field::kStart, "abc", false, std::nullopt, std::nullopt},
        {field::kStart, std::nullopt, false, std::nullopt, std::nullopt},
        {field::kStart, most, true, std::nullopt, most},
        {field::kStart, "9000000000000000000", true, std::nullopt, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + c.value.value_or("(absent)") + (c.up ? " up" : " down"));
        play::Play p = market_play();
        if (c.value) p.market.fields[c.key] = *c.value;
        if (c.start) p.market.fields[field::kStart] = *c.start;
        issue(p, act(A::StepField, c.key, c.up ? 1 : 0));
        // Presence is checked first because operator[] would insert an empty string for a missing
        // key, and an erased field would then look like a blank one.
        EXPECT_EQ(p.market.fields.contains(c.key) ? std::optional(p.market.fields[c.key]) : std::nullopt, c.want);
        // Stepping is local to the form and must leave the request slot free.
        EXPECT_EQ(sent_count(p), 0u);
    }
}

TEST(MarketRequests, SendMailTakesTheFormAndTheAttachedStacks) {
    play::Play p = market_play();
    p.snapshot.items = {item(5, 1, 50), item(6, 1, 60), item(7, 1, 70)};
    // The cap comes from the panel, so the test sets it; with 2, the third toggle in the loop has
    // no room.
    p.market.panel.attachments = 2;
    for (std::uint64_t id : {7u, 5u, 6u}) issue(p, act(A::ToggleAttachment, 0, 0, 0, id));
    EXPECT_EQ(p.market.attached, (std::vector<std::uint64_t>{7, 5}));  // the third is past the cap
    // Taking 7 off frees a place, and 6 then joins at the end of the list. This covers both
    // removal from a full list and adding after it.
    issue(p, act(A::ToggleAttachment, 0, 0, 0, 7));
    issue(p, act(A::ToggleAttachment, 0, 0, 0, 6));
    EXPECT_EQ(p.market.attached, (std::vector<std::uint64_t>{5, 6}));
    p.market.fields[field::kRecipient] = "Ana";
    // An empty coin is stored on purpose: it must send 0, where unreadable text such as "12x" is
    // refused in the next test.
    p.market.fields[field::kCoin] = "";
    issue(p, act(A::SendMail));
    const auto* send = last_request_as<R::Send>(p);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->recipient, "Ana");
    EXPECT_EQ(send->subject, "");
    EXPECT_EQ(send->coin, 0);
    // Each pair is an id with the version from the snapshot, as the attached list holds ids alone.
    EXPECT_EQ(send->stacks, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 50}, {6, 60}}));
}

// Each refusal must show the error, send nothing and leave the market idle, so that the player can
// correct the field and try again at once.
TEST(MarketRequests, FormValuesThatAreNoPriceSendNothing) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::uint8_t key;
        std::string value;
    };
    // The last row leaves the bid out by writing its value to the buyout instead, which a bid
    // never reads.
    const Case cases[] = {
        {"coin 12x", A::SendMail, field::kCoin, "12x"},
        {"coin -5", A::SendMail, field::kCoin, "-5"},
        {"start 0", A::ListItem, field::kStart, "0"},
        {"start blank", A::ListItem, field::kStart, ""},
        {"buyout x", A::ListItem, field::kBuyout, "x"},
        {"buyout 0", A::ListItem, field::kBuyout, "0"},
        {"bid 0", A::BidOnListing, field::kBid, "0"},
        {"bid absent", A::BidOnListing, field::kBuyout, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play::Play p = market_play();
        p.snapshot.items = {item(9, 3)};
        // The item has to be chosen, or ListItem would return before it looks at any price and the
        // error would never be set.
        p.holding = 1;
        p.held_item = 9;
        // A valid start is written first, so that in the buyout rows only the buyout can be at
        // fault. The rows for the start overwrite it.
        p.market.fields[field::kStart] = "10";
        p.market.fields[c.key] = c.value;
        // The trailing id and version serve only the bid; the listing takes its item from the hold
        // and the mail takes none.
        issue(p, act(c.kind, 0, 0, 0, 1, 1));
        EXPECT_EQ(sent_count(p), 0u);
        EXPECT_EQ(p.snapshot.error, kNotAvailable);
        EXPECT_TRUE(std::holds_alternative<pending::None>(p.market.pending));
    }
}

TEST(MarketRequests, ListItemListsTheChosenItem) {
    play::Play p = market_play();
    p.snapshot.items = {item(9, 3, 4)};
    p.market.fields[field::kStart] = "25";
    p.market.fields[field::kBuyout] = "";
    p.market.duration = 2;
    issue(p, act(A::ListItem));
    EXPECT_EQ(sent_count(p), 0u);  // nothing chosen
    // With nothing chosen there is no error to show, which sets this case apart from a refused
    // price.
    EXPECT_EQ(p.snapshot.error, 0u);
    p.holding = 1;
    p.held_item = 9;
    issue(p, act(A::ListItem));
    const auto* list = last_request_as<R::List>(p);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->item, 9);
    // The version is the one in the snapshot, since the action here carries none.
    EXPECT_EQ(list->version, 4);
    EXPECT_EQ(list->start, 25);
    EXPECT_EQ(list->buyout, std::nullopt);  // an empty buyout is none
    EXPECT_EQ(list->duration, 2);
}

// Each count is tried on a sale and on a purchase. A sale is held to the stack of 7, a purchase
// has no ceiling, and text that gives no count of at least 1 means one in both.
TEST(MarketRequests, VendorActionsNeedTheStockAndKeepCountsInRange) {
    struct Case {
        std::optional<std::string> count;
        std::int64_t sold;
        std::int64_t bought;
    };
    const Case cases[] = {{"99", 7, 99}, {"0", 1, 1}, {"x", 1, 1}, {std::nullopt, 1, 1}, {"3", 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count.value_or("(absent)"));
        play::Play p = market_play();
        p.snapshot.items = {item(9, 7, 2)};
        if (c.count) p.market.fields[field::kQuantity] = *c.count;
        issue(p, act(A::SellItem, 0, 0, 0, 9, 2));
        issue(p, act(A::BuyGood, 0, 0, 31));
        issue(p, act(A::BuyBack, 0, 0, 4));
        // All three actions end before a request is made, so none of them blocks the next and the
        // sale further down still finds the market idle.
        EXPECT_EQ(sent_count(p), 0u);  // no stock
        p.market.vendor = VendorStock{{}, {}, 77, "Bram"};
        issue(p, act(A::SellItem, 0, 0, 0, 9, 2));
        const auto* sell = last_request_as<R::VendorSell>(p);
        ASSERT_NE(sell, nullptr);
        EXPECT_EQ(sell->resident, 77u);
        EXPECT_EQ(sell->quantity, c.sold);
        // The sale is still pending here. Without this reset the purchase would be dropped and the
        // check for it would find no buy request.
        p.market.pending = pending::None{};
        issue(p, act(A::BuyGood, 0, 0, 31));
        const auto* buy = last_request_as<R::VendorBuy>(p);
        ASSERT_NE(buy, nullptr);
        EXPECT_EQ(buy->code, 31u);
        EXPECT_EQ(buy->quantity, c.bought);
    }
    // A stack the player does not hold sells one.
    play::Play p = market_play();
    p.market.vendor = VendorStock{{}, {}, 77, "Bram"};
    p.market.fields[field::kQuantity] = "5";
    issue(p, act(A::SellItem, 0, 0, 0, 123, 1));
    ASSERT_NE(last_request_as<R::VendorSell>(p), nullptr);
    // With no stack to measure, the upper bound is 1, so the 5 in the field is cut to 1.
    EXPECT_EQ(last_request_as<R::VendorSell>(p)->quantity, 1);
}

TEST(MarketRequests, MailActionsNeedAnOpenMail) {
    play::Play p = market_play();
    // All five kinds share the check for an open mail, so the loop tries each one before a mail is
    // set.
    for (std::uint8_t kind : {A::MailTakeStack, A::MailTakeAll, A::MailTakeCoin, A::MailSendBack, A::MailDelete}) {
        issue(p, act(kind, 0, 0, 0, 3));
    }
    EXPECT_EQ(sent_count(p), 0u);
    p.market.mail = MailView{};
    p.market.mail->header.id = 11;
    p.market.mail->header.version = 4;
    issue(p, act(A::MailTakeStack, 0, 0, 0, 3));
    const auto* take = last_request_as<R::TakeStack>(p);
    ASSERT_NE(take, nullptr);
    // 11 and 4 belong to the open letter, while the 3 from the action arrives only as the stack to
    // take.
    EXPECT_EQ(take->id, 11);
    EXPECT_EQ(take->version, 4);
    EXPECT_EQ(take->item, 3);
}

TEST(MarketRequests, TheSearchFiltersCodesByLowerCasedNames) {
    // The literals are broken up because a hex escape takes in every hex digit that follows it, so
    // an e or E directly after one would become part of the escape.
    const formats::ItemNames names{{3, "\xC3\xA9p\xC3\xA9"
                                       "e rouill\xC3\xA9"
                                       "e"},
                                   {5, "Stone"},
                                   {8, "\xC3\x89P\xC3\x89"
                                       "E"}};
    // For codes, no value expects a query without a name filter, and an empty vector expects a
    // filter that matches nothing, as "gold" does.
    struct Case {
        std::optional<std::string> text;
        std::optional<std::vector<std::uint32_t>> codes;
    };
    // The first text must find both 3 and 8 although their names are stored with different bytes,
    // so text and names have to be lower-cased alike. The padded text shows the trimming.
    const Case cases[] = {
        {"\xC3\x89P\xC3\x89"
         "E",
         std::vector<std::uint32_t>{3, 8}},
        {"  sto  ", std::vector<std::uint32_t>{5}},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"gold", std::vector<std::uint32_t>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        play::Play p = market_play(names);
        if (c.text) p.market.fields[field::kSearch] = *c.text;
        // A later page is set beforehand so that the 0 expected in the query proves the change of
        // class reset it.
        p.market.results_page = 4;
        issue(p, act(A::SetClass, 1, 2));
        const auto* sent = last_search(p);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->query.codes, c.codes);
        EXPECT_EQ(sent->query.class_, std::optional<std::uint8_t>(2));
        EXPECT_EQ(sent->query.page, 0u);
        EXPECT_TRUE(std::holds_alternative<pending::Search>(p.market.pending));
    }
    // The cursor alone, with an empty text matching every name.
    CodeCursor all(names, "");
    // The codes come back in map order, and once the names run out the cursor gives nothing.
    EXPECT_EQ(next_matching_code(all), 3u);
    EXPECT_EQ(next_matching_code(all), 5u);
    EXPECT_EQ(next_matching_code(all), 8u);
    EXPECT_EQ(next_matching_code(all), std::nullopt);
}

TEST(MarketRequests, PagesAskForWhatFillsThem) {
    play::Play p = market_play();
    select_page(p, MarketPage::Sell);
    // The sell page asks for nothing, so the market is still idle when the listings page is
    // selected next and its request can go out.
    EXPECT_EQ(sent_count(p), 0u);
    EXPECT_EQ(p.item_overlay, 1);
    EXPECT_EQ(p.market.fields[field::kStart], "10");
    EXPECT_EQ(p.market.duration, 1);
    select_page(p, MarketPage::Listings);
    EXPECT_EQ(p.item_overlay, 0);
    EXPECT_NE(last_request_as<R::MyListings>(p), nullptr);
    // A page past the last is no page.
    p.market.pending = pending::None{};
    // The market is made idle first, so it is the range check that stops page 7 and not a pending
    // request.
    issue(p, act(A::SelectPage, 7));
    EXPECT_EQ(p.market.page, MarketPage::Listings);
    EXPECT_EQ(sent_count(p), 1u);
}

// The two halves differ in the input kind alone: the first edits inside the row, the second opens
// the keys. market_play has to start out as a desktop without a gamepad for the first half to
// hold.
TEST(MarketRequests, EditFieldEditsInPlaceOnTheDesktopAndOnTheKeysElsewhere) {
    play::Play p = market_play();
    p.panel = play::panel_kind::Market{};
    p.market.fields[field::kRecipient] = "Ana";
    p.market.fields[field::kStart] = "40";
    issue(p, act(A::EditField, field::kRecipient));
    EXPECT_EQ(p.form_field, field::kRecipient);
    EXPECT_TRUE(p.market.editing);
    EXPECT_EQ(p.edit_text, "Ana");
    EXPECT_EQ(p.editing, 1);
    EXPECT_EQ(p.keyboard_open, 0);

    play::Play pad = market_play();
    pad.panel = play::panel_kind::Market{};
    pad.hud_metrics.input_kind = hud_layout::kGamepad;
    pad.market.fields[field::kStart] = "40";
    issue(pad, act(A::EditField, field::kStart));
    EXPECT_EQ(pad.form_field, field::kStart);
    // The row must not be in editing as well, or two editors would hold the same field.
    EXPECT_FALSE(pad.market.editing);
    EXPECT_EQ(pad.keyboard_open, 1);
    EXPECT_EQ(pad.edit_text, "");  // prices start blank
}

}  // namespace
}  // namespace qm::market
