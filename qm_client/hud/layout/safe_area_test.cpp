// test-labels: screen_layout hud_layout hud
#include "qm_client/hud/layout/safe_area.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qm::hud_layout {
namespace {

HudMetrics metrics(std::uint8_t device_class, float scale, float width = 1280, float height = 720) {
    HudMetrics m;
    m.device_class = device_class;
    m.ui_scale = scale;
    m.size = {width, height};
    return m;
}

TEST(SafeArea, DesktopAndTvRowsScaleWithTheInterface) {
    const SafeArea desktop = safe_area(metrics(kDesktop, 2));
    EXPECT_EQ(desktop.top, 56);
    EXPECT_EQ(desktop.right, 56);
    EXPECT_EQ(desktop.bottom, 56);
    EXPECT_EQ(desktop.left, 56);
    EXPECT_EQ(desktop.gap, 16);
    EXPECT_EQ(desktop.corner_radii, (std::array<float, 4>{}));
    EXPECT_EQ(desktop.size, (std::array<float, 2>{1280, 720}));

    const SafeArea tv = safe_area(metrics(kTv, 1));
    EXPECT_EQ(tv.top, 60);
    EXPECT_EQ(tv.right, 80);
    EXPECT_EQ(tv.bottom, 60);
    EXPECT_EQ(tv.left, 80);

    // An unknown class is a desktop.
    EXPECT_EQ(safe_area(metrics(9, 1)).left, 28);
}

TEST(SafeArea, ScalesThatAreNotPositiveCountAsAHundredth) {
    for (float scale : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        const SafeArea area = safe_area(metrics(kDesktop, scale));
        EXPECT_FLOAT_EQ(area.top, 0.28f);
        EXPECT_FLOAT_EQ(area.gap, 0.08f);
    }
}

TEST(SafeArea, SystemSafeAreaKeepsInsetsAndClearsCorners) {
    // Portrait, nothing reported: the side floor and the gap.
    HudMetrics m = metrics(kSystemSafeArea, 1, 400, 800);
    SafeArea a = safe_area(m);
    EXPECT_EQ(a.left, 22);
    EXPECT_EQ(a.right, 22);
    EXPECT_EQ(a.top, 8);
    EXPECT_EQ(a.bottom, 8);

    // A radius within the side distance clears nothing; a side closer than the gap takes the
    // whole radius.
    m.corner_radii = {20, 20, 20, 20};
    a = safe_area(m);
    EXPECT_EQ(a.top, 8);
    m.corner_radii = {40, 40, 40, 40};
    m.insets = {0, 0, 0, 0};
    a = safe_area(m);
    // d = 22, g = 8: 40 - sqrt(32^2 - 18^2) = 13.54, up to 14.
    EXPECT_EQ(a.top, 14);

    // Landscape (a square counts): the top floor, no floor at the bottom.
    m = metrics(kSystemSafeArea, 1, 600, 600);
    a = safe_area(m);
    EXPECT_EQ(a.top, 12);
    EXPECT_EQ(a.bottom, 0);
    m.corner_radii = {30, 30, 30, 30};
    a = safe_area(m);
    // The bottom corners stand 0 off the bottom, below the gap: the whole radius.
    EXPECT_EQ(a.left, 30);
    EXPECT_EQ(a.right, 30);
}

}  // namespace
}  // namespace qm::hud_layout
