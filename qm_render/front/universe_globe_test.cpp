// test-labels: globe front
#include "qm_render/front/universe_globe.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "qm_core/calendar.hpp"
#include "qm_render/front/cosmos.hpp"
#include "qm_render/front/local_tile.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/zoom/globe.hpp"

namespace qm::front {
namespace {

// Infinity and NaN serve both as refused samples and, as minus infinity, as the one non-finite
// value that the water layer may hold.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kDeg = std::numbers::pi / 180.0;

// Builds an overview that passes the check when both spans lie in range. A span is last minus
// first, so span 0 is one tile; with 8 samples a tile and one more at the far edge that makes 8 *
// 0 + 9 = 9 samples a side and 81 entries in each layer.
overview::ContinentOverview overview_of(std::int32_t span_x, std::int32_t span_z, std::uint16_t id = 0) {
    overview::ContinentOverview o;
    o.continent = id;
    o.first_x = -1;
    o.first_z = 2;
    o.last_x = o.first_x + span_x;
    o.last_z = o.first_z + span_z;
    // A span of -1 still gives 8 * -1 + 9 = 1 sample, so a backward range has layers of matching
    // size and can only be refused for the range itself. The clamp matters from -2 down, where the
    // side would be negative and the product would turn into a huge size_t.
    const auto n = static_cast<std::size_t>(std::max(0, 8 * span_x + 9) * std::max(0, 8 * span_z + 9));
    o.ground.assign(n, 5.0f);
    o.water.assign(n, -kInf);
    formats::CellColours c;
    c.colours.fill({90, 140, 60});
    o.colours.assign(n, c);
    return o;
}

// Each row breaks one rule, or two when the order of the checks is the point, and names the
// refusal that must come back first.
TEST(UniverseGlobeInputs, PlanetRangeAndLayersAreCheckedInOrder) {
    struct Case {
        const char* name;
        overview::Planet planet;
        overview::ContinentOverview overview;
        std::optional<std::string_view> refusal;
    };
    const overview::Planet planet = zoom::placeholder_overview(100000.0);
    // Each broken planet is a copy with one field changed, so the refusal can only come from that
    // field.
    overview::Planet small = planet;
    small.radius = 10.0;
    overview::Planet far_place = planet;
    far_place.places[0].latitude = 91.0;
    // Takes the overview by value, so the edit stays within its own row and the lambda hands back
    // the changed copy.
    const auto with = [](overview::ContinentOverview o, auto change) {
        change(o);
        return o;
    };
    // A bad radius together with a backward range must answer with the planet's refusal, which
    // fixes the order. The changed samples include the first (0) and the last (80) of the 81
    // entries, so a scan that stops short would be noticed.
    std::vector<Case> cases = {
        {"a 0 x 0 range with 81 entries", planet, overview_of(0, 0), std::nullopt},
        {"a span of 255 passes", planet, overview_of(255, 0), std::nullopt},
        {"a span of 256 is refused", planet, overview_of(0, 256), overview::kInvalidTileRange},
        {"x1 below x0 is refused", planet, overview_of(-1, 0), overview::kInvalidTileRange},
        {"the planet comes first", small, overview_of(-1, 0), overview::kInvalidPlanet},
        {"its places too", far_place, overview_of(0, 0), overview::kInvalidPlace},
        {"80 ground entries", planet, with(overview_of(0, 0), [](auto& o) { o.ground.pop_back(); }),
         overview::kInvalidContinentOverview},
        {"82 colour entries", planet, with(overview_of(0, 0), [](auto& o) { o.colours.push_back({}); }),
         overview::kInvalidContinentOverview},
        {"water +inf", planet, with(overview_of(0, 0), [](auto& o) { o.water[3] = kInf; }),
         overview::kInvalidContinentOverview},
        {"water NaN", planet, with(overview_of(0, 0), [](auto& o) { o.water[80] = kNaN; }),
         overview::kInvalidContinentOverview},
        {"water -inf and finite", planet, with(overview_of(0, 0), [](auto& o) { o.water[4] = 1.5f; }),
         std::nullopt},
        {"ground -inf", planet, with(overview_of(0, 0), [](auto& o) { o.ground[0] = -kInf; }),
         overview::kInvalidContinentOverview},
        {"ground NaN", planet, with(overview_of(0, 0), [](auto& o) { o.ground[7] = kNaN; }),
         overview::kInvalidContinentOverview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void> checked = globe::check_inputs(c.planet, c.overview);
        // The text of the error is only read when the expectation fails, which is only when there
        // is an error to read.
        if (c.refusal) EXPECT_EQ(checked, std::unexpected(*c.refusal));
        else EXPECT_TRUE(checked.has_value()) << checked.error();
    }
}

// Slot 0 and slots 2 to 4 are one-colour spheres, and slot 1 is the planet built from the
// overview. The frame blocks in the tests below use the same slot order: sun, planet, three moons.
TEST(UniverseGlobeMeshes, FourPlainSpheresAroundThePlanet) {
    overview::Planet planet = zoom::placeholder_overview(250000.0);
    const overview::ContinentOverview o = overview_of(1, 1);
    const std::vector<scene::MeshData> meshes = globe::body_meshes(planet, o);
    ASSERT_EQ(meshes.size(), 5u);
    // The planet must be exactly the zoom code's own body mesh, passed through the same
    // conversion.
    const scene::MeshData planet_body = gpu::globe_mesh_data(zoom::universe_body_mesh(planet, o));
    EXPECT_EQ(meshes[1], planet_body);
    for (const std::size_t body : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(body);
        const scene::MeshData& m = meshes[body];
        // A grid of 64 by 32 quads needs one more vertex than quads each way, as the seam column
        // is stored twice, and two triangles of three indices for each quad.
        ASSERT_EQ(m.vertex_count, 65u * 33u);
        ASSERT_EQ(m.indices.size(), 64u * 32u * 6u);
        const formats::Rgb colour = globe::kBodyColours[body];
        // A stride of 97 looks at 23 of the 2145 vertices. It shares no factor with the row length
        // of 65, so the samples move across the columns and don't stay in one.
        for (std::uint32_t v = 0; v < m.vertex_count; v += 97) {
            zoom::OverviewVertex vertex;
            // The mesh holds its vertices as plain bytes, so one is copied out rather than read
            // through a cast pointer.
            std::memcpy(&vertex, m.vertices.data() + v * sizeof vertex, sizeof vertex);
            // A vertex carries four colours, and on a plain sphere all four must be the same, so
            // blending between them changes nothing.
            for (std::size_t s = 0; s < 4; ++s) {
                ASSERT_EQ(vertex.r[s], colour.red);
                ASSERT_EQ(vertex.g[s], colour.green);
                ASSERT_EQ(vertex.b[s], colour.blue);
            }
        }
    }
}

// A frame for the layout path: it leaves planet_view unset, which camera_frame fills in for the
// camera tests. The clock is found from the wanted solar longitude, so a test can choose a season
// by angle. The 800 by 400 viewport gives the aspect of 2 used in the expected matrices.
FrontFrame live_frame(double solar_longitude_deg) {
    FrontFrame frame;
    frame.viewport = {800.0f, 400.0f};
    frame.live_sky = true;
    frame.scene = 3;
    frame.still = true;
    frame.clock = calendar::time_of_solar_longitude(1774017960.0, solar_longitude_deg);
    frame.location = std::array<double, 3>{30.0, 40.0, 100000.0};
    frame.backdrop_alpha = 0.75f;
    return frame;
}

// The first value is the radius used for turning ground distance into degrees. Latitude and
// longitude equal those in live_frame's location, so both paths start over the same spot.
const GlobePlace kPlace{200000.0, {.continent = 0, .latitude = 30.0, .longitude = 40.0, .heading = 20.0}};

// A quarter is 90 degrees of solar longitude. Season holds the quarter, the next one modulo 4, the
// blend between them and the winter weight. At 300 degrees, 300 / 90 = 3.33 gives quarter 3, next
// 0, blend 1/3 and winter 2/3.
TEST(UniverseGlobeFrames, OnTheLayoutTheSeasonFollowsTheSolarLongitude) {
    struct Case {
        double longitude;
        float quarter, next, blend, winter;
    };
    const Case cases[] = {
        {300.0, 3, 0, 1.0f / 3.0f, 2.0f / 3.0f},
        {270.0, 3, 0, 0, 1},
        {180.0, 2, 3, 0, 0},
        {0.0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longitude);
        const FrontFrame frame = live_frame(c.longitude);
        // The longitude is worked out again from the clock, because the expected quarter must
        // follow the moment really used and not the one asked for.
        const double ls = calendar::solar_longitude(*frame.clock);
        // The moment found may sit a hair before the boundary.
        const float q = static_cast<float>(ls) / 90.0f;
        const auto blocks = globe::frames(frame, DrawState{}, kPlace, {1600, 800}, 0.0);
        EXPECT_EQ(blocks[1].season[0], std::floor(q));
        EXPECT_EQ(blocks[1].season[1], std::fmod(std::floor(q) + 1.0f, 4.0f));
        // Just short of a boundary the quarter is one lower and the blend is near 1 instead of 0,
        // so the table's values only hold when the quarter is the one asked for. The winter weight
        // is continuous there and needs no such condition.
        if (std::floor(q) == c.quarter) {
            EXPECT_EQ(blocks[1].season[1], c.next);
            EXPECT_NEAR(blocks[1].season[2], c.blend, 1e-4);
        }
        EXPECT_NEAR(blocks[1].season[3], c.winter, 1e-3);
        // The winter weight belongs to the planet alone.
        for (const std::size_t other : {0u, 2u, 3u, 4u}) EXPECT_EQ(blocks[other].season[3], 0.0f);
    }
}

// Every body is drawn as a unit sphere scaled and moved to a disc in the viewport, with shared
// axes and a light of its own.
TEST(UniverseGlobeFrames, OnTheLayoutEveryBodyIsADiscAtItsPlace) {
    const FrontFrame frame = live_frame(100.0);
    DrawState state;
    const auto blocks = globe::frames(frame, state, kPlace, {1600, 800}, 0.0);
    const CosmosLayout layout = cosmos::layout(frame, state);
    const SkyPositions sky = sky::sun_and_moons(frame.sky, *frame.clock, {30.0, 40.0, 100000.0});

    const std::array<float, 5> modes{kUnlit, kLitBySun, kDayAndNight, kDayAndNight, kDayAndNight};
    const std::array<Point, 5> centres{layout.sun, layout.planet, layout.moons[0], layout.moons[1], layout.moons[2]};
    // The sun's disc grows with the layout but never falls below a radius of 14.
    const std::array<float, 5> radii{std::max(0.041f * layout.size, 14.0f), layout.planet_radius,
                                     layout.moon_radii[0], layout.moon_radii[1], layout.moon_radii[2]};
    const double phi = 30.0 * kDeg, lambda = 40.0 * kDeg;
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const GlobeFrame& f = blocks[i];
        EXPECT_EQ(f.globe, (std::array<float, 4>{1.0f, -1.0f, 0.0f, modes[i]}));
        EXPECT_EQ(f.view_proj, globe::disc_matrix(centres[i][0], centres[i][1], radii[i], frame.viewport));
        // Pixels become clip space: the radius is scaled by 2 / width, and the centre goes from
        // 0..800 to -1..1. The vertical centre is flipped because pixel rows count downwards.
        EXPECT_FLOAT_EQ(f.view_proj[0], 2.0f * radii[i] / 800.0f);
        EXPECT_FLOAT_EQ(f.view_proj[12], 2.0f * centres[i][0] / 800.0f - 1.0f);
        EXPECT_FLOAT_EQ(f.view_proj[13], 1.0f - 2.0f * centres[i][1] / 400.0f);
        // Index 12 and 13 hold the translation, so storage is by column and these two set depth
        // from the second axis: 0.5 - 0.4 = 0.1 at its near end and 0.5 + 0.4 = 0.9 at its far
        // end, both within the 0 to 1 depth range.
        EXPECT_EQ(f.view_proj[6], -0.4f);
        EXPECT_EQ(f.view_proj[14], 0.5f);
        // The axes are east, up and north at the given latitude and longitude, in that order; up
        // is the outward normal of the sphere there.
        EXPECT_NEAR(f.globe_axes[1][0], std::cos(lambda) * std::cos(phi), 1e-6);
        EXPECT_NEAR(f.globe_axes[1][2], std::sin(phi), 1e-6);
        EXPECT_NEAR(f.globe_axes[0][0], -std::sin(lambda), 1e-6);
        EXPECT_NEAR(f.globe_axes[2][2], std::cos(phi), 1e-6);
        EXPECT_EQ(f.globe_low, kGlobeLow);
        EXPECT_EQ(f.globe_day, kGlobeDay);
        EXPECT_EQ(f.field, live_sky_field(frame));
        // The target of 1600 by 800 over a viewport of 800 by 400 gives 2 pixels per unit each
        // way; the third value is the frame's backdrop alpha.
        EXPECT_EQ(f.pixels, (std::array<float, 4>{2.0f, 2.0f, 0.75f, 0.0f}));
    }
    // The sun direction is stored as east, up, north, in the same order as the axes.
    for (const std::size_t lit : {0u, 1u}) {
        EXPECT_FLOAT_EQ(blocks[lit].globe_sun[0], static_cast<float>(sky.sun_east));
        EXPECT_FLOAT_EQ(blocks[lit].globe_sun[1], static_cast<float>(sky.sun_up));
        EXPECT_FLOAT_EQ(blocks[lit].globe_sun[2], static_cast<float>(sky.sun_north));
    }
    // The moons are seen along rays through their offset from the planet.
    const DVec3 s{sky.sun_east, sky.sun_up, sky.sun_north};
    // Both offsets are divided by half the viewport's height, the horizontal one too, so the wide
    // viewport doesn't stretch the ray before it is brought to unit length.
    for (std::size_t m = 0; m < 3; ++m) {
        const double vx = 2.0 * (layout.moons[m][0] - layout.planet[0]) / 400.0 * 0.57735026;
        const double vy = 2.0 * (layout.moons[m][1] - layout.planet[1]) / 400.0 * 0.57735026;
        const double l = std::sqrt(vx * vx + vy * vy + 1.0);
        const auto light = globe::moon_light({vx / l, vy / l, -1.0 / l}, {1.0, 0.0, 0.0}, s);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(blocks[2 + m].globe_sun[k], light[k], 1e-6) << m;
    }
}

// Both rows follow from writing s as (east, -north, up) = (0.3, 0.8, 0.5) and taking its products
// with e, -d and c. In the first, e = (1, 0, 0) and c = e x d = (0, 1, 0), which gives 0.3, 0.5,
// 0.8; in the second, e = (0, 0, 1) gives 0.5, -0.3, 0.8.
TEST(UniverseGlobeFrames, MoonLightRule) {
    const DVec3 s{0.3, 0.5, -0.8};
    struct Case {
        const char* name;
        DVec3 d, a;
        std::array<float, 4> light;
    };
    const Case cases[] = {
        {"a moon on the planet's place", {0, 0, -1}, {1, 0, 0}, {0.3f, 0.5f, 0.8f, 0.0f}},
        // e falls back to (0, 0, 1), so c = e x d = (0, 1, 0).
        {"a ray along the reference axis", {1, 0, 0}, {1, 0, 0}, {0.5f, -0.3f, 0.8f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto light = globe::moon_light(c.d, c.a, s);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(light[k], c.light[k], 1e-6) << k;
    }
}

// A body is a unit direction followed by its angular radius in radians. Setting both planet_view
// and sky_view moves globe::frames from the layout to the camera.
FrontFrame camera_frame(CameraView view) {
    FrontFrame frame = live_frame(100.0);
    frame.planet_view = view;
    SkyState sky;
    sky.season = 2.5f;
    SkyBodies bodies;
    bodies.sun = {1.0f, 0.0f, 0.0f, 0.01f};  // straight ahead of a camera at yaw 0
    bodies.moons[0] = {-1.0f, 0.0f, 0.0f, 0.02f};  // behind it
    bodies.moons[1] = {0.0f, 1.0f, 0.0f, 0.02f};   // overhead: at the edge of view, not in front
    bodies.moons[2] = {0.8f, 0.6f, 0.0f, 0.03f};
    sky.bodies = bodies;
    frame.sky_view = sky;
    return frame;
}

TEST(UniverseGlobeFrames, FromACameraTheSkyBodiesAreProjectedAndThePlanetIsTheCamerasOwn) {
    CameraView view;
    view.eye = {120.0, 300.0, -40.0};
    const FrontFrame frame = camera_frame(view);
    const auto blocks = globe::frames(frame, DrawState{}, kPlace, {1600, 800}, 0.0);

    const GlobeFrame& planet = blocks[1];
    // The planet is drawn with the camera's own matrix at aspect 800 / 400 = 2, so it is a true
    // sphere of its radius and not a disc.
    EXPECT_EQ(planet.view_proj, Projection::matrix(view, 2.0f));
    EXPECT_EQ(planet.globe[0], 200000.0f);
    EXPECT_EQ(planet.globe[1], 300.0f);
    EXPECT_FLOAT_EQ(planet.globe[2], 31.2f);
    EXPECT_EQ(planet.globe[3], kLitBySun);
    // Season 2.5 lies halfway from quarter 2 to quarter 3, so both the blend and the winter weight
    // are 0.5.
    EXPECT_EQ(planet.season, (std::array<float, 4>{2.0f, 3.0f, 0.5f, 0.5f}));
    EXPECT_EQ(blocks[0].season, (std::array<float, 4>{2.0f, 3.0f, 0.5f, 0.0f}));

    // Half the viewport's height divided by this tangent is the number of pixels for a slope of 1,
    // which turns an angular radius into a disc radius.
    const float t = std::tan(kWorldFovY / 2.0f);
    const auto disc_at = [&](float x, float y, float r) { return globe::disc_matrix(x, y, r, frame.viewport); };
    const Mat4 sun = disc_at(400.0f, 200.0f, std::tan(0.01f) * 400.0f / (2.0f * t));
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(blocks[0].view_proj[k], sun[k], 1e-5) << k;
    // A body that isn't in front is parked far outside the view: x = -10000 lands at 2 * -10000 /
    // 800 - 1 = -26 in clip space. The overhead moon has a forward part of exactly 0, so its slope
    // would be a division by zero.
    EXPECT_EQ(blocks[2].view_proj, disc_at(-10000.0f, -10000.0f, 1.0f));
    EXPECT_EQ(blocks[3].view_proj, disc_at(-10000.0f, -10000.0f, 1.0f));
    // This moon rises 0.6 for 0.8 forward, a slope of 0.75, and the minus sign moves it up the
    // screen. Its radius is taken as if it were straight ahead.
    const Mat4 high = disc_at(400.0f, (1.0f - 0.6f / (0.8f * t)) * 200.0f, std::tan(0.03f) * 400.0f / (2.0f * t));
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(blocks[4].view_proj[k], high[k], 1e-4) << k;
    for (const std::size_t moon : {2u, 3u, 4u}) EXPECT_EQ(blocks[moon].globe[3], kDayAndNight);
}

// The eye's x and z are ground offsets from the place, turned by its heading and then read as
// degrees of latitude and longitude. The rows that move east start on the equator, where a degree
// is equally long both ways.
TEST(UniverseGlobeFrames, FromACameraTheGroundPositionSetsTheBodyFrame) {
    struct Case {
        const char* name;
        double latitude, heading, x, z;
        double expected_latitude, expected_longitude;
    };
    // The ground length of one degree on a sphere of radius 200000, about 3491.
    const double k = 200000.0 * std::numbers::pi / 180.0;
    // The last two rows reach the limits: 89 + 2 = 91 is held at 89.9, and 40 + 150 = 190 comes
    // round to -170.
    const Case cases[] = {
        {"heading 0: z is north", 10.0, 0.0, 0.0, 2.0 * k, 12.0, 40.0},
        {"heading 90: x is north", 10.0, 90.0, 3.0 * k, 0.0, 13.0, 40.0},
        {"heading 0: x is east", 0.0, 0.0, 5.0 * k, 0.0, 0.0, 45.0},
        {"held at 89.9", 89.0, 0.0, 0.0, 2.0 * k, 89.9, 40.0},
        {"wrapped round", 0.0, 0.0, 150.0 * k, 0.0, 0.0, -170.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobePlace place = kPlace;
        place.place.latitude = c.latitude;
        place.place.heading = c.heading;
        CameraView view;
        view.eye = {c.x, 50.0, c.z};
        const auto blocks = globe::frames(camera_frame(view), DrawState{}, place, {1600, 800}, 0.0);
        const double phi = c.expected_latitude * kDeg, lambda = c.expected_longitude * kDeg;
        // All five blocks must carry the same axes, the sun and moons included.
        for (const GlobeFrame& f : blocks) {
            EXPECT_NEAR(f.globe_axes[1][0], std::cos(lambda) * std::cos(phi), 1e-5);
            EXPECT_NEAR(f.globe_axes[1][1], std::sin(lambda) * std::cos(phi), 1e-5);
            EXPECT_NEAR(f.globe_axes[1][2], std::sin(phi), 1e-6);
            EXPECT_NEAR(f.globe_axes[0][0], -std::sin(lambda), 1e-5);
        }
    }
}

// The position counts quarters and wraps both ways: -0.5 is read as 3.5. The winter weight in
// these rows is 1 - |q - 3|, not below 0, so 3.25 gives 0.75 and 1.75 gives 0.
TEST(UniverseGlobeFrames, FromACameraTheSeasonPosition) {
    struct Case {
        float season;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {2.5f, {2, 3, 0.5f, 0.5f}},
        {3.25f, {3, 0, 0.25f, 0.75f}},
        {-0.5f, {3, 0, 0.5f, 0.5f}},
        {1.75f, {1, 2, 0.75f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.season);
        FrontFrame frame = camera_frame(CameraView{});
        frame.sky_view->season = c.season;
        const auto blocks = globe::frames(frame, DrawState{}, kPlace, {800, 400}, 0.0);
        EXPECT_EQ(blocks[1].season, c.expected);
    }
}

// Two vertices of nine floats make 2 * 9 * 4 = 72 bytes. The step-by-step walk and the all-at-once
// copy must agree byte for byte.
TEST(LocalTile, VertexBytesArePositionNormalColourPerVertex) {
    gpu::LocalMesh tile;
    tile.vertices.push_back({{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {0.5f, 0.25f, 0.125f}});
    tile.vertices.push_back({{-1.0f, -2.0f, -3.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}});
    local_tile::VertexBytes walk(tile);
    EXPECT_EQ(walk.remaining(), 72u);
    std::vector<std::uint8_t> walked;
    while (auto b = walk.next()) {
        walked.push_back(*b);
        EXPECT_EQ(walk.remaining(), 72u - walked.size());
    }
    // The loop has already used up one empty answer; asking again at the end must stay empty.
    EXPECT_EQ(walk.next(), std::nullopt);
    const std::vector<std::uint8_t> bytes = local_tile::vertex_bytes(tile);
    EXPECT_EQ(bytes, walked);
    ASSERT_EQ(bytes.size(), 72u);
    const std::array<float, 18> expected{1, 2, 3, 0, 1, 0, 0.5f, 0.25f, 0.125f, -1, -2, -3, 1, 0, 0, 1, 1, 1};
    // Each float is put together by shifts, so the order of the bytes is checked whatever the
    // host's own order. The top byte is widened first, as shifting it by 24 as an int could reach
    // the sign bit.
    for (std::size_t i = 0; i < 18; ++i) {
        // Little-endian f32.
        const std::uint32_t bits = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                   std::uint32_t{bytes[4 * i + 3]} << 24;
        EXPECT_EQ(std::bit_cast<float>(bits), expected[i]) << i;
    }
    EXPECT_TRUE(local_tile::vertex_bytes(gpu::LocalMesh{}).empty());
}

// At 36 bytes a vertex, 360 bytes make 10 vertices. The count must fit 32 bits, so 2^32 - 1 passes
// and 2^32 doesn't; the last row breaks both limits to fix which refusal wins.
TEST(LocalTile, SizeChecks) {
    struct Case {
        const char* name;
        std::uint64_t bytes, max_buffer;
        std::expected<std::uint32_t, std::string_view> result;
    };
    // The 1 is widened before the shift, since 32 places is too far for an int.
    const std::uint64_t four_g = std::uint64_t{1} << 32;
    const Case cases[] = {
        {"fits", 360, 360, 10u},
        {"one byte over the device's buffer, whatever the count", 361, 360,
         std::unexpected(kLocalMeshTooLarge)},
        {"the most a draw counts", (four_g - 1) * 36, UINT64_MAX, static_cast<std::uint32_t>(four_g - 1)},
        {"2^32 vertices", four_g * 36, UINT64_MAX, std::unexpected(kLocalMeshTooManyVertices)},
        {"too large is said first", four_g * 36, 100, std::unexpected(kLocalMeshTooLarge)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(local_tile::vertex_count(c.bytes, c.max_buffer), c.result);
    }
}

// The angle is 0.6 + 0.12 * seconds, so 10 seconds give 1.8, and the aspect is width over height,
// 400 / 200 = 2.
TEST(LocalTile, TheModelTurnsFromPointSixAtTwelveHundredthsASecond) {
    EXPECT_EQ(local_tile::frame_block(0.0f, {300.0f, 300.0f}), (LocalTileFrame{0.6f, 1.0f, {0.0f, 0.0f}}));
    const LocalTileFrame later = local_tile::frame_block(10.0f, {400.0f, 200.0f});
    EXPECT_FLOAT_EQ(later.angle, 0.6f + 1.2f);
    EXPECT_EQ(later.aspect, 2.0f);
}

}  // namespace
}  // namespace qm::front
