// test-labels: pick
#include "qm_client/walk/pick/places.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::places {
namespace {

// Each row puts a single place round the origin and asks from there, so x and z are also the
// offsets. For (3, -4) the bearing is atan2(3, 4), about 36.87 degrees, and the distance is 5.
TEST(NearestPlace, BearingFollowsTheCompassFromTheNorthAtMinusZ) {
    struct Case {
        float x, z;
        float bearing;
        float distance;
    };
    const Case cases[] = {
        {0.0f, -10.0f, 0.0f, 10.0f},    // straight towards -z
        {10.0f, 0.0f, 90.0f, 10.0f},    // towards +x
        {0.0f, 10.0f, 180.0f, 10.0f},   // towards +z
        {-10.0f, 0.0f, 270.0f, 10.0f},  // towards -x, moved into [0, 360)
        {3.0f, -4.0f, 36.869896f, 5.0f},
        {0.0f, 0.0f, 180.0f, 0.0f},  // at the point: the negated zero of dz gives 180
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
        const std::vector<Place> list{{"here", c.x, c.z, false}};
        const auto found = nearest_place(list, 0.0, 0.0);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, "here");
        EXPECT_NEAR(found->bearing, c.bearing, 1e-4f);
        EXPECT_FLOAT_EQ(found->distance, c.distance);
    }
}

// Seen from (100, 200), the skipped place is only 0.5 away and would win if it counted. West and
// east are both exactly 10 away, so the list order decides between them, while the farther place
// listed ahead of both shows that order matters only in a tie.
TEST(NearestPlace, TheEarlierOfTwoEquallyNearPlacesWinsAndSkippedPlacesNeverCount) {
    const std::vector<Place> list{
        {"skipped and nearest", 100.5f, 200.0f, true},
        {"far", 300.0f, 200.0f, false},
        {"west", 90.0f, 200.0f, false},
        {"east", 110.0f, 200.0f, false},
    };
    const auto found = nearest_place(list, 100.0, 200.0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "west");
    EXPECT_FLOAT_EQ(found->distance, 10.0f);
    EXPECT_FLOAT_EQ(found->bearing, 270.0f);
}

// Both ways of having no candidate give nullopt, not a place at distance 0.
TEST(NearestPlace, NoneWhenEveryPlaceIsSkippedOrTheListIsEmpty) {
    const std::vector<Place> skipped{{"a", 1.0f, 1.0f, true}, {"b", 2.0f, 2.0f, true}};
    EXPECT_FALSE(nearest_place(skipped, 0.0, 0.0));
    EXPECT_FALSE(nearest_place({}, 0.0, 0.0));
}

}  // namespace
}  // namespace qm::places
