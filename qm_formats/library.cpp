/*
 * Turns the bytes of a library file into an ArtLibrary and judges whether a library keeps the
 * format's rules. read_library walks one PackReader through the header, the palette pages, the
 * terrain layers, the tufts and the textures, in that order, with read_page and read_tuft taking
 * the nested records. Counts are checked before their vectors are sized. The finished value then
 * goes through check_library, which also works by itself on a library built in memory. The first
 * failure ends the work and comes back as the error, so the order of the checks decides which text
 * a caller sees.
 */
#include "qm_formats/library.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::library {

namespace {

using formats::PackReader;

constexpr std::uint16_t kLibraryVersions[] = {kLibraryVersion};

bool finite(const Position& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Accepts one or four seasons for any page, since it isn't told which page it reads; check_library
// later matches the number to the page's position.
Result<PalettePage> read_page(PackReader& reader) {
    std::uint8_t seasons = 0;
    QM_TRY_SET(seasons, reader.read_u8());
    if (seasons != 1 && seasons != 4) return std::unexpected(kPageSeasons);
    PalettePage page;
    page.seasons.resize(seasons);
    for (auto& season : page.seasons) {
        std::array<std::uint8_t, kStoredSeasonSize> raw{};
        QM_TRY_SET(raw, reader.read_array<kStoredSeasonSize>());
        season.resize(kPaletteColours);
        for (std::size_t i = 0; i < kPaletteColours; ++i) {
            // Colours are stored as three consecutive bytes, so colour 10 comes from raw bytes 30,
            // 31 and 32.
            season[i] = formats::Rgb{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
        }
    }
    return page;
}

Result<TuftLevel> read_tuft(PackReader& reader) {
    std::uint32_t count = 0;
    QM_TRY_SET(count, reader.read_u32());
    // Each vertex takes 14 bytes: three 4-byte floats and one byte in each of the two lists. Three
    // vertices thus need 42 bytes. A count that isn't a multiple of three gets past this point and
    // is left to check_library.
    QM_TRY_VOID(reader.check_section(count, kMaxTuftVertices, kStoredTuftVertexSize));
    TuftLevel level;
    level.points.resize(count);
    for (Position& p : level.points) {
        QM_TRY_SET(p.x, reader.read_f32());
        QM_TRY_SET(p.y, reader.read_f32());
        QM_TRY_SET(p.z, reader.read_f32());
    }
    QM_TRY_SET(level.tuft_bytes_first, reader.read_bytes(count));
    QM_TRY_SET(level.tuft_bytes_second, reader.read_bytes(count));
    return level;
}

}  // namespace

Result<ArtLibrary> read_library(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    QM_TRY_VOID(reader.read_header({.magic = kLibraryMagic, .versions = kLibraryVersions}));

    ArtLibrary library;
    library.palettes.resize(kPageCount);
    for (auto& page : library.palettes) QM_TRY_SET(page, read_page(reader));

    std::uint32_t count = 0;
    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxTerrainLayers, kMinTerrainLayerSize));
    library.terrain_layers.resize(count);
    for (auto& layer : library.terrain_layers) {
        QM_TRY_SET(layer.code, reader.read_u16());
        QM_TRY_SET(layer.texture, reader.read_texture());
    }

    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxTuftLevels, kMinTuftLevelSize));
    library.tufts.resize(count);
    for (auto& level : library.tufts) QM_TRY_SET(level, read_tuft(reader));

    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxLibraryTextures, formats::kMinStoredTextureSize));
    library.textures.resize(count);
    for (auto& texture : library.textures) QM_TRY_SET(texture, reader.read_texture());

    // Leftover bytes are refused before the rules are checked, so a file with both problems
    // reports the trailing bytes.
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(check_library(library));
    return library;
}

Result<void> check_library(const ArtLibrary& library) {
    if (library.palettes.size() != kPageCount) return std::unexpected(kFourPages);
    for (std::size_t i = 0; i < kPageCount; ++i) {
        const auto& seasons = library.palettes[i].seasons;
        const std::size_t wanted = i < 2 ? 4 : 1;
        const bool full = std::all_of(seasons.begin(), seasons.end(), [](const auto& season) {
            return season.size() == kPaletteColours;
        });
        if (seasons.size() != wanted || !full) return std::unexpected(kPageShapes);
    }
    if (library.terrain_layers.size() > kMaxTerrainLayers)
        return std::unexpected(kTooManyTerrainLayers);
    for (const auto& layer : library.terrain_layers) {
        QM_TRY_VOID(layer.texture.check());
        if (layer.texture.palette_page != 0) return std::unexpected(kTerrainLayerPage);
    }
    if (library.tufts.size() > kMaxTuftLevels) return std::unexpected(kTooManyTuftLevels);
    for (const auto& level : library.tufts) {
        const std::size_t n = level.points.size();
        // Zero needs its own test because 0 % 3 is 0. Both byte lists must run parallel to the
        // points, one entry per vertex.
        if (n < 1 || n > kMaxTuftVertices || n % 3 != 0 || level.tuft_bytes_first.size() != n ||
            level.tuft_bytes_second.size() != n ||
            !std::all_of(level.points.begin(), level.points.end(), finite)) {
            return std::unexpected(kInvalidTuft);
        }
    }
    for (const auto& texture : library.textures) QM_TRY_VOID(texture.check());
    return {};
}

}  // namespace qm::library
