// test-labels: panes
#include "qm_client/panes/updates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qm_client/panes/testing/fixed_measure.hpp"

namespace qm::pane {
namespace {

using testing::TestItem;
using Content = PaneContent<TestItem>;
using Row = PaneRow<TestItem>;
using Strings = std::vector<std::string>;

// With dashed set, the button is passed over when a focus is chosen, as the first test relies on.
Row button(std::string label, int id, bool dashed = false) {
    return row::Button<TestItem>{std::move(label), TestItem{id}, false, dashed};
}

// Empty rows mean the default two buttons, so this helper cannot build a pane without rows.
Content main_content(std::string title = "Main", std::vector<Row> rows = {}) {
    Content c;
    c.title = std::move(title);
    c.rows = rows.empty() ? std::vector<Row>{button("Go", 1), button("Stop", 2)} : std::move(rows);
    c.width = 400;
    return c;
}

// Being a card makes the note and the chip box's hint part of the announcement. The row::Card is
// the notice, which is tracked and said separately, and the button takes the focus.
Content dialog_content() {
    Content c;
    c.title = "Ask";
    c.card = true;
    c.rows = {row::Note{"Line one", 0}, row::ChipBox{"Waiting", {}}, row::Card<TestItem>{.text = "Careful"},
              button("Yes", 5)};
    return c;
}

// Calls set_panes frame after frame on one host. The host remembers what it last announced, so the
// result of an update depends on the updates before it in the same test.
class PaneUpdatesTest : public ::testing::Test {
  protected:
    // The spoken texts queued by this update, the queue read out before it as a screen reader
    // would.
    Strings update(std::optional<Content> main, std::optional<Content> dialog = std::nullopt) {
        // Clearing the queue leaves the memory of what was said untouched, so an unchanged frame
        // returns an empty list.
        host_.spoken.clear();
        set_panes(host_, context_, std::move(main), std::move(dialog));
        return host_.spoken;
    }

    testing::FixedMeasure measure_;
    PaneContext context_ = testing::desktop_context();
    PaneHost<TestItem> host_;
};

TEST_F(PaneUpdatesTest, TheFocusStaysOnItsItemOrGoesToTheFirstRowThatHasOne) {
    // The first three rows offer no item: a caption, a card without a button and a dashed button.
    // Item 2, on the card with a button, is therefore the first that can take the focus.
    const std::vector<Row> rows{row::Caption{"Head"}, row::Card<TestItem>{.text = "No button"}, button("Off", 1, true),
                                row::Card<TestItem>{.text = "Card", .button = row::CardButton<TestItem>{"Fix", TestItem{2}}},
                                row::ListItem<TestItem>{.name = "Row", .item = TestItem{3}}};
    struct Case {
        const char* name;
        std::optional<TestItem> focus;
        std::vector<Row> rows;
        std::optional<TestItem> after;
    };
    // The back button can keep a focus it already has but is never picked as a replacement. That
    // is why the last case ends with no focus although item 9 is there.
    const std::vector<Case> cases{
        {"a lost focus skips dashed buttons and cards without one", TestItem{7}, rows, TestItem{2}},
        {"no focus at all takes the first row too", std::nullopt, rows, TestItem{2}},
        {"a focus still in the rows stays", TestItem{3}, rows, TestItem{3}},
        {"the back button's item keeps the focus", TestItem{9}, rows, TestItem{9}},
        {"rows without items leave no focus", TestItem{3}, {row::Caption{"Head"}, row::Progress{0.5f}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per case, so that the focus set next stands for the one left by the frame
        // before.
        host_ = {};
        host_.focus[0] = c.focus;
        Content content = main_content("Main", c.rows);
        content.back = PaneBack<TestItem>{"Back", TestItem{9}};
        update(content);
        EXPECT_EQ(host_.focus[0], c.after);
    }
}

TEST_F(PaneUpdatesTest, TheScrollStaysInsideTheContentAndAClosedDialogForgetsItsOwn) {
    std::vector<Row> rows;
    for (int i = 1; i <= 20; ++i) rows.push_back(button("B", i));  // 952 px in a 524-px viewport
    struct Case {
        float scroll;
        float kept;
    };
    // The highest scroll is 952 - 524 = 428, so 1000 is cut to it, -3 is raised to 0 and 200
    // passes unchanged.
    for (const Case c : {Case{1000, 428}, Case{-3, 0}, Case{200, 200}}) {
        SCOPED_TRACE(c.scroll);
        host_ = {};
        // The 30 here and the focus below are leftovers of a dialog. The update passes no dialog,
        // which must clear both, or the next dialog would open scrolled.
        host_.scroll = {c.scroll, 30};
        host_.focus[1] = TestItem{5};
        update(main_content("Main", rows));
        EXPECT_FLOAT_EQ(host_.scroll[0], c.kept);
        // Laid out at the kept scroll, not the given one.
        const PaneLayout<TestItem>& layout = host_.panes[0]->layout;
        // The distance from the first row's top up to the viewport's top is the scroll the boxes
        // were built with. For 1000 the pane is laid out a second time at 428; skipping that would
        // leave the boxes at the old scroll.
        EXPECT_FLOAT_EQ(layout.viewport[1] - layout.rows[0].rect[1], c.kept);
        EXPECT_FALSE(host_.panes[1]);
        EXPECT_FALSE(host_.focus[1]);
        EXPECT_EQ(host_.scroll[1], 0.0f);
    }
}

TEST_F(PaneUpdatesTest, APaneIsAnnouncedAsTitleBodyNoticeAndFocusOnce) {
    // The main pane is no card, so its title is followed directly by the focused button.
    EXPECT_EQ(update(main_content()), (Strings{"Main", "Go"}));
    EXPECT_EQ(update(main_content()), Strings{});
    // The dialog is a different pane from the one last announced, so it is read in full: title,
    // note, hint, notice, then focus.
    EXPECT_EQ(update(main_content(), dialog_content()), (Strings{"Ask", "Line one", "Waiting", "Careful", "Yes"}));
    EXPECT_EQ(update(main_content(), dialog_content()), Strings{});
    // Closing the dialog names the list and its focus again.
    EXPECT_EQ(update(main_content()), (Strings{"Main", "Go"}));
    // A changed title in the same pane is news; a focus moved to the same words is not.
    EXPECT_EQ(update(main_content("Main two")), (Strings{"Main two", "Go"}));
    host_.focus[0] = TestItem{2};
    // Announcements compare the words, not the item. The focus went from item 1 to item 2, but
    // both read "Go".
    EXPECT_EQ(update(main_content("Main two", {button("Go", 1), button("Go", 2)})), Strings{});
}

TEST_F(PaneUpdatesTest, AQueueThatNobodyReadsKeepsItsNewestEight) {
    // Seven old entries plus "Main" and "Go" make nine, one over the limit, so "old 0" is dropped
    // from the front.
    for (int i = 0; i < 7; ++i) host_.spoken.push_back("old " + std::to_string(i));
    // Called directly because update would empty the queue first.
    set_panes(host_, context_, std::optional(main_content()), std::nullopt);
    EXPECT_EQ(host_.spoken, (Strings{"old 1", "old 2", "old 3", "old 4", "old 5", "old 6", "Main", "Go"}));
    // Without any pane the queue is left alone.
    host_.spoken.push_back("more");
    set_panes(host_, context_, std::nullopt, std::nullopt);
    // The eight kept plus "more". With no pane open, announce returns before it trims, so nine may
    // stand.
    EXPECT_EQ(host_.spoken.size(), 9u);
}

TEST_F(PaneUpdatesTest, ANoticeIsSaidWhenItAppearsAndTheFocusNotOnTouch) {
    // The card has no button and so no item. Putting it in front leaves the focus on "Go".
    const auto with_notice = [](bool notice) {
        std::vector<Row> rows{button("Go", 1)};
        if (notice) rows.insert(rows.begin(), row::Card<TestItem>{.text = "Saved"});
        return main_content("Main", rows);
    };
    EXPECT_EQ(update(with_notice(true)), (Strings{"Main", "Saved", "Go"}));
    EXPECT_EQ(update(with_notice(true)), Strings{});
    // A frame without the notice says nothing but forgets its text, which is why the same "Saved"
    // is news again in the next update.
    EXPECT_EQ(update(with_notice(false)), Strings{});
    EXPECT_EQ(update(with_notice(true)), Strings{"Saved"});
    context_.input_kind = kTouchInput;
    EXPECT_EQ(update(with_notice(true)), Strings{});
    // On touch the focus is not just left unsaid but forgotten, so going back to other input says
    // "Go" again although it never moved.
    EXPECT_FALSE(host_.announced_focus);
    context_.input_kind = 0;
    EXPECT_EQ(update(with_notice(true)), Strings{"Go"});
}

TEST_F(PaneUpdatesTest, FocusTextsByRowKind) {
    using Chip = PaneChip;
    // The plus between the keys is not a key and is skipped; the spoken joining word comes from
    // the string table.
    const std::vector<ChipGroup> keys{{Chip::key("A"), Chip::plus(), Chip::key("B")}};
    std::vector<Row> rows{
        row::TextField<TestItem>{"Name", "", "Up to 32", TestItem{1}},
        row::TextField<TestItem>{"Name", "Bob", "Up to 32", TestItem{2}},
        row::Choice<TestItem>{"Invert", {"Off", "On"}, TestItem{3}, 1},
        row::Choice<TestItem>{"Invert", {"Off", "On"}, TestItem{4}, 7},
        row::Tabs<TestItem>{{"Keys", "Pad"}, TestItem{5}, 1},
        row::Tabs<TestItem>{{"Keys", "Pad"}, TestItem{6}, 2},
        row::ListItem<TestItem>{.name = "Jump", .detail = "Up", .chips = keys, .value = row::Value{"Now", 0},
                                .item = TestItem{7}},
        row::ListItem<TestItem>{.name = "Jump", .detail = "Up", .chips = keys, .value = row::Value{"Now", 3},
                                .item = TestItem{8}, .error = true},
        row::ListItem<TestItem>{.name = "Jump", .detail = "Up", .chips = keys, .spoken_name = "Leap",
                                .item = TestItem{9}},
        row::ListItem<TestItem>{.name = "Jump", .chips = {{Chip::plus(), Chip::blank()}}, .dashed_tag = "Not bound",
                                .item = TestItem{10}},
        row::Slider<TestItem>{"Speed", "", "40%", TestItem{11}},
        row::Card<TestItem>{.text = "Card", .button = row::CardButton<TestItem>{"Fix", TestItem{12}}},
        row::TileGrid<TestItem>{{{"Sun", {}, false}, {"Moon", {}, false}}, TestItem{13}, 1},
        row::TileGrid<TestItem>{{{"Sun", {}, false}}, TestItem{14}, 3},
        button("Go", 15),
    };
    Content content = main_content("Main", rows);
    content.back = PaneBack<TestItem>{"Back", TestItem{16}};
    // Built without a host, so focus_text is tested apart from the focus and announcement rules.
    Pane<TestItem> pane{content, build_list_pane(content, context_, 0)};
    struct Case {
        int item;
        std::optional<std::string> text;
    };
    // Choice 4 selects option 7 of 2, so its name stands alone, while tabs 6 and tiles 14 have no
    // name to fall back on and give nothing. An error moves the value forward, as 7 and 8 show. In
    // 9 the spoken name replaces both name and detail. In 10 the chips hold no key and add
    // nothing. Item 99 is on no row.
    const std::vector<Case> cases{
        {1, "Name, Up to 32"},
        {2, "Name, Bob, Up to 32"},
        {3, "Invert, On"},
        {4, "Invert"},
        {5, "Pad"},
        {6, std::nullopt},
        {7, "Jump, Up, A and B, Now"},
        {8, "Jump, Now, Up, A and B"},
        {9, "Leap, A and B"},
        {10, "Jump, Not bound"},
        {11, "Speed, 40%"},
        {12, "Fix"},
        {13, "Moon"},
        {14, std::nullopt},
        {15, "Go"},
        {16, "Back"},
        {99, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(focus_text(pane, TestItem{c.item}), c.text);
    }
    // A row squeezed to nothing has nothing to say.
    pane.layout.rows[14].rect[3] = 0;
    // Box 14 belongs to the "Go" button, which spoke above. With a height of 0 its text is
    // withheld.
    EXPECT_EQ(focus_text(pane, TestItem{15}), std::nullopt);
}

}  // namespace
}  // namespace qm::pane
