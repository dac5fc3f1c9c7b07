// test-labels: forest play_records
#include "qm_render/zoom/place.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qm::zoom {
namespace {

// A planet on which one degree is 1,000 units.
constexpr double kRadius = 180000.0 / std::numbers::pi;

// Headings turn clockwise: at 90, sin is 1, so dx 2000 becomes 2000 units north, 2 degrees, while
// dz 3000 becomes 3000 units west, -3 degrees.
TEST(StepPlace, MovesAlongTheHeadingAndWrapsTheLongitude) {
    // The leading 0 in each place is not read by step_place; the next three values are latitude,
    // longitude and heading.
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
        // Sines and cosines of a quarter turn leave tiny residues, so exact equality would be too
        // strict.
        EXPECT_NEAR(latitude, c.latitude, 1e-9);
        EXPECT_NEAR(longitude, c.longitude, 1e-9);
        // The tolerance above would let through a value a hair below -180, so the range is checked
        // on its own.
        EXPECT_GE(longitude, -180.0);
        EXPECT_LT(longitude, 180.0);
    }
}

// Fills the two fields that sky_place reads, the radius and the continent's place.
SkySettings settings(double radius, double lat0, double lon0, double heading) {
    SkySettings s;
    s.planet_radius_m = radius;
    s.continent = ContinentPlace{1, lat0, lon0, heading};
    return s;
}

TEST(SkyPlace, FromContinentMetres) {
    constexpr double R = 6371000.0;
    // About 111,195 m; rounding it to a float moves it by under 0.01 m, far inside the tolerance
    // below.
    const float degree = static_cast<float>(std::numbers::pi * R / 180.0);
    struct Case {
        const char* what;
        SkySettings sky;
        Vec2 ground;
        float latitude;
        float longitude;
    };
    // The wrap adds 180, takes the remainder by 360 and subtracts 180: 725 gives 905, 185, then 5.
    // A start of -179.5 less one degree gives -0.5, lifted to 359.5, then 179.5.
    const Case cases[] = {
        {"origin", settings(R, 10, 20, 0), {0, 0}, 10.0f, 20.0f},
        {"one degree north", settings(R, 0, 0, 0), {0, degree}, 1.0f, 0.0f},
        {"one degree east on the equator", settings(R, 0, 0, 0), {degree, 0}, 0.0f, 1.0f},
        {"east at 60 north spans two degrees", settings(R, 60, 0, 0), {degree, 0}, 60.0f, 2.0f},
        {"turned a quarter, +x points north", settings(R, 0, 0, 90), {degree, 0}, 1.0f, 0.0f},
        {"latitude held below the pole", settings(R, 89, 0, 0), {0, 5 * degree}, 89.9f, 0.0f},
        {"latitude held above the south pole",
         settings(R, -89, 0, 0),
         {0, -5 * degree},
         -89.9f,
         0.0f},
        {"exactly 180 is -180", settings(R, 0, 180, 0), {0, 0}, 0.0f, -180.0f},
        {"past 180 wraps", settings(R, 0, 179.5, 0), {degree, 0}, 0.0f, -179.5f},
        {"below -180 wraps", settings(R, 0, -179.5, 0), {-degree, 0}, 0.0f, 179.5f},
        {"far turns wrap", settings(R, 0, 725, 0), {0, 0}, 0.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = sky_place(c.sky, c.ground);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->latitude, c.latitude, 1e-4);
        EXPECT_NEAR(p->longitude, c.longitude, 1e-4);
        EXPECT_GE(p->longitude, -180.0f);
        EXPECT_LT(p->longitude, 180.0f);
    }
    // At the pole the east-west squeeze stops at 0.01: one degree of arc spans 100.
    const auto pole = sky_place(settings(R, 90, 0, 0), {degree / 10, 0});
    ASSERT_TRUE(pole);
    // A tenth of a degree of arc divided by 0.01 is 10. Without the floor the divisor would be the
    // near-zero cosine of 90 degrees.
    EXPECT_NEAR(pole->longitude, 10.0f, 1e-3);
}

TEST(SkyPlace, NoPlaceWithoutAUsableRadius) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // NaN compares false with everything, so only the finiteness check catches it; -0.0 is caught
    // by the comparison with zero.
    for (double radius : {0.0, -0.0, -6371000.0, inf, -inf, nan}) {
        SCOPED_TRACE(radius);
        EXPECT_FALSE(sky_place(settings(radius, 10, 20, 0), {1, 1}));
    }
    // The radius is good here, so the refusal comes from the check on the result: NaN passes
    // through the clamp, and an infinite longitude turns into NaN in fmod.
    EXPECT_FALSE(sky_place(settings(1000, nan, 0, 0), {0, 0}));
    EXPECT_FALSE(sky_place(settings(1000, 0, inf, 0), {0, 0}));
    // Tiny but positive is accepted: the divisor stays above zero, and a step of 0 divided by it
    // is 0.
    EXPECT_TRUE(sky_place(settings(1e-300, 0, 0, 0), {0, 0}));
}

}  // namespace
}  // namespace qm::zoom
