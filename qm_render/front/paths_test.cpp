// test-labels: icons
#include "qm_render/front/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qm::front {
namespace {

using cursor::parse_path;

TEST(ParsePath, ClosedArrowIsOneContourOfFivePoints) {
    const auto contours = parse_path("M5 4L17.5 15L12 15.6L9.4 21.2Z");
    ASSERT_EQ(contours.size(), 1u);
    const Contour expected{{5, 4}, {17.5f, 15}, {12, 15.6f}, {9.4f, 21.2f}, {5, 4}};
    EXPECT_EQ(contours[0], expected);
}

TEST(ParsePath, MovesStartContoursAndRelativeLinesFollowTheCurrentPoint) {
    struct Case {
        std::string text;
        std::vector<Contour> expected;
    };
    const Case cases[] = {
        {"M12 6h8M12 26h8M16 6v20", {{{12, 6}, {20, 6}}, {{12, 26}, {20, 26}}, {{16, 6}, {16, 26}}}},
        // A line before any move stores nothing but moves the current point.
        {"L3 4m1 1", {{{4, 5}}}},
        // Later pairs of a move are lines; "m" counts every pair from the current point.
        {"m1 1 2 2 3 3", {{{1, 1}, {3, 3}, {6, 6}}}},
        {"M1 1H4V5h-1v-1l2 2", {{{1, 1}, {4, 1}, {4, 5}, {3, 5}, {3, 4}, {5, 6}}}},
        // A close returns to the contour's start, and later moves are from there.
        {"M2 2l4 0zl0 3", {{{2, 2}, {6, 2}, {2, 2}, {2, 5}}}},
        // Numbers: a minus starts a new one, a second point too, commas and spaces split.
        {"M10-5L0.5.5,1 2", {{{10, -5}, {0.5f, 0.5f}, {1, 2}}}},
        // No number before the first letter, an unknown letter with its numbers, a lone
        // minus and a lone point are skipped.
        {"7 8 M1 1 Q5 5 5 5 L - 2 . 3", {{{1, 1}, {2, 3}}}},
        // An exponent is a command of its own.
        {"M1 1e5L2 2", {{{1, 1}, {2, 2}}}},
        // A number with no room in a group is dropped; Z ignores its numbers.
        {"M1 1 2L3 3 4Z5 5", {{{1, 1}, {3, 3}, {1, 1}}}},
        // Non-ASCII separates numbers like a space.
        {"M1\xC2\xA0" "2", {{{1, 2}}}},
        {"", {}},
        {"Z", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_path(c.text), c.expected);
    }
}

TEST(ParsePath, CubicsAppendTwelvePointsPerWholeGroup) {
    EXPECT_EQ(parse_path("M0 0C1 2 3 4 5")[0].size(), 1u);
    const auto two = parse_path("M0 0C0 4 8 4 8 0 8 -4 16 -4 16 0");
    ASSERT_EQ(two[0].size(), 25u);
    EXPECT_EQ(two[0][12], (PathPoint{8, 0}));
    EXPECT_EQ(two[0][24], (PathPoint{16, 0}));
    EXPECT_FLOAT_EQ(two[0][6].y, 3.0f);  // the middle of the first curve
    // Relative controls count from the curve's start.
    const auto relative = parse_path("M2 2c0 4 8 4 8 0");
    EXPECT_EQ(relative[0].back(), (PathPoint{10, 2}));
    EXPECT_FLOAT_EQ(relative[0][6].y, 5.0f);
}

TEST(ParsePath, ArcsAreCircularAndSideChosenByTheFlags) {
    const auto over = parse_path("M9 12a8.5 8.5 0 0 1 14 0");
    ASSERT_EQ(over.size(), 1u);
    ASSERT_EQ(over[0].size(), 16u);
    EXPECT_EQ(over[0][0], (PathPoint{9, 12}));
    float top = 100.0f;
    for (std::size_t i = 1; i < over[0].size(); ++i) {
        const float d = std::hypot(over[0][i].x - 16.0f, over[0][i].y - 16.8216f);
        EXPECT_NEAR(d, 8.5f, 1e-3f) << i;
        EXPECT_LE(over[0][i].y, 12.0001f) << i;
        top = std::min(top, over[0][i].y);
    }
    EXPECT_NEAR(top, 8.32f, 0.02f);
    EXPECT_NEAR(over[0].back().x, 23.0f, 1e-4f);
    EXPECT_NEAR(over[0].back().y, 12.0f, 1e-4f);

    const auto under = parse_path("M9 12a8.5 8.5 0 0 0 14 0");
    ASSERT_EQ(under[0].size(), 16u);
    for (std::size_t i = 1; i + 1 < under[0].size(); ++i) EXPECT_GT(under[0][i].y, 12.0f) << i;

    // An arc back to its own start adds nothing, and the current point is its end.
    EXPECT_EQ(parse_path("M3 3A5 5 0 0 1 3 3l1 0"), (std::vector<Contour>{{{3, 3}, {4, 3}}}));
    // Too small a radius gives the half circle on the chord.
    const auto half = parse_path("M0 0A1 1 0 0 1 10 0");
    ASSERT_GE(half[0].size(), 25u);
    float highest = 0.0f;
    for (const PathPoint& p : half[0]) highest = std::min(highest, p.y);
    EXPECT_NEAR(highest, -5.0f, 1e-3f);
    EXPECT_NEAR(half[0].back().x, 10.0f, 1e-4f);
}

TEST(PushArc, UpperHalfCircleInTwelveSegmentsEndingOnTheEnd) {
    SegmentList out;
    icons::push_arc(out, {7, 11}, {17, 11}, 5, false, true);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out.front().x0, 7.0f);
    EXPECT_EQ(out.front().y0, 11.0f);
    EXPECT_EQ(out.back().x1, 17.0f);
    EXPECT_EQ(out.back().y1, 11.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size()) {
            EXPECT_LT(out[i].y1, 11.0f) << i;
            EXPECT_EQ(out[i].x1, out[i + 1].x0);
            EXPECT_EQ(out[i].y1, out[i + 1].y0);
            EXPECT_NEAR(std::hypot(out[i].x1 - 12.0f, out[i].y1 - 11.0f), 5.0f, 1e-4f);
        }
    }
    EXPECT_NEAR(out[5].y1, 6.0f, 1e-4f);  // the top, half way

    // Sweep clear goes the other way round, below.
    SegmentList below;
    icons::push_arc(below, {7, 11}, {17, 11}, 5, false, false);
    ASSERT_EQ(below.size(), 12u);
    EXPECT_NEAR(below[5].y1, 16.0f, 1e-4f);
    // The large arc of a chord shorter than the diameter.
    SegmentList large;
    icons::push_arc(large, {12, 2.5f}, {6, 8.5f}, 6, true, false);
    ASSERT_GE(large.size(), 18u);  // 270 degrees about (6, 2.5)
    for (std::size_t i = 0; i + 1 < large.size(); ++i)
        EXPECT_NEAR(std::hypot(large[i].x1 - 6.0f, large[i].y1 - 2.5f), 6.0f, 1e-4f) << i;
    EXPECT_EQ(large.back().x1, 6.0f);
    EXPECT_EQ(large.back().y1, 8.5f);
}

TEST(PushElement, LinesCubicsAndCircles) {
    SegmentList out;
    icons::push_element(out, element::Line{{1, 2}, {3, 4}});
    EXPECT_EQ(out, (SegmentList{{1, 2, 3, 4}}));

    out.clear();
    icons::push_element(out, element::Cubic{{0, 0}, {0, 8}, {8, 8}, {8, 0}});
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out.back().x1, 8.0f);
    EXPECT_EQ(out.back().y1, 0.0f);
    EXPECT_FLOAT_EQ(out[3].y1, 6.0f);

    out.clear();
    icons::push_element(out, element::Circle{9, {12, 12}});
    ASSERT_EQ(out.size(), 24u);
    EXPECT_EQ(out[11].x1, 21.0f);
    EXPECT_EQ(out[23].x1, 3.0f);
    bool above = false, below = false;
    for (const PathSegment& s : out) {
        EXPECT_NEAR(std::hypot(s.x1 - 12.0f, s.y1 - 12.0f), 9.0f, 1e-4f);
        above = above || s.y1 < 11.0f;
        below = below || s.y1 > 13.0f;
    }
    EXPECT_TRUE(above && below);

    out.clear();
    icons::push_element(out, element::Arc{0, 1, {7, 11}, {17, 11}, 5});
    EXPECT_EQ(out.size(), 12u);
}

}  // namespace
}  // namespace qm::front
