// test-labels: hud_review
#include "qm_client/hud/review/cases.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace qm::review {
namespace {

// Pins down the metrics that the device and interactive tables lead to. The first test compares
// selected device rows, chosen to cover each device class, turns in both directions and the edges
// of the inset ranges, with values worked out by hand. The second looks at the first and last
// interactive rows. Floats that went through turning and doubling are compared within 0.002, as
// the subtractions in turn may round.
void expect_near4(const std::array<float, 4>& got, const std::array<float, 4>& want) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.002f) << "component " << i;
}

TEST(ReviewCases, DeviceCasesTurnDoubleAndTakeTheirInsets) {
    struct Case {
        std::size_t index;
        std::string_view name;
        std::array<float, 2> size;
        std::array<float, 4> cutout;
        std::array<float, 4> insets;  // top, right, bottom, left
        float ui_scale;
        std::uint8_t input;
    };
    using hud_layout::kGamepad;
    using hud_layout::kKeyboardMouse;
    using hud_layout::kTouch;
    // Expected values are after turning and doubling. For row 16, 466 x 678 with one turn, the
    // cutout's x is 678 - 29.333 - 37 = 611.667, doubled 1223.334, and its y is 399.667, doubled
    // 799.334.
    const Case cases[] = {
        {0, "mac-1080p", {1920, 1080}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, kKeyboardMouse},
        {2, "apple-tv", {1920, 1080}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, kGamepad},
        // No cutout: only the sides swap, then double; no insets outside cases 5 to 16.
        {4, "iphone-se-side", {1334, 750}, {0, 0, 0, 0}, {0, 0, 0, 0}, 2, kTouch},
        {5, "iphone-15-pro", {786, 1704}, {267.334f, 22, 251.334f, 74.666f}, {124, 0, 68, 0}, 2, kTouch},
        {7, "iphone-15-pro-island-right", {1704, 786}, {1607.334f, 267.334f, 74.666f, 251.334f}, {0, 124, 40, 124}, 2,
         kTouch},
        // Three turns put the camera at the upper left.
        {15, "duo-closed-camera-upper-left", {1356, 932}, {58.666f, 58.666f, 74, 74}, {0, 0, 40, 0}, 2, kTouch},
        {16, "duo-closed-camera-lower-right", {1356, 932}, {1223.334f, 799.334f, 74, 74}, {0, 0, 40, 0}, 2, kTouch},
        {17, "duo-open", {1338, 1902}, {0, 0, 0, 0}, {0, 0, 0, 0}, 2, kTouch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ties the row number to its device, which matters because case_metrics selects insets by
        // number.
        EXPECT_EQ(device_cases()[c.index].name, c.name);
        const hud_layout::HudMetrics m = case_metrics(c.index);
        EXPECT_NEAR(m.size[0], c.size[0], 0.002f);
        EXPECT_NEAR(m.size[1], c.size[1], 0.002f);
        expect_near4(m.cutout, c.cutout);
        expect_near4(m.insets, c.insets);
        EXPECT_EQ(m.ui_scale, c.ui_scale);
        EXPECT_EQ(m.input_kind, c.input);
        EXPECT_EQ(m.quarter_turns, device_cases()[c.index].quarter_turns);
        // Device cases leave the corner radii at zero; the interactive cases are the ones that set
        // them.
        EXPECT_EQ(m.corner_radii, (std::array<float, 4>{}));
        EXPECT_TRUE(m.center_pill_shown);
        EXPECT_FALSE(m.chat_open);
    }
}

TEST(ReviewCases, InteractiveCasesKeepTheirWindowSizeAndTheme) {
    const InteractiveMetrics first = interactive_metrics(0);
    EXPECT_EQ(first.metrics.size, (std::array<float, 2>{1920, 1080}));
    EXPECT_TRUE(first.day);
    // The row's chat_open arrives as typing, which is what `open` reads.
    EXPECT_TRUE(chat_flags(first.metrics).open);
    const InteractiveMetrics last = interactive_metrics(7);
    EXPECT_EQ(interactive_cases()[7].name, "iphone-landscape-gamepad");
    EXPECT_EQ(last.metrics.size, (std::array<float, 2>{874, 402}));
    EXPECT_FALSE(last.day);
    EXPECT_EQ(last.metrics.input_kind, hud_layout::kGamepad);
    // The insets come through as the table has them, with no doubling, in keeping with the ui
    // scale of 1 checked below.
    EXPECT_EQ(last.metrics.insets, (std::array<float, 4>{0, 62, 21, 62}));
    EXPECT_EQ(last.metrics.corner_radii, (std::array<float, 4>{62, 62, 62, 62}));
    EXPECT_EQ(last.metrics.ui_scale, 1.0f);
    EXPECT_FALSE(chat_flags(last.metrics).open);
}

}  // namespace
}  // namespace qm::review
