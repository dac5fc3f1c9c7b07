// test-labels: hud_layout hud
#include "qm_client/hud/layout/side_panel.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qm_client/hud/layout/testing/expect_rect.hpp"

namespace qm::hud_layout {
namespace {

void expect_panel_rect(const Rect& got, const Rect& want) { hud_layout::testing::expect_rect(got, want, 1e-2); }

SidePanelInput input(float w, float h, float text_scale = 1) {
    SidePanelInput in;
    in.size = {w, h};
    in.metrics.size = {w, h};
    in.text_scale = text_scale;
    return in;
}

TEST(SidePanelRect, WideScreenPutsTheFigureBesideThePanel) {
    const SidePanelRect r = side_panel_rect(input(1920, 1080));
    EXPECT_FALSE(r.stacked);
    expect_panel_rect(r.panel, {1306.4f, 20, 460, 1040});
    // Figure area 1266.4 wide from x = 20; figure 624 tall, 386.88 wide, centred in it.
    EXPECT_NEAR(r.figure.height, 624, 1e-2);
    EXPECT_NEAR(r.figure.width, 386.88f, 1e-2);
    EXPECT_NEAR(r.figure.x + r.figure.width / 2, 20 + 1266.4f / 2, 1e-2);
    // The figure and its plinth are centred in the panel's height.
    const float pair_bottom = r.plinth.y + r.plinth.height;
    EXPECT_NEAR((r.figure.y - 20) - (1060 - pair_bottom), 0, 1e-2);
    EXPECT_FLOAT_EQ(r.margin, 20);
    EXPECT_FLOAT_EQ(r.heading_size, 30);
}

TEST(SidePanelRect, NarrowScreenStacksTheFigureAbove) {
    SidePanelInput in = input(400, 900);
    SidePanelRect r = side_panel_rect(in);
    EXPECT_TRUE(r.stacked);
    // F = 860, figure area 0.34 F = 292.4.
    expect_panel_rect(r.panel, {20, 20 + 292.4f, 360, 860 - 292.4f});
    EXPECT_NEAR(r.figure.height, 0.72f * 292.4f, 1e-2);
    EXPECT_NEAR(r.figure.x + r.figure.width / 2, 200, 1e-2);

    // A pending announcement makes room for its text, up to 0.6 F.
    in.announcement_height = 400;
    r = side_panel_rect(in);
    EXPECT_NEAR(r.panel.y, 20 + 408, 1e-2);
    in.announcement_height = 2000;
    EXPECT_NEAR(side_panel_rect(in).panel.y, 20 + 0.6f * 860, 1e-2);
}

TEST(SidePanelRect, TextScaleGrowsThePanelWithinItsBounds) {
    struct Case {
        float text_scale;
        float want_width;
    };
    const Case cases[] = {{0.5f, 460}, {1, 460}, {1.25f, 575}, {1.6f, 736}, {3, 736}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text_scale);
        const SidePanelRect r = side_panel_rect(input(2560, 1440, c.text_scale));
        EXPECT_FALSE(r.stacked);
        EXPECT_NEAR(r.panel.width, c.want_width, 1e-2);
        EXPECT_FLOAT_EQ(r.heading_size, 30 * c.text_scale);
    }
}

TEST(SidePanelRect, SafeAreaAndTopInsetSetTheMargins) {
    SidePanelInput in = input(1920, 1080);
    in.extra_top_inset = 90;
    EXPECT_FLOAT_EQ(side_panel_rect(in).panel.y, 90);
    // The panel of kind 1 keeps the desktop safe area's 28 on every side.
    in.extra_top_inset = 0;
    in.keeps_safe_area = true;
    const SidePanelRect r = side_panel_rect(in);
    EXPECT_FLOAT_EQ(r.panel.y, 28);
    EXPECT_FLOAT_EQ(r.panel.height, 1080 - 56);
    EXPECT_FLOAT_EQ(side_panel_margin(in.metrics, true, in.size), 28);
    EXPECT_FLOAT_EQ(side_panel_margin(in.metrics, false, in.size), 20);
}

TEST(GlancePopup, OpensUnderTheGlanceAndKeepsClearOfObstacles) {
    const Rect bounds{28, 28, 1864, 1024};
    const Rect anchor{797, 30, 326, 62};
    auto p = glance_popup(anchor, false, bounds, 1, 1, {});
    ASSERT_TRUE(p);
    // 210 wide, centred under the anchor, g below it; the picture at its largest.
    expect_panel_rect(p->frame, {797 + (326 - 210) / 2.0f, 100, 210, 32 + 176 + 44 + 18 + 8});
    EXPECT_FLOAT_EQ(p->picture.width, 176);
    EXPECT_FLOAT_EQ(p->side_cell.x + p->side_cell.width, p->frame.x + 210 - 9);

    // An obstacle less than 96 units below the top pushes the card below it; one further down
    // only limits the bottom.
    const std::vector<Rect> near{{850, 150, 100, 20}};
    p = glance_popup(anchor, false, bounds, 1, 1, near);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->frame.y, 178);
    const std::vector<Rect> far{{850, 360, 100, 20}};
    p = glance_popup(anchor, false, bounds, 1, 1, far);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->frame.y, 100);
    EXPECT_FLOAT_EQ(p->picture.width, 360 - 8 - 100 - 32 - 44 - 18 - 8);
    // Obstacles of no width are passed over.
    const std::vector<Rect> flat{{850, 150, 0, 500}};
    EXPECT_FLOAT_EQ(glance_popup(anchor, false, bounds, 1, 1, flat)->frame.y, 100);
}

TEST(GlancePopup, TriesTheRightAndLeftEdgesThenGivesUp) {
    const Rect bounds{0, 0, 1000, 600};
    const Rect anchor{400, 0, 200, 50};
    // A wall under the anchor's middle pushes the card too far down there; the right edge
    // is clear.
    const std::vector<Rect> wall{{250, 100, 500, 400}};
    auto p = glance_popup(anchor, false, bounds, 1, 1, wall);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->frame.x, 1000 - 210);

    // Too little height anywhere: no popup.
    EXPECT_FALSE(glance_popup(anchor, false, {0, 0, 1000, 200}, 1, 1, {}));
    // Wider than the bounds: no popup.
    EXPECT_FALSE(glance_popup(anchor, false, {0, 0, 200, 600}, 1, 1, {}));

    // A vertical glance at the left opens to its right, from the bounds' top, clamped into
    // the bounds.
    p = glance_popup({10, 100, 60, 300}, true, {80, 20, 900, 600}, 1, 1, {});
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->frame.x, 80);
    p = glance_popup({10, 100, 60, 300}, true, {60, 20, 900, 600}, 1, 1, {});
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->frame.x, 78);
    EXPECT_FLOAT_EQ(p->frame.y, 20);
}

}  // namespace
}  // namespace qm::hud_layout
