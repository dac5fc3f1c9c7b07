/*
 * Writes the three overview files, planet, continent and tile, and builds a small sample of each.
 * The sizes or the tile position come before the bulk lists, which follow one another without
 * lengths, so a list of the wrong size shifts what comes after it. List sizes are not checked
 * here; whoever fills the structures has to get them right. The samples' colours are computed from
 * the index, so neighbouring entries differ.
 */
#include "tools/packgen/overview_writer.hpp"

#include <cmath>

namespace qm::packgen {

namespace {

formats::CellColours shade(std::size_t i) {
    // Only red varies, as i * 37 modulo 256: entry 7 gives 259, stored as 3. As 37 is odd, a red
    // value comes back only after 256 entries.
    const auto v = static_cast<std::uint8_t>(i * 37);
    return formats::CellColours{{{{v, 90, 40}, {v, 100, 50}, {v, 110, 60}, {v, 120, 70}}}};
}

std::vector<formats::CellColours> shades(std::size_t n) {
    std::vector<formats::CellColours> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(shade(i));
    return out;
}

}  // namespace

std::vector<std::uint8_t> write_planet(const overview::Planet& planet) {
    ByteWriter out;
    out.header(overview::kPlanetMagic, 1);
    out.f64(planet.radius);
    out.u32(static_cast<std::uint32_t>(planet.places.size()));
    for (const ContinentPlace& place : planet.places) {
        out.u16(place.continent);
        // Pads the 2-byte continent to 8, so that a place takes 32 bytes and its doubles start at
        // multiples of 8 within it.
        out.zeros(6);
        out.f64(place.latitude);
        out.f64(place.longitude);
        out.f64(place.heading);
    }
    out.u16(planet.columns);
    out.u16(planet.rows);
    // The heights, colours and flags each need columns * rows entries, since no count of their own
    // is stored: 8 for the 4 by 2 sample.
    for (std::int16_t h : planet.heights) out.i16(h);
    out.colours(planet.colours);
    out.bytes(planet.flags);
    return std::move(out).take();
}

std::vector<std::uint8_t> write_continent_overview(const overview::ContinentOverview& overview) {
    ByteWriter out;
    out.header(overview::kContinentOverviewMagic, 1);
    out.u16(overview.continent);
    out.zeros(2);
    out.i32(overview.first_x);
    out.i32(overview.first_z);
    out.i32(overview.last_x);
    out.i32(overview.last_z);
    for (float v : overview.ground) out.f32(v);
    for (float v : overview.water) out.f32(v);
    out.colours(overview.colours);
    return std::move(out).take();
}

std::vector<std::uint8_t> write_overview_tile(const overview::OverviewTile& tile) {
    ByteWriter out;
    out.header(overview::kOverviewTileMagic, 1);
    out.i32(tile.x);
    out.i32(tile.z);
    for (float v : tile.ground) out.f32(v);
    for (float v : tile.water) out.f32(v);
    out.colours(tile.sample_colours);
    out.colours(tile.cell_colours);
    out.bytes(tile.cell_bytes);
    return std::move(out).take();
}

overview::Planet sample_planet(std::uint16_t continent) {
    overview::Planet planet;
    planet.radius = 6000.0;
    planet.places.push_back(ContinentPlace{continent, 12.5, -40.0, 90.0});
    planet.columns = 4;
    planet.rows = 2;
    planet.heights = {-20, 5, 40, 300, -100, 0, 12, 7};
    planet.colours = shades(8);
    planet.flags = {0, 1, 1, 0, 0, 0, 1, 0};
    return planet;
}

overview::ContinentOverview sample_continent_overview(std::uint16_t continent) {
    overview::ContinentOverview overview;
    overview.continent = continent;
    overview.first_x = -1;
    overview.first_z = 0;
    overview.last_x = 0;
    overview.last_z = 0;
    // Two tiles of 8 steps plus the closing edge make 17 columns; one tile makes 9 rows, so there
    // are 153 samples.
    const std::size_t columns = 17;
    const std::size_t samples = columns * 9;
    for (std::size_t i = 0; i < samples; ++i) {
        overview.ground.push_back(10.0f + static_cast<float>(i % columns));
        // Minus infinity stands for no water. The first row has water at height 12 while its
        // ground climbs from 10 to 26.
        overview.water.push_back(i < columns ? 12.0f : -INFINITY);
    }
    overview.colours = shades(samples);
    return overview;
}

overview::OverviewTile sample_overview_tile(std::int32_t x, std::int32_t z) {
    overview::OverviewTile tile;
    tile.x = x;
    tile.z = z;
    for (std::size_t i = 0; i < overview::kTileSamples; ++i) {
        // A row has 33 samples, so the ground climbs from 0 to 32 and starts again in the next
        // row.
        tile.ground.push_back(static_cast<float>(i % 33));
        // Water stands at 5 over the first four columns, where the ground is only 0 to 3.
        tile.water.push_back(i % 33 < 4 ? 5.0f : -INFINITY);
    }
    tile.sample_colours = shades(overview::kTileSamples);
    tile.cell_colours = shades(overview::kTileCells);
    for (std::size_t i = 0; i < overview::kTileCells; ++i)
        tile.cell_bytes.push_back(static_cast<std::uint8_t>(i));
    return tile;
}

}  // namespace qm::packgen
