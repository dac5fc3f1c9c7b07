// test-labels: forest
#include "qm_render/zoom/place.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qm::zoom {
namespace {

// A planet on which one degree is 1,000 units.
constexpr double kRadius = 180000.0 / std::numbers::pi;

TEST(StepPlace, MovesAlongTheHeadingAndWrapsTheLongitude) {
    struct Case {
        const char* what;
        ContinentPlace place;
        double dx, dz;
        double latitude, longitude;
    } cases[] = {
        {"north", {0, 10.0, 20.0, 0.0}, 0.0, 500.0, 10.5, 20.0},
        {"east across the date line", {0, 0.0, 179.5, 0.0}, 1000.0, 0.0, 0.0, -179.5},
        {"west across the date line", {0, 0.0, -179.5, 0.0}, -1000.0, 0.0, 0.0, 179.5},
        {"exactly 180 east wraps to -180", {0, 0.0, 179.0, 0.0}, 1000.0, 0.0, 0.0, -180.0},
        {"heading 90 turns +x north", {0, 0.0, 0.0, 90.0}, 2000.0, 0.0, 2.0, 0.0},
        {"heading 90 turns +z west", {0, 0.0, 0.0, 90.0}, 0.0, 3000.0, 0.0, -3.0},
        {"the latitude stops at 89.9", {0, 89.85, 0.0, 0.0}, 0.0, 1000.0, 89.9, 0.0},
        {"and at -89.9", {0, -89.0, 0.0, 0.0}, 0.0, -5000.0, -89.9, 0.0},
        {"longitude degrees widen with the latitude", {0, 60.0, 0.0, 0.0}, 1000.0, 0.0, 60.0, 2.0},
        {"at the pole the cosine floor is 0.01", {0, 90.0, 0.0, 0.0}, 1.0, 0.0, 89.9, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [latitude, longitude] = step_place(c.place, kRadius, c.dx, c.dz);
        EXPECT_NEAR(latitude, c.latitude, 1e-9);
        EXPECT_NEAR(longitude, c.longitude, 1e-9);
        EXPECT_GE(longitude, -180.0);
        EXPECT_LT(longitude, 180.0);
    }
}

}  // namespace
}  // namespace qm::zoom
