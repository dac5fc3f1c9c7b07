// test-labels: townsfolk_trade townsfolk verification
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qm_client/play/item_panes.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/play/market/testing/market_play.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/panel/sections.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::townsfolk {
namespace {

namespace k = command_kind;
using R = ServiceRequest;

// Unit 1 and text factor 1 on a 400-pixel content column.
panel::Geometry geometry(TownsfolkTab current, float width = 400) {
    // The numbers are fixed so that the tests below can work out positions by hand. Anything not
    // set here keeps its default, such as the panel's x and the window mode.
    panel::Geometry g;
    g.style.palette = &panel_palette(true);
    g.style.heading = 15;
    g.style.body = 13;
    g.style.small = 12;
    g.style.control = 36;
    // The text line wins here: 16 + 1.35 × 15 is 36.25, just above the control height of 36.
    g.style.row = std::max(36.0f, 16 + 1.35f * 15);
    // The 40 is a margin of 20 on either side of the content, which is why the content starts at
    // 20.
    g.panel_width = width + 40;
    g.content_x = 20;
    g.content_width = width;
    g.surface_width = 1920;
    g.surface_height = 1080;
    g.detail_width = 340;
    g.tab = current;
    return g;
}

// Compares whole texts, not parts of them: looking for "75" does not match a drawn "175".
bool has_text(const CanvasLayer& layer, std::string_view text) {
    return std::ranges::any_of(layer.texts, [&](const front::FrontText& t) { return t.text == text; });
}
// The pointer leads into the layer's own list, so it must not be used once the layer is replaced
// or gone. If a text was drawn more than once, the first is returned.
const front::FrontText* find_text(const CanvasLayer& layer, std::string_view text) {
    const auto found = std::ranges::find_if(layer.texts, [&](const front::FrontText& t) { return t.text == text; });
    return found != layer.texts.end() ? &*found : nullptr;
}
// Finds an element by its full command, arguments included. The pointer belongs to the section
// given: after a body is built anew, the element has to be looked up again.
const PanelElement* find_element(const panel::Section& s, const TownsfolkCommand& c) {
    const auto found = std::ranges::find_if(s.elements, [&](const PanelElement& e) { return e.command == c; });
    return found != s.elements.end() ? &*found : nullptr;
}

// The id is what a sale names, while container and slot are what a pick names, so tests give them
// different values where the difference matters.
Item stack(std::int64_t id, std::uint32_t code, std::int64_t quantity, std::int16_t container, std::int16_t slot) {
    Item i;
    i.id = id;
    i.kind = code;
    i.quantity = quantity;
    i.version = 1;
    i.place = {container, slot};
    return i;
}

// A talk in reach with Corven (resident 7), who sells code 10 at 25 each, buys code 10 at
// 7 and code 11 at 3, and holds one buy-back entry; the player carries 1234 copper.
play::Play shop_play() {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    // Dropping what the talk itself sent lets a later check for an empty list mean that the
    // command under test sent nothing.
    p.outgoing_commands.clear();
    p.market.pending_vendor.reset();
    // In a good the second value is what the shop pays and the third what it asks. A missing third
    // value means that the shop buys the good but does not sell it.
    p.market.vendor = market::VendorStock{{VendorGood{10, 7, 25}, VendorGood{11, 3, std::nullopt}},
                                          {BuybackEntry{5, 10, 2, 9}},
                                          7,
                                          "Corven"};
    p.item_names = {{10, "Reed bundle"}, {12, "Old boot"}};
    p.snapshot.coin = 1234;
    select_tab(p, tab::Shop, 0);
    return p;
}

// The request has nothing to do with the shop or the shrine. It only leaves one unanswered, which
// is enough to hold back their buttons.
void make_pending(play::Play& p) { market::send_request(p, R{R::Inbox{}}); }

TEST(ShopTab, QuantityTextsAndWhatBuySends) {
    struct Case {
        std::optional<std::string> text;
        std::int64_t quantity;
    };
    // The text counts only when the whole of it is a number of at least 1 that fits. "3x" fails on
    // its tail, twenty nines on the range and "-5" on the sign, and each falls back to 1, while a
    // leading plus is accepted.
    const Case cases[] = {{std::nullopt, 1}, {"0", 1},  {"1", 1},  {"-5", 1},  {"abc", 1},
                          {"99999999999999999999", 1}, {"+3", 3}, {"2", 2}, {"3x", 1}};
    for (const Case& c : cases) {
        play::Play p = shop_play();
        // Removes any entry already there, so that the first case really runs without a text.
        p.market.fields.erase(market::field::kQuantity);
        if (c.text) p.market.fields[market::field::kQuantity] = *c.text;
        EXPECT_EQ(panel::shop_quantity(p), c.quantity) << c.text.value_or("(none)");
        const panel::Section body = panel::shop_body(p, geometry(tab::Shop));
        // Byte 0 steps down. The element exists at a quantity of 1 too and is merely not
        // interactive, so it can be looked up in each case.
        const PanelElement* less = find_element(body, TownsfolkCommand::with_byte(k::QuantityStep, 0));
        ASSERT_NE(less, nullptr);
        EXPECT_EQ(less->interactive, c.quantity >= 2) << "the minus is off at 1";
        EXPECT_TRUE(has_text(body.layer, std::to_string(c.quantity)));
        // The command names only the code. The quantity is read from the field when the command is
        // applied, so the request must agree with the number the panel shows.
        apply_command(p, TownsfolkCommand::with_word(k::Buy, 10), 0, 1);
        const auto* buy = market::testing::last_request_as<R::VendorBuy>(p);
        ASSERT_NE(buy, nullptr) << c.text.value_or("(none)");
        EXPECT_EQ(buy->quantity, c.quantity) << c.text.value_or("(none)");
        EXPECT_EQ(buy->code, 10u);
        EXPECT_EQ(buy->resident, 7u);
    }
    // At 3 the row reads "3 for" and asks 3 × 25.
    play::Play p = shop_play();
    p.market.fields[market::field::kQuantity] = "+3";
    const panel::Section body = panel::shop_body(p, geometry(tab::Shop));
    EXPECT_TRUE(has_text(body.layer, strings::text_with("npc_for_count", {{"count", "3"}})));
    // 3 × 25 copper is 75, which stays below one silver and is therefore drawn as a single number.
    EXPECT_TRUE(has_text(body.layer, "75"));
}

TEST(ShopTab, ButtonsWaitForTheRequestAndTheReach) {
    struct Case {
        const char* what;
        bool pending;
        bool reach;
    };
    const Case cases[] = {{"free and near", false, true}, {"pending", true, true}, {"out of reach", false, false}};
    for (const Case& c : cases) {
        // Mode 0 lists the goods and mode 1 the buy-back entries. Both kinds of button follow the
        // same two conditions.
        for (std::uint8_t mode = 0; mode < 2; ++mode) {
            play::Play p = shop_play();
            p.townsfolk.shop_mode = mode;
            if (c.pending) make_pending(p);
            if (!c.reach) set_reach(p, false, true);
            const panel::Section body = panel::shop_body(p, geometry(tab::Shop));
            // Buy names the item code 10, BuyBack the entry's id 5; the entry's own item code is
            // 10 as well.
            const TownsfolkCommand button =
                mode == 0 ? TownsfolkCommand::with_word(k::Buy, 10) : TownsfolkCommand::with_word(k::BuyBack, 5);
            const PanelElement* e = find_element(body, button);
            ASSERT_NE(e, nullptr) << c.what;
            EXPECT_EQ(e->interactive, !c.pending && c.reach) << c.what << " mode " << int(mode);
        }
    }
    // Nor does a command get through out of reach.
    play::Play p = shop_play();
    // The panel's disabled button is not the only guard: here the command is applied directly, and
    // it still must send nothing.
    set_reach(p, false, true);
    apply_command(p, TownsfolkCommand::with_word(k::Buy, 10), 0, 1);
    EXPECT_TRUE(p.outgoing_commands.empty());
}

TEST(ShopTab, GoodsListsAndTheirEdges) {
    play::Play p = shop_play();
    panel::Section body = panel::shop_body(p, geometry(tab::Shop));
    EXPECT_EQ(std::ranges::count_if(body.elements, [](const PanelElement& e) { return e.command.kind == k::Buy; }), 1)
        << "a good without an asking price is only bought";
    EXPECT_FALSE(has_text(body.layer, strings::text("npc_nothing_for_sale")));

    // A list that is not empty can still have nothing for sale. Code 11 has no asking price, so
    // the notice takes the place of the rows.
    p.market.vendor->goods = {VendorGood{11, 3, std::nullopt}};
    body = panel::shop_body(p, geometry(tab::Shop));
    EXPECT_TRUE(has_text(body.layer, strings::text("npc_nothing_for_sale")));

    // Three times half the largest 64-bit amount does not fit, so the price stops at that largest
    // amount, 9223372036854775807. Its gold part, divided by 10000, is 922337203685477. Code 12
    // has a name in item_names and code 13 has none.
    p.market.vendor->goods = {VendorGood{12, std::nullopt, std::numeric_limits<std::int64_t>::max() / 2},
                              VendorGood{13, std::nullopt, 4}};
    p.market.fields[market::field::kQuantity] = "3";
    body = panel::shop_body(p, geometry(tab::Shop));
    EXPECT_TRUE(has_text(body.layer, "Old boot"));
    EXPECT_TRUE(has_text(body.layer, strings::game_text(61038))) << "an unnamed item";
    EXPECT_TRUE(has_text(body.layer, std::to_string(std::numeric_limits<std::int64_t>::max() / 10000)))
        << "the price saturates to the largest amount";

    // The buy-back chip counts its entries in both modes.
    const std::string chip = strings::text_with("npc_buyback", {{"n", "1"}});
    for (std::uint8_t mode = 0; mode < 2; ++mode) {
        play::Play q = shop_play();
        q.townsfolk.shop_mode = mode;
        const panel::Section b = panel::shop_body(q, geometry(tab::Shop));
        const PanelElement* e = find_element(b, TownsfolkCommand::with_byte(k::ShopMode, 1));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->text, chip);
        // The chip is marked as chosen only while the buy-back list is the one shown; its text
        // stays the same.
        EXPECT_EQ(e->style, mode == 1 ? style::Primary : style::Secondary);
    }
    play::Play q = shop_play();
    q.townsfolk.shop_mode = 1;
    // The mode remains on buy-back with no entries left, which gives a notice of its own instead
    // of the one for goods.
    q.market.vendor->buyback.clear();
    EXPECT_TRUE(has_text(panel::shop_body(q, geometry(tab::Shop)).layer, strings::text("npc_nothing_to_buy_back")));
}

TEST(ShopTab, EveryCoinDiscOfTheRowsSurvivesTheBodyClip) {
    play::Play p = shop_play();
    // The three prices, with the purse, cover each kind of coin, and 120 and 10203 are amounts of
    // more than one part.
    p.market.vendor->goods = {VendorGood{10, 7, 25}, VendorGood{12, std::nullopt, 120}, VendorGood{13, std::nullopt, 10203}};
    // Draws the whole panel rather than the body section alone, since the clip to the body is
    // applied only on the way to the frame.
    const front::FrontFrame frame = draw_panel(p, {1920, 1080}, 1.0f);
    const PanelPalette& pal = panel_palette(p.hud.day);
    // Counts the surfaces filled with one coin colour: 0 is gold, 1 silver and 2 copper.
    const auto discs = [&](std::size_t part) {
        return std::ranges::count_if(frame.surfaces, [&](const front::FrontSurface& s) { return s.fill == pal.coins[part]; });
    };
    // The purse (1234: silver and copper) and the rows: 25 copper, 1 silver 20 copper, 1 gold 2 silver 3 copper.
    EXPECT_EQ(discs(0), 1);
    // Parts of zero get no disc. Silver comes from the purse's 12, the 1 of 120 and the 2 of
    // 10203; copper from the purse's 34 and from 25, 20 and 3.
    EXPECT_EQ(discs(1), 3);
    EXPECT_EQ(discs(2), 4);
}

TEST(ShopTab, ANarrowPanelPutsThePurseUnderTheStepper) {
    play::Play p = shop_play();
    // Gives how far the purse's middle lies below the stepper's. Half a text line is 0.675 × 15
    // and half a control is 18, so 0 means that they are centred on each other. The -1 for a
    // missing element matches neither expected value.
    const auto purse_y = [&](float width) {
        const panel::Section body = panel::shop_body(p, geometry(tab::Shop, width));
        const front::FrontText* coin = find_text(body.layer, "12");  // 12 silver of 1234
        const PanelElement* less = find_element(body, TownsfolkCommand::with_byte(k::QuantityStep, 0));
        EXPECT_NE(coin, nullptr);
        EXPECT_NE(less, nullptr);
        return coin && less ? coin->rect[1] + 0.675f * 15 - (less->y + 18) : -1.0f;
    };
    EXPECT_NEAR(purse_y(400), 0.0f, 0.01f) << "beside the stepper, centred on it";
    // The control's height of 36 and a gap of 6 put the purse 42 lower once the column is too
    // narrow for both.
    EXPECT_NEAR(purse_y(120), 36 + 6, 0.01f) << "a line lower";
}

// A shop play with the sell grid's stacks: a stack of 5 and one of 1 of code 10 and one of the
// unwanted code 12 in the backpack.
play::Play grid_play() {
    play::Play p = shop_play();
    // Slots 2 to 4 stay empty between the stacks, so the grid has gaps to show. The ids 1 to 3 are
    // not the slot numbers, which keeps the two from being mistaken for each other.
    p.snapshot.items = {stack(1, 10, 5, 0, 0), stack(2, 10, 1, 0, 1), stack(3, 12, 1, 0, 5)};
    return p;
}

// The area handed to the grid, at the origin and 360 wide, from which the expected widths follow.
constexpr ui::Rect kCard{0, 0, 360, 600};

TEST(SellGrid, TabsCellsAndTheirFocus) {
    play::Play p = grid_play();
    const panel::Geometry g = geometry(tab::Shop);
    // sell_grid only works out what is to be shown and where; draw_sell_grid below turns that into
    // surfaces, focus stops and hit regions.
    const panel::SellGrid grid = panel::sell_grid(p, g, kCard);
    ASSERT_EQ(grid.tabs.size(), 1u) << "no bags: the backpack alone";
    // With one container there is one tab, and it takes the card's full width less 28 of padding,
    // 332.
    EXPECT_FLOAT_EQ(grid.tabs[0].rect.width, 360 - 28);
    EXPECT_EQ(grid.tabs[0].label, play::items::container_label(p, 0));
    ASSERT_EQ(grid.cells.size(), 6u);
    EXPECT_FLOAT_EQ(grid.cells[4].rect.x, grid.cells[0].rect.x) << "the fifth slot starts the second row";
    EXPECT_GT(grid.cells[4].rect.y, grid.cells[3].rect.y);
    // An empty slot still has a cell but no name. Slot 5 holds code 12, which is not among the
    // shop's goods, so its cell is marked as not wanted.
    EXPECT_FALSE(grid.cells[2].name.has_value());
    EXPECT_TRUE(grid.cells[5].not_wanted);
    EXPECT_FALSE(grid.cells[0].not_wanted);
    EXPECT_EQ(grid.title, strings::text("grid_pick"));

    front::FrontFrame frame;
    std::vector<TownsfolkCommand> focus;
    std::vector<TownsfolkHitRegion> hits;
    // Writes into the three collections given, which start empty here, so that their sizes count
    // what the grid alone adds.
    panel::draw_sell_grid(grid, g, true, {}, frame, focus, hits);
    ASSERT_EQ(focus.size(), 7u) << "the tab and all six slots, empty or not";
    // The focus order opens with the tab of container 0 and goes on through the cells in slot
    // order, so index 6 is slot 5.
    EXPECT_EQ(focus[0], (TownsfolkCommand{k::SellPicker, 0, 0, 0}));
    EXPECT_EQ(focus[6], panel::grid_pick_command(0, 5));
    EXPECT_EQ(hits.size(), focus.size());
    EXPECT_TRUE(frame.controls.empty()) << "no sell button before a pick";
}

TEST(SellGrid, TheDetailOfThePickedStack) {
    struct Case {
        // One case for each form of the detail. The shop pays 7 for code 10, so the stack of 5
        // brings 35 and the single 7, while code 12 gets a line of words instead of a price.
        const char* what;
        std::uint16_t slot;
        bool stepper;
        bool wanted;
        std::string price;
    };
    const Case cases[] = {
        {"a stack of 5", 0, true, true, strings::text_with("grid_sells_for", {{"price", strings::coin_text(35)}})},
        {"a single: a full-width sell", 1, false, true,
         strings::text_with("grid_sells_for", {{"price", strings::coin_text(7)}})},
        {"not wanted", 5, false, false, strings::text("grid_not_wanted")},
    };
    for (const Case& c : cases) {
        play::Play p = grid_play();
        // The pick lives in the play and not in the grid, so it has to be made before the grid is
        // built.
        apply_command(p, panel::grid_pick_command(0, c.slot), 0, 1);
        ASSERT_TRUE(p.picked) << c.what;
        const panel::Geometry g = geometry(tab::Shop);
        const panel::SellGrid grid = panel::sell_grid(p, g, kCard);
        EXPECT_EQ(grid.stepper, c.stepper) << c.what;
        EXPECT_EQ(grid.price_line, c.price) << c.what;
        // Without a stepper beside it the sell button stretches over the whole inner width.
        if (!c.stepper) {
            EXPECT_FLOAT_EQ(grid.sell.width, grid.inner_width) << c.what;
        }
        front::FrontFrame frame;
        std::vector<TownsfolkCommand> focus;
        std::vector<TownsfolkHitRegion> hits;
        panel::draw_sell_grid(grid, g, true, {}, frame, focus, hits);
        // Within the grid's one command kind the second argument tells the action; 4 is the sale
        // of what is picked.
        const TownsfolkCommand sell{k::SellPicker, 0, 4, 0};
        // For an unwanted stack the button is still drawn, but it gets neither a focus stop nor a
        // hit region, so it can be seen and not used.
        EXPECT_EQ(std::ranges::count(focus, sell), c.wanted ? 1 : 0) << c.what;
        EXPECT_EQ(std::ranges::count_if(hits, [&](const TownsfolkHitRegion& h) { return h.command == sell; }), c.wanted ? 1 : 0)
            << c.what;
        ASSERT_FALSE(frame.controls.empty()) << c.what;
        // The sell button is the last control drawn, whether or not a stepper comes before it.
        EXPECT_EQ(frame.controls.back().disabled, !c.wanted) << c.what;
        // A fresh pick takes the whole stack: the label says 5 for slot 0 and 1 for the two single
        // items.
        EXPECT_EQ(frame.controls.back().label, strings::text_with("grid_sell", {{"count", c.slot == 0 ? "5" : "1"}}));
    }
}

TEST(SellGrid, SellingThroughTheCommandsAndTheCount) {
    play::Play p = grid_play();
    // Taken before the pick, because the label changes with it.
    const std::string before = play::items::container_label(p, 0);
    apply_command(p, panel::grid_pick_command(0, 0), 0, 1);
    EXPECT_NE(play::items::container_label(p, 0), before) << "the picked stack leaves the count";
    // Action 2 takes one off the picked count, from 5 to 4, and action 4 then sends the sale with
    // that count.
    apply_command(p, TownsfolkCommand{k::SellPicker, 0, 2, 0}, 0, 1);
    apply_command(p, TownsfolkCommand{k::SellPicker, 0, 4, 0}, 0, 1);
    const auto* sell = market::testing::last_request_as<R::VendorSell>(p);
    ASSERT_NE(sell, nullptr);
    EXPECT_EQ(sell->quantity, 4);
    // The request names the item's id, 1, and not the slot it lies in, 0.
    EXPECT_EQ(sell->item, 1);
    EXPECT_EQ(p.picked_count, 1u);
    // Out of reach the grid's commands do nothing.
    play::Play q = grid_play();
    set_reach(q, false, true);
    apply_command(q, panel::grid_pick_command(0, 0), 0, 1);
    EXPECT_FALSE(q.picked);
    // A stack that is gone sends nothing.
    play::Play r = grid_play();
    apply_command(r, panel::grid_pick_command(0, 0), 0, 1);
    // The pick is still set but the stack behind it is no longer in the snapshot. The sale depends
    // on finding that stack, so nothing goes out.
    r.snapshot.items.clear();
    apply_command(r, TownsfolkCommand{k::SellPicker, 0, 4, 0}, 0, 1);
    EXPECT_TRUE(r.outgoing_commands.empty());
}

TEST(SellGrid, ALongPriceLineShrinksButNotBelowSix) {
    const float normal = panel::price_line_size("Sells for 3", 1.0f, 300.0f);
    EXPECT_FLOAT_EQ(normal, 13.0f);
    // Sixty wide letters do not fit in 300 at size 13. The size drops until they do, and here that
    // is reached above the floor.
    const float shrunk = panel::price_line_size(std::string(60, 'W'), 1.0f, 300.0f);
    EXPECT_LT(shrunk, 13.0f);
    EXPECT_GE(shrunk, 6.0f);
    // Four hundred letters in a width of 50 would need less than size 6, so the floor decides and
    // the line is left wider than its space.
    EXPECT_FLOAT_EQ(panel::price_line_size(std::string(400, 'W'), 1.0f, 50.0f), 6.0f);
}

TEST(SellGrid, BesideTheRightOrTheLeftOrNot) {
    // On the right the grid starts 12 past the panel: 100 + 440 + 12 is 552. On the left it ends
    // 12 before it: 560 - 12 - 340 is 208. With the panel at 300 neither side has room, as 300 +
    // 440 + 340 is past 1000 and 300 is less than 340.
    struct Case {
        const char* what;
        // 0 is a window, 1 a landscape device and 2 a portrait one. On a landscape device the
        // detail width must reach 240, so 239 gives no place, and in portrait even 500 gives none.
        std::uint8_t mode;
        float panel_x;
        float detail;
        std::optional<float> x;
    };
    // A 440-wide panel on a 1000-wide surface.
    const Case cases[] = {
        {"room on the right", 0, 100, 340, 552},
        {"just enough on the right", 0, 220, 340, 672},
        {"a panel on the right: left of it", 0, 560, 340, 208},
        {"room on neither side", 0, 300, 340, std::nullopt},
        {"a landscape device with room", 1, 0, 240, 452},
        {"a landscape device without", 1, 0, 239, std::nullopt},
        {"portrait never", 2, 0, 500, std::nullopt},
    };
    for (const Case& c : cases) {
        panel::Geometry g = geometry(tab::Shop);
        // The table's sums rest on this width, so it replaces the 1920 of the shared geometry.
        g.surface_width = 1000;
        g.mode = c.mode;
        g.panel_x = c.panel_x;
        g.panel_width = 440;
        g.detail_width = c.detail;
        // Compares the optionals themselves, so a position where none is expected fails just as a
        // wrong position does.
        EXPECT_EQ(panel::beside_x(g), c.x) << c.what;
    }
}

TEST(SellGrid, BesideOnAWideWindowAndItsFocusBeforeClose) {
    play::Play p = grid_play();
    // The returned frame is not needed: the call is made for the layout that it leaves in the
    // play.
    draw_panel(p, {1920, 1080}, 1.0f);
    // A reference into the play, so drawing p again would change the order seen here.
    const std::vector<TownsfolkCommand>& order = p.townsfolk.layout.focus_order;
    const auto close = std::ranges::find(order, TownsfolkCommand::of(k::Close));
    const auto first_grid = std::ranges::find_if(order, [](const TownsfolkCommand& c) { return c.kind == k::SellPicker; });
    ASSERT_NE(first_grid, order.end()) << "the grid stands beside the panel at 1920 × 1080";
    ASSERT_NE(close, order.end());
    // Stepping through the panel reaches the grid before Close, although the grid stands outside
    // the panel.
    EXPECT_LT(first_grid - order.begin(), close - order.begin());
    EXPECT_EQ(p.townsfolk.layout.hit_regions.back().command.kind, k::SellPicker) << "its regions come last";
    const std::size_t beside = static_cast<std::size_t>(std::ranges::count_if(
        order, [](const TownsfolkCommand& c) { return c.kind == k::SellPicker; }));
    // The backpack's tab and its six slots; nothing is picked, so no sell action is added.
    EXPECT_EQ(beside, 7u);
    EXPECT_LT(p.townsfolk.layout.hit_regions.back().rect.x, p.townsfolk.layout.body_view.x)
        << "left of the panel, which stands on the window's right";

    // A narrow window: the bags toggle puts the grid in place of the list.
    play::Play q = grid_play();
    draw_panel(q, {480, 900}, 1.0f);
    EXPECT_TRUE(std::ranges::none_of(q.townsfolk.layout.focus_order,
                                     [](const TownsfolkCommand& c) { return c.kind == k::SellPicker; }));
    apply_command(q, TownsfolkCommand::of(k::ShopSide), 0, 1);
    // The command only changes the play. The focus order is that of the last drawing, so the panel
    // is drawn again before it is looked at.
    draw_panel(q, {480, 900}, 1.0f);
    EXPECT_TRUE(std::ranges::any_of(q.townsfolk.layout.focus_order,
                                    [](const TownsfolkCommand& c) { return c.kind == k::SellPicker; }));
    EXPECT_TRUE(std::ranges::none_of(q.townsfolk.layout.focus_order,
                                     [](const TownsfolkCommand& c) { return c.kind == k::Buy; }))
        << "the list is gone";
}

// A shrine folio of class 1, faith 2 and level 12 with one skill of each state.
play::Play shrine_play() {
    // No talk is begun: the shrine's tab and its folio are set directly, and the tests draw its
    // body from them.
    play::Play p = testing::talk_play();
    p.townsfolk.shrine_shown = true;
    p.townsfolk.tab = tab::Shrine;
    ShrineFolio folio;
    folio.faith = 2;
    folio.class_ = 1;
    // The folio has both a faith and an own faith. They are equal here, and the header and the
    // state-3 line are tested through the own one.
    folio.own_faith = 2;
    folio.level = 12;
    // The states run from 0 to 3 in the order of the skills: learned, can be learned, level too
    // low (14 against 12) and of another faith. Volley's icon name is unknown on purpose, for the
    // test of the badge.
    folio.skills = {ShrineSkill{0, "Strike", "strike", "A blow", 1, 0, 0, std::nullopt},
                    ShrineSkill{1, "Brace", "brace", "", 6, 500, 1, std::nullopt},
                    ShrineSkill{2, "Volley", "no_such_icon", "", 14, 900, 2, std::nullopt},
                    ShrineSkill{3, "Mend", "mend", "", 4, 100, 3, std::nullopt}};
    p.market.shrine = folio;
    return p;
}

TEST(ShrineTab, WithoutAFolioOnlyTheNotice) {
    play::Play p = shrine_play();
    p.market.shrine.reset();
    panel::Section body = panel::shrine_body(p, geometry(tab::Shrine));
    EXPECT_TRUE(body.layer.texts.empty());
    // With neither folio nor error nothing is drawn, and 16 is all the height that remains.
    EXPECT_FLOAT_EQ(body.height, 16.0f);
    // The shrine's refusals read as its messages; a code it does not know as "not available".
    EXPECT_EQ(market::error_message_number("too_low"), 61079u);
    EXPECT_EQ(market::error_message_number("no_such_code"), market::kNotAvailable);
    // The message reaches the tab through the snapshot's error, so it can be shown even though
    // there is no folio to draw.
    p.snapshot.error = market::error_message_number("too_low");
    body = panel::shrine_body(p, geometry(tab::Shrine));
    ASSERT_EQ(body.layer.texts.size(), 1u);
    EXPECT_EQ(body.layer.texts[0].text, strings::game_text(61079));
    EXPECT_TRUE(body.elements.empty());
}

TEST(ShrineTab, TheHeaderLine) {
    // The line joins class, faith and level with a middle dot. Faiths 0 and 4 drop out together
    // with their dot, while a class without a name, 9, is written as its number.
    struct Case {
        std::uint8_t class_;
        std::uint8_t faith;
        std::string want;
    };
    const std::string level = strings::text_with("level_banner", {{"level", "12"}});
    const Case cases[] = {
        {1, 2, strings::text("class_1") + " \u00B7 " + strings::text("faith_2") + " \u00B7 " + level},
        {1, 4, strings::text("class_1") + " \u00B7 " + level},
        {1, 0, strings::text("class_1") + " \u00B7 " + level},
        {9, 4, "9 \u00B7 " + level},
    };
    for (const Case& c : cases) {
        play::Play p = shrine_play();
        p.market.shrine->class_ = c.class_;
        // The header names the own faith; the folio's other faith stays at 2 in each case.
        p.market.shrine->own_faith = c.faith;
        EXPECT_TRUE(has_text(panel::shrine_body(p, geometry(tab::Shrine)).layer, c.want)) << c.want;
    }
    // A state-3 skill with an own faith the table lacks names the number.
    EXPECT_EQ(panel::shrine_status(ShrineSkill{0, "x", "x", "", 4, 0, 3, std::nullopt}, 7, 0),
              strings::text_with("shrine_other_faith", {{"faith", "7"}}));
}

TEST(ShrineTab, LearnIsLiveWhenFreeAndAffordable) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> purse;
        bool pending;
        bool live;
    };
    // Coin equal to the offering of 500 is enough, and 499 is not. An unknown purse does not hold
    // the button back, but a pending request does, even with 10000 at hand.
    const Case cases[] = {
        {"enough coin", 500, false, true},
        {"no purse known", std::nullopt, false, true},
        {"short of the offering", 499, false, false},
        {"a request pending", 10000, true, false},
    };
    for (const Case& c : cases) {
        play::Play p = shrine_play();
        p.snapshot.coin = c.purse;
        if (c.pending) make_pending(p);
        const panel::Section body = panel::shrine_body(p, geometry(tab::Shrine));
        // Four skills are listed and one element comes out, so the other states offer nothing to
        // press.
        ASSERT_EQ(body.elements.size(), 1u) << "only state 1 has Learn";
        EXPECT_EQ(body.elements[0].command, TownsfolkCommand::with_byte(k::ShrineLearn, 1));
        EXPECT_EQ(body.elements[0].interactive, c.live) << c.what;
    }
    play::Play p = shrine_play();
    // The byte in the command is the skill's place in the folio, and the request carries it on
    // unchanged.
    apply_command(p, TownsfolkCommand::with_byte(k::ShrineLearn, 1), 0, 1);
    const auto* learn = market::testing::last_request_as<R::ShrineLearn>(p);
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(learn->place, 1);
}

TEST(ShrineTab, StatusLinesAndIcons) {
    // The key is named only for keyboard input, and a slot without a key gives an empty name.
    // Level 1 is decided first: that skill reads as known from the start even though it lies on
    // slot 0.
    struct Case {
        const char* what;
        std::uint16_t level;
        std::optional<std::uint8_t> key;
        std::uint8_t input;
        std::string want;
    };
    const Case cases[] = {
        {"slot 4 on a keyboard", 2, 4, 0, strings::text_with("shrine_on_key", {{"key", "Q"}})},
        {"slot 4 on a gamepad", 2, 4, 1, strings::text("shrine_learned")},
        {"no slot", 3, std::nullopt, 0, strings::text("shrine_learned")},
        {"slot 6 names no key", 3, 6, 0, strings::text_with("shrine_on_key", {{"key", ""}})},
        {"level 1 on a slot", 1, 0, 0, strings::text("shrine_from_start")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel::shrine_status(ShrineSkill{0, "x", "x", "", c.level, 0, 0, c.key}, 1, c.input), c.want) << c.what;
    }
    play::Play p = shrine_play();
    const panel::Section body = panel::shrine_body(p, geometry(tab::Shrine));
    // Strike, Brace and Mend have icons of their own. Volley's icon name is not known, so it shows
    // the first letter of its name instead.
    EXPECT_EQ(std::ranges::count_if(body.layer.icons, [](const front::FrontMark& m) { return m.kind >= 48 && m.kind <= 96; }), 3)
        << "three known ability icons";
    EXPECT_TRUE(has_text(body.layer, "V")) << "the unknown icon gets the initial badge";
}

TEST(ShrineTab, AStateBeyondTheOtherFaithShowsItsLevelAndOfferingWithoutLearn) {
    play::Play p = shrine_play();
    // States 4 and 255 lie beyond the four known ones. Their levels and offerings differ from
    // those of the other skills, so each drawn text can be traced to its skill.
    p.market.shrine->skills.push_back(ShrineSkill{4, "Ward", "ward", "", 20, 77, 4, std::nullopt});
    p.market.shrine->skills.push_back(ShrineSkill{5, "Gust", "gust", "", 22, 88, 255, std::nullopt});
    const front::FrontFrame frame = draw_panel(p, {1920, 1080}, 1.0f);
    // Searches the texts of the finished frame; the pointer is good for as long as the frame is.
    const auto drawn = [&](std::string_view text) {
        const auto found = std::ranges::find_if(frame.texts, [&](const front::FrontText& t) { return t.text == text; });
        return found != frame.texts.end() ? &*found : nullptr;
    };
    // Volley is in state 2 and its level line serves as the measure: the unknown states must have
    // the same colour.
    const front::FrontText* volley = drawn(strings::text_with("level_banner", {{"level", "14"}}));
    ASSERT_NE(volley, nullptr);
    for (const auto& [level, offering] : {std::pair{"20", "77"}, std::pair{"22", "88"}}) {
        const front::FrontText* status = drawn(strings::text_with("level_banner", {{"level", level}}));
        ASSERT_NE(status, nullptr) << level;
        EXPECT_EQ(status->colour, volley->colour) << "drawn like state 2";
        EXPECT_NE(drawn(offering), nullptr) << "the offering shows";
    }
    const std::string other = strings::text_with("shrine_other_faith", {{"faith", strings::text("faith_2")}});
    EXPECT_EQ(std::ranges::count_if(frame.texts, [&](const front::FrontText& t) { return t.text == other; }), 1)
        << "only the state-3 skill names the other faith";
    // The two skills added must not bring a Learn stop with them, so the focus order still holds
    // just Brace's.
    const std::vector<TownsfolkCommand>& order = p.townsfolk.layout.focus_order;
    EXPECT_EQ(std::ranges::count_if(order, [](const TownsfolkCommand& c) { return c.kind == k::ShrineLearn; }), 1)
        << "Learn stays with state 1";
}

// The first objective is met, 3 of 3, and the second is not, 0 of 1, so each quest shows both
// forms. As for the status, 0 is ready to complete, 1 new and 2 in progress.
ResidentQuest quest(std::uint8_t status, std::string title) {
    ResidentQuest q;
    q.title = std::move(title);
    q.status = status;
    q.overline = "Errand";
    q.description = "Bring reeds.";
    q.objectives = {QuestObjective{3, 3, "Cut reeds"}, QuestObjective{0, 1, "Bring them"}};
    return q;
}

play::Play quest_play(std::vector<ResidentQuest> quests) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    // Set after the talk has begun and before the tab is chosen, so the tab opens on these quests.
    p.townsfolk.quests = std::move(quests);
    select_tab(p, tab::Quests, 0);
    return p;
}

TEST(QuestsTab, ChipsStatusAndObjectives) {
    play::Play one = quest_play({quest(1, "Reeds")});
    panel::Section body = panel::quests_body(one, geometry(tab::Quests));
    // A single quest needs no choosing, so its chip is left out.
    EXPECT_TRUE(std::ranges::none_of(body.elements, [](const PanelElement& e) { return e.command.kind == k::Quest; }));
    const front::FrontText* pill = find_text(body.layer, strings::text("npc_new_quest"));
    ASSERT_NE(pill, nullptr);
    // The pill is 4 higher than its text line of 16.2 and centred on that line, so it starts at 16
    // - 2 = 14. Its text sits 2 further down, which is why 2 is taken off before comparing.
    EXPECT_NEAR(pill->rect[1] - 2, 16 + (1.35f * 12 - (4 + 1.35f * 12)) / 2, 0.01f) << "the status line starts at 16u";
    const front::FrontText* done = find_text(body.layer, "3 / 3");
    const front::FrontText* open = find_text(body.layer, "0 / 1");
    ASSERT_NE(done, nullptr);
    ASSERT_NE(open, nullptr);
    // A met objective's count is drawn in another colour than an open one.
    EXPECT_EQ(done->colour, panel_palette(true).rows[10]);
    EXPECT_EQ(open->colour, panel_palette(true).rows[6]);
    EXPECT_EQ(std::ranges::count_if(body.layer.icons, [](const front::FrontMark& m) { return m.kind == 26; }), 1);

    play::Play two = quest_play({quest(0, "Reeds"), quest(2, "Boots")});
    body = panel::quests_body(two, geometry(tab::Quests));
    const PanelElement* chip = find_element(body, TownsfolkCommand::with_wide(k::Quest, 0));
    ASSERT_NE(chip, nullptr);
    // A ready quest has a question mark before its title, and one in progress has the title alone.
    // The first quest is chosen without any command, hence the primary style.
    EXPECT_EQ(chip->text, "? Reeds");
    EXPECT_EQ(chip->style, style::Primary);
    EXPECT_EQ(find_element(body, TownsfolkCommand::with_wide(k::Quest, 1))->text, "Boots");

    play::Play none = quest_play({quest(1, "Reeds")});
    // The list has one quest, so index 1 points past its end. Body and footer must then come out
    // empty and not read beyond the list.
    none.townsfolk.selected_quest = 1;
    EXPECT_FLOAT_EQ(panel::quests_body(none, geometry(tab::Quests)).height, 16.0f);
    EXPECT_FLOAT_EQ(panel::quests_footer(none, geometry(tab::Quests)).height, 0.0f);
}

TEST(QuestsTab, AReadyQuestWaitsForAChoice) {
    ResidentQuest q = quest(0, "Reeds");
    q.reward_choices = {{"Hat", "Warm"}, {"Boots", "Dry"}};
    play::Play p = quest_play({q});
    panel::Section body = panel::quests_body(p, geometry(tab::Quests));
    // The heading is drawn in capitals, so the text looked for has to be turned into capitals in
    // the same way.
    const std::string heading = qm::text::upper_case(strings::text("npc_choose_required"));
    ASSERT_NE(find_text(body.layer, heading), nullptr);
    // The colour calls for attention while a reward is still to be chosen, and changes to that of
    // an ordinary line after the choice.
    EXPECT_EQ(find_text(body.layer, heading)->colour, panel_palette(true).rows[13]);
    panel::Section foot = panel::quests_footer(p, geometry(tab::Quests));
    ASSERT_EQ(foot.elements.size(), 2u);
    EXPECT_EQ(foot.elements[1].text, strings::text("npc_choose_first"));
    EXPECT_FALSE(foot.elements[1].interactive);
    // The button stands in its place but has a command that does nothing, besides not being
    // interactive, so completing without a choice is held back twice.
    EXPECT_EQ(foot.elements[1].command.kind, k::Inert);
    EXPECT_EQ(foot.elements[0].command.kind, k::FirstTab);

    apply_command(p, TownsfolkCommand::with_wide(k::Reward, 1), 0, 1);
    body = panel::quests_body(p, geometry(tab::Quests));
    EXPECT_EQ(find_text(body.layer, heading)->colour, panel_palette(true).rows[6]);
    // Rewards are chosen by index, so this is the second one, Boots. The body was built anew, so
    // heading and card are looked up in the new one.
    EXPECT_EQ(find_element(body, TownsfolkCommand::with_wide(k::Reward, 1))->selected, 1);
    foot = panel::quests_footer(p, geometry(tab::Quests));
    EXPECT_EQ(foot.elements[1].text, strings::text("npc_complete"));
    EXPECT_TRUE(foot.elements[1].interactive);
}

TEST(QuestsTab, ItsFooterHasTheRuleAlongItsTopThatEveryFooterHas) {
    play::Play p = quest_play({quest(1, "Reeds")});
    const panel::Geometry g = geometry(tab::Quests);
    // Calls footer, which picks the tab's own footer and adds the rule, and not quests_footer as
    // the test before does.
    const panel::Section foot = panel::footer(p, g);
    ASSERT_GT(foot.height, 0.0f);
    ASSERT_FALSE(foot.layer.boxes.empty());
    const front::FrontSurface& rule = foot.layer.boxes.front();
    // The rule runs the panel's full width, past the content's margins, and is one unit high.
    EXPECT_EQ(rule.rect, (front::Rect{g.panel_x, 0.0f, g.panel_width, g.style.u}));
    EXPECT_EQ(rule.fill, g.style.row_colour(8));

    play::Play none = quest_play({quest(1, "Reeds")});
    // An index past the list leaves the footer at height 0, and a rule alone at its top would be a
    // stray line.
    none.townsfolk.selected_quest = 1;
    EXPECT_TRUE(panel::footer(none, g).layer.boxes.empty()) << "no footer, no rule";
}

TEST(QuestsTab, RewardChipsAndCardColumns) {
    // A single item goes without a count; from 2 on the count follows.
    EXPECT_EQ(panel::reward_label({"Reed", 1}), "Reed");
    EXPECT_EQ(panel::reward_label({"Reed", 2}), "Reed \u00D7 2");

    ResidentQuest q = quest(2, "Reeds");
    q.reward_items = {{"Reed", 2}};
    q.reward_choices = {{"A", ""}, {"B", ""}, {"C", ""}};
    play::Play p = quest_play({q});
    // Three cards are laid out, so the third shares the first one's line only when there are three
    // columns; with two it wraps to the next line.
    const auto columns = [&](float width) {
        const panel::Section body = panel::quests_body(p, geometry(tab::Quests, width));
        const PanelElement* a = find_element(body, TownsfolkCommand::with_wide(k::Reward, 0));
        const PanelElement* c = find_element(body, TownsfolkCommand::with_wide(k::Reward, 2));
        EXPECT_FALSE(a->interactive) << "in progress: cards only show";
        return c->y == a->y ? 3 : 2;
    };
    // The change lies exactly between these two content widths: 288 still holds three cards and
    // 287 does not.
    EXPECT_EQ(columns(288), 3);
    EXPECT_EQ(columns(287), 2);
    EXPECT_TRUE(has_text(panel::quests_body(p, geometry(tab::Quests)).layer, "Reed \u00D7 2"));
}

// On the drawn panel the coin reward stands on the rewards heading's line: a quest that pays
// no coin shows a copper 0 there, as one that pays shows its parts.
TEST(QuestsTab, TheRewardsLineShowsTheCoinEvenAtZero) {
    // Zero has to leave a copper "0", 250 splits into 2 silver and 50 copper, and 10000 is one
    // gold with no copper shown. A part of zero is thus left out unless the whole amount is zero.
    struct Case {
        std::int64_t coin;
        std::vector<std::string> parts;
        std::size_t copper;
    };
    for (const Case& c : {Case{0, {"0"}, 1}, Case{250, {"2", "50"}, 1}, Case{10000, {"1"}, 0}}) {
        SCOPED_TRACE(c.coin);
        ResidentQuest q = quest(1, "Reeds");
        q.coin_reward = c.coin;
        play::Play p = quest_play({q});
        const front::FrontFrame frame = draw_panel(p, {1920, 1080}, 1.0f);
        const std::string heading = qm::text::upper_case(strings::text("npc_rewards"));
        const auto rewards = std::ranges::find_if(frame.texts, [&](const front::FrontText& t) { return t.text == heading; });
        ASSERT_NE(rewards, frame.texts.end());
        // The heading's vertical middle. Texts and discs differ in height, so they are matched by
        // their middles and not by their tops.
        const float line = rewards->rect[1] + rewards->rect[3] / 2;
        // Takes what starts right of the heading's left edge and has its middle within half a
        // pixel of the line. This leaves out the coins drawn elsewhere on the panel.
        const auto on_line = [&](const std::array<float, 4>& r) {
            return r[0] > rewards->rect[0] && std::abs(r[1] + r[3] / 2 - line) < 0.5f;
        };
        std::vector<std::string> shown;
        for (const front::FrontText& t : frame.texts) {
            if (&t != &*rewards && on_line(t.rect)) shown.push_back(t.text);
        }
        // The parts are gathered in drawing order, so the larger coin has to come first.
        EXPECT_EQ(shown, c.parts);
        const auto& coins = panel_palette(p.hud.day).coins;
        EXPECT_EQ(std::ranges::count_if(frame.surfaces, [&](const front::FrontSurface& s) {
                      return on_line(s.rect) && s.fill == coins[2];
                  }),
                  c.copper);
    }
}

}  // namespace
}  // namespace qm::townsfolk
