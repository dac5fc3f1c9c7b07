// test-labels: items_panel play_state verification
// The items panel while it picks the item to sell at the auction: its rows, its title and
// prompts, and the List row drawn in the primary style; and its trade line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::play {
namespace {

using market::MarketAction;
using market::MarketPage;

constexpr std::uint32_t kSaleStone = 60;
constexpr std::uint32_t kSaleSword = 70;
constexpr std::uint32_t kSaleBag = 50;

// Just enough table for the selling page. The bag's four slots are what give container 1 its rows,
// and the stone's stack limit lets a stack of five exist.
formats::ItemTable sale_table() {
    formats::ItemTable t;
    formats::ItemDef bag;
    bag.code = kSaleBag;
    bag.item_class = 4;
    bag.bag_slots = 4;
    formats::ItemDef stone;
    stone.code = kSaleStone;
    stone.stack_limit = 20;
    formats::ItemDef sword;
    sword.code = kSaleSword;
    sword.item_class = 3;
    sword.slot = 3;
    sword.stack_limit = 1;
    t.items = {bag, stone, sword};
    return t;
}

// The fourth member is derived as id * 10 so that a test can tell it from the id: item 1 carries
// 10, which the List test expects back as the version.
Item sale_item(std::int64_t id, std::uint32_t code, std::int16_t container, std::int16_t slot,
               std::int64_t quantity = 1) {
    return Item{id, code, quantity, id * 10, Place{container, slot}};
}

// A character at the auction house on its sell page, with stones in the backpack, a worn
// sword, a bag in the first bag slot and the bank open.
Play selling_play() {
    // The bag's kind gets no name here, so slot_text would give its fallback text for it.
    Play p = Play::create(sale_table(), {{kSaleStone, "Stone"}, {kSaleSword, "Sword"}});
    p.pending_actions.clear();
    p.snapshot.character = Character{.id = 1, .name = "Ada"};
    // Containers by number: 0 is the backpack, 6 the equipment, 5 the bag slots and 7 the bank.
    // Each of them holds something, so a pane missing from the rows was left out on purpose and
    // not for want of items.
    p.snapshot.items = {sale_item(1, kSaleStone, 0, 0, 5), sale_item(2, kSaleSword, 6, 3), sale_item(3, kSaleBag, 5, 0),
                        sale_item(4, kSaleStone, 7, 0)};
    p.snapshot.bank_open = true;
    p.layout_ui_scale = 1.0f;
    p.hud_metrics.size = {1280.0f, 720.0f};
    p.hud_metrics.ui_scale = 1.0f;
    p.market.panel.kind = 2;
    // In seconds. The first two divide into whole hours, 12 and 24; 5400 gives 1.5 and so takes
    // the decimal path of hours_text. The deposits pair with them by index.
    p.market.panel.durations = {43200, 86400, 5400};
    p.market.panel.deposits = {50, 100, 250};
    p.open_play_panel();
    // selling() needs the items panel open and the market on its Sell page, so both steps are
    // taken before the play is handed out.
    market::issue(p, MarketAction{MarketAction::SelectPage, {static_cast<std::uint8_t>(MarketPage::Sell), 0}});
    // Empties the queue after the set-up, so a test can count the commands its own actions send.
    p.outgoing_commands.clear();
    return p;
}

// Takes every row that is not a slot, in row order. Tab rows would be included too, but the
// selling page in these tests has none.
std::vector<std::string> sale_action_labels(const Play& p) {
    std::vector<std::string> out;
    for (const PanelRow& r : p.rows) {
        if (!std::holds_alternative<row::Slot>(r.action)) out.push_back(r.label);
    }
    return out;
}

std::size_t sale_slot_rows(const Play& p, std::int16_t container) {
    return static_cast<std::size_t>(std::ranges::count_if(p.rows, [&](const PanelRow& r) {
        const auto* s = std::get_if<row::Slot>(&r.action);
        return s && s->place.container == container;
    }));
}

// Builds the label the way add_selling_rows does, from the same text keys, so the tests do not
// depend on the wording.
std::string field_label(const char* key, const std::string& value) {
    return strings::text_with("market_field", {{"label", strings::text(key)}, {"value", value}});
}

// The hours are passed as written text, so the expected side does not go through hours_text.
std::string duration_label(const char* hours, std::int64_t deposit) {
    return strings::text_with("auction_duration", {{"hours", hours}, {"deposit", strings::coin_text(deposit)}});
}

TEST(ItemsSelling, TheSellPageOffersTheBagsAndTheWayBack) {
    Play p = selling_play();
    ASSERT_TRUE(std::holds_alternative<panel_kind::Items>(p.panel));
    ASSERT_TRUE(p.selling());
    // The backpack and the bag; nothing worn, no bag slots, nothing banked.
    EXPECT_EQ(sale_slot_rows(p, 0), 6u);
    // Four rows, matching the bag_slots of the bag lying in bag slot 0.
    EXPECT_EQ(sale_slot_rows(p, 1), 4u);
    // The fixture has the bank open and items in 5, 6 and 7, so the zeros show that selling drops
    // these panes.
    for (const std::int16_t c : {5, 6, 7, 12}) EXPECT_EQ(sale_slot_rows(p, c), 0u) << c;
    EXPECT_EQ(sale_action_labels(p),
              (std::vector<std::string>{strings::text("auction_browse"), strings::text("auction_listings"),
                                        strings::text("auction_bids"), strings::game_text(61008)}));
    // The three pages by their tabs; Close last with the back icon.
    std::vector<std::uint8_t> pages;
    for (const PanelRow& r : p.rows) {
        if (const auto* m = std::get_if<row::MarketRow>(&r.action)) {
            EXPECT_EQ(m->action.kind, MarketAction::SelectPage);
            EXPECT_TRUE(r.icon.empty());
            pages.push_back(m->action.bytes[0]);
        }
    }
    // Row order, not number order, is what is checked: Browse, Listings, Bids, each as the first
    // byte of its action.
    EXPECT_EQ(pages, (std::vector<std::uint8_t>{3, 5, 6}));
    EXPECT_TRUE(std::holds_alternative<row::Close>(p.rows.back().action));
    EXPECT_EQ(p.rows.back().icon, "back");
    // A single backpack of four columns is widened for the selling rows.
    EXPECT_GE(p.items_content[0], 7.6f - 1e-4f);

    // Browse goes back to the market's search.
    p.apply_row_action(p.rows[p.rows.size() - 4].action, 0);
    // The row applied is fourth from the end because the action rows come after all slots, in the
    // order Browse, Listings, Bids, Close.
    EXPECT_EQ(p.market.page, MarketPage::Browse);
    EXPECT_TRUE(std::holds_alternative<panel_kind::Market>(p.panel));
    EXPECT_FALSE(p.selling());
}

TEST(ItemsSelling, APickedItemGetsPricesDurationsAndList) {
    struct Case {
        const char* name;
        std::map<std::uint8_t, std::string> fields;
        std::uint8_t duration;
        std::string start;
        std::string buyout;
    };
    const std::string none = strings::text("auction_none");
    // Key 6 is the start price and key 7 the buy-now price. The third case keeps key 7 with an
    // empty text, which must read the same as a key that is absent.
    const std::vector<Case> cases{
        {"the page's first price", {{6, "10"}}, 1, "10", none},
        {"nothing set", {}, 0, none, none},
        {"an emptied buy-now price", {{6, "40"}, {7, ""}}, 2, "40", none},
        {"both set", {{6, "40"}, {7, "90"}}, 0, "40", "90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play p = selling_play();
        // Set before the pick because applying the pick is what rebuilds the rows with the price
        // and duration labels in them.
        p.market.fields = c.fields;
        p.market.duration = c.duration;
        // Container 0, slot 0: the stack of five stones, which is why the List label below has a
        // count.
        p.apply_row_action(row::Slot{{0, 0}}, 0);
        std::vector<std::string> durations{duration_label("12", 50), duration_label("24", 100), duration_label("1.5", 250)};
        // Wraps the chosen duration in place, so its position in the expected list does not
        // change.
        durations[c.duration] = strings::text_with("market_selected", {{"item", durations[c.duration]}});
        const std::string lower = strings::text("auction_lower");
        const std::string raise = strings::text("auction_raise");
        std::vector<std::string> wanted{field_label("auction_start", c.start), lower, raise,
                                        field_label("auction_buyout", c.buyout), lower, raise};
        wanted.insert(wanted.end(), durations.begin(), durations.end());
        wanted.push_back(strings::text_with("auction_list_item", {{"item", strings::text_with("game_61026", {{"name", "Stone"}, {"count", "5"}})}}));
        wanted.push_back(strings::text("items_put_back"));
        EXPECT_EQ(sale_action_labels(p), wanted);
        // Exactly one duration is marked chosen.
        const std::string mark = strings::text_with("market_selected", {{"item", ""}});
        const auto marked = [&](const std::string& l) { return l.starts_with(mark); };
        EXPECT_EQ(std::ranges::count_if(sale_action_labels(p), marked), 1);
    }

    // The rows' actions: edit, lower, raise for each price, then the durations and List.
    Play p = selling_play();
    p.apply_row_action(row::Slot{{0, 0}}, 0);
    std::vector<MarketAction> actions;
    for (const PanelRow& r : p.rows) {
        if (const auto* m = std::get_if<row::MarketRow>(&r.action)) actions.push_back(m->action);
    }
    // For a step the first byte is the price's key and the second the direction, 0 for lower and 1
    // for raise. For a duration the first byte is its index, not its hours.
    const std::vector<MarketAction> expected{
        {MarketAction::EditField, {6, 0}}, {MarketAction::StepField, {6, 0}}, {MarketAction::StepField, {6, 1}},
        {MarketAction::EditField, {7, 0}}, {MarketAction::StepField, {7, 0}}, {MarketAction::StepField, {7, 1}},
        {MarketAction::SetDuration, {0, 0}}, {MarketAction::SetDuration, {1, 0}}, {MarketAction::SetDuration, {2, 0}},
        {MarketAction::ListItem}};
    EXPECT_EQ(actions, expected);
    EXPECT_TRUE(std::holds_alternative<row::PutBack>(p.rows.back().action));
    // The widened panel holds three action columns: each price with its lower and raise rows
    // on one line, the durations on the next, List and Put back below them.
    const std::size_t first = p.rows.size() - 11;
    for (std::size_t line = 0; line < 4; ++line) {
        // Eleven action rows: six for the prices, three durations, List and Put back. In the last
        // line k stops at 1, since 3 * 3 + 2 = 11 is past the end.
        for (std::size_t k = 1; k < 3 && line * 3 + k < 11; ++k) {
            EXPECT_FLOAT_EQ(p.rows[first + line * 3 + k].rect[1], p.rows[first + line * 3].rect[1]) << line << " " << k;
        }
    }

    // Raising the start price and taking the second duration are shown at once.
    p.apply_row_action(row::MarketRow{{MarketAction::StepField, {6, 1}}}, 0);
    p.apply_row_action(row::MarketRow{{MarketAction::SetDuration, {1, 0}}}, 0);
    const std::vector<std::string> labels = sale_action_labels(p);
    // Labels 0 to 5 belong to the two prices and 6 to 8 to the durations, so 7 is the second
    // duration. One step up has left the start price at 20.
    EXPECT_EQ(labels[0], field_label("auction_start", "20"));
    EXPECT_EQ(labels[7], strings::text_with("market_selected", {{"item", duration_label("24", 100)}}));
}

TEST(ItemsSelling, ListSendsThePickedItemAtTheFormsPrices) {
    Play p = selling_play();
    p.apply_row_action(row::Slot{{0, 0}}, 0);
    p.apply_row_action(row::MarketRow{{MarketAction::StepField, {6, 1}}}, 0);
    p.apply_row_action(row::MarketRow{{MarketAction::SetDuration, {1, 0}}}, 0);
    // The row list has been rebuilt several times with different lengths, and the focus must still
    // point at a row.
    ASSERT_LT(p.focus, p.rows.size());
    p.apply_row_action(row::MarketRow{{MarketAction::ListItem}}, 0);
    // The pick, the step and the duration send nothing; the single command comes from List.
    ASSERT_EQ(p.outgoing_commands.size(), 1u);
    const auto* sent = std::get_if<world_client::command::Service>(&p.outgoing_commands.back());
    ASSERT_NE(sent, nullptr);
    const auto* list = std::get_if<ServiceRequest::List>(&sent->request.action.value);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->item, 1);
    // The version is the picked item's own, 1 * 10 from sale_item.
    EXPECT_EQ(list->version, 10);
    EXPECT_EQ(list->start, 20);
    // The buy-now price was left alone, and an unset price goes out as no value, not as zero.
    EXPECT_EQ(list->buyout, std::nullopt);
    // The index of the 24 hour entry, not a number of seconds.
    EXPECT_EQ(list->duration, 1);
}

// Returns the first match in draw order, or null. The pointer leads into the frame's own list, so
// the frame has to outlive it.
const front::FrontText* text_starting(const front::FrontFrame& f, std::string_view start) {
    for (const front::FrontText& t : f.texts) {
        if (t.text.starts_with(start)) return &t;
    }
    return nullptr;
}

TEST(ItemsSelling, TheTitleAndPromptFollowThePick) {
    struct Case {
        const char* name;
        bool pick;
        std::uint32_t refusal;
        bool character;
        std::string title;
        std::string prompt;
    };
    const std::string stones = strings::text_with("game_61026", {{"name", "Stone"}, {"count", "5"}});
    const std::string sell_title = strings::text_with("items_title", {{"name", "Ada"}, {"panel", strings::text("auction_sell")}});
    // The third case picks an item as well, so it shows the refusal winning over the selling
    // prompt. The last one shows the title falling back to the plain panel name while the page is
    // still Sell.
    const std::vector<Case> cases{
        {"nothing picked", false, 0, true, sell_title, strings::text("auction_pick")},
        {"an item picked", true, 0, true, sell_title, strings::text_with("auction_selling", {{"item", stones}})},
        {"a refusal first", true, 61030, true, sell_title, strings::game_text(61030)},
        {"no character in play", false, 0, false, strings::game_text(61004), strings::text("auction_pick")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play p = selling_play();
        if (c.pick) p.apply_row_action(row::Slot{{0, 0}}, 0);
        // Written after the pick without rebuilding any rows: draw_items reads the error straight
        // from the snapshot when it draws.
        p.snapshot.error = c.refusal;
        if (!c.character) p.snapshot.character.reset();
        const front::FrontFrame f = p.draw_panel({1280.0f, 720.0f}, 1.0f);
        EXPECT_NE(text_starting(f, c.title), nullptr) << c.title;
        EXPECT_NE(text_starting(f, c.prompt), nullptr) << c.prompt;
        // The List row alone is drawn as the primary control.
        std::vector<std::string> primary;
        // The drag ghost also has kind 1, but nothing is pressed here, so only rows can turn up in
        // this list.
        for (const front::FrontControl& k : f.controls) {
            if (k.kind == 1) primary.push_back(k.label);
        }
        if (c.pick) {
            EXPECT_EQ(primary, (std::vector<std::string>{strings::text_with("auction_list_item", {{"item", stones}})}));
        } else {
            EXPECT_TRUE(primary.empty());
        }
    }
}

// A trade with Bo, who puts in a sword and three stones, while Ada offers her two stacks.
TEST(ItemsTrade, TheLineCountsWhatIsOfferedAndNamesWhatComesIn) {
    struct Case {
        const char* name;
        std::vector<Item> incoming;
        std::string tail;
    };
    // The lone sword is named bare while the three stones get a count, so the tail covers both
    // forms of slot_text. With an empty tail the line must end right after the head.
    const std::vector<Case> cases{
        {"two stacks coming in", {sale_item(90, kSaleSword, 0, 0), sale_item(91, kSaleStone, 0, 1, 3)},
         ", Sword, " + strings::text_with("game_61026", {{"name", "Stone"}, {"count", "3"}})},
        {"nothing in yet", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play p = Play::create(sale_table(), {{kSaleStone, "Stone"}, {kSaleSword, "Sword"}});
        p.snapshot.character = Character{.id = 1, .name = "Ada"};
        // Ada stands first in the list, so finding Bo shows that the partner is looked up by the
        // trade's peer id, 2.
        p.snapshot.characters = {Character{.id = 1, .name = "Ada"}, Character{.id = 2, .name = "Bo"}};
        p.snapshot.items = {sale_item(1, kSaleStone, 0, 0, 5), sale_item(2, kSaleSword, 6, 3)};
        // The two offered entries give the count of 2, although the stone stack alone holds five.
        p.snapshot.trade = Trade{2, {1, 2}, c.incoming, false};
        p.layout_ui_scale = 1.0f;
        p.open_play_panel();
        const front::FrontFrame f = p.draw_panel({1280.0f, 720.0f}, 1.0f);
        const std::string head = strings::text_with("game_61040", {{"name", "Bo"}, {"count", "2"}});
        const front::FrontText* line = text_starting(f, head);
        ASSERT_NE(line, nullptr);
        // The whole text is compared, as the prefix search would also accept a line with extra
        // names behind it.
        EXPECT_EQ(line->text, head + c.tail);
    }
}

}  // namespace
}  // namespace qm::play
