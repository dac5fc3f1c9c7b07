#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/texture.hpp"

namespace qm::library {

inline constexpr std::uint32_t kLibraryMagic = formats::magic_of("QMLB");
inline constexpr std::uint16_t kLibraryVersion = 1;
inline constexpr std::string_view kLibraryFileName = "library.bin";

inline constexpr std::size_t kPageCount = 4;
inline constexpr std::size_t kPaletteColours = 256;
inline constexpr std::uint64_t kStoredSeasonSize = kPaletteColours * 3;
inline constexpr std::uint32_t kMaxTerrainLayers = 255;
inline constexpr std::uint32_t kMaxTuftLevels = 2;
inline constexpr std::uint32_t kMaxTuftVertices = 48;
inline constexpr std::uint32_t kMaxLibraryTextures = 64;
// The smallest stored records, against which a count is checked before its records are read.
inline constexpr std::uint64_t kMinTerrainLayerSize = 8;
inline constexpr std::uint64_t kMinTuftLevelSize = 4;
inline constexpr std::uint64_t kStoredTuftVertexSize = 14;

inline constexpr std::string_view kPageSeasons = "palette page needs one or four seasons";
inline constexpr std::string_view kFourPages = "palette needs four pages";
inline constexpr std::string_view kPageShapes =
    "ground and plants pages need four seasons, the others one, of 256 colours";
inline constexpr std::string_view kTooManyTerrainLayers = "too many terrain layers";
inline constexpr std::string_view kTerrainLayerPage =
    "terrain layers are painted on the ground page";
inline constexpr std::string_view kTooManyTuftLevels = "at most two tuft levels";
inline constexpr std::string_view kInvalidTuft = "invalid grass tuft";

// One page of the palette: one season, or four (one per season).
struct PalettePage {
    std::vector<std::vector<formats::Rgb>> seasons;
    friend bool operator==(const PalettePage&, const PalettePage&) = default;
};

struct TerrainLayer {
    std::uint16_t code = 0;
    formats::Texture texture;  // painted on the ground page
    friend bool operator==(const TerrainLayer&, const TerrainLayer&) = default;
};

// One level of detail of the grass tuft: whole triangles and two bytes per vertex.
struct TuftLevel {
    std::vector<Position> points;
    std::vector<std::uint8_t> tuft_bytes_first;
    std::vector<std::uint8_t> tuft_bytes_second;
    friend bool operator==(const TuftLevel&, const TuftLevel&) = default;
};

struct ArtLibrary {
    // Page 0 the ground, page 1 the plants, pages 2 and 3 one season each.
    std::vector<PalettePage> palettes;
    std::vector<TerrainLayer> terrain_layers;
    std::vector<TuftLevel> tufts;  // level 0 first
    std::vector<formats::Texture> textures;
    friend bool operator==(const ArtLibrary&, const ArtLibrary&) = default;
};

Result<ArtLibrary> read_library(std::span<const std::uint8_t> bytes);
Result<void> check_library(const ArtLibrary& library);

}  // namespace qm::library
