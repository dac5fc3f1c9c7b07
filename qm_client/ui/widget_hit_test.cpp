// test-labels: shell
#include "qm_client/ui/widget_hit.hpp"

#include <gtest/gtest.h>

#include "qm_client/pane/pressed_inside.hpp"

namespace qm::ui {
namespace {

TEST(Rect, LeftAndTopEdgesAreInsideRightAndBottomAreNot) {
    // Covers x from 10 up to 40 and y from 20 up to 60, with 40 and 60 themselves left out.
    const Rect r{10, 20, 30, 40};
    struct Case {
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true},  {{39.99f, 59.99f}, true}, {{40, 30}, false},
        {{20, 60}, false}, {{9.99f, 30}, false},     {{20, 19.99f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(contains(r, c.p), c.inside);
    }
    // With a width of zero no x satisfies 0 <= x < 0, so even a point on the left edge is outside.
    EXPECT_FALSE(contains(Rect{0, 0, 0, 10}, {0, 5}));
}

TEST(WidgetHitTest, InnerButtonsCellsThenFrame) {
    HitLayout layout;
    layout.outer = {0, 0, 100, 100};
    layout.inner = {10, 10, 20, 20};
    layout.buttons = {Rect{40, 0, 10, 10}, Rect{50, 0, 10, 10}, Rect{60, 0, 10, 10}};
    // The button overlaps the inner area; the inner area is tried first.
    layout.buttons[0] = {25, 25, 20, 10};
    // Both cells hold (10, 60), and 7 is expected because it comes first; x = 50 is the first
    // cell's open right edge, so (50, 60) goes to 8.
    layout.cells = {{{0, 50, 50, 50}, 7}, {{0, 50, 100, 50}, 8}};
    struct Case {
        Point p;
        std::optional<WidgetHit> want;
    };
    // (27, 27) lies in the inner area and in the first button, (40, 30) in the button alone.
    const Case cases[] = {
        {{100, 50}, std::nullopt},
        {{-1, 50}, std::nullopt},
        {{15, 15}, WidgetHit{kHitInner, {}}},
        {{27, 27}, WidgetHit{kHitInner, {}}},
        {{40, 30}, WidgetHit{1, {}}},
        {{55, 5}, WidgetHit{2, {}}},
        {{65, 5}, WidgetHit{3, {}}},
        {{10, 60}, WidgetHit{kHitCell, 7}},
        {{50, 60}, WidgetHit{kHitCell, 8}},
        {{90, 20}, WidgetHit{kHitFrame, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(widget_hit_test(layout, c.p), c.want);
    }
    // The buttons and cells stay in the layout, so the points that gave kind 2 and cell 7 show
    // that compact skips both lists.
    layout.compact = true;
    EXPECT_EQ(widget_hit_test(layout, {15, 15}), (WidgetHit{kHitInner, {}}));
    EXPECT_EQ(widget_hit_test(layout, {55, 5}), (WidgetHit{kHitFrame, {}}));
    EXPECT_EQ(widget_hit_test(layout, {10, 60}), (WidgetHit{kHitFrame, {}}));
}

TEST(PressedInside, NeedsTheModeThePressAndThePointInside) {
    std::uint8_t mode = 1;
    pane::PointerState pointer{true, {5, 5}};
    const pane::PressedInside pressed(mode, pointer);
    const Rect r{0, 0, 10, 10};
    EXPECT_TRUE(pressed(r));
    // It reads the state at each test.
    pointer.position = {10, 5};
    EXPECT_FALSE(pressed(r));
    pointer.position = {5, 5};
    pointer.pressed = false;
    EXPECT_FALSE(pressed(r));
    pointer.pressed = true;
    // The pointer is pressed and inside again, so only the changed mode can cause the refusal.
    mode = 2;
    EXPECT_FALSE(pressed(r));
}

}  // namespace
}  // namespace qm::ui
