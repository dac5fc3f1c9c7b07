// test-labels: play_state
#include <gtest/gtest.h>

#include <vector>

#include "qm_client/play/play.hpp"

namespace qm::play {
namespace {

// A list panel whose first rows are characters to pick and a closing row, then a row of
// another kind.
struct SheetInputTest : ::testing::Test {
    // The rows are made by hand and never rebuilt, because a rebuild would replace them with the
    // real rows of the flight panel.
    Play play = Play::create({}, {});

    void SetUp() override {
        play.panel_open = 1;
        play.panel = panel_kind::Flight{};
        play.rows.clear();
        for (const std::int64_t id : {11, 12, 13}) play.rows.push_back(PanelRow{.action = PlayIntent{play_intent::Select{id}}});
        play.rows.push_back(PanelRow{.action = row::Close{}});
        play.rows.push_back(PanelRow{.action = row::Back{}});
        play.focus = 0;
    }
    void lines(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) play.hud.chat.lines.push_back(ChatLine{.text = "line"});
    }
};

// Three picking rows and the closing row make four; the Back row ends the count. In the last case
// Back comes first, so the Close behind it is not counted.
TEST_F(SheetInputTest, TheLeadingListCountsItsPickingAndClosingRows) {
    EXPECT_EQ(count_leading_kinds(play.rows), 4u);
    EXPECT_EQ(count_leading_kinds({}), 0u);
    std::vector<PanelRow> other{PanelRow{.action = row::Back{}}, PanelRow{.action = row::Close{}}};
    EXPECT_EQ(count_leading_kinds(other), 0u);
}

// Four steps of 0.25 add up to exactly 1, so the focus moves at steps 4 and 8 and ends on row 2,
// character 13. The amount of 3 then moves one row, onto Close, which names no character, so the
// pick stays 13.
TEST_F(SheetInputTest, SmallStepsAddUpAndABigOneMovesOneRow) {
    for (int step = 1; step <= 8; ++step) {
        play.sheet_input(0.25f);
        EXPECT_EQ(play.focus, static_cast<std::uint64_t>(step / 4)) << "after step " << step;
    }
    EXPECT_EQ(play.selected_character, 13u);
    play.sheet_input(3.0f);
    EXPECT_EQ(play.focus, 3u);
    play.sheet_input(-3.0f);
    EXPECT_EQ(play.focus, 2u);
    EXPECT_EQ(play.selected_character, 13u);
}

// The list is rows 0 to 3. From focus 4 the step first clamps to 3 and then moves up, which gives
// 2.
TEST_F(SheetInputTest, TheFocusStopsAtBothEndsOfTheList) {
    play.focus = 3;
    play.sheet_input(1.0f);
    EXPECT_EQ(play.focus, 3u) << "the row after the list is never reached";
    play.focus = 0;
    play.sheet_input(-1.0f);
    EXPECT_EQ(play.focus, 0u);
    // A focus past the list is first brought back into it.
    play.focus = 4;
    play.sheet_input(-1.0f);
    EXPECT_EQ(play.focus, 2u);
}

// The zero amount is tried while the flight list could still move, so it is not the items panel
// that stops it.
TEST_F(SheetInputTest, TheItemsPanelAndAZeroAmountIgnoreTheWheel) {
    play.sheet_input(0.0f);
    play.panel = panel_kind::Items{};
    play.sheet_input(1.0f);
    EXPECT_EQ(play.focus, 0u);
}

// The box covers x from 100 to 300 and y from 100 to 200, so the first pointer, at x 50, lies left
// of it. The lines are needed because an empty chat does not scroll.
TEST_F(SheetInputTest, WithThePanelClosedOnlyTheChatBoxUnderThePointerScrolls) {
    play.panel_open = 0;
    play.hud.chat.shown = true;
    play.hud.chat.rect = ui::Rect{100.0f, 100.0f, 200.0f, 100.0f};
    lines(5);
    play.pointer = {50.0f, 150.0f};
    play.sheet_input(1.0f);
    EXPECT_EQ(play.hud.chat.scroll_back, 0u);
    EXPECT_EQ(play.focus, 0u);
    struct Case {
        float x, y;
        bool scrolls;
    };
    // Left and top edges belong to the box, right and bottom ones do not.
    const Case cases[] = {{100.0f, 100.0f, true}, {299.9f, 199.9f, true}, {300.0f, 150.0f, false}, {150.0f, 200.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        // Cleared for each case, since a scroll left over from the one before would hide a miss.
        play.hud.chat.scroll_back = 0;
        play.pointer = {c.x, c.y};
        play.sheet_input(1.0f);
        EXPECT_EQ(play.hud.chat.scroll_back, c.scrolls ? 1u : 0u);
    }
}

// One `PickPeople` row is enough to make the panel count as the characters card. With both scales
// at 1 a step is 44, so an amount of 2 gives 88, while scrolling up from 0 stays at 0. The focus
// does not move.
TEST_F(SheetInputTest, TheCharactersCardScrollsFromZeroUp) {
    play.rows.insert(play.rows.begin(), PanelRow{.action = row::PickPeople{}});
    play.text_scale = 1.0f;
    play.hud_metrics.ui_scale = 1.0f;  // the card is drawn at the text scale times the interface scale
    play.focus = 2;
    play.hovering = 1;
    play.sheet_input(-1.0f);
    EXPECT_EQ(play.characters_scroll, 0.0f);
    play.sheet_input(2.0f);
    EXPECT_EQ(play.characters_scroll, 88.0f);
    EXPECT_EQ(play.last_focused_row, 2u);
    EXPECT_EQ(play.hovering, 0u);
    EXPECT_EQ(play.focus, 2u);
}

TEST_F(SheetInputTest, AnOpenTalkScrollsItsListUnderThePointerElseItsMainArea) {
    // The main area shows 200 of 1000 (a step of 0.6 x 200); the list 100 of 400 (a step of 60).
    struct Case {
        const char* what;
        std::array<float, 2> pointer;
        float list_content;
        float body_content;
        float unit;
        float list_from, body_from;
        float amount;
        float list, body;
    };
    // The expected steps are the larger of 0.6 of the visible height and 44 units. At unit 3 that
    // is 132 instead of 120 for the main area, and half of 132, so 66, for the list. The ends are
    // content less view: 400 - 100 = 300 for the list, where 280 + 60 stops, and 1000 - 200 = 800
    // for the main area, where 700 + 120 stops. Unlike the chat box, the list includes its right
    // and bottom edges.
    const Case cases[] = {
        {"over the list", {50.0f, 50.0f}, 400.0f, 1000.0f, 1.0f, 0.0f, 0.0f, 1.0f, 60.0f, 0.0f},
        {"on the list's far corner", {210.0f, 120.0f}, 400.0f, 1000.0f, 1.0f, 0.0f, 0.0f, 1.0f, 60.0f, 0.0f},
        {"past the list's corner", {210.5f, 120.0f}, 400.0f, 1000.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 120.0f},
        {"a list that fits scrolls the main area", {50.0f, 50.0f}, 100.0f, 1000.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
         120.0f},
        {"the list stops at its end", {50.0f, 50.0f}, 400.0f, 1000.0f, 1.0f, 280.0f, 0.0f, 1.0f, 300.0f, 0.0f},
        {"the list stops at its top", {50.0f, 50.0f}, 400.0f, 1000.0f, 1.0f, 30.0f, 0.0f, -1.0f, 0.0f, 0.0f},
        {"the main area stops at its end", {250.0f, 150.0f}, 400.0f, 1000.0f, 1.0f, 0.0f, 700.0f, 1.0f, 0.0f, 800.0f},
        {"a main area that fits never scrolls", {250.0f, 150.0f}, 400.0f, 150.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
         0.0f},
        {"a large scale steps by 44 units", {250.0f, 150.0f}, 400.0f, 1000.0f, 3.0f, 0.0f, 0.0f, 1.0f, 0.0f, 132.0f},
        {"over the list at that scale", {50.0f, 50.0f}, 400.0f, 1000.0f, 3.0f, 0.0f, 0.0f, 0.5f, 66.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        townsfolk::Townsfolk& t = play.townsfolk;
        t.panel_open = true;
        t.layout.body_view = ui::Rect{0.0f, 0.0f, 300.0f, 200.0f};
        t.layout.body_content_height = c.body_content;
        t.layout.transcript_present = true;
        t.layout.transcript_view = ui::Rect{10.0f, 20.0f, 200.0f, 100.0f};
        t.layout.transcript_content_height = c.list_content;
        t.layout.unit = c.unit;
        // Both offsets are set for each case because the same `play` serves the whole table.
        t.transcript_scroll = c.list_from;
        t.body_scroll = c.body_from;
        play.pointer = c.pointer;
        play.sheet_input(c.amount);
        EXPECT_FLOAT_EQ(t.transcript_scroll, c.list);
        EXPECT_FLOAT_EQ(t.body_scroll, c.body);
        // The talk takes the wheel: the list panel under it keeps its focus.
        EXPECT_EQ(play.focus, 0u);
    }
}

}  // namespace
}  // namespace qm::play
