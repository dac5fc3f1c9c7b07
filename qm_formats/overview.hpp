#pragma once

// The world from afar: the planet "planet.bin", a continent's overview "continent_{}.bin" and
// a tile's overview "overview_{}_{}.bin"; and the loader of the front's planet globe.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_core/continent_place.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/texture.hpp"

namespace qm::overview {

using formats::CellColours;

inline constexpr std::uint32_t kPlanetMagic = formats::magic_of("QMPL");
inline constexpr std::uint32_t kContinentOverviewMagic = formats::magic_of("QMCO");
inline constexpr std::uint32_t kOverviewTileMagic = formats::magic_of("QMTO");
inline constexpr std::uint32_t kMaxPlaces = 64;
inline constexpr std::uint64_t kStoredPlaceSize = 32;
inline constexpr std::uint16_t kMaxGridSide = 2048;
inline constexpr double kMinPlanetRadius = 1000.0;
inline constexpr std::int64_t kMaxTileSpan = 255;
inline constexpr std::size_t kTileSamples = 33 * 33;
inline constexpr std::size_t kTileCells = 16 * 16;
inline constexpr std::size_t kOverviewTileSize = 25'124;

inline constexpr std::string_view kInvalidPlanet = "invalid planet file";
inline constexpr std::string_view kInvalidPlace = "invalid continent place";
inline constexpr std::string_view kInvalidTileRange = "invalid continent tile range";
inline constexpr std::string_view kInvalidContinentOverview = "invalid continent overview";
inline constexpr std::string_view kInvalidTileOverview = "invalid tile overview";

struct Planet {
    double radius = 0.0;
    std::vector<ContinentPlace> places;
    std::uint16_t columns = 0;  // cells around the sphere
    std::uint16_t rows = 0;     // cells from pole to pole, the first at latitude +90
    std::vector<std::int16_t> heights;
    std::vector<CellColours> colours;
    std::vector<std::uint8_t> flags;
    friend bool operator==(const Planet&, const Planet&) = default;
};

struct ContinentOverview {
    std::uint16_t continent = 0;
    std::int32_t first_x = 0;
    std::int32_t first_z = 0;
    std::int32_t last_x = 0;
    std::int32_t last_z = 0;
    // 8 samples to a tile plus one on each axis, rows of x along z.
    std::vector<float> ground;
    std::vector<float> water;  // negative infinity where there is no water
    std::vector<CellColours> colours;
    friend bool operator==(const ContinentOverview&, const ContinentOverview&) = default;

    // The sample count its tile range needs, or nothing for a range outside 0 to 255 tiles.
    std::optional<std::uint64_t> sample_count() const;
};

struct OverviewTile {
    std::int32_t x = 0;
    std::int32_t z = 0;
    std::vector<float> ground;  // 33 rows of 33
    std::vector<float> water;
    std::vector<CellColours> sample_colours;
    std::vector<CellColours> cell_colours;  // 16 rows of 16
    std::vector<std::uint8_t> cell_bytes;
    friend bool operator==(const OverviewTile&, const OverviewTile&) = default;
};

Result<Planet> read_planet(std::span<const std::uint8_t> bytes);
Result<void> validate_planet(const Planet& planet);
Result<ContinentOverview> read_continent_overview(std::span<const std::uint8_t> bytes);
Result<OverviewTile> read_overview_tile(std::span<const std::uint8_t> bytes);

// "continent_{n}.bin" and "overview_{x}_{z}.bin".
std::string continent_overview_name(std::uint16_t continent);
std::string overview_tile_name(std::int32_t x, std::int32_t z);

}  // namespace qm::overview

namespace qm::packs {

// Builds the globe from the planet and the overview of its first continent (the renderer's
// part), or fails with a text.
using GlobeBuilder = std::function<std::expected<void, std::string>(
    const overview::Planet&, const overview::ContinentOverview&)>;

// Builds the front's planet globe when the folder holds a good planet and first continent
// overview. Only the builder's failure is reported, on standard error; the reasons for
// building nothing are trace lines when QUILLMOOR_TRACE_LOADING is exactly "1".
void load_planet(const GlobeBuilder& build_globe,
                 const std::optional<std::filesystem::path>& folder);
// The same with its error stream and tracing given.
void load_planet(const GlobeBuilder& build_globe,
                 const std::optional<std::filesystem::path>& folder, std::ostream& err, bool trace);

}  // namespace qm::packs
