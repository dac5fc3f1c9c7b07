// test-labels: view_maths render
#include "qm_render/world/light.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_render/world/celestial.hpp"

namespace qm::world {
namespace {

// The colours light_state should give at each end of its blends with no overcast, so without the
// parts scaled by Q.
constexpr Vec3 kSunLow{1.0f, 0.45641106f, 0.1412633f};
constexpr Vec3 kSunHigh{1.0f, 0.92158204f, 0.71569365f};
constexpr Vec3 kFogLow{0.701102f, 0.3813261f, 0.23074007f};
constexpr Vec3 kFogHigh{0.47353154f, 0.61720663f, 0.6583748f};
constexpr Vec3 kFogNight{0.017641952f, 0.036889445f, 0.09989874f};
constexpr Vec3 kSkyLow{0.6038274f, 0.25015837f, 0.13563335f};
constexpr Vec3 kSkyHigh{0.14702728f, 0.3864295f, 0.7304609f};
constexpr Vec3 kSkyNight{0.0069954102f, 0.011612245f, 0.029556833f};
constexpr Vec3 kShadeLow{0.031896029f, 0.088655606f, 0.45f};
// The blue is the value without moonlight. Full exposure adds 0.1 to it.
constexpr Vec3 kShadeNight{0.015208514f, 0.043735027f, 0.6f};

// Computes the expected halfway colours apart from the code under test.
Vec3 mix(const Vec3& a, const Vec3& b, float t) {
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}

// The tolerance is under two float steps at 1, enough for expected values worked out in a
// different order of operations.
void expect_colour(const Vec3& got, const Vec3& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2e-7f) << "channel " << i;
}

// The sun due east at an elevation, no moonlight.
SkyPositions sun_at(double elevation_deg) {
    SkyPositions sky;
    const double e = elevation_deg * std::numbers::pi / 180.0;
    sky.sun_east = std::cos(e);
    sky.sun_up = std::sin(e);
    sky.sun_altitude_deg = elevation_deg;
    // This and the brightness below are exact in binary and add up to the 0.75 expected of
    // `loom_sunlight`.
    sky.sun_attenuation = 0.25;
    sky.sky_brightness = 0.5;
    return sky;
}

// Source 0 marks the sun, so the fade of shadows near the horizon applies to this key.
KeyLight sun_key(const SkyPositions& sky, double strength) {
    return {0, sky.sun_east, sky.sun_up, sky.sun_north, strength};
}

// Ground level, no clouds and no moonlight leave the sun's elevation as the only thing that
// changes the colours. The cases take both ends of each blend and its middle.
TEST(LightState, ColoursOfTheSunsElevation) {
    // Without moonlight the exposure is 0, which makes the night factor 0.3 x 0 + 0.5.
    const Vec3 night_sun{0.19578628f, 0.21707685f, 0.3153786f};  // 0.5 x the default moonlight
    struct Case {
        const char* name;
        double elevation;
        Vec3 sun, fog, sky, shade;
        float ambient;
    };
    // 7.5 of 15 degrees is a linear weight of 0.5 toward high. -5 of -10 degrees is 0.5 toward
    // night, which smoothstep leaves at 0.5. 20 and -12 degrees lie past the ends and are clamped.
    const Case cases[] = {
        {"on the horizon: every colour LOW", 0.0, kSunLow, kFogLow, kSkyLow, kShadeLow,
         0.052860655f},
        {"20 degrees: HIGH", 20.0, kSunHigh, kFogHigh, kSkyHigh,
         {0.057805434f, 0.09758736f, 0.55f}, 0.03071344f},
        {"7.5 degrees: halfway up", 7.5, mix(kSunLow, kSunHigh, 0.5f), mix(kFogLow, kFogHigh, 0.5f),
         mix(kSkyLow, kSkyHigh, 0.5f), mix(kShadeLow, {0.057805434f, 0.09758736f, 0.55f}, 0.5f),
         0.5f * (0.052860655f + 0.03071344f)},
        {"-5 degrees: halfway to night", -5.0, mix(kSunLow, night_sun, 0.5f),
         mix(kFogLow, kFogNight, 0.5f), mix(kSkyLow, kSkyNight, 0.5f),
         mix(kShadeLow, kShadeNight, 0.5f), 0.5f * (0.052860655f + 0.008568125f)},
        {"-12 degrees: night without moonlight", -12.0, night_sun, kFogNight, kSkyNight,
         kShadeNight, 0.008568125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SkyPositions sky = sun_at(c.elevation);
        const LightState l = light_state(sky, sun_key(sky, 0.0), 0.0, 0.0f);
        expect_colour(l.sun_colour, c.sun);
        expect_colour(l.fog_colour, c.fog);
        expect_colour(l.sky_colour, c.sky);
        expect_colour(l.shade_colour, c.shade);
        // Ambient values are near 0.05 or below, where floats lie closer together, so the
        // tolerance is ten times tighter than for colours.
        EXPECT_NEAR(l.ambient, c.ambient, 2e-8f);
        EXPECT_EQ(l.moonlight, 0.0f);
        EXPECT_FLOAT_EQ(l.loom_sunlight, 0.75f);
    }
}

// The height fade multiplies the cover before the threshold of one half is applied, so height and
// cover are tested together.
TEST(LightState, OvercastGreysTheDayOnlyBelowTheCloudsAndPastHalfCover) {
    struct Case {
        const char* name;
        double height;
        float cover;
        Vec3 sun;
    };
    // At 800 m the cover counts in full, Q is 1 and red falls to 1 - 0.17721415 = 0.82278585. At
    // 1250 m the fade is 0.5, so full cover counts as 0.5 and just fails to grey anything.
    const Case cases[] = {
        {"cover 1 at 800 m", 800.0, 1.0f, {0.82278585f, 0.83879912f, 0.80695236f}},
        {"cover 1 at 1600 m: above the clouds", 1600.0, 1.0f, kSunHigh},
        {"cover 1 at 1250 m counts half: no greying yet", 1250.0, 1.0f, kSunHigh},
        {"cover 0.5 on the ground: no greying yet", 0.0, 0.5f, kSunHigh},
        {"cover 0.75: Q = 0.5", 0.0, 0.75f,
         {1.0f - 0.5f * 0.17721415f, 0.92158204f - 0.5f * 0.082782924f,
          0.71569365f + 0.5f * 0.091258705f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 20 degrees the high regime stands alone, so a change of colour can only come from the
        // overcast.
        const SkyPositions sky = sun_at(20.0);
        expect_colour(light_state(sky, sun_key(sky, 1.0), c.height, c.cover).sun_colour, c.sun);
    }
    // Exact comparison works here: halfway gives 1 - 0.25 x 2, with no rounding in any step.
    EXPECT_EQ(height_fade(1250.0), 0.5);
    EXPECT_EQ(height_fade(1000.0), 1.0);
    EXPECT_EQ(height_fade(1500.0), 0.0);
}

// Covers each way light_state can pick a direction, and the shadow rule for the sun against that
// for a moon.
TEST(LightState, KeyLightDirectionAndShadowStrength) {
    SkyPositions moonlit = sun_at(-20.0);
    moonlit.moons[1].east = 0.0;
    moonlit.moons[1].up = 2.0;  // normalised on the way
    moonlit.moons[1].north = 0.0;
    struct Case {
        const char* name;
        SkyPositions sky;
        KeyLight key;
        Vec3 direction;
        float shadow;
    };
    // The same elevations as the sun_at(3.0) and sun_at(10.0) cases below, in radians for the
    // expected directions.
    const double r3 = 3.0 * std::numbers::pi / 180.0;
    const double r10 = 10.0 * std::numbers::pi / 180.0;
    // Keys list source, east, up, north and strength. At 3 degrees the sun's 0.8 is halved to 0.4,
    // while the moon's 0.3 is kept. The night case has a key pointing east with strength 0, which
    // must be ignored. The last key has strength but no length, so it reaches the fallback inside
    // the normalising.
    const Case cases[] = {
        {"the sun on the horizon points at it but casts nothing", sun_at(0.0),
         {0, 1.0, 0.0, 0.0, 1.0}, {1, 0, 0}, 0.0f},
        {"sun shadows fade in over six degrees", sun_at(3.0),
         {0, std::cos(r3), std::sin(r3), 0.0, 0.8}, {static_cast<float>(std::cos(r3)),
                                                     static_cast<float>(std::sin(r3)), 0}, 0.4f},
        {"a moon's shadow is its strength", moonlit, {2, 0.0, 2.0, 0.0, 0.3}, {0, 1, 0}, 0.3f},
        {"no key light, the sun above: the sun", sun_at(10.0), {0, 0, 0, 0, 0},
         {static_cast<float>(std::cos(r10)), static_cast<float>(std::sin(r10)), 0}, 0.0f},
        {"no key light at night: straight up", sun_at(-30.0), {0, 1, 0, 0, 0}, {0, 1, 0}, 0.0f},
        {"a key light without length: straight up", sun_at(20.0), {1, 0, 0, 0, 0.5}, {0, 1, 0},
         0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LightState l = light_state(c.sky, c.key, 0.0, 0.0f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(l.direction[i], c.direction[i], 1e-6f);
        EXPECT_FLOAT_EQ(l.shadow_strength, c.shadow);
    }
}

// Checks moonlight alone first, then its effect on a night's colours through light_state.
TEST(Moonlight, ExposureAndColourFromTheMoonsLight) {
    struct Case {
        const char* name;
        std::array<double, 3> light;
        float exposure;
        Vec3 colour;
    };
    // The mix for light levels in the proportion 1 to 3: 0.325e-4 of 1.3e-4 is a quarter.
    const Vec3 weighted{0.25f * kMoonColours[0][0] + 0.75f * kMoonColours[2][0],
                        0.25f * kMoonColours[0][1] + 0.75f * kMoonColours[2][1],
                        0.25f * kMoonColours[0][2] + 0.75f * kMoonColours[2][2]};
    // The square root of 130 has half its logarithm, so this is 0.5 up to rounding.
    const float half = static_cast<float>(std::log10(std::sqrt(130.0)) / std::log10(130.0));
    // A total of exactly 1e-6 is not above the threshold and gives exposure 0, which leaves the
    // default colour whatever the mix. The two full cases share their proportions, so the far
    // brighter one must give the same colour.
    const Case cases[] = {
        {"no moonlight", {0, 0, 0}, 0.0f, kDefaultMoonlight},
        {"at the threshold", {1e-6, 0, 0}, 0.0f, kDefaultMoonlight},
        {"full at 1.3e-4: the weighted mix", {0.325e-4, 0, 0.975e-4}, 1.0f, weighted},
        {"beyond full", {1e-2, 0, 3e-2}, 1.0f, weighted},
        {"half way in log", {1e-6 * std::sqrt(130.0), 0, 0}, half,
         mix(kDefaultMoonlight, kMoonColours[0], half)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyPositions sky;
        for (std::size_t i = 0; i < 3; ++i) sky.moons[i].visible = c.light[i];
        const Moonlight m = moonlight(sky);
        EXPECT_NEAR(m.exposure, c.exposure, 1e-6f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.colour[i], c.colour[i], 1e-6f);
    }
    // Night with full moonlight: k = 0.8 of the mix, and the shade's blue rises by 0.1.
    SkyPositions sky = sun_at(-15.0);
    // One moon carrying the whole total gives exposure 1 and its own colour unmixed. At -15
    // degrees the night weight is 1, so no day colour remains.
    sky.moons[0].visible = 1.3e-4;
    const LightState l = light_state(sky, sun_key(sky, 0.0), 0.0, 0.0f);
    expect_colour(l.sun_colour,
                  {0.8f * kMoonColours[0][0], 0.8f * kMoonColours[0][1], 0.8f * kMoonColours[0][2]});
    EXPECT_NEAR(l.shade_colour[2], 0.7f, 1e-6f);
    EXPECT_EQ(l.moonlight, 1.0f);
}

// Compares the frame with the same pieces called by hand on the same inputs, so exact equality can
// be asked for. It checks that the options and the camera reach the right arguments.
TEST(FrameView, MatrixFrustumAndLightOfTheFrame) {
    RenderOptions o;
    o.sky.orbits.axial_tilt_deg = 20.0;
    o.sky.orbits.moons[0] = {27.0, 60.0, 0.5, 0.0, 0.0, 0.0, 0.1};
    o.sky.orbits.moons[1] = {9.0, 25.0, 0.9, 0.0, 0.0, 90.0, 0.3};
    o.sky.orbits.moons[2] = {61.0, 110.0, 0.2, 12.0, 40.0, 200.0, 0.5};
    o.sky.planet_radius_m = 200000.0;
    o.latitude = 10.0f;
    o.hour = 9.0f;
    // With the eye at 900 m, below the fade, this gives 2 x (0.9 - 0.5) = 0.8 before smoothing, so
    // the overcast takes part in the light compared.
    o.cloud_cover = 0.9f;
    CameraView view;
    view.eye = {5.0, 900.0, -7.0};
    view.yaw = 0.4;
    const FrameView f = frame_view(view, o, 1920, 1080);
    EXPECT_FLOAT_EQ(f.aspect, 1920.0f / 1080.0f);
    EXPECT_EQ(f.matrix, Projection::matrix(view, f.aspect));
    EXPECT_EQ(f.frustum.planes, Frustum::from_matrix(f.matrix).planes);
    // The longitude of 0.0 stands for the option left at its default above.
    const SkyPositions sky = sky_state(o, time_of_day_seconds(o), 10.0, 0.0);
    EXPECT_EQ(f.light, light_state(sky, sky::key_light(sky), 900.0, 0.9f));
}

}  // namespace
}  // namespace qm::world
