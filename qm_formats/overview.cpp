/*
 * Decodes the planet, continent overview and tile overview files, and loads the front's globe from
 * a pack folder. The three readers share a pattern: check the header, read the fields in stored
 * order, refuse leftover bytes, then check the values, stopping at the first failure. load_planet
 * goes through read_globe, which finds files through the folder's manifest and reads the planet
 * first, because its first place names the continent overview to open. Both results then go to the
 * builder.
 */
#include "qm_formats/overview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

#include "qm_core/env.hpp"
#include "qm_core/result.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/play_tables.hpp"

namespace qm::overview {

namespace {

constexpr std::uint16_t kVersion1[] = {1};

// Negative infinity passes, since it marks a sample without water; NaN and positive infinity fail.
bool water_level_ok(float level) { return !std::isnan(level) && level != INFINITY; }

bool all_finite(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool all_water_ok(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), water_level_ok);
}

// Both ends of the range are inclusive, and 8 * dx + 9 is 8 samples for each of dx + 1 tiles plus
// the closing one. A single tile has dx and dz of 0 and gives 9 * 9 = 81; a dx of 255 means 256
// tiles and 2049 samples.
std::optional<std::uint64_t> samples_of(std::int64_t first_x, std::int64_t first_z,
                                        std::int64_t last_x, std::int64_t last_z) {
    // In 64 bits the difference of two extreme 32-bit tile numbers cannot overflow. The range test
    // comes before the product, which is then at most 2049 * 2049.
    const std::int64_t dx = last_x - first_x;
    const std::int64_t dz = last_z - first_z;
    if (dx < 0 || dx > kMaxTileSpan || dz < 0 || dz > kMaxTileSpan) return std::nullopt;
    return static_cast<std::uint64_t>(8 * dx + 9) * static_cast<std::uint64_t>(8 * dz + 9);
}

}  // namespace

std::optional<std::uint64_t> ContinentOverview::sample_count() const {
    return samples_of(first_x, first_z, last_x, last_z);
}

std::string continent_overview_name(std::uint16_t continent) {
    return "continent_" + std::to_string(continent) + ".bin";
}

std::string overview_tile_name(std::int32_t x, std::int32_t z) {
    return "overview_" + std::to_string(x) + "_" + std::to_string(z) + ".bin";
}

// Reads the radius, places and grid size, then three layers with one entry per cell. The value
// rules wait for validate_planet, so a file with both a bad radius and a trailing byte is refused
// for the trailing byte.
Result<Planet> read_planet(std::span<const std::uint8_t> bytes) {
    formats::PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kPlanetMagic, .versions = kVersion1}));
    Planet planet;
    QM_TRY_LET(radius, reader.read_f64());
    planet.radius = *radius;
    QM_TRY_LET(count, reader.read_u32());
    // Bounds the count before a place is stored: more than 64 places, or fewer than 32 bytes left
    // for each, ends the read here.
    QM_TRY_VOID(reader.check_section(*count, kMaxPlaces, kStoredPlaceSize));
    for (std::uint32_t i = 0; i < *count; ++i) {
        QM_TRY_LET(continent, reader.read_u16());
        // Fills the two-byte continent up to 8 bytes, which with three doubles makes the 32 bytes
        // of a stored place.
        QM_TRY_VOID(reader.read_reserved(6));
        auto latitude = reader.read_f64();
        auto longitude = reader.read_f64();
        auto heading = reader.read_f64();
        if (!latitude || !longitude || !heading) return std::unexpected(formats::kTruncatedRecord);
        planet.places.push_back(ContinentPlace{*continent, *latitude, *longitude, *heading});
    }
    auto columns = reader.read_u16();
    auto rows = reader.read_u16();
    if (!columns || !rows) return std::unexpected(formats::kTruncatedRecord);
    planet.columns = *columns;
    planet.rows = *rows;
    // Widened first, because two 16-bit values multiply as int, and 65535 * 65535 does not fit in
    // one.
    const std::uint64_t cells = std::uint64_t{*columns} * *rows;
    QM_TRY_LET(heights, reader.read_u16s(cells));
    planet.heights.resize(heights->size());
    // Copies the bit patterns, so a stored 0xFFFF becomes -1. An empty vector may have a null data
    // pointer, which memcpy must not be given even for zero bytes.
    if (!heights->empty())
        std::memcpy(planet.heights.data(), heights->data(), heights->size() * sizeof(std::int16_t));
    QM_TRY_LET(colours, reader.read_colours(cells));
    planet.colours = std::move(*colours);
    QM_TRY_LET(flags, reader.read_bytes(cells));
    planet.flags = std::move(*flags);
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(validate_planet(planet));
    return planet;
}

// Also works on a planet that was not read from a file, so it compares the layer sizes with the
// grid itself. Grids from 2 columns by 1 row up to 2048 by 2048 pass.
Result<void> validate_planet(const Planet& planet) {
    const std::uint64_t cells = std::uint64_t{planet.columns} * planet.rows;
    const bool grid_ok = std::isfinite(planet.radius) && planet.radius >= kMinPlanetRadius &&
                         planet.rows >= 1 && planet.rows <= kMaxGridSide && planet.columns >= 2 &&
                         planet.columns <= kMaxGridSide && planet.places.size() <= kMaxPlaces &&
                         planet.heights.size() == cells && planet.colours.size() == cells &&
                         planet.flags.size() == cells &&
                         std::all_of(planet.flags.begin(), planet.flags.end(),
                                     [](std::uint8_t f) { return f <= 1; });
    if (!grid_ok) return std::unexpected(kInvalidPlanet);
    // Holds the continents seen so far. Inserting one again gives false in second, so two places
    // of one continent are refused.
    std::set<std::uint16_t> continents;
    for (const ContinentPlace& place : planet.places) {
        // Written so that NaN fails every comparison.
        const bool ok = place.latitude >= -90.0 && place.latitude <= 90.0 &&
                        place.longitude >= -180.0 && place.longitude <= 180.0 &&
                        std::isfinite(place.heading) && continents.insert(place.continent).second;
        if (!ok) return std::unexpected(kInvalidPlace);
    }
    return {};
}

// The file stores no sample count: it is derived from the tile range, so the range has to be read
// and settled before the layers.
Result<ContinentOverview> read_continent_overview(std::span<const std::uint8_t> bytes) {
    formats::PackReader reader(bytes);
    QM_TRY_LET(header,
               reader.read_header({.magic = kContinentOverviewMagic, .versions = kVersion1}));
    ContinentOverview out;
    QM_TRY_LET(continent, reader.read_u16());
    out.continent = *continent;
    QM_TRY_VOID(reader.read_reserved(2));
    auto first_x = reader.read_i32();
    auto first_z = reader.read_i32();
    auto last_x = reader.read_i32();
    auto last_z = reader.read_i32();
    if (!first_x || !first_z || !last_x || !last_z)
        return std::unexpected(formats::kTruncatedRecord);
    out.first_x = *first_x;
    out.first_z = *first_z;
    out.last_x = *last_x;
    out.last_z = *last_z;
    // A reversed range, or one of more than 256 tiles on an axis, stops here before its size is
    // used to read a layer.
    const auto samples = out.sample_count();
    if (!samples) return std::unexpected(kInvalidTileRange);
    QM_TRY_LET(ground, reader.read_f32s(*samples));
    QM_TRY_LET(water, reader.read_f32s(*samples));
    QM_TRY_LET(colours, reader.read_colours(*samples));
    QM_TRY_VOID(reader.finish());
    out.ground = std::move(*ground);
    out.water = std::move(*water);
    out.colours = std::move(*colours);
    const auto checked = out.sample_count();
    if (!checked) return std::unexpected(kInvalidTileRange);
    // One bad sample refuses the whole overview. Ground must be finite, so the mark for no water
    // is not accepted there.
    if (out.ground.size() != *checked || out.water.size() != *checked ||
        out.colours.size() != *checked || !all_finite(out.ground) || !all_water_ok(out.water)) {
        return std::unexpected(kInvalidContinentOverview);
    }
    return out;
}

// A tile has a fixed shape, so nothing in the file sets its size. The order of the reads is the
// stored order and must match the writer.
Result<OverviewTile> read_overview_tile(std::span<const std::uint8_t> bytes) {
    formats::PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kOverviewTileMagic, .versions = kVersion1}));
    OverviewTile tile;
    auto x = reader.read_i32();
    auto z = reader.read_i32();
    if (!x || !z) return std::unexpected(formats::kTruncatedRecord);
    tile.x = *x;
    tile.z = *z;
    QM_TRY_LET(ground, reader.read_f32s(kTileSamples));
    QM_TRY_LET(water, reader.read_f32s(kTileSamples));
    QM_TRY_LET(sample_colours, reader.read_colours(kTileSamples));
    QM_TRY_LET(cell_colours, reader.read_colours(kTileCells));
    QM_TRY_LET(cell_bytes, reader.read_bytes(kTileCells));
    QM_TRY_VOID(reader.finish());
    tile.ground = std::move(*ground);
    tile.water = std::move(*water);
    tile.sample_colours = std::move(*sample_colours);
    tile.cell_colours = std::move(*cell_colours);
    tile.cell_bytes = std::move(*cell_bytes);
    if (tile.ground.size() != kTileSamples || tile.water.size() != kTileSamples ||
        tile.sample_colours.size() != kTileSamples || tile.cell_colours.size() != kTileCells ||
        tile.cell_bytes.size() != kTileCells || !all_finite(tile.ground) ||
        !all_water_ok(tile.water)) {
        return std::unexpected(kInvalidTileOverview);
    }
    return tile;
}

}  // namespace qm::overview

namespace qm::packs {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a file only if the manifest lists it. Errors carry the file's name, so the trace line
// shows which one failed.
std::expected<Bytes, std::string> named_file(const formats::Manifest& manifest,
                                             const std::filesystem::path& folder,
                                             std::string_view name) {
    const formats::ManifestChunk* chunk = formats::find_chunk(manifest, name);
    if (chunk == nullptr) return std::unexpected("pack has no " + std::string(name));
    auto bytes = read_verified_chunk(folder, *chunk);
    if (!bytes) return std::unexpected(std::string(name) + ": " + error_text(bytes.error()));
    return std::move(*bytes);
}

// The planet and its first continent's overview, or why the globe is not built.
std::expected<std::pair<overview::Planet, overview::ContinentOverview>, std::string> read_globe(
    const std::filesystem::path& folder) {
    auto manifest = read_folder_manifest(folder);
    if (!manifest) return std::unexpected("manifest.bin: " + manifest.error().full_text());
    QM_TRY_LET(planet_bytes, named_file(*manifest, folder, "planet.bin"));
    auto planet = overview::read_planet(*planet_bytes);
    if (!planet) return std::unexpected("planet.bin: " + std::string(planet.error()));
    // Must come before front(), which is undefined on an empty vector; read_planet accepts a
    // planet without places.
    if (planet->places.empty()) return std::unexpected(std::string("the planet has no place"));
    const std::uint16_t continent = planet->places.front().continent;
    const std::string name = overview::continent_overview_name(continent);
    QM_TRY_LET(overview_bytes, named_file(*manifest, folder, name));
    auto overview = overview::read_continent_overview(*overview_bytes);
    if (!overview) return std::unexpected(name + ": " + std::string(overview.error()));
    // The name came from the planet and this number from the file's contents, and the two have to
    // agree.
    if (overview->continent != continent) {
        return std::unexpected(name + " pictures continent " + std::to_string(overview->continent));
    }
    return std::pair{std::move(*planet), std::move(*overview)};
}

bool loading_trace_on() { return env::is_one("QUILLMOOR_TRACE_LOADING"); }

}  // namespace

// The builder runs at most once, after both files have been read and checked. Nothing is returned,
// so a caller learns of a failure only from err.
void load_planet(const GlobeBuilder& build_globe,
                 const std::optional<std::filesystem::path>& folder, std::ostream& err,
                 bool trace) {
    if (!folder) {
        if (trace)
            err << "quillmoor_loading event=front_planet_skipped reason=\"no packs folder\"\n";
        return;
    }
    auto globe = read_globe(*folder);
    if (!globe) {
        if (trace) {
            err << "quillmoor_loading event=front_planet_skipped reason=\"" << globe.error()
                << "\"\n";
        }
        return;
    }
    if (auto built = build_globe(globe->first, globe->second); !built)
        err << "front planet: " << built.error() << "\n";
}

void load_planet(const GlobeBuilder& build_globe,
                 const std::optional<std::filesystem::path>& folder) {
    load_planet(build_globe, folder, std::cerr, loading_trace_on());
}

}  // namespace qm::packs
