/*
 * Builds the planet zoom's geometry on a unit sphere and works out how the moons look from a given
 * height. A planet grid becomes a latitude and longitude mesh, and a continent's finer samples are
 * thinned, turned by the place's heading, projected to degrees and appended to that same mesh.
 * Both go through the same two helpers for position and colour, so they share one frame and one
 * vertex layout. Input that fails the size checks yields an empty or globe-only mesh, not an
 * error.
 */
#include "qm_render/zoom/globe.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::zoom {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Works in double and narrows only at the end. Latitude 0, longitude 0 maps to (scale, 0, 0),
// longitude 90 to (0, scale, 0) and latitude 90 to (0, 0, scale).
std::array<float, 3> on_sphere(double lat_deg, double lon_deg, double scale) {
    const double lat = lat_deg * kDeg, lon = lon_deg * kDeg;
    return {static_cast<float>(scale * std::cos(lon) * std::cos(lat)),
            static_cast<float>(scale * std::sin(lon) * std::cos(lat)),
            static_cast<float>(scale * std::sin(lat))};
}

// Turns four season colours into one array per channel, so index s means the same season in r, g
// and b.
OverviewVertex vertex(const std::array<float, 3>& position, const formats::CellColours& c) {
    OverviewVertex v;
    v.position = position;
    for (std::size_t s = 0; s < 4; ++s) {
        v.r[s] = c.colours[s].red;
        v.g[s] = c.colours[s].green;
        v.b[s] = c.colours[s].blue;
    }
    return v;
}

// 0, step, 2 step, ... below the last index, then the last.
std::vector<std::uint64_t> sample_indices(std::uint64_t n, std::uint64_t step) {
    std::vector<std::uint64_t> out;
    // n must be at least 1, because n - 1 would wrap at 0, and step must not be 0 or the loop
    // never ends. With n 9 and step 3 the result is 0, 3, 6, 8.
    for (std::uint64_t i = 0; i < n - 1; i += step) out.push_back(i);
    out.push_back(n - 1);
    return out;
}

}  // namespace

formats::CellColours water_colour(const overview::Planet& planet) {
    formats::CellColours colour;
    colour.colours.fill(kFallbackColour);
    // Searching only the length both lists share keeps the found position valid as an index into
    // colours too.
    const std::size_t cells = std::min(planet.flags.size(), planet.colours.size());
    const auto sea = std::find(planet.flags.begin(), planet.flags.begin() + static_cast<std::ptrdiff_t>(cells), 1);
    if (sea != planet.flags.begin() + static_cast<std::ptrdiff_t>(cells)) colour = planet.colours[sea - planet.flags.begin()];
    return colour;
}

OverviewMesh globe_mesh(const overview::Planet& planet, bool mask) {
    const std::uint64_t columns = planet.columns, rows = planet.rows;
    const std::uint64_t cells = columns * rows;
    OverviewMesh mesh;
    // Past this check rows is at least 1 and every cell index below is in range for both lists.
    if (cells == 0 || planet.colours.size() != cells || planet.flags.size() != cells) return mesh;

    const formats::CellColours fallback = water_colour(planet);
    const bool masking = mask && planet.places.size() == 1;

    mesh.vertices.reserve((columns + 1) * (rows + 1));
    for (std::uint64_t u = 0; u <= rows; ++u) {
        const double lat = 90.0 - static_cast<double>(u) * 180.0 / static_cast<double>(rows);
        for (std::uint64_t c = 0; c <= columns; ++c) {
            const double lon = static_cast<double>(c) * 360.0 / static_cast<double>(columns) - 180.0;
            // The extra column wraps to cell 0 of its row and the extra row reuses the last one.
            // On a 4 x 2 grid, u 2 and c 4 give 0 + 1 x 4 = cell 4.
            const std::uint64_t cell = c % columns + std::min(u, rows - 1) * columns;
            const bool masked = masking && planet.flags[cell] == 0;
            mesh.vertices.push_back(
                vertex(on_sphere(lat, lon, 1.0), masked ? fallback : planet.colours[cell]));
        }
    }
    mesh.indices.reserve(cells * 6);
    for (std::uint64_t u = 0; u < rows; ++u) {
        for (std::uint64_t c = 0; c < columns; ++c) {
            // A vertex row holds columns + 1 entries, so the vertex below i is i + w + 1. Both
            // triangles run clockwise seen from outside the sphere.
            const auto i = static_cast<std::uint32_t>(u * (columns + 1) + c);
            const auto w = static_cast<std::uint32_t>(columns);
            mesh.indices.insert(mesh.indices.end(),
                                {i, i + 1, i + w + 2, i, i + w + 2, i + w + 1});
        }
    }
    return mesh;
}

OverviewMesh universe_body_mesh(const overview::Planet& planet,
                                const overview::ContinentOverview& continent) {
    OverviewMesh mesh = globe_mesh(planet, true);
    const auto place = std::find_if(planet.places.begin(), planet.places.end(),
                                    [&](const ContinentPlace& p) {
                                        return p.continent == continent.continent;
                                    });
    if (place == planet.places.end()) return mesh;
    const std::optional<std::uint64_t> samples = continent.sample_count();
    if (!samples || continent.colours.size() != *samples) return mesh;

    // Each tile spans 8 samples and neighbours share an edge, so one tile has 9 and a difference
    // of 100 gives 809. Widening before the subtraction keeps it from overflowing.
    const std::uint64_t nx = 8 * static_cast<std::uint64_t>(std::int64_t{continent.last_x} - continent.first_x) + 9;
    const std::uint64_t nz = 8 * static_cast<std::uint64_t>(std::int64_t{continent.last_z} - continent.first_z) + 9;
    // Integer division: a longest side of 809 gives step 3, and below 512 every sample is kept.
    // One step serves both axes.
    const std::uint64_t step = std::max<std::uint64_t>(std::max(nx, nz) / 256, 1);
    const std::vector<std::uint64_t> xs = sample_indices(nx, step);
    const std::vector<std::uint64_t> zs = sample_indices(nz, step);

    const double heading = place->heading * kDeg;
    const double k = planet.radius * std::numbers::pi / 180.0;  // metres per degree
    // A degree of longitude shrinks with the cosine of latitude. The floor of 0.01 keeps the
    // division below finite near the poles.
    const double lon_scale = std::max(std::cos(place->latitude * kDeg), 0.01) * k;
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (const std::uint64_t iz : zs) {
        for (const std::uint64_t ix : xs) {
            const double x = static_cast<double>(ix) * 64.0 + continent.first_x * 512.0;
            const double z = static_cast<double>(iz) * 64.0 + continent.first_z * 512.0;
            // Rotates the local offset by the heading: at 0, x points east and z north; at 90, x
            // points north and z west.
            const double north = std::sin(heading) * x + std::cos(heading) * z;
            const double east = std::cos(heading) * x - std::sin(heading) * z;
            const double lat = std::clamp(place->latitude + north / k, -89.9, 89.9);
            // Wraps into -180 up to but not including 180. fmod keeps the sign of its input, hence
            // the correction: -190 gives -10, then 350, then 170.
            double lon = std::fmod(place->longitude + east / lon_scale + 180.0, 360.0);
            if (lon < 0.0) lon += 360.0;
            lon -= 180.0;
            // The slightly larger radius lifts the patch off the globe so the two surfaces do not
            // coincide. Colours are looked up with the full row length nx, not the thinned one.
            mesh.vertices.push_back(
                vertex(on_sphere(lat, lon, 1.0001), continent.colours[ix + iz * nx]));
        }
    }
    const auto across = static_cast<std::uint32_t>(xs.size());
    for (std::uint32_t r = 0; r + 1 < zs.size(); ++r) {
        for (std::uint32_t c = 0; c + 1 < across; ++c) {
            // Indices are offset by base because the globe's vertices come first. Patch rows run
            // north at heading 0 while globe rows run south, so the corner order differs to keep
            // the same winding.
            const std::uint32_t i = base + r * across + c;
            mesh.indices.insert(mesh.indices.end(), {i, i + across + 1, i + 1, i, i + across,
                                                     i + across + 1});
        }
    }
    return mesh;
}

overview::Planet placeholder_overview(double radius) {
    overview::Planet p;
    p.radius = radius;
    p.columns = 64;
    p.rows = 32;
    const std::size_t cells = 64 * 32;
    p.heights.assign(cells, -200);
    formats::CellColours sea;
    sea.colours.fill({38, 74, 96});
    p.colours.assign(cells, sea);
    // With every cell in class 1, masking leaves this planet's colours unchanged even though it
    // has exactly one place.
    p.flags.assign(cells, 1);
    p.places.push_back({.continent = 0, .latitude = 45.0, .longitude = 0.0, .heading = 0.0});
    return p;
}

std::array<Vec4, 3> moon_vectors(const SkyPositions& sky, double height) {
    std::array<Vec4, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const MoonPosition& m = sky.moons[i];
        const double vx = m.distance * m.east;
        const double vy = m.distance * m.up - height;
        const double vz = m.distance * m.north;
        // The floor of 1 avoids dividing by zero when the viewer is at the moon; the direction
        // then comes out as zero.
        const double l = std::max(std::sqrt(vx * vx + vy * vy + vz * vz), 1.0);
        // Scales the tangent of the half angle by distance over actual range. A 0.5 degree moon
        // seen from halfway has twice the tangent, so w is about 0.5 degrees in radians.
        const double w = std::atan(std::tan(m.diameter_deg / 2.0 * kDeg) * m.distance / l);
        out[i] = {static_cast<float>(vx / l), static_cast<float>(vy / l), static_cast<float>(vz / l),
                  static_cast<float>(w)};
    }
    return out;
}

}  // namespace qm::zoom
