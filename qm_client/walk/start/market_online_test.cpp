// test-labels: market world_client list_sheet verification
// The market over an online walk: the world network thread and the session thread against the
// loopback world, with the walk's frame run every 16 ms as the desktop runs it.
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_net/testing/service_frames.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using market::MarketAction;
using net::testing::request_answer::Frame;
using net::testing::request_answer::Hold;

MailHeader mail_header(std::int64_t id, std::int64_t coin) {
    MailHeader h;
    h.id = id;
    h.version = 1;
    h.subject = "Mail " + std::to_string(id);
    h.coin = coin;
    return h;
}

MarketAction act(std::uint8_t kind, std::uint64_t id = 0) { return MarketAction{kind, {}, 0, id, 0}; }

// The sheet as the panels' hit test lays it out.
list_sheet::ListSheetLayout sheet_of(play::Play& p) {
    const float x = p.layout_ui_scale > 0.0f ? p.layout_ui_scale : 1.0f;
    return list_sheet::layout_fitted(p, p.layout_size, play::panel_text_scale(p, p.layout_size, x));
}

std::array<float, 2> centre(const ui::Rect& r) { return {r.x + r.width / 2.0f, r.y + r.height / 2.0f}; }

// The middle of the first market row whose action `wanted` accepts.
template <typename Wanted>
std::optional<std::array<float, 2>> row_centre(play::Play& p, Wanted wanted) {
    for (const list_sheet::SheetHitRegion& h : sheet_of(p).hits) {
        const auto* m = std::get_if<play::row::MarketRow>(&p.rows[h.row].action);
        if (m && wanted(m->action)) return centre(h.rect);
    }
    return std::nullopt;
}

std::optional<std::array<float, 2>> compose_tab_centre(play::Play& p) {
    for (const list_sheet::SheetTab& t : sheet_of(p).tabs) {
        if (t.label == strings::text("mail_compose")) return centre(t.rect);
    }
    return std::nullopt;
}

// A press and a release of the primary button at `at`, as the window hands them to the panel.
void click_at(play::Play& p, const std::optional<std::array<float, 2>>& at) {
    EXPECT_TRUE(at.has_value()) << "no region to click";
    if (!at) return;
    p.panel_press(*at);
    p.pointer_release(*at, 0, true);
}

using MarketOnlineTest = walk_testing::OnlineWalkTest;

TEST_F(MarketOnlineTest, AMailboxOpensReadsTakesCoinAndReadsAgain) {
    auto& server = start_walk();
    MarketReply three;
    three.request = 1;
    three.inbox = {mail_header(10, 0), mail_header(11, 250), mail_header(12, 0)};
    server.answer_request(1, Frame{wire::kKindMarketReply, net::testing::market_reply_payload(three)});
    MarketReply letter;
    letter.request = 2;
    letter.mail = MailView{mail_header(11, 250), "Rent", {}};
    server.answer_request(2, Frame{wire::kKindMarketReply, net::testing::market_reply_payload(letter)});
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel mailbox;
        mailbox.kind = 1;
        mailbox.attachments = 6;
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(mailbox));
        EXPECT_TRUE(co_await frames_until([&] { return play().market.inbox.size() == 3; }));
        EXPECT_EQ(sent_of(server, wire::kKindMailRequest), std::vector<std::string>{R"({"request":1,"action":"Inbox"})"});
        EXPECT_TRUE(std::holds_alternative<play::panel_kind::Market>(play().panel));

        market::issue(play(), act(MarketAction::ReadMail, 11));
        EXPECT_TRUE(co_await frames_until([&] { return play().market.mail.has_value(); }));
        EXPECT_EQ(play().market.page, market::MarketPage::Letter);
        market::issue(play(), act(MarketAction::MailTakeCoin));
        // The take's empty answer reads the letter again.
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindMailRequest).size() == 4; }));
        const auto sent = sent_of(server, wire::kKindMailRequest);
        if (sent.size() == 4) {
            EXPECT_EQ(sent[2], R"({"request":3,"action":{"TakeCoin":{"id":11,"version":1}}})");
            EXPECT_NE(sent[3].find(R"("request":4,"action":{"Read")"), std::string::npos) << sent[3];
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

TEST_F(MarketOnlineTest, AnAuctionHouseSearchesAndListsTheChosenItem) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel auction;
        auction.kind = 2;
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(auction));
        EXPECT_TRUE(co_await frames_until([&] { return !sent_of(server, wire::kKindAuctionSearch).empty(); }));
        EXPECT_EQ(sent_of(server, wire::kKindAuctionSearch),
                  std::vector<std::string>{R"({"request":1,"class":null,"codes":null,"page":0})"});
        EXPECT_TRUE(co_await frames_until([&] { return std::holds_alternative<market::pending::None>(play().market.pending); }));

        // The sell page, then the item chosen on it.
        market::issue(play(), MarketAction{MarketAction::SelectPage, {4, 0}, 0, 0, 0});
        Item item;
        item.id = 55;
        item.version = 3;
        item.quantity = 1;
        play().snapshot.items = {item};
        play().holding = 1;
        play().held_item = 55;
        market::issue(play(), act(MarketAction::ListItem));
        EXPECT_TRUE(co_await frames_until([&] { return !sent_of(server, wire::kKindAuctionRequest).empty(); }));
        const auto listed = sent_of(server, wire::kKindAuctionRequest);
        if (!listed.empty()) {
            EXPECT_EQ(listed[0], R"({"request":2,"action":{"List":{"item":55,"version":3,"start":10,"buyout":null,"duration":1}}})");
        }
    });
}

TEST_F(MarketOnlineTest, AHeldAnswerLostWithTheConnectionShowsNotAvailable) {
    auto& server = start_walk();
    server.answer_request(1, Hold{});
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel mailbox;
        mailbox.kind = 1;
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(mailbox));
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindMailRequest).size() == 1; }));
        // Pending: another action waits.
        market::issue(play(), act(MarketAction::ReadMail, 5));
        EXPECT_TRUE(std::holds_alternative<market::pending::Request>(play().market.pending));
        server.close(1, "restarting");
        EXPECT_TRUE(co_await frames_until([&] { return std::holds_alternative<market::pending::None>(play().market.pending); }));
        EXPECT_EQ(play().snapshot.error, market::kNotAvailable);
        // The next action goes out on the world it reconnects to.
        market::issue(play(), act(MarketAction::ReadMail, 5));
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindMailRequest).size() == 2; }));
        const auto sent = sent_of(server, wire::kKindMailRequest);
        if (sent.size() == 2) {
            EXPECT_NE(sent[1].find(R"("request":2,"action":{"Read")"), std::string::npos) << sent[1];
        }
    });
}

TEST_F(MarketOnlineTest, AnAnswerThatIsNoMarketReplyEndsTheWorld) {
    auto& server = start_walk();
    const std::string not_a_reply = R"({"request":1,"rows":"none"})";
    server.answer_request(1, Frame{wire::kKindMarketReply, std::vector<std::uint8_t>(not_a_reply.begin(), not_a_reply.end())});
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel mailbox;
        mailbox.kind = 1;
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(mailbox));
        EXPECT_TRUE(co_await frames_until([&] { return stopped_.has_value(); }));
    });
    ASSERT_TRUE(stopped_.has_value());
    EXPECT_EQ(stopped_->label, "world_failed");
    EXPECT_NE(stopped_->detail.find("invalid market response"), std::string::npos) << stopped_->detail;
}

// The mailbox sheet under the pointer: its rows are hit at their centres, a click on the second
// letter reads it, its coin chip takes the coin, and the compose page sends what was typed.
TEST_F(MarketOnlineTest, TheMailboxSheetTakesClicks) {
    auto& server = start_walk();
    MarketReply three;
    three.request = 1;
    three.inbox = {mail_header(10, 0), mail_header(11, 250), mail_header(12, 0)};
    server.answer_request(1, Frame{wire::kKindMarketReply, net::testing::market_reply_payload(three)});
    MarketReply letter;
    letter.request = 2;
    letter.mail = MailView{mail_header(11, 250), "Rent", {}};
    server.answer_request(2, Frame{wire::kKindMarketReply, net::testing::market_reply_payload(letter)});
    const auto centre_of = [&](std::uint8_t kind, std::uint64_t id) {
        return row_centre(play(), [&](const MarketAction& a) { return a.kind == kind && (id == 0 || a.id == id); });
    };
    const auto click = [&](std::uint8_t kind, std::uint64_t id) { click_at(play(), centre_of(kind, id)); };
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel mailbox;
        mailbox.kind = 1;
        mailbox.attachments = 6;
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(mailbox));
        EXPECT_TRUE(co_await frames_until([&] { return play().market.inbox.size() == 3; }));
        for (const std::uint64_t id : {10u, 11u, 12u}) {
            const std::optional<std::array<float, 2>> at = centre_of(MarketAction::ReadMail, id);
            EXPECT_TRUE(at.has_value()) << id;
            if (!at) continue;
            const std::optional<std::uint64_t> row = play().row_at(*at);
            EXPECT_TRUE(row.has_value()) << id;
            if (!row) continue;
            const auto* m = std::get_if<play::row::MarketRow>(&play().rows[*row].action);
            EXPECT_TRUE(m && m->action.id == id) << id;
        }

        click(MarketAction::ReadMail, 11);
        EXPECT_TRUE(co_await frames_until([&] { return play().market.mail.has_value(); }));
        click(MarketAction::MailTakeCoin, 0);
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindMailRequest).size() == 4; }));
        auto sent = sent_of(server, wire::kKindMailRequest);
        if (sent.size() == 4) {
            EXPECT_NE(sent[1].find(R"("action":{"Read":{"i":11)"), std::string::npos) << sent[1];
            EXPECT_NE(sent[2].find(R"("action":{"TakeCoin":{"id":11)"), std::string::npos) << sent[2];
            EXPECT_NE(sent[3].find(R"("action":{"Read")"), std::string::npos) << sent[3];
        }
        EXPECT_TRUE(co_await frames_until([&] { return std::holds_alternative<market::pending::None>(play().market.pending); }));

        // Compose: the tab, the recipient typed in place, then Send.
        click_at(play(), compose_tab_centre(play()));
        EXPECT_EQ(play().market.page, market::MarketPage::Writing);
        click(MarketAction::EditField, 0);
        EXPECT_EQ(play().form_field, market::field::kRecipient);
        play().type_char(U'B');
        play().type_char(U'o');
        click(MarketAction::SendMail, 0);
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindMailRequest).size() == 5; }));
        sent = sent_of(server, wire::kKindMailRequest);
        if (sent.size() == 5) {
            EXPECT_NE(sent[4].find(R"("action":{"Send":{"recipient":"Bo")"), std::string::npos) << sent[4];
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

// A mail as long as the mailbox allows, in characters of four bytes each, is more than one
// frame can carry: the world client answers it at once, the sheet says why with its size, the
// form keeps what was typed and the world goes on.
TEST_F(MarketOnlineTest, AMailTooLongForAFrameSaysItsSizeAndKeepsTheForm) {
    auto& server = start_walk();
    MarketReply empty;
    empty.request = 1;
    server.answer_request(1, Frame{wire::kKindMarketReply, net::testing::market_reply_payload(empty)});
    MarketReply later;
    later.request = 3;
    server.answer_request(3, Frame{wire::kKindMarketReply, net::testing::market_reply_payload(later)});
    constexpr std::uint16_t kBodyChars = 1500;
    const std::string clef = "\xF0\x9D\x84\x9E";  // one character, four bytes
    std::string body;
    for (int i = 0; i < kBodyChars; ++i) body += clef;
    const auto sheet = [&] { return sheet_of(play()); };
    const auto click = [&](const MarketAction& wanted) {
        click_at(play(), row_centre(play(), [&](const MarketAction& a) { return a == wanted; }));
    };
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel mailbox;
        mailbox.kind = 1;
        mailbox.subject_chars = 64;
        mailbox.body_chars = kBodyChars;
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(mailbox));
        EXPECT_TRUE(co_await frames_until([&] {
            return std::holds_alternative<play::panel_kind::Market>(play().panel) &&
                   std::holds_alternative<market::pending::None>(play().market.pending);
        }));

        // Compose: the recipient and the body typed in place, then Send.
        click_at(play(), compose_tab_centre(play()));
        EXPECT_EQ(play().market.page, market::MarketPage::Writing);
        click(MarketAction{MarketAction::EditField, {market::field::kRecipient, 0}});
        for (const char32_t c : U"Bo") {
            if (c != 0) play().type_char(c);
        }
        click(MarketAction{MarketAction::EditField, {market::field::kBody, 0}});
        EXPECT_EQ(play().form_field, market::field::kBody);
        // One character more than the mailbox allows is not taken.
        for (int i = 0; i <= kBodyChars; ++i) play().type_char(U'\U0001D11E');
        click(MarketAction{MarketAction::SendMail});
        EXPECT_EQ(play().market.fields[market::field::kBody], body);
        EXPECT_TRUE(std::holds_alternative<market::pending::Request>(play().market.pending));
        EXPECT_TRUE(co_await frames_until([&] { return std::holds_alternative<market::pending::None>(play().market.pending); }));

        // The size the world client refused, as the request was written.
        MarketRequest sent{2, ServiceRequest{ServiceRequest::Send{"Bo", "", body, 0, {}}}};
        const auto refused = sent.serialize();
        EXPECT_FALSE(refused.has_value());
        const std::string size = refused ? std::string("?") : std::to_string(refused.error().bytes) + " bytes";
        EXPECT_EQ(play().snapshot.error, market::kNotAvailable);
        const list_sheet::ListSheetLayout l = sheet();
        EXPECT_TRUE(l.message.has_value());
        if (l.message) {
            EXPECT_NE(l.message->find(strings::game_text(market::kNotAvailable)), std::string::npos) << *l.message;
            EXPECT_NE(l.message->find(size), std::string::npos) << *l.message;
        }
        // The form still holds what was typed, on the page it was typed on.
        EXPECT_EQ(play().market.page, market::MarketPage::Writing);
        EXPECT_EQ(play().market.fields[market::field::kRecipient], "Bo");
        EXPECT_EQ(play().market.fields[market::field::kBody], body);

        // The world is still there: nothing of the mail went out, and the next request is
        // sent and answered on the same connection.
        EXPECT_EQ(sent_of(server, wire::kKindMailRequest).size(), 1u);
        market::issue(play(), MarketAction{MarketAction::SelectPage, {0, 0}});
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindMailRequest).size() == 2; }));
        EXPECT_TRUE(co_await frames_until([&] { return std::holds_alternative<market::pending::None>(play().market.pending); }));
        EXPECT_EQ(play().snapshot.error, 0u);
        EXPECT_FALSE(sheet().message.has_value());
        EXPECT_FALSE(stopped_.has_value());
        EXPECT_TRUE(std::holds_alternative<walk::phase::InWorld>(walk_->phase));
    });
    EXPECT_EQ(server.accepted(), 1u);
}

// An auction page of one listing shows on the sheet where the pointer finds it, and the sell
// tab clicked on the sheet lists the chosen item.
TEST_F(MarketOnlineTest, TheAuctionSheetListsAPageAndItsSellTabLists) {
    auto& server = start_walk();
    AuctionPage page;
    page.request = 1;
    Listing ore;
    ore.id = 40;
    ore.version = 2;
    ore.code = 7;
    ore.quantity = 3;
    ore.start = 90;
    page.rows = {ore};
    server.answer_request(1, Frame{wire::kKindAuctionPage, net::testing::auction_page_payload(page)});
    const auto sheet = [&] { return sheet_of(play()); };
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel auction;
        auction.kind = 2;
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(auction));
        EXPECT_TRUE(co_await frames_until([&] { return play().market.rows.size() == 1; }));
        const list_sheet::ListSheetLayout l = sheet();
        bool found = false;
        for (const list_sheet::SheetHitRegion& h : l.hits) {
            const auto* m = std::get_if<play::row::MarketRow>(&play().rows[h.row].action);
            if (!m || m->action.kind != MarketAction::ShowListing) continue;
            found = m->action.id == 40;
            EXPECT_EQ(play().row_at({h.rect.x + h.rect.width / 2.0f, h.rect.y + h.rect.height / 2.0f}), h.row);
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(l.columns.has_value());

        // The sell tab, then the item chosen on it.
        std::optional<std::array<float, 2>> sell;
        for (const list_sheet::SheetTab& t : l.tabs) {
            if (t.label == strings::text("auction_sell")) sell = std::array<float, 2>{t.rect.x + t.rect.width / 2, t.rect.y + t.rect.height / 2};
        }
        EXPECT_TRUE(sell.has_value());
        if (sell) {
            play().panel_press(*sell);
            play().pointer_release(*sell, 0, true);
        }
        EXPECT_EQ(play().market.page, market::MarketPage::Sell);
        Item item;
        item.id = 55;
        item.version = 3;
        item.quantity = 1;
        play().snapshot.items = {item};
        play().holding = 1;
        play().held_item = 55;
        market::issue(play(), act(MarketAction::ListItem));
        EXPECT_TRUE(co_await frames_until([&] { return !sent_of(server, wire::kKindAuctionRequest).empty(); }));
        const auto listed = sent_of(server, wire::kKindAuctionRequest);
        if (!listed.empty()) {
            EXPECT_NE(listed[0].find(R"("action":{"List":{"item":55,"version":3,"start":10)"), std::string::npos) << listed[0];
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

// The sell page worked by keys over an online walk: Sell, the backpack's item, the start
// price raised, the second duration and List reach the world as one auction listing.
TEST_F(MarketOnlineTest, ByKeysTheSellPageListsThePickedItem) {
    auto& server = start_walk();
    AuctionPage page;
    page.request = 1;
    server.answer_request(1, Frame{wire::kKindAuctionPage, net::testing::auction_page_payload(page)});
    constexpr std::uint32_t kFocusRight = 8, kFocusLeft = 7, kFocusUp = 5, kFocusDown = 6, kFocusNext = 1, kConfirm = 3;
    const auto key = [&](std::uint32_t command) {
        play().panel_command(command, std::nullopt, settings::Control::keyboard_enter, 0);
    };
    const auto focused = [&]() -> std::optional<MarketAction> {
        play::Play& p = play();
        if (p.focus >= p.rows.size()) return std::nullopt;
        const auto* m = std::get_if<play::row::MarketRow>(&p.rows[p.focus].action);
        return m ? std::optional<MarketAction>(m->action) : std::nullopt;
    };
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        ServicePanel auction;
        auction.kind = 2;
        auction.durations = {43200, 86400, 172800};
        auction.deposits = {50, 100, 250};
        server.send(wire::kKindServicePanel, net::testing::service_panel_payload(auction));
        EXPECT_TRUE(co_await frames_until([&] {
            return std::holds_alternative<play::panel_kind::Market>(play().panel) &&
                   std::holds_alternative<market::pending::None>(play().market.pending);
        }));
        // Browse is focused; Sell is the next tab.
        key(kFocusNext);
        EXPECT_EQ(focused(), (MarketAction{MarketAction::SelectPage, {4, 0}}));
        key(kConfirm);
        EXPECT_TRUE(play().selling());
        Item ore;
        ore.id = 55;
        ore.version = 3;
        ore.kind = 7;
        ore.quantity = 2;
        ore.place = {0, 4};
        play().snapshot.items = {ore};
        // No frame runs until List: the frame's pointer hover would move the items panel's focus.
        play().rebuild_rows();
        // The focus kept Browse's action, now the items panel's own Browse row; the backpack's
        // lower line is above it. Picking the ore there brings the focus to List.
        EXPECT_EQ(focused(), (MarketAction{MarketAction::SelectPage, {3, 0}}));
        key(kFocusUp);
        const play::RowAction slot = play::row::Slot{{0, 4}};
        const bool on_slot = play().focus < play().rows.size() && play().rows[play().focus].action == slot;
        EXPECT_TRUE(on_slot);
        key(kConfirm);
        EXPECT_EQ(play().held_item, 55u);
        EXPECT_EQ(focused(), (MarketAction{MarketAction::ListItem}));
        // Up to the first duration, right to the second, which is chosen.
        key(kFocusUp);
        key(kFocusRight);
        EXPECT_EQ(focused(), (MarketAction{MarketAction::SetDuration, {1, 0}}));
        key(kConfirm);
        EXPECT_EQ(play().market.duration, 1);
        // Up past the buy-now price's lower row to the start price's, then its raise.
        key(kFocusUp);
        key(kFocusUp);
        key(kFocusRight);
        EXPECT_EQ(focused(), (MarketAction{MarketAction::StepField, {market::field::kStart, 1}}));
        key(kConfirm);
        EXPECT_EQ(play().market.fields[market::field::kStart], "20");
        // Down the raise column to the last duration, down to Put back, left to List.
        key(kFocusDown);
        key(kFocusDown);
        key(kFocusDown);
        key(kFocusLeft);
        EXPECT_EQ(focused(), (MarketAction{MarketAction::ListItem}));
        key(kConfirm);
        EXPECT_TRUE(co_await frames_until([&] { return !sent_of(server, wire::kKindAuctionRequest).empty(); }));
        const auto listed = sent_of(server, wire::kKindAuctionRequest);
        EXPECT_EQ(listed.size(), 1u);
        if (!listed.empty()) {
            EXPECT_NE(listed[0].find(R"("List":{"item":55,"version":3,"start":20,"buyout":null,"duration":1})"),
                      std::string::npos)
                << listed[0];
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
