// test-labels: walk_frame
#include "qm_client/walk/frame/rounded_corners.hpp"

#include <gtest/gtest.h>

namespace qm::layout {
namespace {

TEST(RoundedCornersTest, RectanglesMoveOffTheArcsByTheSmallerWholePixelMove) {
    const CornerSpec round{{40.0f, 40.0f, 40.0f, 40.0f}, 1000.0f, 800.0f, 8.0f};
    struct Case {
        const char* name;
        CornerSpec spec;
        ScreenRect in;
        ScreenRect out;
    };
    const Case cases[] = {
        {"inside, away from the corners", round, {100, 100, 50, 20}, {100, 100, 50, 20}},
        {"radii 0", CornerSpec{{}, 1000.0f, 800.0f, 8.0f}, {0, 0, 50, 20}, {0, 0, 50, 20}},
        // Both moves are 40; the tie goes to x.
        {"top-left at the origin", round, {0, 0, 50, 20}, {40, 0, 50, 20}},
        // 20 px down the side: x needs ceil(40 - sqrt(32² - 20²)) = 16, y needs 20.
        {"top-left, 20 px down", round, {0, 20, 50, 20}, {16, 20, 50, 20}},
        {"top-right", round, {950, 0, 50, 20}, {910, 0, 50, 20}},
        {"bottom-right", round, {950, 780, 50, 20}, {910, 780, 50, 20}},
        // 35 px from the bottom: x needs 9, y only 5.
        {"bottom-left, near the bottom", round, {0, 745, 50, 20}, {0, 740, 50, 20}},
        {"clear of the shrunk arc", round, {20, 20, 50, 20}, {20, 20, 50, 20}},
        // Past the left edge x would need 50 (its overhang too), so y moves 40.
        {"past the left edge", round, {-10, 0, 50, 20}, {-10, 40, 50, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(avoid_rounded_corners(c.spec, c.in), c.out);
    }
}

}  // namespace
}  // namespace qm::layout
