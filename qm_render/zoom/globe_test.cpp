// test-labels: view_maths render globe
#include "qm_render/zoom/globe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qm::zoom {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Each season adds its index to every channel, so a mix-up of seasons shows: (0, 7, 9) becomes (3,
// 10, 12) in season 3.
formats::CellColours colours_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    formats::CellColours c;
    for (std::uint8_t s = 0; s < 4; ++s) {
        c.colours[s] = {static_cast<std::uint8_t>(r + s), static_cast<std::uint8_t>(g + s),
                        static_cast<std::uint8_t>(b + s)};
    }
    return c;
}

// Cell (c, u) has red 10 c + 100 u, so every cell is told apart; classes as given.
overview::Planet grid_planet(std::uint16_t columns, std::uint16_t rows,
                             std::vector<std::uint8_t> flags, std::size_t places) {
    overview::Planet p;
    p.radius = 100000.0;
    p.columns = columns;
    p.rows = rows;
    for (std::uint16_t u = 0; u < rows; ++u) {
        for (std::uint16_t c = 0; c < columns; ++c) {
            // The value must stay below 256 to keep cells distinct. The largest grids here reach
            // 130 and 200, which leaves room for the season offset as well.
            p.colours.push_back(colours_of(static_cast<std::uint8_t>(10 * c + 100 * u), 7, 9));
        }
    }
    p.heights.assign(p.colours.size(), 0);
    // Taken as given and not checked against the cell count, so a caller can build a planet whose
    // lists disagree.
    p.flags = std::move(flags);
    // The places differ only in their continent number; masking depends on how many there are.
    for (std::size_t i = 0; i < places; ++i) {
        p.places.push_back({static_cast<std::uint16_t>(i), 10.0, 20.0, 0.0});
    }
    return p;
}

std::uint8_t red(const OverviewVertex& v) { return v.r[0]; }

// Repeats the sphere formula in double. The tolerance of 1e-6 absorbs the narrowing to float in
// the mesh.
void expect_at(const OverviewVertex& v, double lat, double lon, double scale = 1.0) {
    EXPECT_NEAR(v.position[0], scale * std::cos(lon * kDeg) * std::cos(lat * kDeg), 1e-6);
    EXPECT_NEAR(v.position[1], scale * std::sin(lon * kDeg) * std::cos(lat * kDeg), 1e-6);
    EXPECT_NEAR(v.position[2], scale * std::sin(lat * kDeg), 1e-6);
}

TEST(GlobeMesh, VerticesRowByRowWithTheSeamAndLastRowRepeated) {
    // Two places switch masking off even though the flag is passed, so each vertex shows its own
    // cell's colour.
    const overview::Planet p = grid_planet(4, 2, std::vector<std::uint8_t>(8, 1), 2);
    const OverviewMesh mesh = globe_mesh(p, true);
    ASSERT_EQ(mesh.vertex_count(), 15u);  // (4 + 1) x (2 + 1)
    struct Case {
        std::size_t u, c;
        double lat, lon;
        std::uint8_t red;
    };
    // Longitude is c x 90 - 180 and latitude 90 - u x 90. Column 4 is the seam: it sits at 180 but
    // takes its colour from cell 0 of the row, red 100.
    const Case cases[] = {
        {0, 0, 90, -180, 0},    {0, 3, 90, 90, 30},  {1, 1, 0, -90, 110}, {1, 4, 0, 180, 100},
        {2, 2, -90, 0, 120},  // the last row repeats the one above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << " " << c.c);
        // The stride is 5, one more than the four columns, because of the repeated seam vertex.
        const OverviewVertex& v = mesh.vertices[c.u * 5 + c.c];
        expect_at(v, c.lat, c.lon);
        EXPECT_EQ(red(v), c.red);
        EXPECT_EQ(v.r, (std::array<std::uint8_t, 4>{c.red, static_cast<std::uint8_t>(c.red + 1),
                                                    static_cast<std::uint8_t>(c.red + 2),
                                                    static_cast<std::uint8_t>(c.red + 3)}));
        // Green starts at 7 and season 3 adds 3; blue in season 0 is the plain 9.
        EXPECT_EQ(v.g[3], 10);
        EXPECT_EQ(v.b[0], 9);
    }
    ASSERT_EQ(mesh.indices.size(), 4u * 2u * 6u);
    // Cell (1, 1): i = 1 x 5 + 1.
    const std::vector<std::uint32_t> cell(mesh.indices.begin() + 6 * 5, mesh.indices.begin() + 6 * 6);
    // Cell (1, 1) is number 1 x 4 + 1 = 5 in row order, so its six indices start at 30. The vertex
    // below 6 is 6 + 5 = 11.
    EXPECT_EQ(cell, (std::vector<std::uint32_t>{6, 7, 12, 6, 12, 11}));
}

TEST(GlobeMesh, AOneColumnPlanetRepeatsItsOnlyCellAcrossTheRow) {
    // One column still yields two vertices per row, at longitudes -180 and 180, and three rows
    // yield four: eight in total.
    const overview::Planet p = grid_planet(1, 3, {1, 1, 1}, 0);
    const OverviewMesh mesh = globe_mesh(p, false);
    ASSERT_EQ(mesh.vertex_count(), 8u);
    for (std::size_t u = 0; u <= 3; ++u) {
        SCOPED_TRACE(u);
        // Rows 0 to 3 show red 0, 100, 200 and 200, since the closing row at the south pole reuses
        // cell row 2.
        const std::uint8_t row_red = static_cast<std::uint8_t>(100 * std::min<std::size_t>(u, 2));
        EXPECT_EQ(red(mesh.vertices[2 * u]), row_red);
        EXPECT_EQ(red(mesh.vertices[2 * u + 1]), row_red);
        // Longitudes -180 and 180 meet at the seam.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(mesh.vertices[2 * u].position[i], mesh.vertices[2 * u + 1].position[i], 1e-6);
        }
    }
    // With two vertices per row, each quad's lower edge is the next quad's upper edge: 2, 3 and
    // then 4, 5.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4, 4, 5,
                                                       7, 4, 7, 6}));
}

TEST(GlobeMesh, MaskingPaintsSeaCellsWithTheFallback) {
    const std::vector<std::uint8_t> classes{0, 1, 0, 1};  // cells 1 and 3 are land
    formats::CellColours deep;
    deep.colours.fill(kFallbackColour);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> flags;
        std::size_t places;
        bool mask;
        std::array<std::uint8_t, 4> reds;  // of cells 0 to 3, as the first row shows them
    };
    // Unmasked reds are 0, 10, 20 and 30. Masking replaces cells 0 and 2, which have class 0, with
    // cell 1's red 10, the first of class 1. Cells 1 and 3 keep their own.
    const Case cases[] = {
        {"one place and the flag: sea takes the first land cell", classes, 1, true,
         {10, 10, 10, 30}},
        {"without the flag: own colours", classes, 1, false, {0, 10, 20, 30}},
        {"two places: no masking", classes, 2, true, {0, 10, 20, 30}},
        {"no land cell: (30, 60, 80)", {0, 0, 0, 0}, 1, true, {30, 30, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const overview::Planet p = grid_planet(4, 1, c.flags, c.places);
        const OverviewMesh mesh = globe_mesh(p, c.mask);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(red(mesh.vertices[i]), c.reds[i]) << i;
    }
    const OverviewMesh sea = globe_mesh(grid_planet(4, 1, {0, 0, 0, 0}, 1), true);
    // Checks the other two channels of the fallback, and that it fills all four seasons.
    EXPECT_EQ(sea.vertices[2].g, (std::array<std::uint8_t, 4>{60, 60, 60, 60}));
    EXPECT_EQ(sea.vertices[2].b, (std::array<std::uint8_t, 4>{80, 80, 80, 80}));
}

TEST(GlobeMesh, AGridThatDoesNotMatchItsCellsGivesNothing) {
    overview::Planet p = grid_planet(4, 2, std::vector<std::uint8_t>(8, 1), 1);
    // Leaves eight colours against seven flags, so the size comparison has to reject the planet.
    p.flags.pop_back();
    EXPECT_TRUE(globe_mesh(p, true).vertices.empty());
    // Zero columns make the cell count 0, which matches the empty lists; the explicit test for
    // zero is what returns the empty mesh.
    p = grid_planet(0, 2, {}, 1);
    EXPECT_TRUE(globe_mesh(p, true).indices.empty());
}

// A continent overview of `span_x` x `span_z` tiles whose sample (ix, iz) has red ix % 256,
// green ix / 256 and blue iz.
overview::ContinentOverview numbered_overview(std::uint16_t id, std::int32_t span_x,
                                              std::int32_t span_z) {
    overview::ContinentOverview o;
    o.continent = id;
    // An origin away from zero, negative in x, makes a patch that ignores the tile offset land in
    // the wrong spot.
    o.first_x = -2;
    o.first_z = 1;
    o.last_x = o.first_x + span_x;
    o.last_z = o.first_z + span_z;
    // The same count as the mesh code uses: a span of 1 gives 17 samples and a span of 100 gives
    // 809.
    const std::int32_t nx = 8 * span_x + 9, nz = 8 * span_z + 9;
    // x runs fastest, matching the lookup ix + iz * nx in the mesh code.
    for (std::int32_t iz = 0; iz < nz; ++iz) {
        for (std::int32_t ix = 0; ix < nx; ++ix) {
            formats::CellColours c;
            // Red alone would repeat after 256 columns, so green carries the multiple: column 808
            // is red 40, green 3. Blue has no such carry, so iz must stay below 256 to be
            // readable.
            c.colours.fill({static_cast<std::uint8_t>(ix % 256), static_cast<std::uint8_t>(ix / 256),
                            static_cast<std::uint8_t>(iz)});
            o.colours.push_back(c);
        }
    }
    return o;
}

TEST(UniverseBodyMesh, AWideContinentIsSampledEveryThirdColumnAndItsLast) {
    overview::Planet planet = placeholder_overview(100000.0);
    // The placeholder's place is number 0. Setting it to 5 makes it match the overview below,
    // since places are found by continent number and not by position in the list.
    planet.places[0].continent = 5;
    const overview::ContinentOverview o = numbered_overview(5, 100, 0);
    const OverviewMesh mesh = universe_body_mesh(planet, o);
    // The patch follows the globe in the vertex list, so the globe's own count is where the patch
    // starts.
    const std::uint32_t base = globe_mesh(planet, true).vertex_count();
    // nx = 809: 0, 3, ..., 807, then 808 (271 columns); nz = 9: 0, 3, 6, then 8.
    ASSERT_EQ(mesh.vertex_count(), base + 271u * 4u);
    std::vector<std::uint32_t> columns;
    for (std::uint32_t c = 0; c < 271; ++c) {
        const OverviewVertex& v = mesh.vertices[base + c];
        // Rebuilds the source column from the two channels that numbered_overview split it into.
        columns.push_back(v.r[0] + 256u * v.g[0]);
    }
    EXPECT_EQ(columns.front(), 0u);
    EXPECT_EQ(columns[1], 3u);
    EXPECT_EQ(columns[269], 807u);
    EXPECT_EQ(columns[270], 808u);
    std::vector<std::uint8_t> rows;
    // The first vertex of each patch row is 271 apart; its blue is the source row. The final 8
    // shows that the far edge is kept though it is no multiple of 3.
    for (std::uint32_t r = 0; r < 4; ++r) rows.push_back(mesh.vertices[base + 271 * r].b[0]);
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{0, 3, 6, 8}));
    const std::size_t globe_indices = 64u * 32u * 6u;
    // 271 by 4 vertices enclose 270 by 3 quads, each of six indices.
    ASSERT_EQ(mesh.indices.size(), globe_indices + 270u * 3u * 6u);
    const std::vector<std::uint32_t> first(mesh.indices.begin() + globe_indices,
                                           mesh.indices.begin() + globe_indices + 6);
    // The diagonal neighbour is 271 + 1 vertices on. The order differs from a globe quad's because
    // patch rows go north here, not south.
    EXPECT_EQ(first, (std::vector<std::uint32_t>{base, base + 272, base + 1, base, base + 271,
                                                 base + 272}));
}

TEST(UniverseBodyMesh, PlacesThePatchAtItsContinentsPlace) {
    struct Case {
        const char* name;
        double latitude, longitude, heading;
        std::int32_t ix, iz;  // a sample of a 1 x 1 tile continent from (-2, 1)
        double lat, lon;
    };
    // Length of one degree along a meridian, about 1745.3 for this radius.
    const double k = 100000.0 * std::numbers::pi / 180.0;
    const auto wrap = [](double lon) {
        double w = std::fmod(lon + 180.0, 360.0);
        if (w < 0.0) w += 360.0;
        return w - 180.0;
    };
    // In the first two cases the sample lies at x -512 and z 1536. At heading 0 that is 1536 /
    // 1745.3 = 0.88 degrees north, latitude 10.88; at heading 90 the x offset moves it south
    // instead, to about 9.71. In the third, 89.95 + 0.29 passes the limit and is held at 89.9, and
    // the longitude falls by about 58.7 degrees to 120.3.
    const Case cases[] = {
        {"heading 0: x east, z north", 10.0, 20.0, 0.0, 8, 16, 10.0 + (16 * 64 + 512) / k,
         20.0 + (8 * 64 - 1024) / (std::cos(10.0 * kDeg) * k)},
        {"heading 90: x north, z west", 10.0, 20.0, 90.0, 8, 16, 10.0 + (8 * 64 - 1024) / k,
         20.0 - (16 * 64 + 512) / (std::cos(10.0 * kDeg) * k)},
        {"near the pole: latitude held at 89.9, cos at least 0.01", 89.95, 179.0, 0.0, 0, 0,
         89.9, wrap(179.0 + -1024.0 / (0.01 * k))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built without places so that the one added next is the only one. All cells have class 1,
        // so masking changes nothing.
        overview::Planet planet = grid_planet(2, 2, {1, 1, 1, 1}, 0);
        planet.places.push_back({3, c.latitude, c.longitude, c.heading});
        const OverviewMesh mesh = universe_body_mesh(planet, numbered_overview(3, 1, 1));
        const std::uint32_t base = 9;  // the 2 x 2 globe's vertices
        ASSERT_EQ(mesh.vertex_count(), base + 17u * 17u);
        // A 17 x 17 overview is below the thinning limit, so step is 1 and the source position
        // gives the vertex directly.
        const OverviewVertex& v = mesh.vertices[base + c.ix + 17 * c.iz];
        EXPECT_EQ(v.r[0], c.ix);
        EXPECT_EQ(v.b[0], c.iz);
        expect_at(v, c.lat, c.lon, 1.0001);
    }
}

TEST(UniverseBodyMesh, WithoutAPlaceForTheContinentTheGlobeAlone) {
    overview::Planet planet = placeholder_overview(50000.0);
    const OverviewMesh globe = globe_mesh(planet, true);
    // Continent 9 has no place on this planet, so the vertices must equal the plain masked
    // globe's.
    EXPECT_EQ(universe_body_mesh(planet, numbered_overview(9, 1, 1)).vertices, globe.vertices);
    overview::ContinentOverview short_image = numbered_overview(0, 1, 1);
    // Number 0 does match the place, but one sample is missing from the 17 x 17 = 289, so the
    // patch is dropped as a whole.
    short_image.colours.pop_back();
    EXPECT_EQ(universe_body_mesh(planet, short_image).vertex_count(), globe.vertex_count());
}

TEST(PlaceholderOverview, OneSeaColourAndOnePlace) {
    const overview::Planet p = placeholder_overview(100000.0);
    EXPECT_EQ(p.radius, 100000.0);
    EXPECT_EQ(p.columns, 64);
    EXPECT_EQ(p.rows, 32);
    ASSERT_EQ(p.colours.size(), 2048u);
    formats::CellColours sea;
    sea.colours.fill({38, 74, 96});
    for (std::size_t i = 0; i < 2048; ++i) {
        ASSERT_EQ(p.colours[i], sea);
        ASSERT_EQ(p.flags[i], 1);
        ASSERT_EQ(p.heights[i], -200);
    }
    EXPECT_EQ(p.places, (std::vector<ContinentPlace>{{0, 45.0, 0.0, 0.0}}));
    // The placeholder also has to pass the check for planet data, not just hold the expected
    // values.
    EXPECT_TRUE(overview::validate_planet(p).has_value());
}

TEST(MoonVectors, SeenFromAboveTheGround) {
    struct Case {
        const char* name;
        double east, up, distance, height;
        Vec4 expected;
    };
    // The tangent of the half angle, about 0.00436, is what scales with distance over range; the
    // angle itself does not.
    const double a = std::tan(0.25 * kDeg);  // half of a 0.5 degree disc
    // At height 1e6 with the moon on the horizon the range is sqrt(2) x 1e6, so the tangent falls
    // by sqrt(2) and the direction dips 45 degrees. In the last case the range is 0 but counts as
    // 1, so the tangent is about 4363 and the angle nearly a right angle, with a zero direction.
    const Case cases[] = {
        {"on the ground", 1.0, 0.0, 1e6, 0.0, {1, 0, 0, static_cast<float>(0.25 * kDeg)}},
        {"10 km up: lower and smaller", 1.0, 0.0, 1e6, 1e4,
         {static_cast<float>(1e6 / std::hypot(1e6, 1e4)), static_cast<float>(-1e4 / std::hypot(1e6, 1e4)),
          0, static_cast<float>(std::atan(a * 1e6 / std::hypot(1e6, 1e4)))}},
        {"1000 km up: smaller still", 1.0, 0.0, 1e6, 1e6,
         {static_cast<float>(std::sqrt(0.5)), static_cast<float>(-std::sqrt(0.5)), 0,
          static_cast<float>(std::atan(a / std::sqrt(2.0)))}},
        {"overhead and halfway there: larger", 0.0, 1.0, 1e6, 5e5,
         {0, 1, 0, static_cast<float>(std::atan(2.0 * a))}},
        {"at the moon: the distance is held at 1", 0.0, 1.0, 1e6, 1e6,
         {0, 0, 0, static_cast<float>(std::atan(a * 1e6))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyPositions sky;
        // All three moons get the same values, so one expected vector serves for each result.
        // north is left at its default, and the expected third component is 0.
        for (MoonPosition& m : sky.moons) {
            m.east = c.east;
            m.up = c.up;
            m.distance = c.distance;
            m.diameter_deg = 0.5;
        }
        for (const Vec4& v : moon_vectors(sky, c.height)) {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-6f) << i;
        }
    }
}

}  // namespace
}  // namespace qm::zoom
