// test-labels: hud_layout hud
#include "qm_client/hud/layout/glance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_client/hud/layout/testing/expect_rect.hpp"

namespace qm::hud_layout {
namespace {

using hud_layout::testing::expect_rect;

HudMetrics screen(std::uint8_t device_class, float w, float h, std::uint8_t cutout_kind = kNoCutout,
                  std::array<float, 4> cutout = {}) {
    HudMetrics m;
    m.device_class = device_class;
    m.size = {w, h};
    m.cutout_kind = cutout_kind;
    m.cutout = cutout;
    return m;
}

TEST(GlanceTemplate, DesktopPlainDesignSitsCentredAtTheTop) {
    const GlanceTemplate g = glance_template(screen(kDesktop, 1920, 1080), 1, {28, 28, 1864, 1024});
    EXPECT_EQ(g.pose, HudPose{pose::HorizontalCentre{}});
    EXPECT_FLOAT_EQ(g.scale, 1);
    EXPECT_FLOAT_EQ(g.origin[0], 795);
    EXPECT_FLOAT_EQ(g.origin[1], 28);
    expect_rect(map_design_rect(g, g.main_rects[0]), {797, 30, 290, 49});
    expect_rect(map_design_rect(g, g.main_rects[1]), {1033, 30, 90, 62});
}

TEST(GlanceTemplate, PlainDesignNeverScalesAboveTheUnitAndShrinksToFit) {
    struct Case {
        float content_width;
        float unit;
        float want_scale;
    };
    const Case cases[] = {{1864, 1.5f, 1.5f}, {1000, 5, 1000 / 330.0f}, {165, 1, 0.5f}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content_width);
        const GlanceTemplate g = glance_template(screen(kDesktop, 1920, 1080), c.unit, {10, 20, c.content_width, 500});
        EXPECT_FLOAT_EQ(g.scale, c.want_scale);
        EXPECT_FLOAT_EQ(g.origin[0], 10 + (c.content_width - 330 * c.want_scale) / 2);
    }
}

TEST(GlanceTemplate, CutoutsPickTheDesignAndThePose) {
    struct Case {
        const char* name;
        HudMetrics metrics;
        HudPose pose;
        std::array<float, 2> canvas;
        std::array<float, 2> anchor;
        std::uint8_t mirror_x;
        std::uint8_t mirror_y;
    };
    const Case cases[] = {
        {"corner, portrait", screen(kSystemSafeArea, 400, 800, kCornerCutout, {20, 20, 30, 30}),
         pose::HorizontalCorner{}, {246, 66}, {220, 26.5f}, 0, 0},
        // A square screen is portrait here.
        {"corner, square", screen(kSystemSafeArea, 600, 600, kCornerCutout, {20, 20, 30, 30}),
         pose::HorizontalCorner{}, {246, 66}, {220, 26.5f}, 0, 0},
        {"corner, landscape, upper", screen(kSystemSafeArea, 800, 400, kCornerCutout, {20, 20, 30, 30}),
         pose::VerticalCorner{false}, {124, 196}, {27, 27}, 0, 0},
        {"corner, landscape, lower", screen(kSystemSafeArea, 800, 400, kCornerCutout, {20, 340, 30, 30}),
         pose::VerticalCorner{true}, {124, 196}, {97, 169}, 1, 1},
        {"centred, portrait", screen(kSystemSafeArea, 400, 800, kCentredCutout, {170, 10, 60, 20}),
         pose::HorizontalCentre{}, {330, 84}, {165, 26.5f}, 0, 0},
        {"centred, landscape, left", screen(kSystemSafeArea, 800, 400, kCentredCutout, {10, 170, 20, 60}),
         pose::VerticalCentre{false}, {90, 294}, {27, 120}, 0, 0},
        {"centred, landscape, right", screen(kSystemSafeArea, 800, 400, kCentredCutout, {770, 170, 20, 60}),
         pose::VerticalCentre{true}, {90, 294}, {63, 120}, 1, 0},
        {"system safe area without a cutout", screen(kSystemSafeArea, 400, 800), pose::HorizontalCentre{},
         {330, 66}, {117, 26.5f}, 0, 0},
        {"desktop with a cutout", screen(kDesktop, 1920, 1080, kCornerCutout, {900, 0, 120, 30}),
         pose::HorizontalCentre{}, {330, 84}, {165, 26.5f}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlanceTemplate g = glance_template(c.metrics, 1, {0, 0, c.metrics.size[0], c.metrics.size[1]});
        EXPECT_EQ(g.pose, c.pose);
        EXPECT_EQ(g.canvas, c.canvas);
        EXPECT_EQ(g.anchor, c.anchor);
        EXPECT_EQ(g.mirror_x, c.mirror_x);
        EXPECT_EQ(g.mirror_y, c.mirror_y);
    }
}

TEST(GlanceTemplate, ACutoutDesignPutsTheAnchorOnTheCutoutCentre) {
    // A desktop with a cutout: centred-portrait design, the horizontal axis. The hole term
    // (2 + 30) / 36 is below the unit, the fit term 960 / 165 is above it.
    const HudMetrics m = screen(kDesktop, 1920, 1080, kCentredCutout, {900, 0, 120, 30});
    const GlanceTemplate g = glance_template(m, 1.25f, {28, 28, 1864, 1024});
    EXPECT_FLOAT_EQ(g.scale, 1.25f);
    EXPECT_FLOAT_EQ(g.origin[0] + g.anchor[0] * g.scale, 960);
    EXPECT_FLOAT_EQ(g.origin[1] + g.anchor[1] * g.scale, 15);

    // A cutout at the far left: the anchor must still fit left of the centre.
    const HudMetrics tight = screen(kDesktop, 1920, 1080, kCentredCutout, {0, 0, 66, 30});
    EXPECT_FLOAT_EQ(glance_template(tight, 1.25f, {28, 28, 1864, 1024}).scale, 33 / 165.0f);

    // A large camera hole raises the scale above the unit, up to what fits below the cutout's
    // centre: (400 - 200) / (294 - 120).
    const HudMetrics hole = screen(kSystemSafeArea, 800, 400, kCentredCutout, {10, 150, 98, 100});
    const GlanceTemplate big = glance_template(hole, 1, {0, 0, 800, 400});
    EXPECT_FLOAT_EQ(big.scale, 200 / 174.0f);
    const HudMetrics small_hole = screen(kSystemSafeArea, 800, 400, kCentredCutout, {10, 150, 20, 100});
    EXPECT_FLOAT_EQ(glance_template(small_hole, 1, {0, 0, 800, 400}).scale, 1);
}

TEST(GlanceTemplate, TermsThatAreNotNumbersFallBack) {
    // A zero-sized cutout at the top-left corner: the fit term 0 / 27 is 0; a NaN surface
    // makes the far term NaN, which is passed over.
    HudMetrics m = screen(kSystemSafeArea, 800, 400, kCentredCutout, {10, 150, 20, 100});
    m.size = {800, std::numeric_limits<float>::quiet_NaN()};
    const GlanceTemplate g = glance_template(m, 1, {0, 0, 800, 400});
    EXPECT_FALSE(std::isnan(g.scale));
    // The design's anchor (120 units down) fits the cutout's centre at y 200.
    EXPECT_FLOAT_EQ(g.scale, std::min(200 / 120.0f, std::max(22 / 37.0f, 1.0f)));

    // A NaN hole term falls back to the unit.
    HudMetrics n = screen(kSystemSafeArea, 800, 400, kCentredCutout, {10, 150, 20, 100});
    n.ui_scale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(glance_template(n, 1.1f, {0, 0, 800, 400}).scale, 1.1f);
}

TEST(GlanceTemplate, MirroredDesignsMapInsideTheCanvas) {
    const HudMetrics m = screen(kSystemSafeArea, 800, 400, kCornerCutout, {740, 340, 30, 30});
    const GlanceTemplate g = glance_template(m, 1, {0, 0, 800, 400});
    ASSERT_EQ(g.pose, HudPose{pose::VerticalCorner{true}});
    // The first main rectangle (2, 2, 50, 190) mirrored on both axes ends at the canvas's far
    // corner less 2 units, which lies down and right of the cutout's centre.
    const Rect first = map_design_rect(g, g.main_rects[0]);
    EXPECT_NEAR(first.x + first.width, g.origin[0] + 122 * g.scale, 1e-3);
    EXPECT_NEAR(first.y + first.height, g.origin[1] + 194 * g.scale, 1e-3);
    EXPECT_NEAR(first.width, 50 * g.scale, 1e-3);
    EXPECT_NEAR(first.height, 190 * g.scale, 1e-3);
}

TEST(HudPose, PrintsAsTheReviewToolShowsIt) {
    EXPECT_EQ(pose_name(pose::HorizontalCentre{}), "HorizontalCentre");
    EXPECT_EQ(pose_name(pose::VerticalCentre{true}), "VerticalCentre { right: true }");
    EXPECT_EQ(pose_name(pose::HorizontalCorner{}), "HorizontalCorner");
    EXPECT_EQ(pose_name(pose::VerticalCorner{false}), "VerticalCorner { lower: false }");
}

}  // namespace
}  // namespace qm::hud_layout
