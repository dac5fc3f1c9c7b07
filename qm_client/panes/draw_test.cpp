// test-labels: panes
#include "qm_client/panes/draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_client/panes/layout.hpp"
#include "qm_client/panes/testing/fixed_measure.hpp"

namespace qm::pane {
namespace {

using testing::list;
using testing::TestItem;
using Content = PaneContent<TestItem>;
using Row = PaneRow<TestItem>;

// The id becomes the row's item, which is what a test passes as focus to point at this row.
Row button(std::string label, int id) { return row::Button<TestItem>{std::move(label), TestItem{id}}; }

// Shared edges count as inside and there is no tolerance, so a box cut exactly at the viewport's
// bottom passes while one a fraction of a pixel too tall fails.
bool within(const Rect& r, const Rect& v) {
    return r[0] >= v[0] && r[1] >= v[1] && r[0] + r[2] <= v[0] + v[2] && r[1] + r[3] <= v[1] + v[3];
}

// Gives the first text that matches exactly, or null when there is none. The pointer leads into
// the frame's own texts, so the frame has to outlive it; a temporary frame will do only for a null
// check within the same expression.
const front::FrontText* text_of(const front::FrontFrame& f, std::string_view text) {
    const auto at = std::find_if(f.texts.begin(), f.texts.end(), [&](const auto& t) { return t.text == text; });
    return at == f.texts.end() ? nullptr : &*at;
}

// Focus outlines are recognised by their look: no fill and a border in the accent colour. The
// accent comes from palette(false), so the count means something only for panes drawn with that
// palette.
std::size_t outlines(const front::FrontFrame& f) {
    const Palette& c = palette(false);
    return static_cast<std::size_t>(std::count_if(f.surfaces.begin(), f.surfaces.end(), [&](const auto& s) {
        return s.fill == kTransparent && s.border == c.accent;
    }));
}

class PaneDrawTest : public ::testing::Test {
  protected:
    // Lays the content out afresh on each call, so changes a test makes to context_ beforehand
    // take effect. The layout stays in layout_ after the call, letting tests compare what was
    // drawn with the rectangles it was drawn from.
    front::FrontFrame draw_pane(const Content& content, std::optional<TestItem> focus = std::nullopt,
                                std::optional<Rect> cover = std::nullopt, float scroll = 0) {
        layout_ = build_list_pane(content, context_, scroll);
        front::FrontFrame frame;
        draw(frame, content, layout_, context_, focus, cover);
        return frame;
    }

    // Declared first, so it is constructed before the context and the layout and destroyed after
    // them. No test refers to it by name.
    testing::FixedMeasure measure_;
    PaneContext context_ = testing::desktop_context();
    PaneLayout<TestItem> layout_;
};

TEST_F(PaneDrawTest, RowsAreCutAtTheViewportAndMarksGoOncePastHalfAPixel) {
    // The list item spans 48 to 88 px of the list; its chevron 63.5 to 72.5 px.
    const Content content = list({button("Go", 1), row::ListItem<TestItem>{.name = "Next", .item = TestItem{2},
                                                                            .chevron = true}});
    // The chevron ends at 72.5 px. A 72 px viewport cuts off exactly half a pixel and the mark is
    // still expected; 71.9 px cuts off 0.6 and it must vanish whole, since a mark is not shortened
    // the way a box is.
    struct Case {
        float viewport;
        bool chevron;
    };
    for (const Case c : {Case{68, false}, Case{71.9f, false}, Case{72, true}, Case{200, true}}) {
        SCOPED_TRACE(c.viewport);
        // The 76 px are what the pane needs around its list: 14 above the title, 40 for the title,
        // 8 below it and 14 at the bottom. The viewport is therefore exactly as high as the case
        // says.
        context_.area = {0, 0, 800, c.viewport + 76};
        // The list begins at y 62 (14 + 40 + 8). 60 px into it is within the item's 48 to 88 and
        // also within the smallest viewport of 68, so the pointer is over a visible part of the
        // row in each case.
        context_.pointer = Point{400, 62 + 60};  // over the list item
        const front::FrontFrame frame = draw_pane(content, TestItem{2});
        const Rect& v = layout_.viewport;
        ASSERT_FLOAT_EQ(v[3], c.viewport);
        EXPECT_EQ(frame.marks.size(), c.chevron ? 1u : 0u);
        // Beside the pane's own box, every box lies inside the viewport, the focus outline too.
        ASSERT_GE(frame.surfaces.size(), 4u);
        for (std::size_t i = 1; i < frame.surfaces.size(); ++i) EXPECT_TRUE(within(frame.surfaces[i].rect, v)) << i;
        EXPECT_EQ(outlines(frame), 1u);
        const front::FrontText* name = text_of(frame, "Next");
        ASSERT_NE(name, nullptr);
        // A text keeps its place and carries the viewport as its clip instead of being shortened.
        // The title lies above the viewport, so it must have no clip.
        EXPECT_EQ(name->clip, v);
        EXPECT_EQ(text_of(frame, "Pane")->clip, std::nullopt);
    }
    // A row wholly below the viewport is not drawn at all.
    context_.area = {0, 0, 800, 40 + 76};
    // The viewport is 40 px high here and the item starts at 48.
    EXPECT_EQ(text_of(draw_pane(content), "Next"), nullptr);
}

TEST_F(PaneDrawTest, ACoverHidesTheRowsUnderItAndAllHoverAndFocus) {
    const Content content = list({button("Go", 1), button("Stop", 2)});
    const Palette& c = palette(false);
    // Go's row runs from y 62 to 102, so 82 is its middle.
    context_.pointer = Point{400, 62 + 20};  // over Go
    context_.pointer_held = false;
    const front::FrontFrame open = draw_pane(content, TestItem{1});
    EXPECT_EQ(outlines(open), 1u);
    const auto hovered = [&](const front::FrontFrame& f) {
        return std::any_of(f.surfaces.begin(), f.surfaces.end(), [&](const auto& s) { return s.fill == c.control_hover; });
    };
    EXPECT_TRUE(hovered(open));
    // A dialog over Stop's row.
    const Rect stop = layout_.rows[1].rect;
    // The cover starts 10 px below the top of Stop's row and leaves Go's row free. Go keeps its
    // text but loses its hover fill and its outline, although the pointer and the focus are still
    // on it: a cover anywhere turns both off for the whole pane.
    const front::FrontFrame covered = draw_pane(content, TestItem{1}, cover_of({stop[0] + 20, stop[1] + 10, 100, 50}));
    EXPECT_NE(text_of(covered, "Go"), nullptr);
    EXPECT_EQ(text_of(covered, "Stop"), nullptr);
    EXPECT_EQ(outlines(covered), 0u);
    EXPECT_FALSE(hovered(covered));
}

TEST_F(PaneDrawTest, AButtonShowsPressedOnlyWhileHeldOverItInAPaneThatTakesPresses) {
    const Content content = list({button("Go", 1)});
    const Palette& c = palette(false);
    struct Case {
        const char* name;
        Point pointer;
        bool held;
        bool covered;
        bool pressed;
    };
    // Each of the last three cases changes one condition of the first: the button is not held, the
    // pointer is elsewhere, or a cover is present.
    for (const Case k : {Case{"held over", {400, 62 + 20}, true, false, true},
                         Case{"over, not held", {400, 62 + 20}, false, false, false},
                         Case{"held beside", {4, 4}, true, false, false},
                         Case{"held over, under a dialog", {400, 62 + 20}, true, true, false}}) {
        SCOPED_TRACE(k.name);
        context_.pointer = k.pointer;
        context_.pointer_held = k.held;
        std::optional<Rect> cover;
        // This cover is far below the single row, which ends at y 102. The pressed look must go
        // because a cover exists, not because it overlaps the button.
        if (k.covered) cover = cover_of({700, 700, 10, 10});
        const front::FrontFrame frame = draw_pane(content, TestItem{1}, cover);
        const bool pressed = std::any_of(frame.surfaces.begin(), frame.surfaces.end(),
                                         [&](const auto& s) { return s.fill == c.pressed; });
        EXPECT_EQ(pressed, k.pressed);
    }
}

TEST_F(PaneDrawTest, TouchDrawsNoFocusAndAnIconForTheBackButton) {
    Content content = list({button("Go", 1)});
    content.back = PaneBack<TestItem>{"Back", TestItem{9}};
    struct Case {
        std::uint8_t input;
        bool label;
        std::size_t outlines;
    };
    for (const Case c : {Case{0, true, 1}, Case{kTouchInput, false, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.input));
        context_.input_kind = c.input;
        // Item 1 is the row and item 9 the back button, so the outline is checked in the list as
        // well as in the header.
        for (const int focus : {1, 9}) {
            const front::FrontFrame frame = draw_pane(content, TestItem{focus});
            EXPECT_EQ(text_of(frame, "Back") != nullptr, c.label);
            EXPECT_EQ(outlines(frame), c.outlines);
            const bool icon = std::any_of(frame.marks.begin(), frame.marks.end(), [](const auto& m) { return m.kind == 25; });
            EXPECT_EQ(icon, !c.label);
        }
    }
}

TEST_F(PaneDrawTest, AListTitleFollowsItsRectangleHeight) {
    // The usual 40e title: line height 32e and size 26e, one line.
    for (const float e : {1.0f, 1.5f}) {
        SCOPED_TRACE(e);
        context_.text_factor = e;
        // The frame is kept: the title points into it.
        const front::FrontFrame frame = draw_pane(list({}));
        const front::FrontText* title = text_of(frame, "Pane");
        ASSERT_NE(title, nullptr);
        // At a factor of 1.5 the title's rectangle is 60 px high, which gives a line height of 48
        // and a size of 39.
        EXPECT_FLOAT_EQ(*title->line_height, 32 * e);
        EXPECT_FLOAT_EQ(title->size, 26 * e);
        EXPECT_FALSE(title->wrap);
    }
}

TEST_F(PaneDrawTest, SliderKnobsStayOnTheTrackAndAMissingTrackDrawsNothing) {
    struct Case {
        float fill;
        float knob;  // the knob's centre as a share of the track
        float width;
        bool track;
    };
    // A width of 400 gives a 168 px track, so a fill of 0.5 puts the knob's centre 84 px along it;
    // fills outside 0 to 1 must stop at the ends. A width of 108 leaves 108 - 28 - 24 - 8 - 48 = 0
    // px for the track.
    for (const Case c : {Case{-0.2f, 0, 400, true}, Case{1.7f, 1, 400, true}, Case{0.5f, 0.5f, 400, true},
                         Case{0.5f, 0, 108, false}}) {
        SCOPED_TRACE(c.fill);
        const front::FrontFrame frame =
            draw_pane(list({row::Slider<TestItem>{"Speed", "", "40%", TestItem{3}, c.fill, 0.3f}}, c.width));
        const Rect track = layout_.rows[0].parts[0];
        // The knob is found by its size of 20 by 20, so its centre is 10 px right of its left
        // edge.
        const auto knob = std::find_if(frame.surfaces.begin(), frame.surfaces.end(),
                                       [](const auto& s) { return s.rect[2] == 20 && s.rect[3] == 20; });
        ASSERT_EQ(knob != frame.surfaces.end(), c.track);
        if (c.track) {
            EXPECT_FLOAT_EQ(knob->rect[0] + 10, track[0] + c.knob * track[2]);
        }
        EXPECT_NE(text_of(frame, "40%"), nullptr);
    }
}

TEST_F(PaneDrawTest, ProgressFillsAndTheOnOffSwitch) {
    struct Progress {
        float fraction;
        std::size_t boxes;
    };
    // A 372-px track: 0.001 of it is under half a pixel.
    for (const Progress c : {Progress{0, 2}, Progress{0.001f, 2}, Progress{0.5f, 3}, Progress{2, 3}}) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(draw_pane(list({row::Progress{c.fraction}})).surfaces.size(), c.boxes);  // with the pane box
    }
    struct Switch {
        std::vector<std::string> options;
        bool is_switch;
    };
    // Two options are not enough for a switch: they have to be Off and On in that order. Reversed,
    // they are drawn as ordinary segments, one for each option.
    for (const Switch& c : {Switch{{"Off", "On"}, true}, Switch{{"On", "Off"}, false}, Switch{{"Off", "On", "Auto"}, false}}) {
        SCOPED_TRACE(c.options.front());
        const front::FrontFrame frame = draw_pane(list({row::Choice<TestItem>{"Invert", c.options, TestItem{1}, 1}}));
        const bool track = std::any_of(frame.surfaces.begin(), frame.surfaces.end(),
                                       [](const auto& s) { return s.rect[2] == 46 && s.rect[3] == 26; });
        EXPECT_EQ(track, c.is_switch);
        // Segments are told from the other boxes by their corner radius of 6.
        const std::size_t segments = static_cast<std::size_t>(
            std::count_if(frame.surfaces.begin(), frame.surfaces.end(), [](const auto& s) { return s.radius == 6; }));
        EXPECT_EQ(segments, c.is_switch ? 0u : c.options.size());
    }
}

}  // namespace
}  // namespace qm::pane
