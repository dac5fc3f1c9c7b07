/*
 * Packs an art library into one run of bytes: header, palettes, terrain layers, tuft levels, then
 * object textures. The sections follow one another without offsets, so a reader can only take them
 * in this order. The sample is computed from arithmetic patterns instead of stored pictures, so
 * each run yields the same library.
 */
#include "tools/packgen/library_writer.hpp"

#include "qm_core/result.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

namespace {

std::uint32_t count_of(std::size_t size) {
    check(size <= 0xFFFF'FFFF, "a library section counts its records in 32 bits");
    return static_cast<std::uint32_t>(size);
}

formats::Texture patterned_texture(std::uint16_t width, std::uint16_t height, std::uint8_t page,
                                   std::uint8_t seed) {
    formats::Texture texture{width, height, page, 0, {}};
    texture.texels.resize(std::size_t{width} * height);
    for (std::size_t i = 0; i < texture.texels.size(); ++i) {
        // Columns step by 1 and rows by 3, modulo 256: with width 16 and seed 0, texel 17 is
        // column 1 of row 1 and gets 1 + 3 = 4. The last texel of a 64 by 64 texture with seed 9
        // is 9 + 63 + 189 = 261, stored as 5.
        texture.texels[i] = static_cast<std::uint8_t>(seed + (i % width) + (i / width) * 3);
    }
    return texture;
}

std::vector<formats::Rgb> graded_season(std::uint8_t page, std::uint8_t season) {
    std::vector<formats::Rgb> colours(library::kPaletteColours);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(i);
        // Green tells the pages apart and blue the seasons, wrapping at 256. Entry 10 of page 1,
        // season 2 has red 10, green 5 + 32 = 37 and blue 255 - 10 + 80 = 325, stored as 69.
        colours[i] = formats::Rgb{c, static_cast<std::uint8_t>(c / 2 + 32 * page),
                                  static_cast<std::uint8_t>(255 - c + 40 * season)};
    }
    return colours;
}

library::TuftLevel tuft(std::size_t blades) {
    library::TuftLevel level;
    for (std::size_t b = 0; b < blades; ++b) {
        const float x = 0.1f * static_cast<float>(b);
        level.points.push_back({x - 0.05f, 0.0f, 0.0f});
        level.points.push_back({x + 0.05f, 0.0f, 0.0f});
        level.points.push_back({x, 0.4f, 0.02f});
        // One byte per point goes into both lists, so they stay as long as points. The tip alone
        // gets 255 in the first; blade 3 has 120, 121 and 122 in the second.
        for (std::uint8_t corner = 0; corner < 3; ++corner) {
            level.tuft_bytes_first.push_back(corner == 2 ? 255 : 0);
            level.tuft_bytes_second.push_back(static_cast<std::uint8_t>(b * 40 + corner));
        }
    }
    return level;
}

}  // namespace

std::vector<std::uint8_t> write_library(const library::ArtLibrary& lib) {
    ByteWriter out;
    out.header(library::kLibraryMagic, library::kLibraryVersion);
    // No page count is written, so the number of palettes has to be the one the reader expects.
    for (const auto& page : lib.palettes) {
        check(page.seasons.size() <= 0xFF, "a palette page counts its seasons in one byte");
        out.u8(static_cast<std::uint8_t>(page.seasons.size()));
        for (const auto& season : page.seasons) {
            for (const auto& colour : season) {
                out.u8(colour.red);
                out.u8(colour.green);
                out.u8(colour.blue);
            }
        }
    }
    out.u32(count_of(lib.terrain_layers.size()));
    for (const auto& layer : lib.terrain_layers) {
        out.u16(layer.code);
        out.texture(layer.texture);
    }
    out.u32(count_of(lib.tufts.size()));
    for (const auto& level : lib.tufts) {
        // This one count also stands for the two byte lists, which are stored without a length and
        // must match points in size.
        out.u32(count_of(level.points.size()));
        for (const auto& p : level.points) {
            out.f32(p.x);
            out.f32(p.y);
            out.f32(p.z);
        }
        out.bytes(level.tuft_bytes_first);
        out.bytes(level.tuft_bytes_second);
    }
    out.u32(count_of(lib.textures.size()));
    for (const auto& texture : lib.textures) out.texture(texture);
    return std::move(out).take();
}

library::ArtLibrary sample_library() {
    library::ArtLibrary lib;
    for (std::uint8_t page = 0; page < library::kPageCount; ++page) {
        library::PalettePage palette;
        // Pages 0 and 1 get four seasons and the others one, so the sample covers both cases.
        const std::uint8_t seasons = page < 2 ? 4 : 1;
        for (std::uint8_t season = 0; season < seasons; ++season)
            palette.seasons.push_back(graded_season(page, season));
        lib.palettes.push_back(std::move(palette));
    }
    lib.terrain_layers.push_back({1, patterned_texture(16, 16, 0, 0)});
    lib.terrain_layers.push_back({2, patterned_texture(32, 16, 0, 64)});
    lib.tufts.push_back(tuft(4));
    lib.tufts.push_back(tuft(1));
    lib.textures.push_back(patterned_texture(16, 32, 2, 7));
    lib.textures.push_back(patterned_texture(64, 64, 3, 9));
    lib.textures.back().flags = 1;
    return lib;
}

}  // namespace qm::packgen
