// test-labels: play_state
#include <gtest/gtest.h>

#include <vector>

#include "qm_client/play/play.hpp"

namespace qm::play {
namespace {

// A list panel whose first rows are characters to pick and a closing row, then a row of
// another kind.
struct SheetInputTest : testing::Test {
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

TEST_F(SheetInputTest, TheLeadingListCountsItsPickingAndClosingRows) {
    EXPECT_EQ(count_leading_kinds(play.rows), 4u);
    EXPECT_EQ(count_leading_kinds({}), 0u);
    std::vector<PanelRow> other{PanelRow{.action = row::Back{}}, PanelRow{.action = row::Close{}}};
    EXPECT_EQ(count_leading_kinds(other), 0u);
}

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

TEST_F(SheetInputTest, TheItemsPanelAndAZeroAmountIgnoreTheWheel) {
    play.sheet_input(0.0f);
    play.panel = panel_kind::Items{};
    play.sheet_input(1.0f);
    EXPECT_EQ(play.focus, 0u);
}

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
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        play.hud.chat.scroll_back = 0;
        play.pointer = {c.x, c.y};
        play.sheet_input(1.0f);
        EXPECT_EQ(play.hud.chat.scroll_back, c.scrolls ? 1u : 0u);
    }
}

TEST_F(SheetInputTest, TheCharactersCardScrollsFromZeroUp) {
    play.rows.insert(play.rows.begin(), PanelRow{.action = row::PickPeople{}});
    play.text_scale = 1.0f;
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

}  // namespace
}  // namespace qm::play
