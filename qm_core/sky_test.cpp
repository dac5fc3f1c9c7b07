// test-labels: core
#include "qm_core/sky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_core/calendar.hpp"

namespace qm::sky {
namespace {

// Multiply to get radians, divide to get degrees.
constexpr double kDeg = std::numbers::pi / 180.0;

// A copy, because the one in sky.cpp has internal linkage.
double smoothstep(double h) { return h * h * (3.0 - 2.0 * h); }

// Moons 0 and 1 have no inclination and start at 0 and 90 degrees, which puts them on simple axes
// at the epoch; moon 2 has a general, inclined orbit.
OrbitSettings test_orbits() {
    OrbitSettings o;
    o.axial_tilt_deg = 23.44;
    o.moons[0] = {27.32, 60.0, 0.5, 0.0, 0.0, 0.0, 0.12};
    o.moons[1] = {9.1, 25.0, 0.9, 0.0, 0.0, 90.0, 0.3};
    o.moons[2] = {61.0, 110.0, 0.2, 12.0, 40.0, 200.0, 0.5};
    return o;
}

TEST(HorizonAttenuation, FadesBelowThreeDegrees) {
    struct Case {
        double altitude, radius, expected;
    };
    // The last two rows straddle the cutoff for a wider disc: at -49.4 the exponent is 104.8 /
    // 3.5, about 29.94, and at -49.6 it is about 30.06.
    const Case cases[] = {
        {3.0, 0.265, 1.0},
        {60.0, 0.265, 1.0},
        {2.9, 0.265, std::pow(10.0, -0.2 / 3.265)},
        {0.0, 0.265, std::pow(10.0, -6.0 / 3.265)},
        {-45.975, 0.265, 1e-30},  // x is exactly 30, which does not exceed it
        {-45.976, 0.265, 0.0},
        {-90.0, 0.265, 0.0},
        {-49.4, 0.5, std::pow(10.0, -2.0 * 52.4 / 3.5)},
        {-49.6, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.altitude << " / " << c.radius);
        EXPECT_DOUBLE_EQ(internal::horizon_attenuation(c.altitude, c.radius), c.expected);
    }
}

TEST(SkyBrightness, PiecewiseInTheSunsAltitude) {
    struct Case {
        double altitude, log_brightness;
    };
    // Table points, midpoints between them and both ends: 5 lies halfway between -2.15 and -1.3,
    // and -20 is two degrees under the table, so two powers of ten darker.
    const Case cases[] = {
        {90.0, -1.3},  {10.0, -1.3},   {5.0, -1.725}, {0.0, -2.15},   {-3.0, -3.325}, {-6.0, -4.5},
        {-12.0, -7.1}, {-15.0, -7.65}, {-18.0, -8.2}, {-20.0, -10.2}, {-39.0, -29.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.altitude);
        EXPECT_NEAR(std::log10(internal::sky_brightness(c.altitude)), c.log_brightness, 1e-12);
    }
    // The logarithm would be -30.1 here, just past the cutoff; log10 of the zero result could not
    // be compared as above.
    EXPECT_EQ(internal::sky_brightness(-39.9), 0.0);
    EXPECT_EQ(internal::sky_brightness(-48.0), 0.0);
    EXPECT_EQ(internal::sky_brightness(-90.0), 0.0);
}

TEST(SunAndMoons, ResultsAreConsistentEverywhere) {
    const OrbitSettings orbits = test_orbits();
    for (double lat : {-89.0, -40.0, 0.0, 35.5, 70.0}) {
        // The step does not divide the 43200-second day, so the samples drift through its hours
        // over the 40 days.
        for (double t = 1.7e9; t < 1.7e9 + 86400.0 * 40; t += 7777.0) {
            const SkyPositions p = sun_and_moons(orbits, t, SkyObserver{lat, 13.0, 2.0});
            SCOPED_TRACE(::testing::Message() << lat << " at " << t);
            ASSERT_NEAR(std::hypot(p.sun_east, p.sun_up, p.sun_north), 1.0, 1e-12);
            ASSERT_NEAR(std::sin(p.sun_altitude_deg * kDeg), p.sun_up, 1e-12);
            ASSERT_LE(std::abs(p.sun_declination_deg), 23.44 + 1e-9);
            // The fade is at most 1, so it can only take light away.
            ASSERT_LE(p.sun_visible, p.sun_attenuation);
            // Exact equality is meant: from 3 degrees up the function returns the constant 1.0.
            ASSERT_EQ(p.sun_attenuation == 1.0, p.sun_altitude_deg >= 3.0);
            ASSERT_GE(p.sidereal_angle, 0.0);
            ASSERT_LT(p.sidereal_angle, 2.0 * std::numbers::pi);
            for (const MoonPosition& m : p.moons) {
                ASSERT_NEAR(std::hypot(m.east, m.up, m.north), 1.0, 1e-12);
                ASSERT_NEAR(std::sin(m.altitude_deg * kDeg), m.up, 1e-12);
                ASSERT_NEAR(m.lit_fraction, (1.0 + std::cos(m.phase_angle_deg * kDeg)) / 2.0,
                            1e-12);
                ASSERT_GE(m.intensity, 0.0);
                ASSERT_LE(m.visible, m.intensity);
                ASSERT_EQ(m.sun_up, p.sun_up);
            }
        }
    }
}

TEST(SunAndMoons, DeclinationReachesTheTiltAtTheSolstice) {
    // At solar longitude 90 the sine is 1, so the sun's z component is the sine of the tilt; at
    // longitude 0 it is 0.
    const double solstice = calendar::time_of_solar_longitude(1781000000.0, 90.0);
    const SkyPositions p = sun_and_moons(test_orbits(), solstice, SkyObserver{});
    EXPECT_NEAR(p.sun_declination_deg, 23.44, 1e-6);
    const double equinox = calendar::time_of_solar_longitude(1774017960.0, 0.0);
    EXPECT_NEAR(sun_and_moons(test_orbits(), equinox, SkyObserver{}).sun_declination_deg, 0.0,
                1e-6);
}

// At the epoch the sky has turned by the mean longitude minus half a turn, so an observer on
// the equator at longitude -100.46 has the planet's x axis overhead, the y axis east and the
// rotation axis north.
TEST(SunAndMoons, PlacesMoonsInThePlanetsFrame) {
    const OrbitSettings orbits = test_orbits();
    const double rho = 2.0;
    // In degrees, -100.46 + 280.46 - 180 = 0, so the sidereal angle vanishes.
    const SkyPositions p =
        sun_and_moons(orbits, calendar::kSolarEpoch, SkyObserver{0.0, -100.46, rho});
    // Rounding may leave the angle just under a full turn instead of at 0; the remainder brings
    // both close to 0.
    EXPECT_NEAR(std::remainder(p.sidereal_angle, 2.0 * std::numbers::pi), 0.0, 1e-12);

    // Moon 0 starts at its node on the x axis: straight overhead.
    const MoonPosition& over = p.moons[0];
    // A looser tolerance than elsewhere, because asin is so steep near 1 that a rounding error in
    // the last digit grows greatly.
    EXPECT_NEAR(over.altitude_deg, 90.0, 1e-4);
    EXPECT_NEAR(over.distance, 59.0 * rho, 1e-9);
    // Half the disc is 0.25 degrees from the centre; its tangent grows by 60/59 from the surface.
    EXPECT_NEAR(over.diameter_deg, 2.0 * std::asin(std::tan(0.25 * kDeg) * 60.0 / 59.0) / kDeg,
                1e-9);
    // Cosine of the sun's true longitude, rebuilt in degrees; 715.056 is twice the anomaly
    // 357.528. The moon lies along x, so only this component decides its phase.
    const double sun_x = std::cos(
        (280.46 + 1.915 * std::sin(357.528 * kDeg) + 0.02 * std::sin(715.056 * kDeg)) * kDeg);
    EXPECT_NEAR(over.lit_fraction, (1.0 - sun_x) / 2.0, 1e-9);

    // Moon 1 is a quarter orbit on, on the y axis, which the tilt lifts towards the north.
    const MoonPosition& side = p.moons[1];
    // The moon is at (0, r cos e, r sin e) and the observer at (rho, 0, 0). Their difference gives
    // east, north and an up of -rho.
    const double r = 25.0 * rho;
    const double e = 23.44 * kDeg;
    const double len = std::sqrt(rho * rho + r * r);
    EXPECT_NEAR(side.east, r * std::cos(e) / len, 1e-9);
    EXPECT_NEAR(side.up, -rho / len, 1e-9);
    EXPECT_NEAR(side.north, r * std::sin(e) / len, 1e-9);
    EXPECT_NEAR(side.distance, len, 1e-9);
    EXPECT_LT(side.altitude_deg, 0.0);
    // The altitude is about -2.3 degrees and the disc's radius about 0.45, so the fade is exactly
    // 0.
    EXPECT_EQ(side.visible, 0.0) << "below its own disc's radius under the horizon";
}

// Sun attenuation and sky brightness stay 0, so the sun scores nothing unless a test sets them.
// The moons get a diameter because the fade divides by the radius.
SkyPositions dark_sky() {
    SkyPositions p;
    p.sun_east = 0.1;
    p.sun_up = -0.8;
    p.sun_north = 0.59;
    p.sun_altitude_deg = -53.0;
    for (MoonPosition& m : p.moons) m.diameter_deg = 0.5;
    return p;
}

// Sets both brightness values alike, as for a moon well clear of the horizon. `up` is not derived
// from the altitude; it serves to recognise which moon was copied.
void light_moon(MoonPosition& m, double intensity, double altitude, double up) {
    m.intensity = intensity;
    m.visible = intensity;
    m.altitude_deg = altitude;
    m.up = up;
}

TEST(KeyLight, NothingVisibleGivesTheDarkSun) {
    SkyPositions p = dark_sky();
    p.moons[0].intensity = 0.5;  // bright but not visible
    const KeyLight k = key_light(p);
    EXPECT_EQ(k.source, 0u);
    EXPECT_EQ(k.east, 0.1);
    EXPECT_EQ(k.up, -0.8);
    EXPECT_EQ(k.north, 0.59);
    EXPECT_EQ(k.strength, 0.0);
}

TEST(KeyLight, ChoosesTheStrongestVisibleSource) {
    struct Case {
        const char* name;
        double moon[3];
        bool moon_visible[3];
        std::uint64_t source;
        double strength;
    };
    // In the second row the rival has a quarter of the score, so 2 * (1 - 0.25) = 1.5 is clamped
    // to 1. In the third, 2 * (1 - 0.02 / 0.03) = 2/3. In the last, the rival is 50 times brighter
    // and the strength is clamped to 0, yet the source stays the visible moon.
    const Case cases[] = {
        {"equal moons: the first, at strength 0", {0.0, 0.02, 0.02}, {false, true, true}, 2, 0.0},
        {"a later brighter moon", {0.01, 0.04, 0.0}, {true, true, false}, 2, 1.0},
        {"rival within a factor of two",
         {0.03, 0.02, 0.0},
         {true, true, false},
         1,
         smoothstep(2.0 / 3.0)},
        {"an invisible rival still dims",
         {0.03, 0.0, 0.02},
         {true, false, false},
         1,
         smoothstep(2.0 / 3.0)},
        {"a brighter invisible moon is not chosen", {0.01, 0.5, 0.0}, {true, false, false}, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyPositions p = dark_sky();
        for (int i = 0; i < 3; ++i) {
            // Each moon gets its own `up` (0.3, 0.4, 0.5), so the check below shows that the
            // direction came from the chosen one.
            light_moon(p.moons[i], c.moon[i], 40.0, 0.3 + 0.1 * i);
            if (!c.moon_visible[i]) p.moons[i].visible = 0.0;
        }
        const KeyLight k = key_light(p);
        EXPECT_EQ(k.source, c.source);
        // Every case expects a moon, so source - 1 is a valid index.
        EXPECT_EQ(k.up, p.moons[c.source - 1].up);
        EXPECT_NEAR(k.strength, c.strength, 1e-12);
    }
}

TEST(KeyLight, SunScoreIncludesTheSkyAndFadesAtTheHorizon) {
    SkyPositions p = dark_sky();
    p.sun_altitude_deg = 0.0;
    p.sun_up = 0.0;
    p.sun_attenuation = 0.01;
    p.sun_visible = 0.005;
    p.sky_brightness = 0.01;
    light_moon(p.moons[0], 0.015, 40.0, 0.6);
    const KeyLight k = key_light(p);
    EXPECT_EQ(k.source, 0u);
    // Score 0.02 against 0.015, and the disc half above the horizon.
    EXPECT_NEAR(k.strength, smoothstep(0.5) * smoothstep(0.5), 1e-12);

    // A weaker sun, visible or not, is the chosen moon's rival.
    p.sun_attenuation = 0.01;
    // Without the sky the sun's score falls from 0.02 to 0.01, below the moon's 0.015.
    p.sky_brightness = 0.0;
    p.moons[0].altitude_deg = -0.125;  // half the disc's radius below the horizon
    const KeyLight m = key_light(p);
    EXPECT_EQ(m.source, 1u);
    EXPECT_EQ(m.up, 0.6);
    // The rival term is 2 * (1 - 0.01 / 0.015) = 2/3; the fade input is (-0.125 + 0.25) / 0.5 =
    // 0.25.
    EXPECT_NEAR(m.strength, smoothstep(2.0 / 3.0) * smoothstep(0.25), 1e-12);
}

}  // namespace
}  // namespace qm::sky
