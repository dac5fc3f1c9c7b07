// test-labels: globe front gpu
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/front/universe_globe.hpp"
#include "qm_render/zoom/globe.hpp"
#include "tools/packgen/commands.hpp"

namespace qm::front {
namespace {

using testing::Pixel;
using testing::pixel_at;

// The smallest overview that passes the checks: one tile with 9 * 9 = 81 vertices, flat ground and
// no water.
overview::ContinentOverview small_overview(std::uint16_t id) {
    overview::ContinentOverview o;
    o.continent = id;
    o.ground.assign(81, 2.0f);
    o.water.assign(81, -std::numeric_limits<float>::infinity());
    formats::CellColours c;
    c.colours.fill({90, 140, 60});
    o.colours.assign(81, c);
    return o;
}

class UniverseGlobeGpu : public testing::FrontTest {
protected:
    // The assertion leaves this helper alone, not the test that called it. Taking the id of the
    // planet's first place lets the placement lookup succeed.
    void build(const overview::Planet& planet) {
        auto built = renderer().create_universe_globe(planet, small_overview(planet.places.front().continent));
        ASSERT_TRUE(built.has_value()) << built.error();
    }

    // Hand-made blocks, drawn alone with the globe pipeline as a live backdrop would.
    FrontCapture draw(const std::array<GlobeFrame, kUniverseBodies>& blocks, std::string_view name) {
        // All five buffers are rewritten, including those of bodies a test does not want, so that
        // nothing from an earlier draw remains.
        for (std::size_t i = 0; i < kUniverseBodies; ++i)
            renderer().queue().write_buffer(renderer().universe_globe()->frames[i], 0,
                                            std::as_bytes(std::span(&blocks[i], 1)));
        FrameBuild build = testing::instance_build({});
        build.live_sky = true;
        build.live_backdrop = true;
        return testing::capture_build(renderer(), build, name);
    }
};

// A body filling the target's middle: radius 100 at (128, 128), the whole target as field.
GlobeFrame disc_block(float mode, std::array<float, 4> sun = {0, 1, 0, 0}) {
    GlobeFrame f;
    f.view_proj = globe::disc_matrix(128.0f, 128.0f, 100.0f, {256.0f, 256.0f});
    f.globe = {1.0f, -1.0f, 0.0f, mode};
    f.globe_axes = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    f.globe_sun = sun;
    f.globe_low = kGlobeLow;
    f.globe_day = kGlobeDay;
    // The field reaches from -10 to 290, which puts its rounded corners outside the 256-pixel
    // target, so no test using this block loses pixels to them by accident.
    f.field = {-10.0f, -10.0f, 300.0f, 300.0f};
    f.pixels = {1.0f, 1.0f, 1.0f, 0.0f};
    return f;
}

// Only body `body` drawn; an all-zero block draws nothing.
std::array<GlobeFrame, kUniverseBodies> only(std::size_t body, const GlobeFrame& f) {
    // A zero matrix sends every vertex to the same clip position, so the triangles of the other
    // bodies have no area.
    std::array<GlobeFrame, kUniverseBodies> blocks{};
    blocks[body] = f;
    return blocks;
}

// The stored byte of a mesh colour as the shader takes it into linear light, times `k`.
std::array<int, 3> expected_of(formats::Rgb c, double k = 1.0) {
    // The shader decodes with a plain power of 2.2 while the stored byte uses the sRGB curve. The
    // two differ slightly, so a colour does not come back as its own byte and has to be computed.
    // The factor applies in linear light, between the two steps.
    const auto channel = [&](std::uint8_t v) { return int(testing::srgb_byte(k * std::pow(v / 255.0, 2.2))); };
    return {channel(c.red), channel(c.green), channel(c.blue)};
}

void expect_colour(const Pixel& p, std::array<int, 3> expected, const char* where) {
    // One step of tolerance absorbs rounding. Alpha is not compared.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(p[c]), expected[c], 1) << where << " channel " << c;
}

TEST_F(UniverseGlobeGpu, ABuildMakesFiveBodiesAndARefusedOneKeepsThem) {
    const overview::Planet planet = zoom::placeholder_overview(120000.0);
    build(planet);
    const std::optional<UniverseGlobe>& globe = renderer().universe_globe();
    ASSERT_TRUE(globe.has_value());
    ASSERT_EQ(globe->bodies.size(), 5u);
    EXPECT_EQ(globe->pipeline.label(), kGlobePipelineLabel);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(globe->frames[i].size(), 240u);
        EXPECT_EQ(globe->frames[i].label(), kBodyFrameLabel);
        EXPECT_EQ(globe->bodies[i].vertex_buffer.label(), kBodyMeshLabel);
        // A plain sphere has 64 by 32 cells of two triangles, which makes 12288 indices. The
        // planet's count depends on its continent, so the expected value comes from the mesh
        // builder.
        const std::size_t indices =
            i == 1 ? zoom::universe_body_mesh(planet, small_overview(0)).indices.size() : 64u * 32u * 6u;
        EXPECT_EQ(globe->bodies[i].index_count, indices);
    }
    EXPECT_EQ(globe->place, (GlobePlace{120000.0, planet.places[0]}));
    // Held for the refusals below: if one of them replaced the globe, the planet's vertex buffer
    // would have a different state.
    const auto kept = globe->bodies[1].vertex_buffer.state();

    overview::Planet small = planet;
    small.radius = 5.0;
    overview::ContinentOverview wide = small_overview(0);
    // Its layers still hold 81 values, which is also wrong for this span. The range is checked
    // before the sizes, so the range refusal is the one expected.
    wide.last_x = 256;
    struct Case {
        const char* name;
        overview::Planet planet;
        overview::ContinentOverview overview;
        std::string_view refusal;
    };
    // The first case fails at the placement lookup, after every mesh has been uploaded, so it
    // covers the latest point at which a build can stop. The other two stop before any GPU object
    // is made.
    const Case cases[] = {
        {"no place for the overview's continent", planet, small_overview(7), kNoPlanetPlacement},
        {"a planet below 1000 m", small, small_overview(0), overview::kInvalidPlanet},
        {"a span of 256 tiles", planet, wide, overview::kInvalidTileRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderer().create_universe_globe(c.planet, c.overview), std::unexpected(std::string(c.refusal)));
        ASSERT_TRUE(renderer().universe_globe().has_value());
        EXPECT_EQ(renderer().universe_globe()->bodies[1].vertex_buffer.state(), kept);
        EXPECT_EQ(renderer().universe_globe()->place.radius, 120000.0);
    }
}

// Joins the pack writer, the loader and the globe: the tables are written to a temporary folder,
// and the loader hands what it reads to create_universe_globe through the callback.
TEST_F(UniverseGlobeGpu, ThePackWritersTablesPlanetBuildsThroughTheLoader) {
    qm::testing::TempFolder folder;
    const std::filesystem::path dir = folder.path() / "pack";
    std::ostringstream out, err;
    const std::vector<std::string> args{"tables", dir.string()};
    ASSERT_EQ(packgen::run(args, out, err), 0) << err.str();
    std::ostringstream log;
    packs::load_planet(
        [&](const overview::Planet& planet, const overview::ContinentOverview& o) {
            return renderer().create_universe_globe(planet, o);
        },
        dir, log, true);
    EXPECT_EQ(log.str(), "");
    ASSERT_TRUE(renderer().universe_globe().has_value());
    // The smallest radius a planet may have, so this holds for whatever size the writer chose.
    EXPECT_GE(renderer().universe_globe()->place.radius, 1000.0);
}

// Pixel centres lie at half units, hence the odd field offsets. Pixel (50, 0) with the field at
// 0.5 gives a distance of exactly 8 and is drawn; at 1.5 it gives 9 and is discarded. Pixel (1, 1)
// is 7 units into the corner on both axes, and the length of about 9.9 exceeds 8.
TEST_F(UniverseGlobeGpu, PixelsOnlyInsideTheRoundedField) {
    build(zoom::placeholder_overview(100000.0));
    const std::array<int, 3> sun = expected_of(globe::kBodyColours[0]);
    struct Case {
        const char* name;
        Rect field;
        std::uint32_t x, y;
        bool drawn;
    };
    const Case cases[] = {
        {"on the straight edge, distance 8", {0.5f, 0.5f, 200.0f, 200.0f}, 50, 0, true},
        {"a unit past the edge", {1.5f, 1.5f, 200.0f, 200.0f}, 50, 0, false},
        {"inside", {0.5f, 0.5f, 200.0f, 200.0f}, 100, 100, true},
        {"in the rounded corner", {0.5f, 0.5f, 200.0f, 200.0f}, 1, 1, false},
        {"right of the field", {0.5f, 0.5f, 200.0f, 200.0f}, 205, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobeFrame f = disc_block(kUnlit);
        // At radius 400 the sphere reaches past the target's corners, about 181 pixels from the
        // middle, so a black pixel can come from the field test alone.
        f.view_proj = globe::disc_matrix(128.0f, 128.0f, 400.0f, {256.0f, 256.0f});  // covers the target
        f.field = c.field;
        const FrontCapture capture = draw(only(0, f), c.name);
        const Pixel p = pixel_at(capture, c.x, c.y);
        if (c.drawn) expect_colour(p, sun, "drawn");
        else expect_colour(p, {0, 0, 0}, "discarded");
    }
}

// The samples lie 50 pixels to either side of the centre, well away from the boundary between day
// and night. The third is 122 pixels out, beyond the radius of 100.
TEST_F(UniverseGlobeGpu, HardDayAndNightShowsFullLightAndTheFlatShadeUnlitShowsTheColour) {
    build(zoom::placeholder_overview(100000.0));
    const formats::Rgb colour = globe::kBodyColours[2];
    // The sun to the east: the right half is day.
    const std::array<float, 4> east{1, 0, 0, 0};
    const FrontCapture hard = draw(only(2, disc_block(kDayAndNight, east)), "day-and-night");
    expect_colour(pixel_at(hard, 178, 128), expected_of(colour), "day side");
    expect_colour(pixel_at(hard, 78, 128), expected_of(colour, 0.12), "night side");
    expect_colour(pixel_at(hard, 250, 128), {0, 0, 0}, "off the body");
    // The light direction is unchanged, so equal colours on both sides show that this mode ignores
    // it.
    const FrontCapture unlit = draw(only(2, disc_block(kUnlit, east)), "unlit");
    expect_colour(pixel_at(unlit, 178, 128), expected_of(colour), "day side unlit");
    expect_colour(pixel_at(unlit, 78, 128), expected_of(colour), "night side unlit");
}

TEST_F(UniverseGlobeGpu, TheFarSideOfASphereIsCulled) {
    // Four cells round: longitudes -180..0 blue, 0..180 red. Seen from above longitude 90 the
    // near half is red.
    overview::Planet planet;
    planet.radius = 100000.0;
    planet.columns = 4;
    planet.rows = 2;
    formats::CellColours blue, red;
    blue.colours.fill({20, 40, 200});
    red.colours.fill({200, 40, 20});
    // Two rows of four cells, each 90 degrees wide and starting at longitude -180, so both rows
    // read blue, blue, red, red.
    planet.colours = {blue, blue, red, red, blue, blue, red, red};
    planet.heights.assign(8, 0);
    planet.flags.assign(8, 1);
    planet.places.push_back({.continent = 0, .latitude = 0.0, .longitude = 90.0, .heading = 0.0});
    build(planet);

    GlobeFrame near = disc_block(kUnlit);
    // East, up and north of latitude 0, longitude 90.
    near.globe_axes = {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    GlobeFrame mirrored = near;
    // Element 9 carries north into clip y. Changing its sign reverses the winding of every
    // triangle, so culling removes the near faces and leaves the far ones.
    mirrored.view_proj[9] = -mirrored.view_proj[9];  // north down the screen
    struct Case {
        const char* name;
        GlobeFrame block;
        formats::Rgb seen;
    };
    const Case cases[] = {
        {"north up: the near half", near, {200, 40, 20}},
        {"north down mirrors the sphere, and its far half shows", mirrored, {20, 40, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrontCapture capture = draw(only(1, c.block), c.name);
        // Three points in different directions from the centre, each 50 to 54 pixels out, so a
        // half-turned sphere would not pass by luck.
        for (const auto& [x, y] : {std::pair{90u, 90u}, {170u, 100u}, {100u, 170u}})
            expect_colour(pixel_at(capture, x, y), expected_of(c.seen), "on the body");
    }
}

// Goes through the renderer's own path instead of hand-made blocks. The same frame is captured
// before and after the build, and the fixed clock keeps the sky the same in both, so the
// difference comes from the globe.
TEST_F(UniverseGlobeGpu, ALiveSkyFrameWritesAndDrawsTheBodies) {
    FrontFrame frame;
    frame.viewport = {256.0f, 256.0f};
    frame.scene = 3;
    frame.live_backdrop = true;
    frame.still = true;
    frame.clock = 1.8e9;
    // Without a globe the live sky stays off and nothing is written.
    renderer().update_globe_frames(frame);
    EXPECT_FALSE(renderer().universe_globe().has_value());
    auto without = renderer().capture_rgba({std::cref(frame)});
    ASSERT_TRUE(without.has_value()) << without.error();

    build(zoom::placeholder_overview(100000.0));
    auto with = renderer().capture_rgba({std::cref(frame)});
    ASSERT_TRUE(with.has_value()) << with.error();
    testing::write_review_png(*with, "live");
    EXPECT_NE(with->pixels, without->pixels);
    // The planet's disc, where the layout put it: the globe colours it.
    const CachedLayout layout = *renderer().draw_state().layout_cache;
    // Layout coordinates serve directly as pixel indices, which relies on one device pixel per
    // logical unit.
    const Pixel centre = pixel_at(*with, static_cast<std::uint32_t>(layout.layout.planet[0]),
                                  static_cast<std::uint32_t>(layout.layout.planet[1]));
    // Asks just for something other than black, since the shade at this point depends on the
    // season and the light.
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 0);
}

}  // namespace
}  // namespace qm::front
