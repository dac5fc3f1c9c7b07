#pragma once

// The stored texture and the cell colours of the pack formats, with the texture's check. The
// pack reader reads both (`PackReader::read_texture`, `PackReader::read_colours`).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qm_formats/pack_reader.hpp"

namespace qm::formats {

// Refusal texts of the stored texture, in the order its check applies them.
inline constexpr std::string_view kTextureSides =
    "texture sides must be powers of two from 16 to 512";
inline constexpr std::string_view kTexturePalettePage = "texture names an unknown palette page";
inline constexpr std::string_view kTextureFlag = "texture carries an unknown flag";
inline constexpr std::string_view kTextureSize = "texture size does not match its texels";

// The fixed bytes of a stored texture before its texels: the smallest stored texture.
inline constexpr std::uint64_t kMinStoredTextureSize = 8;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Four colours of one cell or sample.
struct CellColours {
    std::array<Rgb, 4> colours{};
    friend bool operator==(const CellColours&, const CellColours&) = default;
};

struct Texture {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t palette_page = 0;
    std::uint8_t flags = 0;
    std::vector<std::uint8_t> texels;
    friend bool operator==(const Texture&, const Texture&) = default;

    Result<void> check() const;
};

}  // namespace qm::formats
