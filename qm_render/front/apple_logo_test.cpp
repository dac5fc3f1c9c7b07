// test-labels: glyphs
#include "qm_render/front/apple_logo.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "qm_render/front/text.hpp"

namespace qm::apple_logo {
namespace {

TEST(AppleLogo, TheOutlineReadsIntoTwoContoursFillingItsBox) {
    const auto read = contours();
    ASSERT_EQ(read.size(), 2u);
    // One point for the move and twelve a curve: the stand-in's leaf has 2 curves, its body 8.
    EXPECT_EQ(read[0].size(), 25u);
    EXPECT_EQ(read[1].size(), 97u);
    // The bounds start far outside the box, so the first point replaces all four.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& contour : read)
        for (const front::PathPoint& p : contour) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    // Each side of the box is touched by an end point of some curve, and end points are among the
    // sampled points, so flattening does not pull the extent inwards.
    EXPECT_NEAR(x0, 0.0f, 1e-5);
    EXPECT_NEAR(y0, 0.0f, 1e-5);
    EXPECT_NEAR(x1, 15.0f, 1e-5);
    EXPECT_NEAR(y1, 19.0f, 1e-5);
    // The leaf lies wholly above the body.
    float leaf_bottom = 0.0f, body_top = 19.0f;
    for (const auto& p : read[0]) leaf_bottom = std::max(leaf_bottom, p.y);
    for (const auto& p : read[1]) body_top = std::min(body_top, p.y);
    EXPECT_LT(leaf_bottom, body_top);
}

// L is no known command, the second C has three numbers and "xyz" holds none, so all of them
// vanish without disturbing what follows. The last M still starts a contour at (30 - 20.5, 30 -
// 16) = (9.5, 14).
TEST(AppleLogo, CommandsTakeExactlyTheirNumbersAndCurveRunsContinue) {
    // A run of two curves after one letter, a stray letter, a short curve and junk.
    const auto read = read_contours("M20.5,16 C20.5,16 32.5,16 32.5,16 32.5,20 32.5,28 32.5,28 L1,2 C1,2,3 xyz M30,30 Z");
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read[0].size(), 25u);
    EXPECT_EQ(read[0][0], (front::PathPoint{0, 0}));
    // Point 0 is the move, so point 12 ends the first curve and point 24 the second.
    EXPECT_EQ(read[0][12], (front::PathPoint{12, 0}));
    EXPECT_EQ(read[0][24], (front::PathPoint{12, 12}));
    EXPECT_EQ(read[1], (front::Contour{{9.5f, 14}}));

    std::vector<front::Contour> built;
    std::vector<float> numbers{1, 2, 3};
    // M takes exactly two numbers; three are dropped whole and not read as a point with one left
    // over.
    push_command(U'M', numbers, built);
    EXPECT_TRUE(numbers.empty());
    EXPECT_TRUE(built.empty());
    numbers = {20.5f, 16};
    push_command(U'Z', numbers, built);
    EXPECT_TRUE(built.empty());
}

TEST(AppleLogoDeathTest, ACurveBeforeAnyMoveIsAnInternalError) {
    // The sixth number completes the curve while there is still no contour to append it to.
    EXPECT_DEATH(read_contours("C1,2 3,4 5,6"), "path starts with M");
}

// At scale 3 the corner (2, 0) becomes (2 x 3 + 1, 0 x 3 + 1) = (7, 1). Three points give three
// edges, the last leading back to the first point.
TEST(AppleLogo, EdgesCloseEachContourAndKeepAOnePixelMargin) {
    const std::vector<front::Contour> square{{{0, 0}, {2, 0}, {2, 2}}};
    const auto e = edges(square, 3.0f);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].from, (front::PathPoint{1, 1}));
    EXPECT_EQ(e[0].to, (front::PathPoint{7, 1}));
    EXPECT_EQ(e[2].from, (front::PathPoint{7, 7}));
    EXPECT_EQ(e[2].to, (front::PathPoint{1, 1}));
}

TEST(AppleLogo, MaskSizesFollowThePixelHeight) {
    struct Case {
        std::uint16_t height;
        std::uint32_t width;
        std::uint32_t rows;
    };
    // Height 512 gives (15 x 512 + 18) / 19 = 405 in whole numbers, plus 2 for the margin, so 407.
    // Height 0 is raised to 1 and yields the same mask as 1.
    const Case cases[] = {{19, 17, 21}, {4, 6, 6}, {512, 407, 514}, {1, 3, 3}, {0, 3, 3}, {38, 32, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const Mask mask = rasterise(c.height);
        EXPECT_EQ(mask.width, c.width);
        EXPECT_EQ(mask.height, c.rows);
        EXPECT_EQ(mask.coverage.size(), std::size_t{c.width} * c.rows);
    }
}

TEST(AppleLogo, CoverageCountsSixteenSamplesByNonZeroWinding) {
    const auto square = [](float x0, float y0, float x1, float y1, bool clockwise) {
        std::vector<Edge> e{{{x0, y0}, {x1, y0}}, {{x1, y0}, {x1, y1}}, {{x1, y1}, {x0, y1}}, {{x0, y1}, {x0, y0}}};
        // Swapping the ends of every edge reverses the winding and leaves the shape as it was.
        if (!clockwise)
            for (Edge& edge : e) std::swap(edge.from, edge.to);
        return e;
    };
    // Pixel (1, 0) wholly inside, pixel (0, 1) holding one sample (0.125, 1.125) only.
    std::vector<Edge> all = square(1, 0, 2, 1, true);
    // Samples lie 0.25 apart, so between 0.1 and 0.2 there is just the one at 0.125, and likewise
    // 1.125 downwards.
    const auto one = square(0.1f, 1.1f, 0.2f, 1.2f, false);
    all.insert(all.end(), one.begin(), one.end());
    const Mask mask = cover(all, 3, 2);
    // Row by row: the full pixel gives 255 x 16 / 16 = 255 and the single sample 255 / 16 = 15,
    // rounded down.
    EXPECT_EQ(mask.coverage, (std::vector<std::uint8_t>{0, 255, 0, 15, 0, 0}));

    // Either winding counts: the leaf and the body both fill, and the margin stays clear.
    const Mask logo = rasterise(19);
    EXPECT_EQ(logo.coverage[0], 0);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return logo.coverage[y * logo.width + x]; };
    EXPECT_EQ(at(8, 14), 255);  // inside the body
    EXPECT_EQ(at(11, 2), 255);  // inside the leaf
    // The outline ends at 19 + 1 = 20, exactly where the last of the 21 rows begins.
    for (std::uint32_t x = 0; x < logo.width; ++x) EXPECT_EQ(at(x, logo.height - 1), 0);
}

TEST(AppleLogo, TheGroupCentresAndALongLabelShrinksToItsRoom) {
    const front::Rect button{100, 200, 300, 50};
    // For a button 50 high these are 17, about 13.42, 8 and 21.5, which leaves a room of about
    // 250.6 out of 300.
    const float lh = 0.34f * 50, lw = lh * 15 / 19, gap = 0.16f * 50, size = 0.43f * 50;
    const float room = 300 - 28 - lw - gap;

    const float short_width = text::measure_width("Apple", size, text::FontChoice::InterSemiBold, 0);
    const Placement fits = place(button, "Apple", 1.0f);
    EXPECT_FLOAT_EQ(fits.label_size, size);
    EXPECT_FLOAT_EQ(fits.logo_left, 100 + 0.5f * (300 - lw - gap - short_width));
    EXPECT_FLOAT_EQ(fits.label_box[0], fits.logo_left + lw + gap);
    EXPECT_FLOAT_EQ(fits.label_box[2], short_width + 2);
    // 225 is the button's middle, 200 + 50 / 2; the logo sits 0.045 x 50 = 2.25 above a centred
    // position.
    EXPECT_FLOAT_EQ(fits.logo_top, 225 - 0.5f * lh - 0.045f * 50);
    EXPECT_FLOAT_EQ(fits.label_box[1], 225 - 0.5f * 1.35f * size);
    EXPECT_EQ(fits.pixel_height, 17);

    const std::string label = "Continue with Apple and a label far too long for its button";
    const float long_width = text::measure_width(label, size, text::FontChoice::InterSemiBold, 0);
    // Guards the test itself: if the label fitted, the shrinking below would not be exercised.
    ASSERT_GT(long_width, room);
    const Placement shrunk = place(button, label, 2.0f);
    EXPECT_FLOAT_EQ(shrunk.label_size, size * (room / long_width));
    EXPECT_FLOAT_EQ(shrunk.label_box[2], room + 2);
    // Logo, gap and label fill the button but its 14-unit sides, centred.
    EXPECT_FLOAT_EQ(shrunk.logo_left, 114.0f);
    // The 2 units of slack are taken off to get the label's true right edge, 400 - 14 = 386.
    EXPECT_FLOAT_EQ(shrunk.label_box[0] + shrunk.label_box[2] - 2, 386.0f);
    // The logo is still 17 units high, and 2 device pixels a unit make it 34.
    EXPECT_EQ(shrunk.pixel_height, 34);

    // Logos of 3 and 600 pixels are drawn from the masks of 4 and 512.
    const Placement small = place({0, 0, 100, 3.0f / 0.34f}, "A", 1.0f);
    EXPECT_EQ(small.pixel_height, 4);
    EXPECT_EQ(rasterise(small.pixel_height).width, 6u);
    const Placement large = place({0, 0, 2000, 600.0f / 0.34f}, "A", 1.0f);
    EXPECT_EQ(large.pixel_height, 512);
    const Mask mask = rasterise(large.pixel_height);
    EXPECT_EQ(mask.width, 407u);
    EXPECT_EQ(mask.height, 514u);
}

}  // namespace
}  // namespace qm::apple_logo
