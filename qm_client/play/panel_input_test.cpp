// test-labels: play_state
#include "qm_client/play/panel_input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/play.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;

// Item codes picked so that each one takes a different path when used or dropped: two stackable
// kinds that can't merge with each other, one wearable piece, and one bag that opens further
// slots.
constexpr std::uint32_t kStone = 60;   // stacks
constexpr std::uint32_t kHerb = 61;    // stacks
constexpr std::uint32_t kSword = 70;   // worn on slot 3
constexpr std::uint32_t kBag = 50;     // 2 slots
// Handed to `apply_row_action` by the tests and expected back in the `after` of each queued action
// that `sent()` reads. A distinct non-zero value shows that it was passed on rather than left at a
// default.
constexpr std::uint32_t kAfter = 77;

// Builds the item definitions that `Play` consults to decide between merge and swap, and to find
// where worn gear goes. The herb is a copy of the stone with another code, so a refused merge can
// only come from the code and not from the stack limit.
formats::ItemTable table() {
    formats::ItemTable t;
    formats::ItemDef bag;
    bag.code = kBag;
    bag.item_class = 4;
    bag.bag_slots = 2;
    formats::ItemDef stone;
    stone.code = kStone;
    stone.stack_limit = 20;
    formats::ItemDef herb = stone;
    herb.code = kHerb;
    formats::ItemDef sword;
    sword.code = kSword;
    sword.item_class = 3;
    // Using the sword has to find this slot by itself: the expected intent is an Equip to `{6,
    // 3}`, container 6 being the equipment.
    sword.slot = 3;
    sword.stack_limit = 1;
    t.items = {bag, stone, herb, sword};
    return t;
}

// The fourth field is ten times the id, which is why the expected intents come in pairs such as
// `{1, 10, ...}` or `{9, 90}`. An intent that mixed up the numbers of two items would not match.
Item item(std::int64_t id, std::uint32_t code, std::int16_t container, std::int16_t slot, std::int64_t quantity = 1) {
    return Item{id, code, quantity, id * 10, Place{container, slot}};
}

// A character in play with the items panel open: a stack of 5 stones and a sword in the
// backpack, a bag of two slots in the first bag slot, a stone stack in the bank.
struct Fixture {
    // The containers in the places below are 0 for the backpack, 1 for the inside of the bag worn
    // at `{5, 0}`, 5 for the bag slots, 6 for equipment and 7 for the bank.
    Play play = Play::create(table(), {});
    Fixture() {
        play.snapshot.character = Character{};
        play.snapshot.items = {item(1, kStone, 0, 0, 5), item(2, kSword, 0, 1), item(3, kBag, 5, 0),
                               item(4, kStone, 7, 0, 3)};
        // Needs the character set above: without one, `open_play_panel` shows the characters panel
        // instead of the items.
        play.open_play_panel();
        // Drops whatever setting up may have queued, so that `sent()` reports just what the test's
        // own rows caused.
        play.pending_actions.clear();
    }
    // Puts an item in hand by writing the fields directly, with no row activated and no rows
    // rebuilt. A test that depends on rows matching the held item must call `rebuild_rows`
    // afterwards.
    void hold(std::int64_t id) {
        play.holding = 1;
        play.held_item = static_cast<std::uint64_t>(id);
    }
    // Returns the queued actions in order, without their `after`, which is checked here on the
    // way. It leaves the queue as it is, so a second call in the same test would return the
    // earlier actions again.
    std::vector<PlayIntent> sent() const {
        std::vector<PlayIntent> out;
        for (const PendingAction& a : play.pending_actions) {
            EXPECT_EQ(a.after, kAfter);
            out.push_back(a.action);
        }
        return out;
    }
};

using Sent = std::vector<PlayIntent>;

// The drop is decided by what lies at the target. The held stack of 5 stones moves to an empty
// slot, merges with a stone stack, swaps with a herb stack, and becomes an Equip when the target
// is in container 6.
TEST(PanelInput, ActivatingASlotPicksUpThenDropsWhereItLands) {
    struct Case {
        const char* name;
        std::vector<Item> extra;
        Place onto;
        Sent sent;
    };
    const std::vector<Case> cases{
        {"an empty slot of a bag", {}, {1, 1}, {pi::Move{1, 10, {1, 1}}}},
        {"a stack of the same stone", {item(9, kStone, 0, 3)}, {0, 3}, {pi::Merge{1, 10, 9, 90}}},
        {"a stack of another kind", {item(9, kHerb, 0, 3)}, {0, 3}, {pi::Swap{1, 10, 9, 90}}},
        {"an equipment slot", {}, {6, 2}, {pi::Equip{1, 10, {6, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.play.snapshot.items.insert(f.play.snapshot.items.end(), c.extra.begin(), c.extra.end());
        f.play.apply_row_action(row::Slot{{0, 0}}, kAfter);
        EXPECT_EQ(f.play.holding, 1u);
        EXPECT_EQ(f.play.held_item, 1u);
        // Picking up is local to the client: no action is queued until the item lands somewhere.
        EXPECT_TRUE(f.play.pending_actions.empty());

        f.play.apply_row_action(row::Slot{c.onto}, kAfter);
        EXPECT_EQ(f.sent(), c.sent);
        EXPECT_EQ(f.play.holding, 0u);
    }

    // An empty slot with nothing held does nothing; worn gear dropped in a bag comes off.
    Fixture f;
    f.play.apply_row_action(row::Slot{{0, 4}}, kAfter);
    EXPECT_EQ(f.play.holding, 0u);
    // Index 1 is the sword, now worn. Its drop into the bag must give Unequip, where the same drop
    // from the backpack would be a Move.
    f.play.snapshot.items[1].place = {6, 3};
    f.hold(2);
    f.play.apply_row_action(row::Slot{{1, 0}}, kAfter);
    EXPECT_EQ(f.sent(), (Sent{pi::Unequip{2, 20, {1, 0}}}));
}

// The destination is worked out from the item and the bank's state, not chosen by the player. A
// closed bank leaves the stone with nowhere to go, so nothing is sent, yet it still leaves the
// hand and no error is set.
TEST(PanelInput, UsingAnItemEquipsItOrMovesItBetweenBackpackAndBank) {
    struct Case {
        const char* name;
        std::int64_t id;
        Place at;
        bool bank_open;
        Sent sent;
    };
    const std::vector<Case> cases{
        {"a sword, bank closed", 2, {0, 1}, false, {pi::Equip{2, 20, {6, 3}}}},
        {"a stone, bank closed", 1, {0, 0}, false, {}},
        {"worn gear", 2, {6, 3}, false, {pi::Unequip{2, 20, {0, 1}}}},
        // The backpack's first free slot is 2, the bank's is 1.
        {"a stone, bank open", 1, {0, 0}, true, {pi::Move{1, 10, {7, 1}}}},
        {"a banked stone", 4, {7, 0}, true, {pi::Move{4, 40, {0, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.play.snapshot.bank_open = c.bank_open;
        for (Item& i : f.play.snapshot.items) {
            // Only the worn gear case really moves its item. With the sword gone from `{0, 1}`,
            // that slot becomes the first free one and is where Unequip must aim.
            if (i.id == c.id) i.place = c.at;
        }
        f.hold(c.id);
        // Activating the held item's own slot uses it, as the use row does.
        f.play.apply_row_action(row::Slot{c.at}, kAfter);
        EXPECT_EQ(f.sent(), c.sent);
        EXPECT_EQ(f.play.holding, 0u);
        EXPECT_EQ(f.play.snapshot.error, 0u);
    }
}

TEST(PanelInput, SplittingAStackOfFiveStartsAtTwoAndStaysInsideTheStack) {
    Fixture f;
    f.hold(1);
    f.play.apply_row_action(row::SplitStart{}, kAfter);
    EXPECT_EQ(f.play.item_mode, 1u);
    // Half of the stack, rounded down: 5 / 2 = 2.
    EXPECT_EQ(f.play.split_count, 2u);
    for (int i = 0; i < 5; ++i) f.play.apply_row_action(row::SplitMore{}, kAfter);
    // The upper bound is one less than the stack, so at least one stone stays behind: 2, 3, 4, and
    // then the further presses change nothing.
    EXPECT_EQ(f.play.split_count, 4u);
    for (int i = 0; i < 5; ++i) f.play.apply_row_action(row::SplitFewer{}, kAfter);
    // The lower bound is one, since splitting off nothing would make no new stack. One more press
    // then brings the count to the 2 that the Split below carries.
    EXPECT_EQ(f.play.split_count, 1u);
    f.play.apply_row_action(row::SplitMore{}, kAfter);
    f.play.apply_row_action(row::SplitConfirm{}, kAfter);
    // Slots 0 and 1 of the backpack are taken by the stones and the sword, so the new stack goes
    // to slot 2.
    EXPECT_EQ(f.sent(), (Sent{pi::Split{1, 10, 2, {0, 2}}}));
    EXPECT_EQ(f.play.holding, 0u);
    EXPECT_EQ(f.play.item_mode, 0u);

    // A single item cannot be split.
    Fixture g;
    g.hold(2);
    g.play.apply_row_action(row::SplitStart{}, kAfter);
    // With a quantity of 1 no count leaves something on both sides, so the split mode is never
    // entered.
    EXPECT_EQ(g.play.item_mode, 0u);
}

TEST(PanelInput, SplittingWithNoRoomLeftRefusesAndPutsTheStackBack) {
    Fixture f;
    // Fill the backpack and the bag.
    for (std::int16_t s = 2; s < 6; ++s) f.play.snapshot.items.push_back(item(20 + s, kHerb, 0, s));
    // The bag has to be filled too, since its two slots are also room for a split; with the
    // backpack's slots 2 to 5 taken above, no place is left.
    f.play.snapshot.items.push_back(item(30, kHerb, 1, 0));
    f.play.snapshot.items.push_back(item(31, kHerb, 1, 1));
    f.hold(1);
    f.play.apply_row_action(row::SplitStart{}, kAfter);
    f.play.apply_row_action(row::SplitConfirm{}, kAfter);
    EXPECT_TRUE(f.play.pending_actions.empty());
    // The client refuses by itself: the error is set in the snapshot while nothing is queued. The
    // hand and the mode are reset as they would be after a successful split.
    EXPECT_EQ(f.play.snapshot.error, 61033u);
    EXPECT_EQ(f.play.holding, 0u);
    EXPECT_EQ(f.play.item_mode, 0u);

    // A banked stack splits into the bank.
    Fixture g;
    g.hold(4);
    g.play.apply_row_action(row::SplitStart{}, kAfter);
    g.play.apply_row_action(row::SplitConfirm{}, kAfter);
    // The search for room stays in the container group of the source: 3 / 2 = 1 stone goes to bank
    // slot 1, although the backpack has free slots as well.
    EXPECT_EQ(g.sent(), (Sent{pi::Split{4, 40, 1, {7, 1}}}));
}

TEST(PanelInput, DestroyAndTradeNeedTheirConfirmingRow) {
    Fixture f;
    f.hold(1);
    // Confirming without the start row must do nothing, even with an item in hand, because
    // `item_mode` is still 0.
    f.play.apply_row_action(row::DestroyConfirm{}, kAfter);
    EXPECT_TRUE(f.play.pending_actions.empty());
    f.play.apply_row_action(row::DestroyStart{}, kAfter);
    EXPECT_EQ(f.play.item_mode, 2u);
    f.play.apply_row_action(row::DestroyConfirm{}, kAfter);
    EXPECT_EQ(f.sent(), (Sent{pi::Destroy{1, 10}}));

    Fixture g;
    g.hold(2);
    g.play.apply_row_action(row::TradeStart{}, kAfter);
    EXPECT_EQ(g.play.item_mode, 3u);
    g.play.apply_row_action(row::TradeOffer{555}, kAfter);
    // The trade sends an Inventory ahead of the offer, and the order in the queue is part of what
    // is checked. In the offer, 555 comes from the row and 2 is the id of the held sword.
    EXPECT_EQ(g.sent(), (Sent{pi::Inventory{}, pi::OfferTrade{555, {2}}}));
    EXPECT_EQ(g.play.holding, 0u);

    // Back leaves the mode first, then puts the item back, then closes the panel.
    Fixture h;
    // Each Back undoes one layer, so three are needed from here: mode 2 to 0, then holding 1 to 0,
    // then the open panel. None of them queues an action.
    h.hold(1);
    h.play.apply_row_action(row::DestroyStart{}, kAfter);
    h.play.apply_row_action(row::BackCommand{}, kAfter);
    EXPECT_EQ(h.play.item_mode, 0u);
    EXPECT_EQ(h.play.holding, 1u);
    h.play.apply_row_action(row::BackCommand{}, kAfter);
    EXPECT_EQ(h.play.holding, 0u);
    EXPECT_EQ(h.play.panel_open, 1);
    h.play.apply_row_action(row::BackCommand{}, kAfter);
    EXPECT_EQ(h.play.panel_open, 0);
    EXPECT_TRUE(h.play.pending_actions.empty());
}

// An open on-screen keyboard takes Back first and leaves the panel standing. Without it, market,
// flight and chat close, while the characters panel stays open and raises `leave_request` instead.
TEST(PanelInput, BackClosesOrLeavesByPanel) {
    struct Case {
        const char* name;
        PanelKind panel;
        bool keyboard;
        std::uint8_t open;
        std::uint8_t leave;
        std::uint8_t keyboard_after;
    };
    const std::vector<Case> cases{
        {"market", panel_kind::Market{}, false, 0, 0, 0},
        {"flight", panel_kind::Flight{{4}}, false, 0, 0, 0},
        {"characters", panel_kind::Characters{}, false, 1, 1, 0},
        {"characters with keys", panel_kind::Characters{}, true, 1, 0, 0},
        {"chat", panel_kind::Chat{}, false, 0, 0, 0},
        {"chat with keys", panel_kind::Chat{}, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.play.panel = c.panel;
        f.play.keyboard_open = c.keyboard ? 1 : 0;
        f.play.rebuild_rows();
        // Starts away from 0 so that the reset of the focus can be seen.
        f.play.focus = 1;
        f.play.apply_row_action(row::BackCommand{}, kAfter);
        EXPECT_EQ(f.play.panel_open, c.open);
        EXPECT_EQ(f.play.leave_request, c.leave);
        EXPECT_EQ(f.play.keyboard_open, c.keyboard_after);
        // The chat panel is left out because its focus after Back is not part of this rule.
        if (!std::holds_alternative<panel_kind::Chat>(c.panel)) {
            EXPECT_EQ(f.play.focus, 0u);
        }
    }
}

TEST(PanelInput, RowsThatAreRequestsRegisterThem) {
    Fixture f;
    f.play.panel = panel_kind::Flight{{4, 9}};
    f.play.rebuild_rows();
    // The flight rows follow the order of the panel's list, so row 1 is destination 9. Taking it
    // also closes the panel.
    f.play.apply_row_action(f.play.rows[1].action, kAfter);
    EXPECT_EQ(f.sent(), (Sent{pi::TakeFlight{9}}));
    EXPECT_EQ(f.play.panel_open, 0);

    // Enter world selects the picked character, else the first one.
    Play play = Play::create({}, {});
    play.snapshot.characters = {Character{.id = 5, .name = "Ada"}, Character{.id = 6, .name = "Bo"}};
    play.selected_character = 6;
    // Moves the focus off the character rows; otherwise the focused character would win over
    // `selected_character`, as the check further down shows.
    play.focus = 3;
    play.rebuild_rows();
    play.characters_message = "deleted";
    play.pending_actions.clear();
    play.apply_row_action(row::EnterWorld{}, kAfter);
    ASSERT_EQ(play.pending_actions.size(), 1u);
    EXPECT_EQ(play.pending_actions[0].action, PlayIntent(pi::Select{6}));
    EXPECT_EQ(play.focus, 0u);
    EXPECT_FALSE(play.characters_message.has_value());
    // The focused character row wins.
    play.focus = 0;
    // Id 6 is still selected, but focus 0 is on Ada's row, so 5 is sent. The queue was not
    // cleared, which puts this action at index 1.
    play.apply_row_action(row::EnterWorld{}, kAfter);
    EXPECT_EQ(play.pending_actions[1].action, PlayIntent(pi::Select{5}));

    // With no one to pick nothing is sent.
    Play none = Play::create({}, {});
    none.pending_actions.clear();
    none.apply_row_action(row::EnterWorld{}, kAfter);
    EXPECT_TRUE(none.pending_actions.empty());
}

// `type_char` writes to a different text with different limits depending on the state: the new
// character's name by letters, the chat line by bytes. A refused name character leaves the name
// unchanged and raises `name_invalid`.
TEST(PanelInput, NamesTakeSixteenLettersAndChatLines255Bytes) {
    Play play = Play::create({}, {});
    for (const char32_t c : std::u32string(U"Abcdefghijklmnop")) play.type_char(c);
    EXPECT_EQ(play.name, "Abcdefghijklmnop");
    EXPECT_EQ(play.name_invalid, 0);
    play.type_char(U'q');
    EXPECT_EQ(play.name, "Abcdefghijklmnop");
    EXPECT_EQ(play.name_invalid, 1);

    struct Refused {
        char32_t c;
    };
    for (const Refused r : {Refused{U'7'}, Refused{U' '}, Refused{U'\u00E9'}, Refused{U'-'}}) {
        Play p = Play::create({}, {});
        p.type_char(r.c);
        EXPECT_EQ(p.name, "");
        EXPECT_EQ(p.name_invalid, 1);
    }

    Play chat = Play::create({}, {});
    chat.panel = panel_kind::Chat{};
    // Leaves room for exactly one two-byte letter: 253 + 2 = 255. The plain letter after it would
    // make 256 and is dropped, so a limit counted in characters would fail here.
    chat.edit_text = std::string(253, 'x');
    chat.type_char(U'\u00E9');  // two bytes: 255
    EXPECT_EQ(chat.edit_text.size(), 255u);
    chat.type_char(U'y');
    EXPECT_EQ(chat.edit_text.size(), 255u);
}

TEST(PanelInput, TheOnScreenKeyboardTypesAndDeletesWholeCharacters) {
    Play play = Play::create({}, {});
    play.snapshot.character = Character{};
    play.open_keyboard(std::string("h\u00E9"), true);
    EXPECT_TRUE(std::holds_alternative<panel_kind::Chat>(play.panel));
    EXPECT_EQ(play.keyboard_open, 1);
    // Guards the index on the next line; the keyboard must open with its focus on one of the keys.
    ASSERT_LT(play.focus, play.rows.size());
    EXPECT_TRUE(std::holds_alternative<row::KeyboardKey>(play.rows[play.focus].action));

    play.apply_row_action(row::KeyboardKey{U'!'}, kAfter);
    play.apply_row_action(row::KeyboardSpace{}, kAfter);
    EXPECT_EQ(play.edit_text, "h\u00E9! ");
    // Three deletions take the space, the exclamation mark and the two-byte letter in turn,
    // leaving "h". Deleting by bytes would leave half a letter.
    play.apply_row_action(row::KeyboardDelete{}, kAfter);
    play.apply_row_action(row::KeyboardDelete{}, kAfter);
    play.apply_row_action(row::KeyboardDelete{}, kAfter);
    EXPECT_EQ(play.edit_text, "h");
    play.apply_row_action(row::KeyboardCase{}, kAfter);
    EXPECT_EQ(play.keyboard_upper, 0);

    play.apply_row_action(row::KeyboardDone{}, kAfter);
    EXPECT_EQ(play.keyboard_open, 0);
    // Closing the keys replaces the rows, so the focus has to move with them: it lands on the send
    // row.
    EXPECT_TRUE(std::holds_alternative<row::ChatSend>(play.rows[play.focus].action));

    // A space opens no chat line.
    play.edit_text.clear();
    play.apply_row_action(row::KeyboardSpace{}, kAfter);
    EXPECT_EQ(play.edit_text, "");
    // The chat field shows and hides the keys.
    play.apply_row_action(row::ChatField{}, kAfter);
    EXPECT_EQ(play.keyboard_open, 1);

    // Without a character in play there is no chat.
    Play away = Play::create({}, {});
    // The request is ignored as a whole: the panel stays on the characters and the given text is
    // not taken over.
    away.open_keyboard(std::string("x"), true);
    EXPECT_TRUE(std::holds_alternative<panel_kind::Characters>(away.panel));
    EXPECT_EQ(away.edit_text, "");
}

// Each field is given a leftover value first, so that a missed reset shows. The error is the
// exception: it survives opening the characters panel and is cleared when the items panel opens.
TEST(PanelInput, OpeningThePlayPanelShowsItemsOnlyWithACharacterInPlay) {
    Play play = Play::create({}, {});
    play.panel_open = 0;
    play.snapshot.error = 61033;
    play.holding = 1;
    play.item_mode = 2;
    play.focus = 4;
    play.panel = panel_kind::Flight{{1}};
    play.open_play_panel();
    EXPECT_TRUE(std::holds_alternative<panel_kind::Characters>(play.panel));
    EXPECT_EQ(play.panel_open, 1);
    EXPECT_EQ(play.snapshot.error, 61033u);
    EXPECT_EQ(play.holding, 0u);
    EXPECT_EQ(play.item_mode, 0u);
    EXPECT_EQ(play.focus, 0u);

    play.snapshot.character = Character{};
    play.open_play_panel();
    EXPECT_TRUE(std::holds_alternative<panel_kind::Items>(play.panel));
    EXPECT_EQ(play.snapshot.error, 0u);
}

TEST(PanelInput, AResizeRebuildsTheItemsRowsOnlyWhenSomethingChanged) {
    Fixture f;
    f.play.relayout_if_resized({1280, 720}, 1.0f);
    EXPECT_EQ(f.play.layout_size, (std::array<float, 2>{1280, 720}));
    // Only the text scale differs from the previous call, with size and UI scale unchanged, and
    // that alone must trigger a rebuild of the items rows.
    f.play.hud_metrics.text_scale = 1.5f;
    f.play.relayout_if_resized({1280, 720}, 1.0f);
    EXPECT_FLOAT_EQ(f.play.text_scale, 1.5f);

    // Another panel keeps its rows' inputs until it rebuilds.
    f.play.panel = panel_kind::Chat{};
    f.play.hud_metrics.text_scale = 2.0f;
    f.play.relayout_if_resized({800, 600}, 2.0f);
    EXPECT_EQ(f.play.layout_size, (std::array<float, 2>{800, 600}));
    EXPECT_FLOAT_EQ(f.play.layout_ui_scale, 2.0f);
    // The size and UI scale are recorded for whichever panel is open, but `text_scale` belongs to
    // the rows as built. It stays at 1.5 because the chat rows were not rebuilt, even though the
    // HUD already asks for 2.0.
    EXPECT_FLOAT_EQ(f.play.text_scale, 1.5f);
}

TEST(PanelInput, TheDeletionSheetTakesSixteenPrintableCharacters) {
    Play play = Play::create({}, {});
    play.pending_deletion = PendingDeletion{"Ada", "", {}, 1, 2, 0, 1};
    // The tab, the newline, U+007F and U+0085 are control characters and are skipped one by one
    // without ending the input; the accented letter and the final space are kept.
    for (const char32_t c : std::u32string(U"\tde\nl\u00E9te\u007F\u0085 ")) play.type_char(c);
    EXPECT_EQ(play.pending_deletion->typed, "del\u00E9te ");
    for (int i = 0; i < 20; ++i) play.type_char(U'\U0001F600');
    std::size_t count = 0;
    // Counts characters by skipping UTF-8 continuation bytes. Seven are typed already, so 9 of the
    // 20 four-byte characters fit, which a byte limit of 16 would not allow.
    for (const unsigned char b : play.pending_deletion->typed) count += (b & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_EQ(count, 16u);

    // Only while the sheet asks for the word.
    play.pending_deletion->step = 2;
    const std::string before = play.pending_deletion->typed;
    play.type_char(U'x');
    EXPECT_EQ(play.pending_deletion->typed, before);
    // The refused letter must not fall through to the name field that the characters panel would
    // otherwise fill.
    EXPECT_EQ(play.name, "");
}

TEST(PanelInput, RemovingTheLastCharacterTakesAWholeSequence) {
    struct Case {
        std::string text;
        std::string left;
    };
    // Covers sequences of one to four bytes, and a one-byte letter in front of a longer sequence,
    // which must survive.
    for (const Case& c : {Case{"", ""}, Case{"a", ""}, Case{"ab", "a"}, Case{"a\u00E9", "a"},
                          Case{"a\U0001F600", "a"}, Case{"\u20AC\u20AC", "\u20AC"}}) {
        std::string text = c.text;
        remove_last_character(text);
        EXPECT_EQ(text, c.left);
    }
}

// The auction's sell page: the items panel picks the item to list and moves nothing.
struct SellFixture : Fixture {
    // Reaches the page through the same row action a player would use. The base fixture has
    // already opened the items panel, which the sell page relies on for picking.
    SellFixture() {
        play.market.panel.kind = 2;
        play.apply_row_action(row::MarketRow{market::MarketAction{market::MarketAction::SelectPage,
                                                                  {static_cast<std::uint8_t>(market::MarketPage::Sell), 0}}},
                              kAfter);
        play.outgoing_commands.clear();
    }
    // Finds the List row by its action, since its index depends on the rows built before it. Empty
    // when no such row exists, so callers check before using it.
    std::optional<std::uint64_t> list_row() const {
        for (std::size_t i = 0; i < play.rows.size(); ++i) {
            const auto* m = std::get_if<row::MarketRow>(&play.rows[i].action);
            if (m && m->action.kind == market::MarketAction::ListItem) return i;
        }
        return std::nullopt;
    }
};

// The gestures that elsewhere move, swap or use an item only change `held_item` here. An occupied
// target becomes the new pick, and an empty one leaves the old pick alone; nothing is queued.
TEST(PanelInput, TheSellPagePicksTheItemRatherThanMovingIt) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> held;
        std::function<void(Play&)> act;
        std::uint64_t picked;  // 0: nothing held afterwards
    };
    // The place is captured by value because the returned function runs later, after the argument
    // is gone.
    const auto slot = [](Place place) { return [place](Play& p) { p.apply_row_action(row::Slot{place}, kAfter); }; };
    const std::vector<Case> cases{
        {"a slot with nothing held", std::nullopt, slot({0, 1}), 2},
        {"another slot while holding", 1, slot({0, 1}), 2},
        {"the held item's own slot", 1, slot({0, 0}), 1},
        {"an empty slot keeps the pick", 1, slot({0, 4}), 1},
        {"dropped on another item", 1, [](Play& p) { p.drop_held_item(p.snapshot.items[0], {0, 1}, kAfter); }, 2},
        {"dropped on an empty slot", 1, [](Play& p) { p.drop_held_item(p.snapshot.items[0], {0, 4}, kAfter); }, 1},
        {"used", 1, [](Play& p) { p.use_held_item(p.snapshot.items[1], kAfter); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SellFixture f;
        ASSERT_TRUE(f.play.selling());
        if (c.held) f.hold(*c.held);
        // `hold` only writes the fields, so the rows are brought in line first. The second rebuild
        // after the act checks that the pick also survives one.
        f.play.rebuild_rows();
        c.act(f.play);
        f.play.rebuild_rows();
        EXPECT_TRUE(f.play.pending_actions.empty());
        EXPECT_EQ(f.play.holding, c.picked != 0 ? 1u : 0u);
        if (c.picked != 0) {
            EXPECT_EQ(f.play.held_item, c.picked);
        }
        EXPECT_EQ(f.play.item_mode, 0u);
    }
    // A slot activated on the sell page brings the focus to the List row.
    SellFixture f;
    f.play.apply_row_action(row::Slot{{0, 1}}, kAfter);
    ASSERT_TRUE(f.list_row().has_value());
    EXPECT_EQ(f.play.focus, *f.list_row());
}

// Close and Back differ while an item is held. Close shuts the panel at once, goes back to Browse
// and keeps the item in hand; Back only puts the item down and stays on the sell page.
TEST(PanelInput, LeavingTheSellPageReturnsToTheSearchAndBackDropsAnEdit) {
    using market::MarketPage;
    struct Case {
        const char* name;
        RowAction action;
        bool holding;
        MarketPage page;
        std::uint8_t open;
        std::uint64_t held_after;
    };
    const std::vector<Case> cases{
        {"close", row::Close{}, false, MarketPage::Browse, 0, 0},
        {"close while holding", row::Close{}, true, MarketPage::Browse, 0, 1},
        {"back with nothing held", row::BackCommand{}, false, MarketPage::Browse, 0, 0},
        {"back while holding puts the item back", row::BackCommand{}, true, MarketPage::Sell, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SellFixture f;
        if (c.holding) f.hold(1);
        f.play.apply_row_action(c.action, kAfter);
        EXPECT_EQ(f.play.market.page, c.page);
        EXPECT_EQ(f.play.panel_open, c.open);
        EXPECT_EQ(f.play.holding, c.held_after);
        EXPECT_EQ(f.play.selling(), c.page == MarketPage::Sell);
    }

    // A price typed on the keys and taken back with Back: the field keeps its old text and
    // the picked item stays.
    SellFixture f;
    f.hold(1);
    f.play.apply_row_action(row::MarketRow{market::MarketAction{market::MarketAction::EditField, {market::field::kStart, 0}}},
                            kAfter);
    ASSERT_EQ(f.play.form_field, market::field::kStart);
    // The price is typed on the chat panel, with `form_field` telling it apart from a chat line.
    // The panel change must not drop the picked item.
    EXPECT_TRUE(std::holds_alternative<panel_kind::Chat>(f.play.panel));
    EXPECT_EQ(f.play.holding, 1u);
    f.play.type_char(U'9');
    f.play.apply_row_action(row::BackCommand{}, kAfter);
    EXPECT_EQ(f.play.form_field, kNoFormField);
    // The typed 9 lived only in the edit, so the field still has the 10 it held before.
    EXPECT_EQ(f.play.market.fields[market::field::kStart], "10");
    EXPECT_TRUE(f.play.selling());
    EXPECT_EQ(f.play.holding, 1u);

    // Done keeps the typed price and goes back to the items.
    f.play.apply_row_action(row::MarketRow{market::MarketAction{market::MarketAction::EditField, {market::field::kStart, 0}}},
                            kAfter);
    f.play.type_char(U'7');
    f.play.apply_row_action(row::ChatSend{}, kAfter);
    // The result is 7 and not 107: the old text is replaced by what is typed, not extended.
    EXPECT_EQ(f.play.market.fields[market::field::kStart], "7");
    EXPECT_TRUE(f.play.selling());
}

// The subject and body limits come from the panel's own settings, the others are fixed per field.
// Each is tried on both ways of typing: in place on the market panel, and on the chat panel
// through `form_field`.
TEST(PanelInput, AMarketFieldTakesCharactersUpToItsLimit) {
    struct Case {
        std::uint8_t key;
        std::size_t limit;
    };
    for (const Case& c : {Case{market::field::kRecipient, 48}, Case{market::field::kSearch, 48},
                          Case{market::field::kSubject, 30}, Case{market::field::kBody, 120},
                          Case{market::field::kCoin, 19}, Case{market::field::kStart, 19}, Case{market::field::kQuantity, 19}}) {
        SCOPED_TRACE(static_cast<int>(c.key));
        for (const bool keys : {false, true}) {
            Fixture f;
            f.play.market.panel.subject_chars = 30;
            f.play.market.panel.body_chars = 120;
            f.play.panel = keys ? PanelKind{panel_kind::Chat{}} : PanelKind{panel_kind::Market{}};
            f.play.market.editing = !keys;
            f.play.form_field = c.key;
            // A two-byte letter counts as one character.
            for (std::size_t i = 0; i + 1 < c.limit; ++i) f.play.type_char(U'5');
            // Fills the last place: for a limit of 48, 47 digits and this letter make 48
            // characters but 49 bytes. The 6 after it must be refused, and a byte limit would
            // already have refused the letter.
            f.play.type_char(U'\u00e9');
            f.play.type_char(U'6');
            EXPECT_EQ(f.play.edit_text, std::string(c.limit - 1, '5') + "\xc3\xa9");
        }
    }
}

}  // namespace
}  // namespace qm::play
