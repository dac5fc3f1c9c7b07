// test-labels: market
#include <gtest/gtest.h>

#include <string>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/market/testing/market_play.hpp"

namespace qm::market {
namespace {

using namespace testing;
using R = ServiceRequest;
using A = MarketAction;

// Checks how service notices open, reset and close the market, and how form edits are kept or
// dropped. Notices go through apply_service_event, whose reset drops the pending request and the
// form but keeps the request counter. Tests read the queued commands, answer the newest one and
// call poll_replies to have the answer applied. The default of 4 attachments marks the panel of an
// opening notice, so a later notice with another number shows whether it replaced that panel.
ServicePanel notice(std::uint8_t kind, std::uint16_t attachments = 4) {
    ServicePanel panel;
    panel.kind = kind;
    panel.attachments = attachments;
    panel.subject_chars = 40;
    panel.body_chars = 500;
    return panel;
}

// The search is left unanswered when the mailbox notice arrives. The reset puts pending back to
// none, so the inbox request can go out at once and takes the next number after the search.
TEST(MarketService, AMailboxNoticeAbandonsAPendingSearch) {
    play::Play p = market_play();
    p.market.rows = {Listing{.id = 1}};
    search(p);
    // Kept to show that the reset does not start the numbering again.
    const std::uint32_t searched = p.market.last_request;
    p.market.vendor = VendorStock{{}, {}, 7, "Bram"};
    p.market.learn_cue = true;
    apply_service_event(p, notice(1, 6));
    EXPECT_TRUE(std::holds_alternative<play::panel_kind::Market>(p.panel));
    EXPECT_EQ(p.panel_open, 1);
    EXPECT_EQ(p.market.page, MarketPage::Mailbox);
    EXPECT_EQ(p.market.panel.attachments, 6u);
    EXPECT_TRUE(p.market.rows.empty());
    const auto* inbox = last_service(p);
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->request.request, searched + 1);
    // What a reset keeps.
    EXPECT_TRUE(p.market.vendor.has_value());
    EXPECT_TRUE(p.market.learn_cue);
    // The abandoned search's answer finds nobody; the inbox's is applied.
    ASSERT_EQ(sent_count(p), 2u);
    // The search is still first in the queue, as a reset forgets the reply but does not withdraw
    // the command. Its send returns false because the receiving end went with the pending state.
    auto& abandoned = std::get<world_client::command::AuctionSearch>(p.outgoing_commands.front());
    EXPECT_FALSE(std::move(abandoned.reply).send(AuctionPage{.rows = {Listing{.id = 9}}}));
    ASSERT_TRUE(answer(p, MarketReply{}));
    poll_replies(p);
    EXPECT_TRUE(p.market.rows.empty());
    // Goes out because poll_replies has taken the inbox answer and nothing is pending any more.
    issue(p, act(A::ReadMail, 0, 0, 0, 3));
    EXPECT_EQ(sent_count(p), 3u);  // accepted at once
}

// Neither notice is answered, yet both send, because each one resets the pending request first.
// From a counter at 40 the inbox gets 41 and the search 42. The search has no class, codes or
// page, since the reset cleared the filter and the fields.
TEST(MarketService, OpeningNoticesNumberTheirRequestsInTurn) {
    play::Play p = market_play();
    p.market.last_request = 40;
    apply_service_event(p, notice(1));
    apply_service_event(p, notice(2));
    ASSERT_EQ(sent_count(p), 2u);
    EXPECT_EQ(std::get<world_client::command::Service>(p.outgoing_commands[0]).request.request, 41u);
    const auto* auction = last_search(p);
    ASSERT_NE(auction, nullptr);
    EXPECT_EQ(auction->query.request, 42u);
    EXPECT_EQ(auction->query.class_, std::nullopt);
    EXPECT_EQ(auction->query.codes, std::nullopt);
    EXPECT_EQ(auction->query.page, 0u);
    EXPECT_EQ(p.market.page, MarketPage::Browse);
    // Any kind past the mailbox is the auction house.
    apply_service_event(p, notice(200));
    EXPECT_NE(last_search(p), nullptr);
}

// A notice of kind 0 is ignored while an overlay is open, unless a form field is being edited or
// the items are shown for the sell page. With the items open on Browse and no field, all three
// conditions for staying hold, so the panel remains at 1 and its attachments at 4.
TEST(MarketService, AClosingNoticeYieldsToAnotherOverlay) {
    struct Case {
        const char* name;
        std::uint8_t keyboard;
        std::uint8_t items;
        std::uint8_t field;
        MarketPage page;
        bool closes;
    };
    const Case cases[] = {
        {"no overlay", 0, 0, kNoField, MarketPage::Mailbox, true},
        {"keys editing a field", 1, 0, field::kBody, MarketPage::Writing, true},
        {"item choice on the sell page", 0, 1, kNoField, MarketPage::Sell, true},
        {"keys for something else", 1, 0, kNoField, MarketPage::Mailbox, false},
        {"item choice elsewhere", 0, 1, kNoField, MarketPage::Browse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play::Play p = market_play();
        // Opens the market first, since this resets the fields, page and form field that the case
        // sets below.
        apply_service_event(p, notice(1));
        p.keyboard_open = c.keyboard;
        p.item_overlay = c.items;
        p.form_field = c.field;
        p.edit_text = "draft";
        p.market.page = c.page;
        p.market.fields[field::kBody] = "kept";
        apply_service_event(p, notice(0, 9));
        EXPECT_EQ(p.panel_open, c.closes ? 0 : 1);
        // 9 from the closing notice means the reset ran; 4 means the notice was dropped whole.
        EXPECT_EQ(p.market.panel.attachments, c.closes ? 9u : 4u);
        EXPECT_EQ(p.market.fields.empty(), c.closes);
        if (c.closes) {
            EXPECT_EQ(p.form_field, kNoField);
            EXPECT_EQ(p.edit_text, "");
        }
        // The one request is the inbox that the opening notice asked for.
        EXPECT_EQ(sent_count(p), 1u);  // closing asks for nothing
    }
}

// commit_field_edit acts only while both form_field and market.editing are set, which EditField
// does. It clears them and the edit text, so a second call changes nothing.
TEST(MarketService, ACommittedEditIsStoredTrimmed) {
    play::Play p = market_play(formats::ItemNames{{4, "Anvil"}});
    apply_service_event(p, notice(1));
    // Answers the opening inbox request, so nothing is pending when the edits begin.
    ASSERT_TRUE(answer(p, MarketReply{}));
    poll_replies(p);
    issue(p, act(A::EditField, field::kRecipient));
    p.edit_text = "  Ana \t";
    commit_field_edit(p);
    EXPECT_EQ(p.market.fields[field::kRecipient], "Ana");
    EXPECT_EQ(p.form_field, kNoField);
    EXPECT_FALSE(p.market.editing);
    EXPECT_EQ(p.edit_text, "");
    commit_field_edit(p);  // nothing being edited
    EXPECT_EQ(sent_count(p), 1u);
    // The search text searches from its first page.
    p.market.results_page = 3;
    issue(p, act(A::EditField, field::kSearch));
    p.edit_text = " anv ";
    commit_field_edit(p);
    const auto* sent = last_search(p);
    ASSERT_NE(sent, nullptr);
    // The trimmed text "anv" is matched against the item names without regard to case and sent as
    // code 4, the code of "Anvil".
    EXPECT_EQ(sent->query.codes, std::vector<std::uint32_t>{4});
    EXPECT_EQ(sent->query.page, 0u);
}

// Unlike a commit, finish_field_edit does not look at market.editing, so setting form_field is
// enough here. Accepted text is trimmed before the empty check: two spaces become an empty buyout,
// which is stored, while an empty start price leaves the 30 in place.
TEST(MarketService, FinishingAnEditKeepsOrDropsIt) {
    struct Case {
        const char* name;
        std::uint8_t key;
        std::string typed;
        bool accept;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"empty buyout is stored", field::kBuyout, "  ", true, ""},
        {"empty start keeps the old price", field::kStart, "", true, "30"},
        {"a start price", field::kStart, " 45 ", true, "45"},
        {"cancelled", field::kSubject, "Hi", false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play::Play p = market_play();
        p.market.fields[field::kStart] = "30";
        p.market.fields[field::kBuyout] = "80";
        p.market.fields[field::kSubject] = "old";
        p.market.page = MarketPage::Sell;
        // Starts on the chat panel to show that finishing on the sell page switches to the items.
        p.panel = play::panel_kind::Chat{};
        p.form_field = c.key;
        p.keyboard_open = 1;
        p.edit_text = c.typed;
        finish_field_edit(p, c.accept);
        // Asks contains first, so that a field that is absent shows as nullopt and not as an empty
        // text.
        EXPECT_EQ(p.market.fields.contains(c.key) ? std::optional(p.market.fields[c.key]) : std::nullopt, c.want);
        EXPECT_EQ(p.form_field, kNoField);
        EXPECT_EQ(p.edit_text, "");
        EXPECT_EQ(p.keyboard_open, 0);
        EXPECT_EQ(p.item_overlay, 1);  // back to the item choice of the sell page
        EXPECT_TRUE(std::holds_alternative<play::panel_kind::Items>(p.panel));
    }
    // An empty buyout lists without one.
    play::Play p = market_play();
    Item held;
    held.id = 9;
    held.quantity = 1;
    p.snapshot.items = {held};
    p.holding = 1;
    p.held_item = 9;
    p.market.fields[field::kStart] = "30";
    p.form_field = field::kBuyout;
    // edit_text is empty, so this overwrites the buyout with an empty text, which ListItem then
    // sends as no buyout at all.
    finish_field_edit(p, true);
    issue(p, act(A::ListItem));
    ASSERT_NE(last_request_as<R::List>(p), nullptr);
    EXPECT_EQ(last_request_as<R::List>(p)->buyout, std::nullopt);
}

// A restart goes further than a notice's reset, which keeps the vendor. The counter survives both,
// so after the inbox request took 1 the next request is 2.
TEST(MarketService, ARestartEmptiesTheMarketButNotItsCounter) {
    play::Play p = market_play();
    apply_service_event(p, notice(1));
    p.market.fields[field::kBid] = "5";
    p.market.vendor = VendorStock{};
    p.restart();
    EXPECT_TRUE(std::holds_alternative<pending::None>(p.market.pending));
    EXPECT_TRUE(p.market.fields.empty());
    EXPECT_FALSE(p.market.vendor.has_value());
    EXPECT_EQ(p.market.last_request, 1u);
    issue(p, act(A::ReadMail, 0, 0, 0, 2));
    EXPECT_EQ(last_service(p)->request.request, 2u);
}

TEST(MarketService, TheRowsHandMarketActionsToTheMarket) {
    play::Play p = market_play();
    apply_service_event(p, notice(1));
    ASSERT_TRUE(answer(p, MarketReply{}));
    poll_replies(p);
    p.apply_row_action(play::row::MarketRow{act(A::ReadMail, 0, 0, 0, 12)}, 0);
    const auto* read = last_request_as<R::Read>(p);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->i, 12);
    // An in-place edit: its own row keeps it, another row keeps its text first, Back drops it.
    p.market.pending = pending::None{};
    const play::row::MarketRow subject{act(A::EditField, field::kSubject)};
    p.apply_row_action(subject, 0);
    p.type_char(U'H');
    p.type_char(U'i');
    // Applying the row already being edited leaves its edit open.
    p.apply_row_action(subject, 0);
    EXPECT_EQ(p.form_field, field::kSubject);
    p.apply_row_action(play::row::MarketRow{act(A::SetDuration, 2)}, 0);
    EXPECT_EQ(p.market.fields[field::kSubject], "Hi");
    EXPECT_EQ(p.market.duration, 2);
    p.apply_row_action(subject, 0);
    p.type_char(U'!');
    // The edit had started from the stored "Hi", so dropping the typed "!" leaves that text as it
    // was.
    p.apply_row_action(play::row::BackCommand{}, 0);
    EXPECT_EQ(p.market.fields[field::kSubject], "Hi");
    EXPECT_EQ(p.form_field, kNoField);
    // Typed keys and Enter on the panel keep the edit.
    constexpr std::uint32_t kTextInsert = 10;
    constexpr std::uint32_t kConfirm = 3;
    p.apply_row_action(subject, 0);
    // The edit text goes from "Hi" to "Hi Yo " and is trimmed by the commit, which keeps the space
    // in the middle.
    p.panel_command(kTextInsert, std::string(" Yo "), settings::Control::keyboard_text, 0);
    p.panel_command(kConfirm, std::nullopt, settings::Control::keyboard_enter, 0);
    EXPECT_EQ(p.market.fields[field::kSubject], "Hi Yo");
    EXPECT_EQ(p.form_field, kNoField);
    EXPECT_EQ(p.editing, 0);
}

}  // namespace
}  // namespace qm::market
