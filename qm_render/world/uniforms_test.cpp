// test-labels: view_maths render
#include "qm_render/world/uniforms.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "qm_render/world/celestial.hpp"
#include "qm_render/zoom/globe.hpp"

namespace qm::world {
namespace {

// Undoes Packer::f by putting four bytes together, lowest first. at() throws on an offset past the
// end, so a block that is too short fails the test instead of reading stray memory.
float float_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t{bytes.at(offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

Vec4 row_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return {float_at(bytes, offset), float_at(bytes, offset + 4), float_at(bytes, offset + 8),
            float_at(bytes, offset + 12)};
}

// The floats come back bit for bit, so callers can compare whole matrices with EXPECT_EQ.
Mat4 matrix_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    Mat4 m{};
    for (std::size_t i = 0; i < 16; ++i) m[i] = float_at(bytes, offset + 4 * i);
    return m;
}

Vec4 v4(const Vec3& v, float w) { return {v[0], v[1], v[2], w}; }
// A copy of the helper in uniforms.cpp, which is in an unnamed namespace there and can't be
// reached from here.
Vec3 narrow(const DVec3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// One expected row: a label for the failure message, its byte offset in the block (16 times the
// row number) and its four values.
struct Row {
    const char* field;
    std::size_t offset;
    Vec4 expected;
};

// Checks each row with EXPECT, so one wrong field doesn't hide the others, and the trace names the
// field and offset.
void expect_rows(const std::vector<std::uint8_t>& bytes, std::span<const Row> rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.field << " at " << r.offset);
        const Vec4 got = row_at(bytes, r.offset);
        for (int i = 0; i < 4; ++i) {
            // The relative part allows for float rounding in large values, about 0.003 at 3000;
            // the small fixed part keeps the tolerance above zero where 0 is expected.
            EXPECT_NEAR(got[i], r.expected[i], std::abs(r.expected[i]) * 1e-6f + 1e-7f) << i;
        }
    }
}

// Options whose values differ enough that a field packed in another's place shows up. The season
// of 1.5 falls between two seasons, and 4000 animation seconds lie past the 3600 where the post
// block wraps its time. The planet zoom is left at its default.
RenderOptions distinct_options() {
    RenderOptions o;
    o.high_quality = true;
    o.sky.orbits.axial_tilt_deg = 23.0;
    o.sky.orbits.moons[0] = {27.0, 60.0, 0.5, 5.0, 10.0, 0.0, 0.12};
    o.sky.orbits.moons[1] = {9.1, 25.0, 0.9, 1.0, 0.0, 90.0, 0.3};
    o.sky.orbits.moons[2] = {61.0, 110.0, 0.2, 12.0, 40.0, 200.0, 0.5};
    o.sky.planet_radius_m = 120000.0;
    o.hour = 15.0f;
    o.season = 1.5f;
    o.latitude = 33.0f;
    o.longitude = 12.0f;
    o.animation_seconds = 4000.0f;
    o.wind_direction = 0.5f;
    o.wind_strength = 2.0f;
    o.cloud_cover = 0.6f;
    o.rain = 0.3f;
    o.snow = 0.2f;
    o.snow_depth = 0.35f;
    o.loom = true;
    o.light_band = 0.66f;
    o.outline_style = 1;
    return o;
}

// Inputs to go with distinct_options. The eye's coordinates are exact in binary, so they survive
// the narrowing to float unchanged. There is no placement and no glow sphere; tests that need them
// add their own.
UniformInputs distinct_inputs() {
    UniformInputs in;
    in.view.eye = {1000.5, 250.25, -2000.75};
    in.view.yaw = 0.3;
    in.view.pitch = -0.2;
    in.light.direction = {0.1f, 0.2f, 0.3f};
    in.light.shadow_strength = 0.41f;
    in.light.sun_colour = {0.51f, 0.52f, 0.53f};
    in.light.ambient = 0.54f;
    in.light.shade_colour = {0.61f, 0.62f, 0.63f};
    in.light.fog_colour = {0.71f, 0.72f, 0.73f};
    in.light.sky_colour = {0.81f, 0.82f, 0.83f};
    in.light.loom_sunlight = 0.91f;
    in.light.moonlight = 0.92f;
    for (int c = 0; c < 3; ++c) {
        Mat4 m{};
        // Element i of cascade c is 100 * (c + 1) + i, so cascade 1 starts at 200 and a mixed-up
        // matrix or element is plain to see.
        for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(100 * (c + 1) + i);
        in.cascades.push_back(m);
    }
    in.internal_width = 1600;
    in.internal_height = 900;
    in.output_width = 3200;
    in.output_height = 1800;
    in.light_grid_origin = {-5.5f, 6.5f};
    in.grass_tint = 17.0f;
    in.window_border = 29.0f;
    in.window = {0.11f, 0.12f, 0.13f, 0.14f};
    // Fills the 960 slots, so the last one can be checked at the very end of the block.
    for (int i = 0; i < 960; ++i) {
        in.tiles.push_back({static_cast<float>(i), i + 0.25f, i + 0.5f, 0.0f});
    }
    in.water = {1.1f, 1.2f, 1.3f, 1.4f};
    in.water_deep = {2.1f, 2.2f, 2.3f, 2.4f};
    in.water_shallow = {3.1f, 3.2f, 3.3f, 3.4f};
    in.sliders = {true, {0.15f, 0.25f, 0.35f, 0.45f}, 2};
    in.readout.shown = true;
    for (std::size_t i = 0; i < 6; ++i) in.readout.pairs[i] = {10.0f + i, 20.0f + i};
    in.readout.zoom_value = 3.0f;
    in.glows = {{4.1f, 4.2f, 4.3f, 4.4f}, {5.1f, 5.2f, 5.3f, 5.4f}};
    return in;
}

// Ties the packing order to fixed byte offsets: four matrices fill the first 256 bytes, rows of 16
// bytes follow, and the tiles start at 592. A field added to the block must be added here with its
// new offset.
TEST(FrameBlock, EveryFieldAtItsOffset) {
    const RenderOptions o = distinct_options();
    const RenderPreset preset = render_preset(o);
    const UniformInputs in = distinct_inputs();
    const std::vector<std::uint8_t> bytes = pack_frame(in, o, preset);
    ASSERT_EQ(bytes.size(), kFrameBlockSize);

    EXPECT_EQ(matrix_at(bytes, 0), Projection::matrix(in.view, 1600.0f / 900.0f));
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(matrix_at(bytes, 64 + 64 * c), in.cascades[c]);

    const float wx = 2.0f * std::cos(0.5f), wz = 2.0f * std::sin(0.5f);
    const float t = 4000.0f;
    // Wraps by floor, not by fmod as the packer does, so the two check each other. The cloud x is
    // 1000.5 less a drift of about 84247.9, which wraps to about 6864.6.
    const auto wrap = [](double v) { return static_cast<float>(v - 8192.0 * std::floor(v / 8192.0)); };
    const Vec3 forward = narrow(view_basis(0.3, -0.2).forward);
    const Row rows[] = {
        {"sun", 256, {0.1f, 0.2f, 0.3f, 0.41f}},
        {"sun_colour", 272, {0.51f, 0.52f, 0.53f, 0.54f}},
        {"shade_colour", 288, {0.61f, 0.62f, 0.63f, 80.0f}},
        {"fog_colour", 304, {0.71f, 0.72f, 0.73f, 3000.0f}},
        {"wind", 320, {wx, wz, t, wind_gust(t)}},
        {"season", 336, {1.0f, 2.0f, 0.5f, 0.0f}},
        {"splits", 352, {21.0f, 60.0f, 150.0f, 3.0f}},
        {"camera", 368, v4(forward, 900.0f)},
        {"grid", 384, {-5.5f, 6.5f, 32.0f, 16.0f}},
        {"misc", 400, {17.0f, 29.0f, 0.91f, 0.92f}},
        {"window", 416, {0.11f, 0.12f, 0.13f, 0.14f}},
        {"screen", 432, {1600.0f, 900.0f, 1600.0f / 900.0f, 0.0018518518f}},
        {"clouds", 448,
         {wrap(1000.5 - 12.0 * t * wx), 1249.75f, wrap(-2000.75 - 12.0 * t * wz), 0.6f}},
        {"globe (zoom off)", 464, {0, 0, 0, 0}},
        {"globe_axes east", 480, {0, 0, 0, 0}},
        {"globe_axes north", 512, {0, 0, 0, 0}},
        {"globe_sun: only the band", 528, {0, 0, 0, 0.66f}},
        {"globe_day", 544, {1.0f, 0.92158204f, 0.71569365f, 0.08f}},
        {"globe_low", 560, {1.0f, 0.45641106f, 0.14126331f, 0.0f}},
        {"surface", 576, {1000.5f, 250.25f, -2000.75f, 0.35f}},
        {"tiles[0]", 592, {0.0f, 0.25f, 0.5f, 0.0f}},
        {"tiles[1]", 608, {1.0f, 1.25f, 1.5f, 0.0f}},
        {"tiles[959]", 592 + 16 * 959, {959.0f, 959.25f, 959.5f, 0.0f}},
    };
    expect_rows(bytes, rows);
}

// Low quality has two cascades, though the inputs still hold three matrices, so the preset's count
// must win over the list's length. The tile list is cut to two to show that the empty slots are
// zero and the block keeps its size.
TEST(FrameBlock, CascadesPastTheCountAndMissingInputs) {
    RenderOptions o = distinct_options();
    o.high_quality = false;
    o.loom = false;
    UniformInputs in = distinct_inputs();
    in.tiles.resize(2);
    const std::vector<std::uint8_t> bytes = pack_frame(in, o, render_preset(o));
    ASSERT_EQ(bytes.size(), kFrameBlockSize);
    EXPECT_EQ(matrix_at(bytes, 64 + 64), in.cascades[1]);
    EXPECT_EQ(matrix_at(bytes, 64 + 128), kIdentity);  // two cascades: the third is identity
    const Row rows[] = {
        {"splits", 352, {18.0f, 60.0f, 0.0f, 2.0f}},
        {"misc: Loom off", 400, {17.0f, 29.0f, 0.91f, -1.0f}},
        {"tiles past the input", 592 + 16 * 2, {0, 0, 0, 0}},
        {"the last tile slot", 592 + 16 * 959, {0, 0, 0, 0}},
    };
    expect_rows(bytes, rows);
}

// Covers each branch of the fourth value and both directions of wrapping. -4.75 leaves -0.75,
// which is lifted to 3.25, so it must give the same row as 3.25; a phase of exactly 4 is season 0
// again.
TEST(FrameBlock, SeasonRow) {
    struct Case {
        float phase;
        Vec4 season;
    };
    const Case cases[] = {
        {3.25f, {3, 0, 0.25f, 0.75f}}, {-0.5f, {3, 0, 0.5f, 0.5f}}, {2.25f, {2, 3, 0.25f, 0.25f}},
        {0.5f, {0, 1, 0.5f, 0}},       {4.0f, {0, 1, 0, 0}},        {-4.75f, {3, 0, 0.25f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        RenderOptions o;
        o.season = c.phase;
        // The default inputs are enough, since the season row depends on the options alone.
        const Row row{"season", 336, c.season};
        expect_rows(pack_frame(UniformInputs{}, o, render_preset(o)), {&row, 1});
    }
}

// The same fade must reach the cloud rows of both blocks and the rain and snow of the post block.
// It is 1 up to a height of 1000 and 0 from 1500, so at 1250 a cover of 0.8 becomes 0.4, rain of
// 0.6 becomes 0.3 and snow of 0.4 becomes 0.2.
TEST(Blocks, HeightFadesRainSnowAndClouds) {
    struct Case {
        double height;
        float fade;
    };
    const Case cases[] = {{0.0, 1.0f}, {1000.0, 1.0f}, {1250.0, 0.5f}, {1500.0, 0.0f}, {9000.0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        RenderOptions o;
        o.cloud_cover = 0.8f;
        o.rain = 0.6f;
        o.snow = 0.4f;
        UniformInputs in;
        in.view.eye = {0.0, c.height, 0.0};
        const auto frame = pack_frame(in, o, render_preset(o));
        const auto post = pack_post(in, o, render_preset(o));
        EXPECT_FLOAT_EQ(float_at(frame, 448 + 12), 0.8f * c.fade);
        EXPECT_FLOAT_EQ(float_at(post, 352 + 12), 0.8f * c.fade);
        EXPECT_FLOAT_EQ(float_at(post, 320), 0.6f * c.fade);
        EXPECT_FLOAT_EQ(float_at(post, 324), 0.4f * c.fade);
        EXPECT_FLOAT_EQ(float_at(post, 332), 0.8f);  // the cover itself, unfaded
        // Not clamped, so at 9000 it is -7500.
        EXPECT_FLOAT_EQ(float_at(frame, 448 + 4), static_cast<float>(1500.0 - c.height));
    }
}

// Compares the gust with the library sine. The tolerance of 1e-4 leaves room for the shortened
// series, and the time of -50 checks that negative phases fold correctly.
TEST(Blocks, WindGustFollowsTwoSlowWaves) {
    for (const float t : {0.0f, 1.0f, 7.5f, 33.0f, 120.0f, 1000.0f, -50.0f}) {
        SCOPED_TRACE(t);
        const double g = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.059 * t);
        const double e = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (0.0175 * t + 0.207));
        EXPECT_NEAR(wind_gust(t), e * e * g * g, 1e-4);
    }
    // At time 0 the first wave is at its midpoint, so its squared factor is exactly 0.25 and only
    // the second wave's phase offset of 0.207 matters.
    EXPECT_NEAR(wind_gust(0.0f), 0.25 * std::pow(0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.207), 2),
                1e-5);
}

// Starts above the map's centre with no placement, where the latitude and longitude are exact,
// then moves the camera about a placement. The options hold latitude 33 and longitude 12, so the
// expected sun at 45 and 0 also shows that the camera's place is used instead.
TEST(FrameBlock, PlanetZoomPlacesTheCameraOnTheGlobe) {
    RenderOptions o = distinct_options();
    o.planet_zoom = true;
    // Without a fixed band the packer has to work it out from loom_sunlight.
    o.light_band.reset();
    UniformInputs in = distinct_inputs();
    in.view.eye = {0.0, 100.0, 0.0};
    in.light.loom_sunlight = 0.2f;  // band 1 - smoothstep(0.5) = 0.5
    const double r = 120000.0;
    std::vector<std::uint8_t> bytes = pack_frame(in, o, render_preset(o));
    const ZoomView z = zoom_view(in, o);
    EXPECT_EQ(z.latitude, 45.0);
    EXPECT_EQ(z.longitude, 0.0);
    const double phi = 45.0 * std::numbers::pi / 180.0;
    const SkyPositions sky = sky_state(o, time_of_day_seconds(o), 45.0, 0.0);
    // At a height of 100 the third globe value is 0.004 * 100 + 30 = 30.4. At longitude 0 the east
    // vector is the frame's y axis, and up and north lie in its xz plane.
    const Row rows[] = {
        {"globe", 464, {static_cast<float>(r), 100.0f, 30.4f, 0.0f}},
        {"east", 480, {0.0f, 1.0f, 0.0f, 0.0f}},
        {"up", 496, {static_cast<float>(std::cos(phi)), 0.0f, static_cast<float>(std::sin(phi)), 0}},
        {"north", 512, {static_cast<float>(-std::sin(phi)), 0.0f, static_cast<float>(std::cos(phi)), 0}},
        {"globe_sun", 528,
         {static_cast<float>(sky.sun_east), static_cast<float>(sky.sun_up),
          static_cast<float>(sky.sun_north), 0.5f}},
    };
    expect_rows(bytes, rows);

    // A placement moves the place: 1 degree north of it and rotated by its heading.
    const double m = r * std::numbers::pi / 180.0;
    in.placement = ContinentPlace{7, 10.0, 20.0, 90.0};
    in.view.eye = {m, 100.0, 0.0};  // x is north at heading 90
    const ZoomView placed = zoom_view(in, o);
    EXPECT_NEAR(placed.latitude, 11.0, 1e-9);
    EXPECT_NEAR(placed.longitude, 20.0, 1e-9);
    // Longitude is scaled by the placement's latitude of 10 degrees, so one degree east takes only
    // cos(10 degrees) times the metres of a degree north.
    in.view.eye = {0.0, 100.0, -m * std::cos(10.0 * std::numbers::pi / 180.0)};  // -z is east
    EXPECT_NEAR(zoom_view(in, o).longitude, 21.0, 1e-9);
    // Tests both limits at once. Five degrees north of 89 is held at 89.9, and one degree east of
    // 179.5 crosses the date line to -179.5. The cosine of 89 degrees is about 0.0175, still above
    // the floor of 0.01.
    in.placement = ContinentPlace{7, 89.0, 179.5, 0.0};
    in.view.eye = {m * std::max(std::cos(89.0 * std::numbers::pi / 180.0), 0.01), 100.0, 5.0 * m};
    const ZoomView polar = zoom_view(in, o);
    EXPECT_EQ(polar.latitude, 89.9);
    EXPECT_NEAR(polar.longitude, -179.5, 1e-9);
}

// Does for the post block what the frame block's offset test does, from the sizes at byte 0 to the
// last glow rectangle at 1536. The zoom is off and no display sky is set, so both sun rows and the
// moons must come from celestial_frame.
TEST(PostBlock, EveryFieldAtItsOffset) {
    const RenderOptions o = distinct_options();
    const RenderPreset preset = render_preset(o);
    UniformInputs in = distinct_inputs();
    // One sphere against two glows shows that the rectangles end with their own list: the second
    // stays zero while the glow count is 2. Its expected value comes from glow_rect itself, so
    // only its place in the block is tested here.
    in.glow_spheres = {{{0.0f, 0.0f, 50.0f}, 1.0f}};
    const std::vector<std::uint8_t> bytes = pack_post(in, o, preset);
    ASSERT_EQ(bytes.size(), kPostBlockSize);
    const float aspect = 1600.0f / 900.0f;
    const float ty = std::tan(kWorldFovY / 2.0f);
    const ViewBasis b = view_basis(0.3, -0.2);
    const CelestialFrame sky = celestial_frame(o);
    const float wx = 2.0f * std::cos(0.5f), wz = 2.0f * std::sin(0.5f);
    const auto wrap = [](double v) { return static_cast<float>(v - 8192.0 * std::floor(v / 8192.0)); };
    // Some values are derived: the pixel scale is 1800 / 1080 = 1.6667, the time in precip is 4000
    // - 3600 = 400, and the height of 250.25 shows as 0.25025 km.
    const Row rows[] = {
        {"size", 0, {1600, 900, 3200, 1800}},
        {"lens", 16, {ty * aspect, ty, 0.1f, 3000.0f}},
        {"fog", 32, {0.71f, 0.72f, 0.73f, 150.0f}},
        {"sky", 48, {0.81f, 0.82f, 0.83f, 300.0f}},
        {"forward", 64, v4(narrow(b.forward), 0.0f)},
        {"right", 80, v4(narrow(b.right), 0.0f)},
        {"up", 96, v4(narrow(b.up), 0.0f)},
        {"sliders", 112, {0.15f, 0.25f, 0.35f, 0.45f}},
        {"slider_state", 128, {1.0f, 2.0f, 1.6666666f, 1.0f}},
        {"sun", 144, sky.sun},
        {"display_sun: the sun", 160, sky.sun},
        {"moons[0]", 176, sky.moons[0]},
        {"moons[2]", 208, sky.moons[2]},
        {"moon_colours[0]", 224, {0.36625269f, 0.4125427f, 0.74540436f, 0}},
        {"moon_colours[1]", 240, {0.74540436f, 0.3813261f, 0.3515327f, 0}},
        {"moon_colours[2]", 256, {0.3467041f, 0.74540436f, 0.77582234f, 0}},
        {"stars", 272, sky.stars},
        {"grid", 288, {-5.5f, 6.5f, 32.0f, 16.0f}},
        {"loom", 304, {2.0f, 0.91f, 0.92f, 0.0f}},
        {"precip", 320, {0.3f, 0.2f, 400.0f, 0.6f}},
        {"wind", 336, {wx, wz, 2.0f, 0.0f}},
        {"clouds", 352,
         {wrap(1000.5 - 12.0 * 4000.0 * wx), 1249.75f, wrap(-2000.75 - 12.0 * 4000.0 * wz), 0.6f}},
        {"water", 368, {1.1f, 1.2f, 1.3f, 1.4f}},
        {"water_deep", 384, {2.1f, 2.2f, 2.3f, 2.4f}},
        {"water_shallow", 400, {3.1f, 3.2f, 3.3f, 3.4f}},
        {"orbit (zoom off)", 416, {0, 0, 0, 0}},
        {"readout[0]", 432, {10.0f, 20.0f, 3.0f, 1.0f}},
        {"readout[1]: height in km", 448, {11.0f, 21.0f, 0.25025f, 1.0f}},
        {"readout[5]", 512, {15.0f, 25.0f, 0.0f, 1.0f}},
        {"glows[0]", 528, {4.1f, 4.2f, 4.3f, 4.4f}},
        {"glows[1]", 544, {5.1f, 5.2f, 5.3f, 5.4f}},
        {"glows[2]: zero past the list", 560, {0, 0, 0, 0}},
        {"glow_rects[0]", 1040, glow_rect(in.glow_spheres[0], in.view, aspect, 1600.0f, 900.0f)},
        {"glow_rects[1]", 1056, {0, 0, 0, 0}},
        {"glow_rects[31]", 1040 + 16 * 31, {0, 0, 0, 0}},
    };
    expect_rows(bytes, rows);
}

// Turns the switches the other way and gives values past their limits: 40 glows must be cut to 32,
// and an output height of 300, which would give a scale of 0.28, must be held at 0.5. no_light
// must pack 3 although the outline style is 1.
TEST(PostBlock, SwitchesOffAndDisplayValues) {
    RenderOptions o = distinct_options();
    o.loom = false;
    o.no_light = true;
    // Display values may replace only the display sun and the moons. The sun row at 144 must still
    // hold the sky's sun.
    o.display = DisplaySky{{0.0f, 1.0f, 0.0f, 0.02f},
                           {{{1, 0, 0, 0.01f}, {0, 0, 1, 0.03f}, {-1, 0, 0, 0.04f}}}};
    UniformInputs in = distinct_inputs();
    in.sliders.shown = false;
    in.readout.shown = false;
    in.readout.zoom_value = 0.0f;
    in.output_height = 300;
    in.view.kind = Orthographic{.scale = 40.0f, .near = 2.0f, .far = 900.0f};
    in.glows.assign(40, Vec4{1, 2, 3, 4});
    const std::vector<std::uint8_t> bytes = pack_post(in, o, render_preset(o));
    const CelestialFrame sky = celestial_frame(o);
    const Row rows[] = {
        {"forward: orthographic half height", 64, {0, 0, 0, 40.0f}},
        {"right: near", 80, {0, 0, 0, 2.0f}},
        {"up: far", 96, {0, 0, 0, 900.0f}},
        {"sliders hidden", 112, {0, 0, 0, 0}},
        {"slider_state: hidden, no light, pixel scale at least 0.5", 128, {0.0f, 9.0f, 0.5f, 3.0f}},
        {"sun stays the sky's", 144, sky.sun},
        {"display_sun", 160, {0.0f, 1.0f, 0.0f, 0.02f}},
        {"display moons[1]", 192, {0, 0, 1, 0.03f}},
        {"loom: Loom off, 32 glows at most", 304, {32.0f, 0.91f, -1.0f, 0.0f}},
        {"readout off keeps z", 432, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"readout[1] without a zoom value", 448, {0, 0, 0, 0}},
    };
    // Not expect_rows, because the first three rows list zeros in place of the basis vectors, and
    // only their fourth value is compared.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        const Vec4 got = row_at(bytes, r.offset);
        if (r.offset >= 64 && r.offset <= 96) {
            EXPECT_EQ(got[3], r.expected[3]);  // xyz are the basis, checked elsewhere
        } else {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], r.expected[i], 1e-6f) << i;
        }
    }
    // A zoom value must come through with the readout hidden: the third lane of the first two rows
    // is filled while the shown flag stays 0.
    in.readout.zoom_value = 2.0f;
    const auto zoomed = pack_post(in, o, render_preset(o));
    EXPECT_EQ(row_at(zoomed, 432), (Vec4{0.0f, 0.0f, 2.0f, 0.0f}));
    EXPECT_FLOAT_EQ(row_at(zoomed, 448)[2], 0.25025f);
}

// Straight down, forward is parallel to the world's up, so a right vector made from those two
// would vanish. It has to come from the yaw alone, as (sin yaw, 0, -cos yaw), or the picture would
// lose its heading.
TEST(PostBlock, LookingStraightDownKeepsTheYawsRight) {
    for (const double yaw : {0.0, 1.0, -2.5}) {
        SCOPED_TRACE(yaw);
        UniformInputs in;
        in.view.yaw = yaw;
        in.view.pitch = -std::numbers::pi / 2;
        RenderOptions o;
        const auto bytes = pack_post(in, o, render_preset(o));
        const Vec4 right = row_at(bytes, 80), up = row_at(bytes, 96), forward = row_at(bytes, 64);
        EXPECT_NEAR(right[0], std::sin(yaw), 1e-6);
        EXPECT_NEAR(right[1], 0.0f, 1e-6);
        EXPECT_NEAR(right[2], -std::cos(yaw), 1e-6);
        EXPECT_NEAR(up[0] * up[0] + up[1] * up[1] + up[2] * up[2], 1.0f, 1e-6);
        EXPECT_NEAR(forward[1], -1.0f, 1e-6);
    }
}

// With forward (1, 0, 0), right (0, 0, -1) and up (0, 1, 0), taking off 0.5 * tx of right and
// -0.25 * ty of up leaves (1, 0.25 ty, 0.5 tx). The 200 by 100 picture makes tx twice ty, so
// swapped factors would show.
TEST(PostBlock, ProjectionShiftMovesTheForwardVector) {
    UniformInputs in;
    in.internal_width = 200;
    in.internal_height = 100;
    in.view.shift = {0.5f, -0.25f};
    RenderOptions o;
    const auto bytes = pack_post(in, o, render_preset(o));
    const float ty = std::tan(kWorldFovY / 2.0f), tx = 2.0f * ty;
    // Yaw 0: forward +x, right -z, up +y.
    const Vec4 forward = row_at(bytes, 64);
    EXPECT_NEAR(forward[0], 1.0f, 1e-6f);
    EXPECT_NEAR(forward[1], 0.25f * ty, 1e-6f);
    EXPECT_NEAR(forward[2], 0.5f * tx, 1e-6f);
}

// Checks the zoom below, halfway through and at the end of the climb to orbit. At 64000 the share
// is (64000 - 8000) / 112000 = 0.5, and at 120000 the distance jumps to 1e12 instead of following
// the slope.
TEST(PostBlock, PlanetZoomSunMoonsOrbitAndViewDistance) {
    struct Case {
        double height;
        float orbit, distance;
    };
    const Case cases[] = {
        {100.0, 0.0f, 40.0f * 100.0f + 3000.0f},
        {64000.0, 0.5f, 40.0f * 64000.0f + 3000.0f},
        {120000.0, 1.0f, 1e12f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        RenderOptions o = distinct_options();
        o.planet_zoom = true;
        UniformInputs in = distinct_inputs();
        in.view.eye = {0.0, c.height, 0.0};
        const auto bytes = pack_post(in, o, render_preset(o));
        EXPECT_FLOAT_EQ(float_at(bytes, 416), c.orbit);
        // Byte 28 is the fourth value of the lens row, the view distance.
        EXPECT_FLOAT_EQ(float_at(bytes, 28), c.distance);
        const ZoomView z = zoom_view(in, o);
        const SkyPositions sky = sky_state(o, time_of_day_seconds(o), 45.0, 0.0);
        const auto moons = zoom::moon_vectors(sky, c.height);
        // The direction is the zoom's, but the fourth value must stay the sun's angular radius,
        // which zoom_view doesn't supply.
        EXPECT_EQ(row_at(bytes, 144), (Vec4{z.sun[0], z.sun[1], z.sun[2], kSunAngularRadius}));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(row_at(bytes, 176 + 16 * i), moons[i]);
    }
}

// Takes glow_rect through its three outcomes on a square picture of 100 by 100: nothing,
// everything and a real box.
TEST(GlowRect, BoxesOnTheInternalPicture) {
    CameraView view;  // looking along +x; right is -z, up +y
    const float t = std::tan(kWorldFovY / 2.0f);
    struct Case {
        const char* name;
        GlowSphere sphere;
        Vec4 expected;
    };
    // A sphere of radius 1 at 10 m: its nearest corners at depth 9 bound it on screen.
    const float half = 1.0f / (9.0f * t);
    const Case cases[] = {
        {"wholly behind", {{-10.0f, 0.0f, 0.0f}, 1.0f}, {1, 1, -1, -1}},
        {"straddling the camera plane", {{0.5f, 0.0f, 0.0f}, 1.0f}, {-1, -1, 101, 101}},
        {"in front", {{10.0f, 0.0f, 0.0f}, 1.0f},
         {(1.0f - half) / 2.0f * 100.0f - 1.0f, (1.0f - half) / 2.0f * 100.0f - 1.0f,
          (1.0f + half) / 2.0f * 100.0f + 1.0f, (1.0f + half) / 2.0f * 100.0f + 1.0f}},
    };
    // For the sphere behind, -10 + 1.733 is below zero. For the straddling one, the nearest
    // corners have a depth of 0.5 - 1 = -0.5, so it gets the whole picture with its margin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec4 box = glow_rect(c.sphere, view, 1.0f, 100.0f, 100.0f);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], c.expected[i], 1e-4f) << i;
    }
}

TEST(CascadeIndexBlock, EachSlotStartsWithItsCascade) {
    const auto block = cascade_index_block();
    ASSERT_EQ(block.size(), 768u);
    // Looks at all 768 bytes, so a stray value in a slot's unused part fails as well. Slot 0 holds
    // index 0 and can't be told from its padding.
    for (std::size_t i = 0; i < block.size(); ++i) {
        SCOPED_TRACE(i);
        std::uint8_t expected = 0;
        if (i == 256) expected = 1;
        if (i == 512) expected = 2;  // cascade 2 at byte 512
        EXPECT_EQ(block[i], expected);
    }
}

}  // namespace
}  // namespace qm::world
