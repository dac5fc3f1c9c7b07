#pragma once

// The ground layers and the palette of a continent. The ground is painted from the art
// library's terrain layers, one byte a texel like the object textures. Every world colour is
// read through "palette": rows 4 x page + season hold the four palette pages by season, and
// below them each terrain layer's (rows 16 to 19) and each object texture's (rows 20 to 23)
// mean colour by season, which the shaders fade to where texels shrink below a pixel.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qm_formats/library.hpp"
#include "qm_formats/texture.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/texture.hpp"

namespace qm::gpu {

inline constexpr std::uint32_t kPaletteRows = 24;
inline constexpr std::uint32_t kGroundMeanRow = 16;
inline constexpr std::uint32_t kObjectMeanRow = 20;

// The mean of an image's colours in one season (0 to 3), taken in linear light; black for a
// page past the last or an image without pixels.
formats::Rgb mean_colour(const formats::Texture& image, std::span<const library::PalettePage> pages,
                         std::uint32_t season);

// W x 24 texels of rgba, W = max(256, objects, terrain layers); texels no row names stay zero.
struct PaletteImage {
    std::uint32_t width = 256;
    std::vector<std::uint8_t> rgba;
};
PaletteImage palette_image(std::span<const library::PalettePage> pages,
                           std::span<const formats::Texture* const> terrain_layers,
                           std::span<const formats::Texture* const> objects);

struct GroundLayers {
    Texture texture;
    std::uint32_t side = 1;
    std::uint32_t layers = 1;
    std::uint64_t bytes = 0;
};
// "ground layers": layer i holds terrain layer i from the origin; one 1 x 1 layer when none.
std::expected<GroundLayers, std::string> create_ground_layers(const Device& device,
                                                              std::span<const formats::Texture* const> layers);

struct PaletteTexture {
    Texture texture;
    std::uint32_t width = 256;
    std::uint64_t bytes = 0;
};
std::expected<PaletteTexture, std::string> create_palette_texture(const Device& device, const PaletteImage& image);

}  // namespace qm::gpu
