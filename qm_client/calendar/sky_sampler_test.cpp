// test-labels: hud_review
#include "qm_client/calendar/sky_sampler.hpp"
#include "qm_core/sky_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace qm::calendar {
namespace {

// A moon far out in the plane of the sun's path (no tilt, no inclination), so that turning
// its place on the orbit walks it right round the sun's direction with almost no parallax.
MoonOrbit far_moon(double argument_deg) {
    MoonOrbit m;
    m.sidereal_period_days = 1e12;  // it stands still over the days sampled
    m.distance_radii = 1e9;
    m.angular_diameter_deg = 0.5;
    m.argument_at_epoch_deg = argument_deg;
    m.albedo = 0.1;
    return m;
}

constexpr double kMoment = 1774017960.0 + 40 * 86400.0;

TEST(SkySampler, LitFractionFollowsTheAngleToTheSun) {
    const SkyObserver observer{10.0, 20.0, 6.0e6};
    OrbitSettings orbits;
    orbits.axial_tilt_deg = 0.0;
    // Sweep moon 0 round its orbit and keep the fullest and the darkest place.
    double full = -1, new_ = 2, full_at = 0;
    for (int step = 0; step < 36000; ++step) {
        const double argument = step / 100.0;
        orbits.moons = {far_moon(argument), far_moon(0), far_moon(0)};
        const double v = SkySampler{orbits, observer}(kMoment)[0];
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        if (v > full) {
            full = v;
            full_at = argument;
        }
        new_ = std::min(new_, v);
    }
    EXPECT_NEAR(full, 1.0, 1e-6) << "opposite the sun";
    EXPECT_NEAR(new_, 0.0, 1e-6) << "in line with the sun";
    // A quarter of the orbit from full stands at a right angle to the sun.
    orbits.moons = {far_moon(full_at + 90), far_moon(full_at + 180), far_moon(full_at - 90)};
    const auto values = SkySampler{orbits, observer}(kMoment);
    EXPECT_NEAR(values[0], 0.5, 1e-3);
    EXPECT_NEAR(values[1], 0.0, 1e-6);
    EXPECT_NEAR(values[2], 0.5, 1e-3);
}

TEST(SkySampler, ValuesFollowTheOrderOfTheMoonsAndRepeat) {
    const SkyObserver observer{48.5, -3.25, 6.4e6};
    OrbitSettings orbits = kDefaultOrbits;
    const SkySampler sampler{orbits, observer};
    for (const double t : {kMoment, kMoment + 12345.0, kMoment + 20 * 86400.0}) {
        const auto a = sampler(t);
        EXPECT_EQ(sampler(t), a) << "the same moment gives the same values";
        OrbitSettings swapped = orbits;
        std::swap(swapped.moons[0], swapped.moons[2]);
        const auto b = SkySampler{swapped, observer}(t);
        EXPECT_EQ(b[0], a[2]);
        EXPECT_EQ(b[1], a[1]);
        EXPECT_EQ(b[2], a[0]);
        const SkyPositions sky = sky::sun_and_moons(orbits, t, observer);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a[i], sky.moons[i].lit_fraction);
    }
    const auto nan = sampler(std::nan(""));
    for (const double v : nan) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
}  // namespace qm::calendar
