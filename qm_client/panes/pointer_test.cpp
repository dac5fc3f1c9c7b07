// test-labels: panes
#include "qm_client/panes/pointer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "qm_client/panes/testing/fixed_measure.hpp"
#include "qm_client/panes/updates.hpp"

namespace qm::pane {
namespace {

using testing::TestItem;
using Content = PaneContent<TestItem>;
using Row = PaneRow<TestItem>;
using Action = PaneAction<TestItem>;

// A Rect is x, y, width, height, so {10, 20, 100, 40} gives {60, 40}.
Point centre(const Rect& r) { return {r[0] + r[2] / 2, r[1] + r[3] / 2}; }

// A choice (item 1), a button (2), a slider (3) and two tiles (4), under a back button (9).
Content list_content(float width = 400) {
    Content c;
    c.title = "Pane";
    c.width = width;
    c.back = PaneBack<TestItem>{"Back", TestItem{9}};
    // The tests reach these rows by index, 0 to 3 in this order, through row_rect and part. A row
    // put in front would shift every index.
    c.rows = {row::Choice<TestItem>{"Pick", {"Off", "On"}, TestItem{1}, 0},
              row::Button<TestItem>{"Go", TestItem{2}},
              row::Slider<TestItem>{"Speed", "", "40%", TestItem{3}, 0.4f, 0.3f},
              row::TileGrid<TestItem>{{{"Sun", {}, false}, {"Moon", {}, false}}, TestItem{4}, 0}};
    return c;
}

// Goes in as pane 1 over the list. Item 20 is not used in the list, so an action or focus carrying
// it must come from the dialog.
Content dialog_content() {
    Content c;
    c.title = "Ask";
    c.card = true;
    c.rows = {row::Button<TestItem>{"Yes", TestItem{20}}};
    return c;
}

// Drives the pointer functions against a host laid out by set_panes and records what they hand to
// the handler. A test changes context_ first, then calls show, then takes its points from the
// layout, because set_panes stores the context in the host and builds the boxes from it.
class PanePointerTest : public ::testing::Test {
  protected:
    void show(std::optional<Content> dialog = std::nullopt, float width = 400) {
        set_panes(host_, context_, std::optional(list_content(width)), std::move(dialog));
    }
    // The pane must be open, as the optional is not checked here. The reference points into the
    // host, so points and rects are to be taken again after another show.
    const PaneLayout<TestItem>& layout(std::size_t which = 0) const { return host_.panes[which]->layout; }
    const Rect& row_rect(std::size_t i) const { return layout().rows.at(i).rect; }
    const Rect& part(std::size_t row, std::size_t i) const { return layout().rows.at(row).parts.at(i); }

    void press(Point p) { pointer_pressed(host_, p, apply_); }
    void move(Point p) { pointer_moved(host_, p, apply_); }
    void release(Point p) { pointer_released(host_, p, apply_); }

    // Installs the fixed text widths before a test lays anything out and puts the earlier measure
    // back when the fixture ends.
    testing::FixedMeasure measure_;
    PaneContext context_ = testing::desktop_context();
    PaneHost<TestItem> host_;
    std::vector<Action> actions_;
    std::function<void(const Action&)> apply_ = [this](const Action& a) { actions_.push_back(a); };
};

TEST_F(PanePointerTest, AnItemActsOnlyWhenReleasedOnWhatWasPressed) {
    show();
    const Point opt0 = centre(part(0, 0));
    const Point opt1 = centre(part(0, 1));
    // Twenty pixels in from the row's left edge lies on the row but on none of its options, so the
    // hit is the item without a cell.
    const Point choice_name{row_rect(0)[0] + 20, centre(row_rect(0))[1]};
    const Point go = centre(row_rect(1));
    // The far edge does not count as inside: for a button at y 100 and 40 high, y 139 still hits
    // and y 140 misses.
    const Point away{go[0], row_rect(1)[1] + row_rect(1)[3]};  // the bottom edge: the gap below
    struct Case {
        const char* name;
        std::vector<Point> presses;  // press, moves..., release
        std::vector<Action> actions;
    };
    // A release must match the press in item and in cell. Options 0 and 1 share item 1 but differ
    // in index, so nothing happens. Name then option fails too, since the press had no cell. The
    // mouse case may wander off because moves without touch input leave the press alone.
    const std::vector<Case> cases{
        {"another option of the same row", {opt0, opt1}, {}},
        {"the row beside its options, then an option", {choice_name, opt0}, {}},
        {"one option", {opt1, opt1}, {action::Cell<TestItem>{TestItem{1}, 1}}},
        {"the row beside its options", {choice_name, choice_name}, {action::Activate<TestItem>{TestItem{1}}}},
        {"off the button and back, with a mouse", {go, away, go, go}, {action::Activate<TestItem>{TestItem{2}}}},
        {"released on the button's bottom edge", {go, away}, {}},
        {"the back button, above the list", {centre(layout().back_rect), centre(layout().back_rect)},
         {action::Activate<TestItem>{TestItem{9}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions_.clear();
        press(c.presses.front());
        // The first point is the press and the last the release, so a case of two points makes no
        // move.
        for (std::size_t i = 1; i + 1 < c.presses.size(); ++i) move(c.presses[i]);
        release(c.presses.back());
        EXPECT_EQ(actions_, c.actions);
        // The press is taken out of the host before the checks, so it is gone even when the
        // release does nothing.
        EXPECT_FALSE(host_.press);
    }
}

TEST_F(PanePointerTest, ASliderActsAtOnceNearItsTrackAndFollowsThePointer) {
    show();
    const Rect track = part(2, 0);
    const float y = centre(track)[1];
    // 10 px left of the track grabs it at 0; the drag follows, clamped to the track's ends.
    press({track[0] - 10, y});
    // The press stays with the slider even 300 px below its row, since a held slider reads just x
    // from the pointer. A quarter of the way along gives 0.25.
    move({track[0] + track[2] / 4, y + 300});
    move({track[0] + track[2] + 40, y});
    // A slider's release is silent. If it acted too, a fourth fraction of 0.5 would follow the
    // three expected.
    release({track[0] + track[2] / 2, y});
    EXPECT_EQ(actions_, (std::vector<Action>{action::Fraction<TestItem>{TestItem{3}, 0},
                                             action::Fraction<TestItem>{TestItem{3}, 0.25f},
                                             action::Fraction<TestItem>{TestItem{3}, 1}}));
    // 13 px left is a plain press on the row.
    actions_.clear();
    // The reach is 12 px, so 13 falls outside it and the slider acts on release like a button.
    press({track[0] - 13, y});
    EXPECT_TRUE(actions_.empty());
    release({track[0] - 13, y});
    EXPECT_EQ(actions_, (std::vector<Action>{action::Activate<TestItem>{TestItem{3}}}));
}

TEST_F(PanePointerTest, AStackedSliderWithoutATrackGivesZeroNeverNaN) {
    // An 80-px inner width leaves the stacked track no length.
    show(std::nullopt, 108);
    const PaneRowBox<TestItem>& box = layout().rows.at(2);
    // These two asserts guard the premise. With a track of real length the loop below would no
    // longer test the missing one.
    ASSERT_TRUE(box.stacked);
    const Rect track = box.parts.at(0);
    ASSERT_LE(track[2], 0.0f);
    for (const float dx : {0.0f, -5.0f, 5.0f}) {
        SCOPED_TRACE(dx);
        actions_.clear();
        press({track[0] + dx, centre(track)[1]});
        move({track[0] + dx + 3, centre(track)[1]});
        release({track[0] + dx, centre(track)[1]});
        for (const Action& a : actions_) {
            // A press that did not grab the track may end in an Activate, which has no fraction to
            // check.
            if (const auto* f = std::get_if<action::Fraction<TestItem>>(&a)) {
                // NaN equals nothing, so this comparison catches it as well. On a track of width
                // 0, a plain division would give 0/0 at dx 0, and infinity, clamped to 1, at dx 5.
                EXPECT_EQ(f->fraction, 0.0f);
            }
        }
    }
}

TEST_F(PanePointerTest, TilesAnswerOnlyOnThemselves) {
    show();
    // A focus on another row makes it visible if the press in the gap moves it.
    host_.focus[0] = TestItem{2};
    const Rect t0 = part(3, 0);
    const Rect t1 = part(3, 1);
    // Halfway between the right edge of the first tile and the left edge of the second. A choice
    // row would answer here with its item, a tile grid does not.
    const Point gap{(t0[0] + t0[2] + t1[0]) / 2, centre(t0)[1]};
    EXPECT_TRUE(std::holds_alternative<hit::Nothing>(hit_test(layout(), host_.panes[0]->content.rows, gap)));
    press(gap);
    release(gap);
    EXPECT_EQ(host_.focus[0], TestItem{2});
    EXPECT_TRUE(actions_.empty());
    press(centre(t1));
    EXPECT_EQ(host_.focus[0], TestItem{4});  // the focus moves on the press
    release(centre(t1));
    EXPECT_EQ(actions_, (std::vector<Action>{action::Cell<TestItem>{TestItem{4}, 1}}));
}

TEST_F(PanePointerTest, OnTouchAMoveOfMoreThanTwelvePixelsScrolls) {
    // A 200-px area: 208 px of rows in a 124-px viewport, 84 px of scroll.
    context_.area = {0, 0, 800, 200};
    // Has to be set before show, because pointer_moved reads the host's copy of the context.
    context_.input_kind = kTouchInput;
    show();
    const Point go = centre(row_rect(1));
    struct Case {
        float dy;
        bool activates;
    };
    // The limit itself is not a drag: 12 px either way still activates the button, 12.5 px does
    // not.
    for (const Case c : {Case{12, true}, Case{-12, true}, Case{12.5f, false}}) {
        SCOPED_TRACE(c.dy);
        actions_.clear();
        // Dragging changes the stored scroll but does not lay the pane out again, so go stays on
        // the button from case to case.
        host_.scroll[0] = 0;
        press(go);
        move({go[0], go[1] + c.dy});
        release({go[0], go[1] + c.dy});
        EXPECT_EQ(!actions_.empty(), c.activates);
    }
    // Dragging up scrolls down, never past the content; dragging back never above 0.
    press(go);
    move({go[0], go[1] - 50});
    EXPECT_FLOAT_EQ(host_.scroll[0], 50);
    // Each drag step counts from the previous point: from -50 to -150 adds 100 to the 50 already
    // scrolled, and 150 is cut to 84.
    move({go[0], go[1] - 150});
    EXPECT_FLOAT_EQ(host_.scroll[0], 84);
    // The step from -150 to 400 is 550 px down, so 84 - 550 is cut to 0.
    move({go[0], go[1] + 400});
    EXPECT_FLOAT_EQ(host_.scroll[0], 0);
    // Released right on the pressed button, yet silent, because the press has become a drag.
    release(go);
    EXPECT_TRUE(actions_.empty());
}

TEST_F(PanePointerTest, WithADialogOpenPressesNeverReachTheListAndAClosedDialogEndsThePress) {
    show(dialog_content());
    // Item 1 is not the one under go, so a press leaking through to the list would show as a focus
    // on item 2.
    host_.focus[0] = TestItem{1};
    const Point go = centre(row_rect(1));
    press(go);
    release(go);
    EXPECT_EQ(host_.focus[0], TestItem{1});
    EXPECT_TRUE(actions_.empty());
    const Point yes = centre(layout(1).rows.at(0).rect);
    press(yes);
    EXPECT_EQ(host_.focus[1], TestItem{20});
    // Emptied directly, without a new show, so the press still names pane 1. The release must
    // notice the empty pane before it looks at its layout.
    host_.panes[1].reset();  // the dialog closed before the release
    release(yes);
    EXPECT_TRUE(actions_.empty());
    EXPECT_FALSE(host_.press);
}

TEST_F(PanePointerTest, TheWheelScrollsTheTopPaneInsideItsContent) {
    context_.area = {0, 0, 800, 200};
    show();
    // 0 + 144 goes past the end and is cut to the 84 px there are to scroll.
    scroll_by(host_, 144);
    EXPECT_FLOAT_EQ(host_.scroll[0], 84);
    scroll_by(host_, -30);
    EXPECT_FLOAT_EQ(host_.scroll[0], 54);
    // NaN is turned away before the sum, which it would otherwise make NaN too.
    scroll_by(host_, std::nanf(""));
    EXPECT_FLOAT_EQ(host_.scroll[0], 54);
    scroll_by(host_, -500);
    EXPECT_FLOAT_EQ(host_.scroll[0], 0);
}

}  // namespace
}  // namespace qm::pane
