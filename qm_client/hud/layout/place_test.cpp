// test-labels: hud_layout hud
#include "qm_client/hud/layout/place.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::hud_layout {
namespace {

// Uses EXPECT rather than ASSERT, so one failing case reports all the fields that differ.
void expect_same_rect(const Rect& got, const Rect& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.width, want.width);
    EXPECT_FLOAT_EQ(got.height, want.height);
}

TEST(PlaceClear, MovesTheBoxToTheNearestFreePlaceInsideTheBounds) {
    const Rect bounds{0, 0, 100, 100};
    struct Case {
        const char* name;
        Rect wish;
        std::vector<Rect> obstacles;
        Rect want;
    };
    // The cases run with a gap of 4. An obstacle ending at x 25 therefore moves the box to 29, and
    // one ending at y 15 moves it to 19. In the tie, the candidates are 30 + 40 + 4 = 74 and 30 -
    // 4 - 20 = 6, both 34 away from the wished 40.
    const Case cases[] = {
        {"a free wish stays", {10, 10, 20, 20}, {{50, 50, 10, 10}}, {10, 10, 20, 20}},
        {"touching an obstacle is not overlapping", {10, 10, 20, 20}, {{30, 10, 10, 10}}, {10, 10, 20, 20}},
        {"off an obstacle to its right, gap kept", {10, 10, 20, 20}, {{0, 0, 25, 100}}, {29, 10, 20, 20}},
        {"below an obstacle when that is nearer", {40, 10, 20, 20}, {{0, 0, 100, 15}}, {40, 19, 20, 20}},
        {"into the bounds from outside", {-5, 90, 20, 20}, {}, {0, 80, 20, 20}},
        // Left and right of the obstacle are equally near: the first x candidate (right) wins.
        {"a tie keeps the first candidate", {40, 40, 20, 20}, {{30, 0, 40, 100}}, {74, 40, 20, 20}},
        {"a negative size counts as 0", {10, 10, -5, -5}, {}, {10, 10, 0, 0}},
        {"nothing free: the wish unchanged", {10, 10, 20, 20}, {{0, 0, 100, 100}}, {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_rect(place_clear(c.wish, bounds, c.obstacles, 4), c.want);
    }
}

TEST(PlaceClear, ThePlacedBoxNeverOverlapsAnObstacle) {
    // A row of obstacles with one gap wide enough.
    const std::vector<Rect> obstacles{{0, 40, 30, 20}, {36, 40, 10, 20}, {70, 40, 30, 20}};
    // The wish spans x 40 to 56 and hits the middle obstacle, which ends at 46. The free stretch
    // from 46 to 70 holds the 16-wide box with the gap on both sides, while the one from 30 to 36
    // is too narrow.
    const Rect placed = place_clear({40, 45, 16, 10}, {0, 0, 100, 100}, obstacles, 2);
    for (const Rect& o : obstacles) EXPECT_FALSE(overlaps(placed, o));
    EXPECT_FLOAT_EQ(placed.width, 16);
    EXPECT_FLOAT_EQ(placed.x, 48);  // 36 + 10 + 2
    // Keeping y is the nearer answer: clearing the row would mean y 28 or 62, both 17 away,
    // against a move of 8 along x.
    EXPECT_FLOAT_EQ(placed.y, 45);
}

}  // namespace
}  // namespace qm::hud_layout
