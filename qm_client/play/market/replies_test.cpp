// test-labels: market verification
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/market/testing/market_play.hpp"

namespace qm::market {
namespace {

using namespace testing;
using R = ServiceRequest;
using A = MarketAction;

// Exercises the reply handling with no world attached: a test queues a request, puts an answer in
// its channel or destroys the sending end, calls poll_replies and checks the resulting state and
// message number. Market requests go through the normal sending path, while the shrine and vendor
// cases place a one-shot channel in the pending slot by hand. Since polling never waits, an answer
// has to be sent before the poll that is meant to see it.
MarketReply failed(std::string code) {
    MarketReply reply;
    reply.error = std::move(code);
    return reply;
}

// The subject follows the id, so headers with different ids differ in two fields and a mixed-up
// inbox cannot compare equal.
MailHeader header(std::int64_t id) {
    MailHeader h;
    h.id = id;
    h.version = 1;
    h.subject = "Mail " + std::to_string(id);
    return h;
}

TEST(MarketReplies, ErrorCodesBecomeGameMessages) {
    struct Case {
        const char* code;
        std::uint32_t market;
        std::uint32_t shrine;
    };
    // "gone" is known to the market only, so the shrine column holds 61030. "too_low" is known to
    // the shrine only, and the market reaches the same 61079 by falling back. "range" is in both
    // tables with different numbers.
    const Case cases[] = {
        {"busy", 61049, 61049},          {"rate", 61049, 61049},         {"range", 61048, 61083},
        {"gone", 61047, 61030},          {"conflict", 61047, 61030},     {"bound", 61084, 61030},
        {"no_room", 61045, 61030},       {"insufficient", 61046, 61046}, {"treasury", 61064, 61030},
        {"not_bought", 61065, 61030},    {"not_sold", 61066, 61030},     {"not_a_vendor", 61067, 61030},
        {"no_such_character", 61054, 61030}, {"too_low", 61079, 61079},  {"learned", 61080, 61080},
        {"nothing", 61082, 61082},       {"no_class", 61082, 61082},     {"other_faith", 61081, 61081},
        {"disconnected", 61030, 61030},  {"connection lost", 61030, 61030}, {"too many requests", 61030, 61030},
        {"Busy", 61030, 61030},          {"", 61030, 61030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(market_error_number(c.code), c.market);
        EXPECT_EQ(error_message_number(c.code), c.shrine);
    }
    // At the shrine, "range" asks to come closer to it.
    play::Play p = market_play();
    auto [sender, receiver] = channel::oneshot<MarketReply>();
    p.market.pending_shrine.emplace(std::move(receiver));
    // A folio is in place beforehand, so finding none afterwards proves that the error answer
    // cleared it.
    p.market.shrine = ShrineFolio{};
    ASSERT_TRUE(std::move(sender).send(failed("range")));
    poll_replies(p);
    EXPECT_EQ(p.snapshot.error, 61083u);
    EXPECT_FALSE(p.market.shrine.has_value());
    EXPECT_FALSE(p.market.pending_shrine.has_value());
}

TEST(MarketReplies, AnAnswerWaitsForItsFrameAndAnErrorKeepsTheData) {
    play::Play p = market_play();
    // One header is already there, so a size of 1 after the error shows that the failed answer did
    // not touch the inbox.
    p.market.inbox = {header(1)};
    send_request(p, R{R::Inbox{}});
    // The channel is open but empty at this poll, so the request must stay pending.
    poll_replies(p);
    EXPECT_TRUE(std::holds_alternative<pending::Request>(p.market.pending));  // nothing yet
    ASSERT_TRUE(answer(p, failed("range")));
    poll_replies(p);
    EXPECT_EQ(p.snapshot.error, 61048u);
    EXPECT_EQ(p.market.inbox.size(), 1u);
    // An error frees the slot as well; otherwise the next send_request would be dropped.
    EXPECT_TRUE(std::holds_alternative<pending::None>(p.market.pending));
    // The next answer fills the inbox and clears the message.
    send_request(p, R{R::Inbox{}});
    MarketReply three;
    three.inbox = {header(1), header(2), header(3)};
    ASSERT_TRUE(answer(p, three));
    poll_replies(p);
    EXPECT_EQ(p.market.inbox, three.inbox);
    // The 61048 left by the failed request is reset to 0 by the successful one.
    EXPECT_EQ(p.snapshot.error, 0u);
}

TEST(MarketReplies, ADroppedChannelShowsNotAvailableAndFreesTheMarket) {
    play::Play p = market_play();
    issue(p, act(A::ReadMail, 0, 0, 0, 5));
    // Destroying the queued command destroys the reply sender inside it, which closes the channel
    // the market is polling.
    p.outgoing_commands.clear();  // the world client gave the request up
    poll_replies(p);
    EXPECT_EQ(p.snapshot.error, kNotAvailable);
    EXPECT_TRUE(std::holds_alternative<pending::None>(p.market.pending));
    issue(p, act(A::ReadMail, 0, 0, 0, 6));
    // The queue was emptied above, so a count of 1 means the second read was accepted and not
    // ignored as busy.
    EXPECT_EQ(sent_count(p), 1u);
    // The same for a search.
    p.market.pending = pending::None{};
    // Cleared so that the number checked below can only come from the search. The second read also
    // had to leave the pending slot, or the search would be ignored.
    p.snapshot.error = 0;
    search(p);
    p.outgoing_commands.clear();
    poll_replies(p);
    EXPECT_EQ(p.snapshot.error, kNotAvailable);
    EXPECT_TRUE(std::holds_alternative<pending::None>(p.market.pending));
}

// The world client's own answer to a request too long for its frame is kept, size and all, for
// the panel to show; an error code of the world's is only its message. The next action forgets it.
TEST(MarketReplies, ARequestTooLongForItsFrameKeepsItsRefusalUntilTheNextAction) {
    const std::string mail = "market request exceeds frame limit: 6062 bytes, at most 4096";
    const std::string query = "auction query exceeds frame limit: 11054 bytes, at most 4096";
    // The long texts are in neither table, so their number is kNotAvailable. "connection lost"
    // gets the same number but no refusal, which shows that the refusal depends on the text and
    // not on the number.
    const struct {
        const char* name;
        bool search;
        std::string error;
        std::uint32_t message;
        std::optional<std::string> refusal;
    } cases[] = {
        {"mail", false, mail, kNotAvailable, mail},
        {"search", true, query, kNotAvailable, query},
        {"world code", false, "gone", 61047, std::nullopt},
        {"connection lost", false, "connection lost", kNotAvailable, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play::Play p = market_play();
        // Searches answer with an AuctionPage and other requests with a MarketReply, so both
        // branches of poll_market have to keep the refusal.
        if (c.search) {
            search(p);
            AuctionPage page;
            page.error = c.error;
            ASSERT_TRUE(answer_search(p, page));
        } else {
            issue(p, act(A::ReadMail, 0, 0, 0, 5));
            ASSERT_TRUE(answer(p, failed(c.error)));
        }
        poll_replies(p);
        EXPECT_EQ(p.snapshot.error, c.message);
        EXPECT_EQ(p.market.refusal, c.refusal);
        // The poll has already freed the pending slot, so this action is not ignored and can clear
        // the refusal.
        issue(p, act(A::ToggleAttachment, 0, 0, 0, 9));
        EXPECT_FALSE(p.market.refusal.has_value());
    }
}

TEST(MarketReplies, ReadShowsTheLetterAndTakingReadsItAgainInTheSameFrame) {
    play::Play p = market_play();
    issue(p, act(A::ReadMail, 0, 0, 0, 5));
    // An answer without a mail still turns to the letter page, with nothing on it.
    ASSERT_TRUE(answer(p, MarketReply{}));  // no mail in the answer
    poll_replies(p);
    EXPECT_EQ(p.market.page, MarketPage::Letter);
    EXPECT_FALSE(p.market.mail.has_value());

    MailView mail;
    mail.header = header(5);
    mail.header.coin = 300;
    // Letter 5 is put in place by hand because the first answer carried none. The item taken is 9,
    // so the ids of letter and item cannot be confused.
    p.market.mail = mail;
    issue(p, act(A::MailTakeStack, 0, 0, 0, 9));
    ASSERT_TRUE(answer(p, MarketReply{}));
    // Removes the read and the take, both already answered, so the follow-up read is the only
    // command left to count. The answer to the take is already in its channel and is not lost with
    // the command.
    p.outgoing_commands.pop_front();
    p.outgoing_commands.pop_front();
    poll_replies(p);
    const auto* again = last_request_as<R::Read>(p);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->i, 5);
    EXPECT_TRUE(std::holds_alternative<pending::Request>(p.market.pending));
    issue(p, act(A::MailTakeCoin));
    // The count stays at 1 because the coin request is ignored, not queued for later.
    EXPECT_EQ(sent_count(p), 1u);  // busy until the Read is answered
}

TEST(MarketReplies, SendClearsTheWholeFormAndAsksForTheInbox) {
    play::Play p = market_play();
    // Fills keys 0 to 8, the auction fields as well as the letter's, so clearing only the letter's
    // part of the form would fail the test.
    for (std::uint8_t key = 0; key <= field::kQuantity; ++key) p.market.fields[key] = "7";
    p.market.attached = {4};
    issue(p, act(A::SendMail));
    ASSERT_TRUE(answer(p, MarketReply{}));
    poll_replies(p);
    EXPECT_TRUE(p.market.fields.empty());
    EXPECT_TRUE(p.market.attached.empty());
    EXPECT_EQ(p.market.page, MarketPage::Mailbox);
    EXPECT_NE(last_request_as<R::Inbox>(p), nullptr);
}

TEST(MarketReplies, AnswersMoveToThePageThatShowsThem) {
    struct Case {
        R request;
        MarketPage page;
        bool asks_listings;
        bool asks_bids;
    };
    // Listing and cancelling lead to the player's listings, bidding and buying out to the bids.
    // The two mail rows expect neither follow-up and only check the page.
    const Case cases[] = {
        {R{R::List{}}, MarketPage::Listings, true, false},
        {R{R::Cancel{}}, MarketPage::Listings, true, false},
        {R{R::Bid{}}, MarketPage::Bids, false, true},
        {R{R::Buyout{}}, MarketPage::Bids, false, true},
        {R{R::SendBack{}}, MarketPage::Mailbox, false, false},
        {R{R::Delete{}}, MarketPage::Mailbox, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        play::Play p = market_play();
        // Sent directly instead of through `issue`, so no form or open letter has to be set up for
        // the request.
        send_request(p, c.request);
        ASSERT_TRUE(answer(p, MarketReply{}));
        poll_replies(p);
        EXPECT_EQ(p.market.page, c.page);
        // Opening the page sends its own request while the answer is being applied, so a single
        // poll is enough to find it in the queue.
        EXPECT_EQ(last_request_as<R::MyListings>(p) != nullptr, c.asks_listings);
        EXPECT_EQ(last_request_as<R::MyBids>(p) != nullptr, c.asks_bids);
    }
    play::Play p = market_play();
    send_request(p, R{R::MyBids{}});
    MarketReply bids;
    // Bids come back in the reply's `listings` and must land in the same `rows` that a search
    // fills.
    bids.listings = {Listing{.id = 3}};
    ASSERT_TRUE(answer(p, bids));
    poll_replies(p);
    EXPECT_EQ(p.market.rows, bids.listings);
}

TEST(MarketReplies, AnAuctionPageWithAnErrorStillReplacesTheRows) {
    play::Play p = market_play();
    // Row 1 must be gone afterwards: the page's rows 2 and 3 replace the list and are not added to
    // it.
    p.market.rows = {Listing{.id = 1}};
    search(p);
    AuctionPage page;
    page.rows = {Listing{.id = 2}, Listing{.id = 3}};
    page.more = true;
    page.error = "busy";
    ASSERT_TRUE(answer_search(p, page));
    poll_replies(p);
    EXPECT_EQ(p.market.rows, page.rows);
    EXPECT_TRUE(p.market.more);
    EXPECT_EQ(p.snapshot.error, 61049u);
}

TEST(MarketReplies, VendorStockBelongsToTheResidentAskedFor) {
    VendorList stock;
    stock.resident = 77;
    stock.goods = {VendorGood{.code = 31, .asks = 5}};
    struct Case {
        std::optional<std::uint64_t> answered;
        bool kept;
    };
    // The question is always about resident 77. An answer for 77 is kept, while one for 78 and one
    // with no stock both leave the vendor empty.
    for (const Case& c : {Case{77, true}, Case{78, false}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.answered.value_or(0));
        play::Play p = market_play();
        // Stock from resident 12 is already shown, so the two refused cases must clear it and not
        // merely leave it alone.
        p.market.vendor = VendorStock{{}, {}, 12, "Old"};
        auto [sender, receiver] = channel::oneshot<MarketReply>();
        p.market.pending_vendor = PendingVendor{"Bram", 77, std::move(receiver)};
        MarketReply reply;
        if (c.answered) {
            reply.vendor = stock;
            reply.vendor->resident = *c.answered;
        }
        ASSERT_TRUE(std::move(sender).send(reply));
        poll_replies(p);
        EXPECT_FALSE(p.market.pending_vendor.has_value());
        ASSERT_EQ(p.market.vendor.has_value(), c.kept);
        if (c.kept) {
            // The name comes from the pending entry, so "Bram" replaces "Old" together with the
            // goods.
            EXPECT_EQ(p.market.vendor->name, "Bram");
            EXPECT_EQ(p.market.vendor->goods, stock.goods);
        }
    }
    // A stock answer while the player talks to nobody is dropped.
    play::Play p = market_play();
    // This answer takes the market request path, which only updates a vendor already open and
    // never creates one.
    send_request(p, R{R::VendorBuy{77, 31, 1}});
    MarketReply reply;
    reply.vendor = stock;
    ASSERT_TRUE(answer(p, reply));
    poll_replies(p);
    EXPECT_FALSE(p.market.vendor.has_value());
}

TEST(MarketReplies, ALearnedSkillRaisesTheCueOnce) {
    play::Play p = market_play();
    send_request(p, R{R::ShrineLearn{2}});
    MarketReply reply;
    // The cue depends on `learned` holding a value; a folio without one would leave it down.
    reply.shrine = ShrineFolio{.level = 4, .learned = 2};
    ASSERT_TRUE(answer(p, reply));
    poll_replies(p);
    EXPECT_EQ(p.market.shrine, reply.shrine);
    EXPECT_TRUE(take_learn_cue(p));
    // The first call cleared the cue, so the gesture cannot play twice for one skill.
    EXPECT_FALSE(take_learn_cue(p));
}

}  // namespace
}  // namespace qm::market
