// test-labels: play_state verification
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/play/play.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;
using settings::Control;

constexpr std::uint32_t kSource = 31;

// The vocabulary's panel commands.
constexpr std::uint32_t kNext = 1, kPrevious = 2, kConfirm = 3, kBack = 4, kUp = 5, kDown = 6, kLeft = 7,
                        kRight = 8, kSubmit = 9, kInsert = 10, kBackspace = 11, kHarvest = 51, kLookNext = 87;

Play chat_with_keys() {
    Play play = Play::create({}, {});
    play.snapshot.character = Character{};
    play.open_keyboard(std::nullopt, true);
    play.pending_actions.clear();
    return play;
}

TEST(PanelCommands, FocusMovesFollowTheLinksAndWrap) {
    // Chat with keys: Close, the chat line, Send, 48 keys from row 3, then the four commands.
    struct Step {
        std::uint64_t from;
        std::uint32_t command;
        std::uint64_t to;
    };
    const std::vector<Step> steps{
        {0, kPrevious, 54},   // wraps to the last row
        {54, kNext, 0},       // and back
        {3, kUp, 2},          // the first line of keys sits under Send
        {2, kDown, 3},
        {3, kDown, 13},
        {13, kLeft, 12},
        {12, kRight, 13},
        {50, kDown, 53},      // the last key of the last line drops onto delete
        {51, kUp, 43},        // case goes up to the last line's first key
        {51, kDown, 52},      // and down to the text row, the space key
        {9, kConfirm + 100, 9},  // not a move
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.from << " by " << s.command);
        Play play = chat_with_keys();
        ASSERT_EQ(play.rows.size(), 55u);
        play.focus = s.from;
        play.hovering = 1;
        play.panel_command(s.command, std::nullopt, Control::keyboard_down, kSource);
        EXPECT_EQ(play.focus, s.to);
        if (s.from != s.to) {
            EXPECT_EQ(play.hovering, 0u);
        }
    }
}

TEST(PanelCommands, ConfirmActivatesTheFocusedRowAndNothingPastTheEnd) {
    Play play = Play::create({}, {});
    play.panel = panel_kind::Flight{{4, 9}};
    play.rebuild_rows();
    play.pending_actions.clear();

    play.focus = 7;
    play.panel_command(kConfirm, std::nullopt, Control::gamepad_confirm, kSource);
    EXPECT_TRUE(play.pending_actions.empty());
    EXPECT_EQ(play.panel_open, 1);

    play.focus = 1;
    play.panel_command(kSubmit, std::nullopt, Control::keyboard_enter, kSource);
    ASSERT_EQ(play.pending_actions.size(), 1u);
    EXPECT_EQ(play.pending_actions[0].action, PlayIntent(pi::TakeFlight{9}));
    EXPECT_EQ(play.pending_actions[0].after, kSource);
    EXPECT_EQ(play.panel_open, 0);
}

TEST(PanelCommands, EnterOnTheNameFieldIsNotTheRowsOwnActivation) {
    struct Case {
        Control control;
        std::uint8_t keyboard_after;
    };
    // A gamepad's confirm opens the keys; the keyboard's Enter submits the form instead.
    for (const Case c : {Case{Control::gamepad_confirm, 1}, Case{Control::remote_confirm, 1},
                         Case{Control::keyboard_enter, 0}, Case{Control::keyboard_space, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.control));
        Play play = Play::create({}, {});
        for (std::size_t i = 0; i < play.rows.size(); ++i) {
            if (std::holds_alternative<row::NameField>(play.rows[i].action)) play.focus = i;
        }
        play.panel_command(kConfirm, std::nullopt, c.control, kSource);
        EXPECT_EQ(play.keyboard_open, c.keyboard_after);
    }
}

// With ten characters the keyboard's Enter on the name field creates nothing and moves
// nothing, whether the name was typed on the list or in the field a click opened: the character
// picked before stays the one Enter world enters.
TEST(PanelCommands, EnterOnTheNameFieldWithTenCharactersChangesNothing) {
    constexpr std::array<float, 2> kSurface{1280.0f, 1800.0f};  // the whole card in view
    for (const bool clicked : {false, true}) {
        SCOPED_TRACE(clicked ? "typed in the field a click opened" : "typed on the list");
        Play play = Play::create({}, {});
        wire::PlayEvent ten;
        ten.press = 1;
        for (std::int64_t id = 1; id <= 10; ++id) ten.characters.push_back(Character{.id = id, .name = "Cara"});
        play.apply_play_event(ten);
        play.pending_actions.clear();
        // The third character, picked by moving the focus onto it.
        play.panel_command(kDown, std::nullopt, Control::keyboard_down, kSource);
        play.panel_command(kDown, std::nullopt, Control::keyboard_down, kSource);
        ASSERT_EQ(play.selected_character, std::optional<std::uint64_t>(3));
        if (clicked) {
            play.draw_panel(kSurface, 1.0f);
            std::optional<std::array<float, 2>> at;
            for (const auto& [index, rect] : play.panel_frame(kSurface, 1.0f)) {
                if (std::holds_alternative<row::NameField>(play.rows[index].action)) {
                    at = std::array<float, 2>{rect.x + rect.width / 2, rect.y + rect.height / 2};
                }
            }
            ASSERT_TRUE(at.has_value());
            ASSERT_TRUE(play.row_at(*at).has_value()) << (*at)[0] << "," << (*at)[1];
            play.panel_press(*at);
            play.pointer_release(*at, kSource, false);
            ASSERT_EQ(play.editing, 1);
        }
        play.panel_command(kInsert, std::string("Bo"), Control::keyboard_walk, kSource);
        ASSERT_TRUE(std::holds_alternative<row::NameField>(play.rows[play.focus].action));
        const std::uint64_t focus = play.focus;
        const std::size_t rows = play.rows.size();

        play.panel_command(kSubmit, std::nullopt, Control::keyboard_enter, kSource);
        EXPECT_TRUE(play.pending_actions.empty());
        EXPECT_EQ(play.focus, focus);
        EXPECT_EQ(play.rows.size(), rows);
        EXPECT_EQ(play.editing, clicked ? 1 : 0);
        EXPECT_EQ(play.name, "Bo");
        EXPECT_EQ(play.selected_character, std::optional<std::uint64_t>(3));
        play.apply_row_action(row::EnterWorld{}, kSource);
        ASSERT_EQ(play.pending_actions.size(), 1u);
        EXPECT_EQ(play.pending_actions[0].action, PlayIntent(pi::Select{3}));
    }
}

TEST(PanelCommands, BackAppliesTheBackRow) {
    Play play = chat_with_keys();
    play.panel_command(kBack, std::nullopt, Control::keyboard_escape, kSource);
    EXPECT_EQ(play.keyboard_open, 0);
    EXPECT_EQ(play.panel_open, 1);
    play.panel_command(kBack, std::nullopt, Control::gamepad_back, kSource);
    EXPECT_EQ(play.panel_open, 0);
}

TEST(PanelCommands, TypedTextGoesToTheOpenPanelsText) {
    // In the characters panel the name takes letters and the focus goes to the name field.
    Play play = Play::create({}, {});
    play.focus = 0;
    play.panel_command(kInsert, std::string("Al"), Control::keyboard_walk, kSource);
    EXPECT_EQ(play.name, "Al");
    ASSERT_LT(play.focus, play.rows.size());
    EXPECT_TRUE(std::holds_alternative<row::NameField>(play.rows[play.focus].action));
    play.panel_command(kBackspace, std::nullopt, Control::keyboard_walk, kSource);
    EXPECT_EQ(play.name, "A");

    // With the keys shown the focus stays on them.
    Play keys = Play::create({}, {});
    keys.keyboard_open = 1;
    keys.rebuild_rows();
    keys.focus = 30;
    keys.panel_command(kInsert, std::string("B"), Control::keyboard_walk, kSource);
    EXPECT_EQ(keys.name, "B");
    EXPECT_EQ(keys.focus, 30u);

    // Chat drops control characters and keeps the rest.
    Play chat = chat_with_keys();
    chat.panel_command(kInsert, std::string("hi\tthere\x7F \xC2\x85!"), Control::keyboard_walk, kSource);
    EXPECT_EQ(chat.edit_text, "hithere !");
    chat.panel_command(kBackspace, std::nullopt, Control::keyboard_walk, kSource);
    EXPECT_EQ(chat.edit_text, "hithere ");

    // The items panel takes no text.
    Play items = Play::create({}, {});
    items.snapshot.character = Character{};
    items.open_play_panel();
    items.name = "Al";
    items.panel_command(kInsert, std::string("x"), Control::keyboard_walk, kSource);
    items.panel_command(kBackspace, std::nullopt, Control::keyboard_walk, kSource);
    EXPECT_EQ(items.name, "Al");
    EXPECT_EQ(items.name_invalid, 0);
}

TEST(PanelCommands, TheDeletionSheetTakesTextAndLosesWholeCharacters) {
    Play play = Play::create({}, {});
    play.pending_deletion = PendingDeletion{"Ada", "", {}, 1, 2, 0, 1};
    play.panel_command(kInsert, std::string("de\nl\xF0\x9F\x98\x80"), Control::keyboard_walk, kSource);
    EXPECT_EQ(play.pending_deletion->typed, "del\xF0\x9F\x98\x80");
    play.panel_command(kBackspace, std::nullopt, Control::keyboard_walk, kSource);
    EXPECT_EQ(play.pending_deletion->typed, "del");
    EXPECT_EQ(play.name, "");

    // At the other steps the text stands.
    play.pending_deletion->step = 4;
    play.panel_command(kBackspace, std::nullopt, Control::keyboard_walk, kSource);
    play.panel_command(kInsert, std::string("x"), Control::keyboard_walk, kSource);
    EXPECT_EQ(play.pending_deletion->typed, "del");
}

TEST(PanelCommands, PickHarvestsTheFirstOfferedPlant) {
    Play play = Play::create({}, {});
    play.pending_actions.clear();
    play.panel_command(kHarvest, std::nullopt, Control::keyboard_e, kSource);
    EXPECT_TRUE(play.pending_actions.empty());

    play.plants = {812, 813};
    play.panel_command(kHarvest, std::nullopt, Control::keyboard_e, kSource);
    ASSERT_EQ(play.pending_actions.size(), 1u);
    EXPECT_EQ(play.pending_actions[0].action, PlayIntent(pi::Harvest{812}));
    EXPECT_EQ(play.pending_actions[0].after, kSource);
}

TEST(PanelCommands, EveryCommandEndsWithFreshRows) {
    // Rows that a change elsewhere made stale are rebuilt even by a command that does nothing.
    Play play = Play::create({}, {});
    play.snapshot.characters = {Character{.id = 5, .name = "Ada"}};
    for (const std::uint32_t c : {kLookNext, 40u, kConfirm}) {
        SCOPED_TRACE(c);
        play.focus = 100;
        play.snapshot.characters.push_back(Character{.id = 6 + c, .name = "Bo"});
        play.panel_command(c, std::nullopt, Control::keyboard_walk, kSource);
        EXPECT_EQ(play.rows[1].label, "Bo");
        play.snapshot.characters.pop_back();
    }
}

}  // namespace
}  // namespace qm::play
