// test-labels: panes
#include "qm_client/panes/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qm_client/panes/testing/fixed_measure.hpp"
#include "qm_client/panes/updates.hpp"

namespace qm::pane {
namespace {

using testing::list;
using testing::TestItem;
using Content = PaneContent<TestItem>;
using Row = PaneRow<TestItem>;

Row list_item(std::string name, int id = 0) {
    row::ListItem<TestItem> r{.name = std::move(name)};
    // Id 0 means "no item", so the slot stays empty and row_item gives none for the row.
    if (id != 0) r.item = TestItem{id};
    return r;
}
Row button(int id) { return row::Button<TestItem>{"Go", TestItem{id}}; }

// Row tops and heights relative to the list's top at scroll 0.
std::vector<std::array<float, 2>> spans(const PaneLayout<TestItem>& layout) {
    std::vector<std::array<float, 2>> out;
    // Only the top is made relative. Layout rects are in window pixels, so the title area above
    // the viewport would otherwise shift every number.
    for (const auto& box : layout.rows) out.push_back({box.rect[1] - layout.viewport[1], box.rect[3]});
    return out;
}

// gtest builds a new fixture for each test, so a test may change context_ freely. Within one test
// the changes stay from case to case.
class PaneLayoutTest : public ::testing::Test {
  protected:
    testing::FixedMeasure measure_;
    PaneContext context_ = testing::desktop_context();
};

// The first case adds up as 40 + 40 = 80, a gap of 8 to the caption at 88, its 18 + 6 = 24 down to
// 112, then gaps of 8 to 120 and 168.
TEST_F(PaneLayoutTest, RowsStackWithGapsExceptBetweenListItems) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::array<float, 2>> spans;
    };
    const std::vector<Case> cases{
        {"list items touch; a caption after one is 6s taller and 8s apart",
         {list_item("a"), list_item("b"), row::Caption{"Head"}, list_item("c"), button(1)},
         {{0, 40}, {40, 40}, {88, 24}, {120, 40}, {168, 40}}},
        {"a first caption is 18e", {row::Caption{"Head"}, row::Progress{0.5f}}, {{0, 18}, {26, 4}}},
        {"a tab row without options", {Row{row::Tabs<TestItem>{{}, TestItem{1}, 0}}}, {{0, 36}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaneLayout<TestItem> layout = build_list_pane(list(c.rows), context_, 0);
        EXPECT_EQ(spans(layout), c.spans);
        // No gap follows the last row: the first case ends at 168 + 40 = 208.
        EXPECT_FLOAT_EQ(layout.content_height, c.spans.back()[0] + c.spans.back()[1]);
        for (const auto& box : layout.rows) {
            // box.row is the index into the content's rows, so it leads from a box back to the row
            // that made it.
            if (std::holds_alternative<row::Tabs<TestItem>>(c.rows[box.row])) {
                EXPECT_TRUE(box.parts.empty());
            }
        }
    }
}

TEST_F(PaneLayoutTest, ACardWithoutRowsIsItsChromeTall) {
    // Title 22e (one line), chrome K = 14s + 22e + 8s + 14s = 58, centred in the area.
    struct Case {
        float area_height;
        float height;
    };
    // In the 600-px area the card's top is (600 - 58) / 2 = 271. The 40-px area is lower than the
    // chrome, so the card takes the area's height and its top is 0.
    for (const Case c : {Case{600, 58}, Case{40, 40}}) {
        SCOPED_TRACE(c.area_height);
        context_.area = {0, 0, 800, c.area_height};
        Content card;
        card.title = "Ask";
        card.card = true;
        const PaneLayout<TestItem> layout = build_list_pane(card, context_, 0);
        EXPECT_TRUE(layout.rows.empty());
        // The width is 360 here whatever content.width says, so x is (800 - 360) / 2 = 220.
        EXPECT_EQ(layout.pane, (Rect{220, (c.area_height - c.height) / 2, 360, c.height}));
        EXPECT_EQ(layout.viewport[3], 0.0f);
        EXPECT_EQ(layout.content_height, 0.0f);
        EXPECT_FALSE(layout.back_item);
    }
}

TEST_F(PaneLayoutTest, TileGridsFillTheirColumnsAndKeepOneTileHeightWhenEmpty) {
    // Inner width 122: floor((8 + 122) / 56) = 2 columns of 48-px tiles.
    struct Case {
        std::size_t tiles;
        float height;
        std::size_t columns;
    };
    // Five tiles in two columns make three rows: 3 * 48 + 2 * 8 = 160. One tile and no tile both
    // give 48, so an empty grid does not collapse.
    for (const Case c : {Case{5, 2 * 8 + 3 * 48, 2}, Case{0, 48, 0}, Case{1, 48, 1}}) {
        SCOPED_TRACE(c.tiles);
        row::TileGrid<TestItem> grid{std::vector<row::Tile>(c.tiles), TestItem{1}, 0};
        const PaneLayout<TestItem> layout = build_list_pane(list({grid}, 150), context_, 0);
        const auto& box = layout.rows.at(0);
        EXPECT_FLOAT_EQ(box.rect[3], c.height);
        // This has to be an ASSERT, because the parts are indexed below.
        ASSERT_EQ(box.parts.size(), c.tiles);
        if (c.tiles == 5) {
            EXPECT_FLOAT_EQ(box.parts[1][0] - box.parts[0][0], 56);  // 8s + c
            EXPECT_FLOAT_EQ(box.parts[4][0], box.parts[0][0]);       // the third row starts over
            // Two rows down, each 48 + 8.
            EXPECT_FLOAT_EQ(box.parts[4][1] - box.rect[1], 112);
        }
    }
}

// The options stack when their summed width is too large, not when a single one is: 174 fits in
// 348, but 3 * 174 = 522 does not.
TEST_F(PaneLayoutTest, OptionsTooWideForTheRowAreListedUnderTheName) {
    // Each option: 20 bytes x 7.5 + 24 = 174 px; three of them pass IW - 24s = 348.
    const std::string wide(20, 'o');
    row::Choice<TestItem> choice{"Pick", {wide, wide, wide}, TestItem{1}, 0};
    const PaneLayout<TestItem> listed = build_list_pane(list({choice}), context_, 0);
    const auto& box = listed.rows.at(0);
    EXPECT_TRUE(box.stacked);
    // The options start 32 below the row's top and take 96, which leaves 8 under them: 136 in all.
    EXPECT_FLOAT_EQ(box.rect[3], 3 * 32 + 20 + 20);
    ASSERT_EQ(box.parts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The pane starts at 200; 14 of padding and 12 inside the row make the 26.
        EXPECT_EQ(box.parts[i], (Rect{200 + 26, box.rect[1] + 32 + 32.0f * static_cast<float>(i), 348, 32}));
    }
    // Two short options sit side by side and end 12s before the row's right edge.
    choice.options = {"Off", "On"};
    const PaneLayout<TestItem> beside = build_list_pane(list({choice}), context_, 0);
    const auto& side = beside.rows.at(0);
    EXPECT_FALSE(side.stacked);
    ASSERT_EQ(side.parts.size(), 2u);
    EXPECT_FLOAT_EQ(side.parts[1][0] + side.parts[1][2], side.rect[0] + side.rect[2] - 12);
    // The options touch: the first ends where the second begins.
    EXPECT_FLOAT_EQ(side.parts[0][0] + side.parts[0][2], side.parts[1][0]);
}

TEST_F(PaneLayoutTest, TheScrollIsClampedWhilePlacing) {
    // 20 buttons: 952 px of rows in a 524-px viewport, so 428 px of scroll at most.
    std::vector<Row> rows;
    for (int i = 1; i <= 20; ++i) rows.push_back(button(i));
    const Content content = list(rows);
    struct Case {
        float scroll;
        float shift;
    };
    // NaN fails every comparison, so std::clamp would hand it on and every row top would become
    // NaN. It has to count as 0.
    for (const Case c : {Case{1e6f, 428}, Case{100, 100}, Case{-5, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.scroll);
        const PaneLayout<TestItem> layout = build_list_pane(content, context_, c.scroll);
        EXPECT_FLOAT_EQ(layout.viewport[3], 524);
        // The row rects already contain the scroll, while the viewport stays put. At most, the
        // first row sits 428 px above the viewport's top.
        EXPECT_FLOAT_EQ(layout.rows.at(0).rect[1], layout.viewport[1] - c.shift);
    }
}

// Only the portrait case shrinks the pane to its content, 76 of chrome plus one 40-px button. The
// other two keep the area's full 600 px, although they hold the same row.
TEST_F(PaneLayoutTest, TheBackButtonAndThePortraitDeviceWidth) {
    Content content = list({button(1)}, 300);
    content.back = PaneBack<TestItem>{"Back", TestItem{9}};
    struct Case {
        const char* name;
        std::uint8_t device_class;
        std::uint8_t input_kind;
        std::array<float, 2> window;
        Rect pane;
        float back_width;
    };
    const std::vector<Case> cases{
        {"a mouse: the label and 24s", 0, 0, {800, 600}, {250, 0, 300, 600}, 24 + 4 * 7.5f},
        {"touch: a square of the title height", 0, 3, {800, 600}, {250, 0, 300, 600}, 40},
        {"a portrait device: the whole width, the rows' height", 2, 0, {400, 800}, {0, 0, 400, 76 + 40}, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all of these fields, since context_ still holds the values of the case
        // before.
        context_.device_class = c.device_class;
        context_.input_kind = c.input_kind;
        context_.window = c.window;
        context_.area = {0, 0, c.window[0], c.window[1]};
        const PaneLayout<TestItem> layout = build_list_pane(content, context_, 0);
        EXPECT_EQ(layout.pane, c.pane);
        // The button keeps 14 px to the pane's right edge, so its left edge follows from its
        // width: 250 + 300 - 14 - 54 = 482 with a mouse, 496 with touch.
        EXPECT_EQ(layout.back_rect,
                  (Rect{c.pane[0] + c.pane[2] - 14 - c.back_width, c.pane[1] + 14, c.back_width, 40}));
        // An empty slot never equals a plain item, so this also checks that the slot is filled.
        EXPECT_EQ(layout.back_item, TestItem{9});
    }
}

TEST_F(PaneLayoutTest, NaNSizesLayOutWithoutFailing) {
    // units_of multiplies by the scale, so s and e both become NaN. Converting a NaN column count
    // to an integer is undefined in C++, which makes the tile grid the delicate row here.
    context_.scale = std::numeric_limits<float>::quiet_NaN();
    row::TileGrid<TestItem> grid{std::vector<row::Tile>(3), TestItem{1}, 0};
    const PaneLayout<TestItem> layout =
        build_list_pane(list({grid, list_item("a b c"), row::Note{"words here", 0}}), context_, 5);
    // Only the counts are checked, as the geometry has no meaning with a NaN scale.
    EXPECT_EQ(layout.rows.size(), 3u);
    EXPECT_EQ(layout.rows[0].parts.size(), 3u);
}

// "aa bb" needs 10 + 5 + 10 = 25 px, so it fits a limit of 25 and breaks at 24.9. The 40-px word
// stays whole at a limit of 10, and between two others at a limit of 20 it makes three lines.
TEST(PaneLines, ANewLineStartsOnlyWhenTheLimitIsPassed) {
    // This test has no fixture, so it needs a fixed measure of its own.
    testing::FixedMeasure measure;
    // At size 10: "aa" and "bb" 10 px each, a space 5 px.
    struct Case {
        std::string text;
        float limit;
        std::size_t lines;
    };
    const std::vector<Case> cases{
        {"aa bb", 25, 1},           {"aa bb", 24.9f, 2},   {"aaaaaaaa", 10, 1}, {"aa aaaaaaaa bb", 20, 3},
        {"", 10, 1},                {"  aa \t\n bb  ", 25, 1}, {"aa\u00a0bb", 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.limit));
        EXPECT_EQ(count_lines(c.text, c.limit, 10, FontChoice::InterRegular), c.lines);
    }
}

// At scroll 0 the rows start at 0, 48 and 352 and end at 392. The focus on row 2 therefore scrolls
// by 48, on row 3 by 392 - 124 = 268, and on row 1 not at all.
TEST_F(PaneLayoutTest, ScrollingToTheFocusShowsATallRowFromItsTop) {
    // A 200-px area leaves a 124-px viewport. The list item's 200 words take 14 lines: 296 px.
    context_.area = {0, 0, 800, 200};
    std::string words;
    for (int i = 0; i < 200; ++i) words += "ab ";
    struct Case {
        const char* name;
        int focus;
        float row_top;  // relative to the viewport once scrolled
    };
    const std::vector<Case> cases{
        {"taller than the viewport: its top at the top", 2, 0},
        {"below the viewport: its bottom at the bottom", 3, 124 - 40},
        {"already shown: nothing moves", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case starts at scroll 0; a kept one would carry the last case's
        // scroll along.
        PaneHost<TestItem> host;
        host.focus[0] = TestItem{c.focus};
        set_panes(host, context_, std::optional(list({button(1), list_item(words, 2), button(3)})), std::nullopt);
        // The first case means something only while this row is higher than the 124-px viewport.
        ASSERT_FLOAT_EQ(host.panes[0]->layout.rows[1].rect[3], 296);
        scroll_to_focus(host, 0);
        const PaneLayout<TestItem>& layout = host.panes[0]->layout;
        // The item ids count from 1 in row order, so id - 1 is the row's index.
        const auto& box = layout.rows.at(static_cast<std::size_t>(c.focus - 1));
        EXPECT_FLOAT_EQ(box.rect[1] - layout.viewport[1], c.row_top);
        // The stored scroll and the placed rows must agree, or the next layout from host.scroll
        // would make the rows jump.
        EXPECT_FLOAT_EQ(host.scroll[0], layout.viewport[1] - layout.rows[0].rect[1]);
    }
}

}  // namespace
}  // namespace qm::pane
