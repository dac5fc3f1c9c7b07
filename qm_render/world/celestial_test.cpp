// test-labels: view_maths render
#include "qm_render/world/celestial.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_core/calendar.hpp"

namespace qm::world {
namespace {

// Latitude 40 and longitude -20 are repeated as literals in the sky_state call of the test that
// uses these options, so the two places have to change together.
RenderOptions sky_options() {
    RenderOptions o;
    o.sky.orbits.axial_tilt_deg = 23.44;
    o.sky.orbits.moons[0] = {27.32, 60.0, 0.5, 5.0, 10.0, 0.0, 0.12};
    o.sky.orbits.moons[1] = {9.1, 25.0, 0.9, 0.0, 0.0, 90.0, 0.3};
    o.sky.orbits.moons[2] = {61.0, 110.0, 0.2, 12.0, 40.0, 200.0, 0.5};
    o.sky.planet_radius_m = 100000.0;
    o.latitude = 40.0f;
    o.longitude = -20.0f;
    return o;
}

double at(float season, float hour, std::int32_t year = 2026) {
    RenderOptions o;
    o.season = season;
    o.hour = hour;
    o.year = year;
    return time_of_day_seconds(o);
}

// Checks each start of day against the sun's own longitude, so a wrong season offset shows even
// when the result is a whole game day. Seasons count from the March equinox in steps of 90
// degrees: 0.5 stands for 45.
TEST(TimeOfDaySeconds, TheSeasonClockLandsOnItsSolarLongitude) {
    struct Case {
        float season;
        std::int32_t year;
        double longitude;
    };
    const Case cases[] = {{0.0f, 2026, 0.0},  {1.0f, 2026, 90.0}, {2.0f, 2026, 180.0},
                          {3.0f, 2026, 270.0}, {0.5f, 2031, 45.0}, {2.0f, 1990, 180.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.season << " " << c.year);
        const double start = at(c.season, 0.0f, c.year);
        // At hour 0 nothing is added to the day, so the time has to be a whole multiple of 43200
        // s.
        EXPECT_EQ(std::fmod(start, 43200.0), 0.0);  // the start of a game day
        // The moment of that longitude lies within the game day that starts here.
        const double delta =
            std::remainder(calendar::solar_longitude(start) - c.longitude, 360.0);
        // The remainder wraps the difference into -180..180, so a longitude of 359.8 against a
        // target of 0 reads as -0.2 and not 359.8. The day starts at or before the target moment,
        // hence never above 0.
        EXPECT_LE(delta, 0.0);
        EXPECT_GT(delta, -0.52);  // half a civil day of the sun's motion
        // Longitude repeats every year, so this is the check that tells years apart. Season 0.5 of
        // 2031 has to give 5 + 0.125 = 5.125 years and season 2 of 1990 -36 + 0.5 = -35.5. The
        // tolerance of 0.02 is about 7.3 days, room for seasons of unequal length.
        const double years = (start - 1774017960.0) / (365.2422 * 86400.0);
        EXPECT_NEAR(years, (c.year - 2026) + 0.25 * c.season, 0.02);
    }
}

TEST(TimeOfDaySeconds, SeasonWrapsAndHourSpreadsOverTheGameDay) {
    const double day = at(0.0f, 0.0f);
    struct Case {
        const char* name;
        float season, hour;
        double expected;
    };
    // Both sides use the default year 2026, so season -1 equalling season 3 also shows that
    // wrapping leaves the year alone. An hour is worth 43200 / 24 = 1800 s: hour 6 gives 10800.
    const Case cases[] = {
        {"season -1 is the December solstice", -1.0f, 5.0f, at(3.0f, 5.0f)},
        {"season 4.5 is 0.5", 4.5f, 5.0f, at(0.5f, 5.0f)},
        {"season 8 is 0", 8.0f, 0.0f, day},
        {"hour 24 starts the next game day", 0.0f, 24.0f, day + 43200.0},
        {"hour 30 is held at 24", 0.0f, 30.0f, day + 43200.0},
        {"hour -3 is the day's start", 0.0f, -3.0f, day},
        {"hour 12 is half the game day", 0.0f, 12.0f, day + 21600.0},
        {"hour 6 is a quarter", 0.0f, 6.0f, day + 10800.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(at(c.season, c.hour), c.expected);
    }
}

TEST(TimeOfDaySeconds, AFixedTimeIgnoresTheSeasonClock) {
    RenderOptions o;
    o.fixed_time = 1.8e9 + 0.25;
    o.season = 2.5f;
    o.hour = 17.0f;
    o.year = 1999;
    // The quarter second demands double precision all the way, since a float near 1.8e9 moves in
    // steps of 128.
    EXPECT_EQ(time_of_day_seconds(o), 1.8e9 + 0.25);
}

TEST(CelestialFrame, StarsFadeBetweenTwelveAndFourDegreesBelow) {
    struct Case {
        double elevation;
        float stars;
    };
    // The curve is smooth, not linear: at -10, t = 2 / 8 = 0.25 and visibility is 1 - t * t * (3 -
    // 2t) = 0.84375, where a straight line would give 0.75. The midpoint -8 gives 0.5 on both.
    const Case cases[] = {{-30.0, 1.0f}, {-12.0, 1.0f}, {-8.0, 0.5f}, {-4.0, 0.0f},
                          {20.0, 0.0f},  {-10.0, 1.0f - 0.0625f * 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevation);
        EXPECT_FLOAT_EQ(star_visibility(c.elevation), c.stars);
    }
}

TEST(CelestialFrame, PacksDirectionsAngularRadiiAndTheStars) {
    SkyPositions sky;
    sky.sun_east = 0.6;
    sky.sun_up = 0.0;
    sky.sun_north = 0.8;
    // The altitude disagrees with sun_up = 0 on purpose of the check below: visibility 0.5 can
    // come only from this field, not from the direction.
    sky.sun_altitude_deg = -8.0;
    sky.sidereal_angle = 4.5;
    for (std::size_t i = 0; i < 3; ++i) {
        sky.moons[i].east = 0.0;
        sky.moons[i].up = 1.0;
        sky.moons[i].north = 0.0;
        // Diameters of 2, 4 and 6 degrees have to come out as radii of 1, 2 and 3 degrees in
        // radians.
        sky.moons[i].diameter_deg = 2.0 * (i + 1);
    }
    const CelestialFrame f = pack_celestial(sky, 30.0f);
    EXPECT_EQ(f.sun, (Vec4{0.6f, 0.0f, 0.8f, 0.017453292f}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.moons[i][1], 1.0f);
        EXPECT_FLOAT_EQ(f.moons[i][3], static_cast<float>((i + 1) * std::numbers::pi / 180.0));
    }
    EXPECT_FLOAT_EQ(f.stars[0], 0.5f);
    EXPECT_FLOAT_EQ(f.stars[1], 4.5f);
    EXPECT_FLOAT_EQ(f.stars[2], 30.0f * 0.017453292f);
    EXPECT_EQ(f.stars[3], 0.0f);
}

TEST(CelestialFrame, UsesTheSkyAtTheFramesMomentAndPlace) {
    RenderOptions o = sky_options();
    o.season = 1.3f;
    o.hour = 7.0f;
    const SkyPositions sky = sky_state(o, time_of_day_seconds(o), 40.0, -20.0);
    EXPECT_EQ(celestial_frame(o), pack_celestial(sky, 40.0f));
    const Vec4 sun = celestial_frame(o).sun;
    EXPECT_NEAR(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2], 1.0f, 1e-6f);
    // Another hour moves the sun; a fixed time pins it whatever the hour.
    RenderOptions later = o;
    later.hour = 8.0f;
    EXPECT_NE(celestial_frame(later).sun, sun);
    o.fixed_time = 1.78e9;
    later.fixed_time = 1.78e9;
    EXPECT_EQ(celestial_frame(later), celestial_frame(o));
}

}  // namespace
}  // namespace qm::world
