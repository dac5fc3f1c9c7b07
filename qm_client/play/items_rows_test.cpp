// test-labels: play_state panels
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_client/play/item_panes.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;

constexpr std::uint32_t kPanelBag = 50;  // 4 slots
constexpr std::uint32_t kPanelStone = 60;
constexpr std::uint32_t kPanelSword = 70;  // worn on slot 3

// Three definitions are enough for the panel: a bag that opens four slots, a stone that stacks to
// 20, and a sword that is worn on slot 3 and does not stack. Fields not set here keep the defaults
// of ItemDef.
formats::ItemTable panel_table() {
    formats::ItemTable t;
    formats::ItemDef bag;
    bag.code = kPanelBag;
    bag.item_class = 4;
    bag.bag_slots = 4;
    formats::ItemDef stone;
    stone.code = kPanelStone;
    stone.stack_limit = 20;
    formats::ItemDef sword;
    sword.code = kPanelSword;
    sword.item_class = 3;
    sword.slot = 3;
    sword.stack_limit = 1;
    t.items = {bag, stone, sword};
    return t;
}

// Slots count from zero, while the labels count from one: a stone placed in container 0, slot 1 is
// read out as slot "2" in the first test.
Item panel_item(std::int64_t id, std::uint32_t code, std::int16_t container, std::int16_t slot,
                std::int64_t quantity = 1) {
    return Item{id, code, quantity, 1, Place{container, slot}};
}

// The items, the character and the scale are set before the panel opens, because opening it builds
// the rows that the tests read. A test that changes the play afterwards has to call rebuild_rows
// itself.
Play items_panel(std::vector<Item> items) {
    Play play = Play::create(panel_table(), {{kPanelStone, "Stone"}, {kPanelSword, "Sword"}});
    play.snapshot.character = Character{.id = 1, .name = "Ada"};
    play.snapshot.items = std::move(items);
    play.layout_ui_scale = 1.0f;
    play.open_play_panel();
    return play;
}

// Slot rows are left out and the remaining labels keep their row order, so comparing the result
// with a list checks the order as well as the presence of each action.
std::vector<std::string> action_labels(const Play& play) {
    std::vector<std::string> out;
    for (const PanelRow& r : play.rows) {
        if (!std::holds_alternative<row::Slot>(r.action)) out.push_back(r.label);
    }
    return out;
}

// Counts the slot rows of one container, filled or empty. A container without a pane gives 0.
std::size_t slot_rows(const Play& play, std::int16_t container) {
    std::size_t n = 0;
    for (const PanelRow& r : play.rows) {
        if (const auto* s = std::get_if<row::Slot>(&r.action)) n += s->place.container == container ? 1 : 0;
    }
    return n;
}

// Row indices used throughout these tests follow from this order: rows 0 to 5 are the equipment
// slots and rows 6 to 11 the backpack slots. The stone in backpack slot 1 is therefore row 6 + 1 =
// 7.
TEST(ItemsRows, SlotRowsComePaneByPaneWithTheirTexts) {
    const Play play = items_panel({panel_item(1, kPanelStone, 0, 1, 5), panel_item(2, kPanelSword, 6, 3)});
    // Equipment, then the backpack; no bag slots without a bag, and no bags.
    ASSERT_EQ(play.pane_headers.size(), 2u);
    EXPECT_EQ(play.pane_headers[0].title, items::container_label(play, 6));
    EXPECT_EQ(play.pane_headers[1].title, items::container_label(play, 0));
    EXPECT_EQ(slot_rows(play, 6), 6u);
    EXPECT_EQ(slot_rows(play, 0), 6u);
    EXPECT_EQ(slot_rows(play, 5), 0u);

    const std::string equipped = strings::text("items_equipped");
    const std::string backpack = strings::text("items_backpack");
    // Nothing is worn on slot 0, yet its row has a complete label, with a game text standing where
    // the item's name would be.
    EXPECT_EQ(play.rows[0].label,
              strings::text_with("game_61027", {{"container", equipped},
                                                {"slot", strings::text("items_equip_back")},
                                                {"item", strings::game_text(61009)}}));
    EXPECT_EQ(play.rows[3].label, strings::text_with("game_61027", {{"container", equipped},
                                                                    {"slot", strings::text("items_equip_chest")},
                                                                    {"item", "Sword"}}));
    EXPECT_EQ(play.rows[3].icon, "3");
    EXPECT_EQ(play.rows[7].label,
              strings::text_with("game_61027", {{"container", backpack},
                                                {"slot", "2"},
                                                {"item", strings::text_with("game_61026", {{"name", "Stone"},
                                                                                           {"count", "5"}})}}));
    EXPECT_EQ(play.rows[7].icon, "65535");
    // Row 6 is the first backpack slot, which is empty here, so its icon is an empty string.
    EXPECT_EQ(play.rows[6].icon, "");

    // The equipment stands in two columns of three at the pane's sides.
    struct At {
        std::size_t slot;
        float x, y;
    };
    // Slots are one unit apart, and the first line starts 0.42 below the pane's header. Slot 0
    // stands on the third line of the left column, under slots 1 and 2.
    const float top = play.pane_headers[0].y + 0.42f;
    for (const At a : {At{0, 0, 2}, At{1, 0, 0}, At{2, 0, 1}, At{3, 3, 0}, At{4, 3, 1}, At{5, 3, 2}}) {
        SCOPED_TRACE(a.slot);
        EXPECT_FLOAT_EQ(play.rows[a.slot].rect[0], a.x);
        EXPECT_FLOAT_EQ(play.rows[a.slot].rect[1], top + a.y);
    }
    // The backpack in lines of four beside it.
    EXPECT_NEAR(play.rows[6 + 5].rect[0], 4.6f + 1, 1e-5f);
    EXPECT_NEAR(play.rows[6 + 5].rect[1], 0.42f + 1, 1e-5f);
}

// Container 5 holds the bags themselves, and the bag in its slot n opens container n + 1. The bag
// in slot 3 thus fills container 4, while containers 1 to 3 get no rows.
TEST(ItemsRows, OnlyBagsThatAreThereGetPanes) {
    // One bag, in the fourth bag slot only.
    const Play play = items_panel({panel_item(1, kPanelBag, 5, 3)});
    EXPECT_EQ(slot_rows(play, 5), 4u);
    for (const std::int16_t c : {1, 2, 3}) EXPECT_EQ(slot_rows(play, c), 0u) << c;
    EXPECT_EQ(slot_rows(play, 4), 4u);
    // Four panes are expected: equipment, backpack, bag slots and the one bag. The assertion stops
    // the test before the index 3 below could run past the headers.
    ASSERT_EQ(play.pane_headers.size(), 4u);
    EXPECT_EQ(play.pane_headers[3].title, items::container_label(play, 4));
}

// Each case builds a fresh panel, sets what is held, the mode and the bank, and compares the
// action rows in order. What is held decides the rows as much as where it lies: the same sword
// gives a different first row in the backpack than on the body.
TEST(ItemsRows, TheActionRowsFollowWhatIsHeld) {
    struct Case {
        const char* name;
        // An item id, not a quantity. Zero stands for nothing, which is why the test items are
        // numbered from 1.
        std::int64_t held;  // 0: nothing
        std::uint64_t mode;
        bool bank_open;
        std::vector<std::string> labels;
    };
    using strings::game_text;
    const std::string put_back = strings::text("items_put_back");
    const std::vector<Case> cases{
        {"nothing held", 0, 0, false, {game_text(61023), game_text(61008)}},
        {"nothing held at the bank", 0, 0, true, {strings::text("items_close_bank"), game_text(61023), game_text(61008)}},
        {"a sword", 2, 0, false, {game_text(61014), game_text(61019), game_text(61016), put_back}},
        {"a stack", 1, 0, false, {game_text(61010), game_text(61019), game_text(61016), put_back}},
        {"a stack at the bank", 1, 0, true, {game_text(61017), game_text(61010), game_text(61019), game_text(61016), put_back}},
        {"a banked stone", 3, 0, true, {game_text(61018), game_text(61019), game_text(61016), put_back}},
        {"worn gear", 4, 0, false, {game_text(61015), game_text(61019), game_text(61016), put_back}},
        {"destroying", 1, 2, false, {game_text(61016), put_back}},
        {"trading", 1, 3, false, {"Bo", put_back}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Item 1 is a stack of five in the backpack, 2 a sword in the backpack, 3 a single stone
        // in the bank's container 7, and 4 a sword being worn. The cases refer to them by these
        // ids.
        Play play = items_panel({panel_item(1, kPanelStone, 0, 0, 5), panel_item(2, kPanelSword, 0, 1),
                                 panel_item(3, kPanelStone, 7, 0), panel_item(4, kPanelSword, 6, 3)});
        // The trading case offers the other character by name. Ada has the id of the player's own
        // character, set in items_panel, and gets no row.
        play.snapshot.characters = {Character{.id = 1, .name = "Ada"}, Character{.id = 2, .name = "Bo"}};
        play.snapshot.bank_open = c.bank_open;
        // The flag and the item id are separate fields and have to agree, so both are set from the
        // same value.
        play.holding = c.held != 0 ? 1 : 0;
        play.held_item = static_cast<std::uint64_t>(c.held);
        play.item_mode = c.mode;
        // The panel was built before these fields changed; without this call the labels would
        // still describe an empty hand.
        play.rebuild_rows();
        EXPECT_EQ(action_labels(play), c.labels);
    }

    // Herbs within reach and a trade add their rows.
    Play play = items_panel({});
    // With no bag there are 6 + 6 = 12 slot rows, so the first action row is row 12. The two herbs
    // have equal labels, and their order shows only in the ids that the harvest actions carry.
    play.plants = {8, 9};
    play.snapshot.trade = Trade{};
    play.rebuild_rows();
    const std::vector<std::string> want{strings::game_text(61022), strings::game_text(61022), strings::game_text(61020),
                                        strings::game_text(61021), strings::game_text(61023), strings::game_text(61008)};
    EXPECT_EQ(action_labels(play), want);
    EXPECT_EQ(play.rows[12].action, RowAction(PlayIntent(pi::Harvest{8})));
    EXPECT_EQ(play.rows[13].action, RowAction(PlayIntent(pi::Harvest{9})));
}

// A row with no neighbour on a side names itself there, so moving that way leaves the focus in
// place.
TEST(ItemsRows, FocusMovesToTheNearestRowOnEachSide) {
    const Play play = items_panel({});
    // Equipment slot 1 (top left): right goes across the pane to slot 3, down to slot 2.
    EXPECT_EQ(play.rows[1].right, 3u);
    EXPECT_EQ(play.rows[1].down, 2u);
    EXPECT_EQ(play.rows[1].up, 1u);  // nothing above
    EXPECT_EQ(play.rows[1].left, 1u);
    // Slot 3 (top right) goes right to the backpack's first slot.
    EXPECT_EQ(play.rows[3].right, 6u);
    EXPECT_EQ(play.rows[6].left, 3u);
    // The backpack's second line goes down to the action rows below.
    const std::size_t logout = 12;
    EXPECT_EQ(play.rows[logout].label, strings::game_text(61023));
    // Row 0 is the lowest slot of the left equipment column, so moving down from it leaves the
    // pane and lands on the first action row.
    EXPECT_EQ(play.rows[0].down, logout);
    EXPECT_EQ(play.rows[logout].right, logout + 1);
    // Next and previous run through every row.
    EXPECT_EQ(play.rows.back().next, 0u);
    // The order is a ring: the last row is followed by row 0, and row 0 is preceded by the last.
    EXPECT_EQ(play.rows.front().previous, play.rows.size() - 1);
}

TEST(ItemsRows, TheFocusStaysOnTheSameActionWhenRowsMove) {
    Play play = items_panel({});
    play.focus = 12;
    ASSERT_EQ(play.rows[12].label, strings::game_text(61023));
    // Two herbs come within reach: their rows go before Log out, and the focus goes with it.
    play.plants = {8, 9};
    // The rebuild finds the focused action again in the new list: Log out moves from row 12 to 12
    // + 2 = 14.
    play.rebuild_rows();
    EXPECT_EQ(play.focus, 14u);
    EXPECT_EQ(play.rows[14].action, RowAction(PlayIntent(pi::Logout{})));
    // An action that is gone leaves the focus where it was, inside the rows.
    play.focus = play.rows.size() - 1;  // Close
    // The focus is now 15, after twelve slot rows, two herbs, Log out and Close. Holding an item
    // takes Close away, so no row matches the old action and the index has to stay within the new
    // list.
    play.holding = 1;
    play.snapshot.items = {panel_item(1, kPanelStone, 0, 0)};
    play.held_item = 1;
    play.rebuild_rows();
    EXPECT_EQ(play.focus, play.rows.size() - 1);
}

// Device class, a small layout size and an open bank together switch the panel to tabs. Tab 1
// shows the bank's container 7 and tab 0 the backpack, never both.
TEST(ItemsRows, ASmallTouchScreenAtTheBankShowsOneSideWithTabs) {
    Play play = items_panel({panel_item(1, kPanelStone, 7, 0)});
    play.hud_metrics.device_class = hud_layout::kSystemSafeArea;
    play.hud_metrics.ui_scale = 1.0f;  // as the first world frame sets it
    play.layout_size = {640, 360};
    play.snapshot.bank_open = true;
    play.bank_tab = 1;
    play.rebuild_rows();
    ASSERT_EQ(play.items_tabbed, 1);
    EXPECT_GT(slot_rows(play, 7), 0u);
    EXPECT_EQ(slot_rows(play, 0), 0u);
    // Slot rows come first, so the number of slots shown is also the index of the first tab row.
    const std::size_t tabs = slot_rows(play, 7) + slot_rows(play, 12);
    EXPECT_EQ(play.rows[tabs].action, RowAction(row::Tab{0}));
    EXPECT_EQ(play.rows[tabs + 1].action, RowAction(row::Tab{1}));
    EXPECT_EQ(play.rows[tabs].label, strings::game_text(61004));

    // The tab is plain state as well, and the rows change sides only after the rebuild.
    play.bank_tab = 0;
    play.rebuild_rows();
    EXPECT_EQ(slot_rows(play, 7), 0u);
    EXPECT_EQ(slot_rows(play, 0), 6u);
}

}  // namespace
}  // namespace qm::play
