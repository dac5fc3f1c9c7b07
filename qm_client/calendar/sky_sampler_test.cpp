// test-labels: calendar
#include "qm_client/calendar/sky_sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace qm::calendar {
namespace {

TEST(SkySampler, GivesTheSkyModelsLitFractionsInTheMoonsOrder) {
    SkyState sky;
    // These angles are exact in binary, so converting them to double loses nothing and the
    // equality checks below hold.
    sky.latitude = -33.5f;
    sky.longitude = 151.25f;
    sky.observer_distance = 2.5e6;
    const SkyObserver observer = SkySampler::observer_of(sky);
    EXPECT_DOUBLE_EQ(observer.latitude_deg, -33.5);
    EXPECT_DOUBLE_EQ(observer.longitude_deg, 151.25);
    EXPECT_DOUBLE_EQ(observer.radius, 2.5e6);

    const SkySampler sampler{sky, observer};
    SkyState swapped = sky;
    // Exchanging two orbits must exchange the matching results and leave the middle one alone,
    // which shows that the order comes from the orbits.
    std::swap(swapped.orbits.moons[0], swapped.orbits.moons[2]);
    const SkySampler swapped_sampler{swapped, observer};
    bool some_differ = false;
    // Forty days in steps of 7919 seconds give 437 moments, at shifting times of day.
    for (double t = 1.77e9; t < 1.77e9 + 40 * 86400.0; t += 7919.0) {
        SCOPED_TRACE(t);
        const std::array<double, 3> v = sampler(t);
        const SkyPositions direct = sky::sun_and_moons(sky.orbits, t, observer);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(v[k], direct.moons[k].lit_fraction);
            EXPECT_GE(v[k], 0.0);
            EXPECT_LE(v[k], 1.0);
        }
        EXPECT_EQ(sampler(t), v);
        const std::array<double, 3> w = swapped_sampler(t);
        EXPECT_EQ(w[0], v[2]);
        EXPECT_EQ(w[2], v[0]);
        EXPECT_EQ(w[1], v[1]);
        // If the outer two moons were always equally lit, the swap checks would pass without
        // proving anything, so one difference is required.
        some_differ = some_differ || v[0] != v[2];
    }
    EXPECT_TRUE(some_differ);
    EXPECT_TRUE(std::isnan(sampler(std::nan(""))[0]));
}

}  // namespace
}  // namespace qm::calendar
