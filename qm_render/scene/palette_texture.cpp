/*
 * Prepares the colour data for indexed textures: a palette image built on the processor, its
 * upload, and an array texture holding the terrain layers' raw index bytes. `palette_image` fills
 * the page rows first and then the mean rows, which it gets by running `mean_colour` over each
 * texture for each season. `create_palette_texture` uploads that image at the width chosen there.
 */
#include "qm_render/scene/palette_texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/scene/texture_arrays.hpp"

namespace qm::gpu {

namespace {

// Only a page with exactly four seasons is looked up by season; any other count falls back to its
// first, so a page needs at least one.
const std::vector<formats::Rgb>& season_colours(const library::PalettePage& page, std::uint32_t season) {
    return page.seasons[page.seasons.size() == 4 ? season : 0];
}

// Undoes the 2.2 power: a mean of 0.5 gives 0.7297 * 255, rounded to 186. The clamp comes before
// the cast because converting an out-of-range double to a byte is undefined.
std::uint8_t back_to_byte(double mean) {
    const double c = std::round(std::pow(mean, 1.0 / 2.2) * 255.0);
    return static_cast<std::uint8_t>(std::clamp(c, 0.0, 255.0));
}

// Rows are packed without padding: at width 256, column 10 of row 6 starts at byte (6 * 256 + 10)
// * 4 = 6184. Alpha 255 sets a written black texel apart from an untouched one.
void put(PaletteImage& image, std::uint32_t column, std::uint32_t row, formats::Rgb c) {
    const std::size_t at = (std::size_t{row} * image.width + column) * 4;
    image.rgba[at] = c.red;
    image.rgba[at + 1] = c.green;
    image.rgba[at + 2] = c.blue;
    image.rgba[at + 3] = 255;
}

}  // namespace

formats::Rgb mean_colour(const formats::Texture& image, std::span<const library::PalettePage> pages,
                         std::uint32_t season) {
    if (image.palette_page >= pages.size()) return {0, 0, 0};
    const std::vector<formats::Rgb>& colours = season_colours(pages[image.palette_page], season);
    // With 256 entries, every byte a texel can hold is a valid index in the loop below.
    check(colours.size() == 256, "a palette season holds 256 colours");
    // The same powers as per texel, worked out once for every byte value.
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> table{};
        for (std::size_t v = 0; v < table.size(); ++v) table[v] = std::pow(static_cast<double>(v) / 255.0, 2.2);
        return table;
    }();
    double sums[3] = {0.0, 0.0, 0.0};
    for (const std::uint8_t index : image.texels) {
        const formats::Rgb c = colours[index];
        sums[0] += linear[c.red];
        sums[1] += linear[c.green];
        sums[2] += linear[c.blue];
    }
    // Dividing by 1 when there are no texels keeps the zero sums at black; 0 / 0 would give NaN,
    // which the clamp does not catch.
    const double count = image.texels.empty() ? 1.0 : static_cast<double>(image.texels.size());
    return {back_to_byte(sums[0] / count), back_to_byte(sums[1] / count), back_to_byte(sums[2] / count)};
}

PaletteImage palette_image(std::span<const library::PalettePage> pages,
                           std::span<const formats::Texture* const> terrain_layers,
                           std::span<const formats::Texture* const> objects) {
    PaletteImage image;
    // At least 256 columns for the page colours, more when there are more textures: 300 objects
    // make it 300 wide.
    image.width = static_cast<std::uint32_t>(std::max<std::size_t>({256, objects.size(), terrain_layers.size()}));
    image.rgba.assign(std::size_t{image.width} * kPaletteRows * 4, 0);
    // A fifth page would start at row 16 and run into the ground means. Later pages get no rows
    // here, yet textures that use them still get their means below, since `mean_colour` sees the
    // whole span.
    for (std::size_t p = 0; p < std::min<std::size_t>(pages.size(), 4); ++p) {
        for (std::uint32_t s = 0; s < 4; ++s) {
            const auto& colours = season_colours(pages[p], s);
            for (std::uint32_t c = 0; c < std::min<std::size_t>(colours.size(), 256); ++c)
                put(image, c, static_cast<std::uint32_t>(4 * p) + s, colours[c]);
        }
    }
    for (std::uint32_t s = 0; s < 4; ++s) {
        for (std::size_t c = 0; c < terrain_layers.size(); ++c)
            put(image, static_cast<std::uint32_t>(c), kGroundMeanRow + s, mean_colour(*terrain_layers[c], pages, s));
        for (std::size_t c = 0; c < objects.size(); ++c)
            put(image, static_cast<std::uint32_t>(c), kObjectMeanRow + s, mean_colour(*objects[c], pages, s));
    }
    return image;
}

std::expected<GroundLayers, std::string> create_ground_layers(const Device& device,
                                                              std::span<const formats::Texture* const> layers) {
    // Side and layer count both start from 1, so an empty list still asks for a texture with no
    // zero dimension.
    std::uint32_t side = 1;
    // All layers of an array texture share one size, so the largest width or height sets the
    // square: 64 x 64 and 128 x 32 give 128. Smaller layers fill only part of theirs.
    for (const formats::Texture* t : layers) side = std::max<std::uint32_t>({side, t->width, t->height});
    const auto count = static_cast<std::uint32_t>(std::max<std::size_t>(layers.size(), 1));
    auto texture = device.create_texture({.label = "ground layers",
                                          .size = {side, side, count},
                                          .format = TextureFormat::r8uint,
                                          .usage = TextureUsage::copy_dst | TextureUsage::texture_binding});
    if (!texture) return std::unexpected(texture.error());
    const Queue queue = device.queue();
    for (std::size_t i = 0; i < layers.size(); ++i)
        write_layer_rows(queue, *texture, static_cast<std::uint32_t>(i), layers[i]->width, layers[i]->height,
                           layers[i]->texels);
    // One byte per texel, multiplied in 64 bits: two layers of side 128 count 32768.
    return GroundLayers{*texture, side, count, std::uint64_t{side} * side * count};
}

std::expected<PaletteTexture, std::string> create_palette_texture(const Device& device, const PaletteImage& image) {
    auto texture = device.create_texture({.label = "palette",
                                          .size = {image.width, kPaletteRows, 1},
                                          .format = TextureFormat::rgba8unorm_srgb,
                                          .usage = TextureUsage::copy_dst | TextureUsage::texture_binding});
    if (!texture) return std::unexpected(texture.error());
    // The row length is passed in bytes, four per texel here, whereas a ground layer's width is
    // already its byte count.
    write_layer_rows(device.queue(), *texture, 0, image.width * 4, kPaletteRows, image.rgba);
    return PaletteTexture{*texture, image.width, std::uint64_t{image.width} * kPaletteRows * 4};
}

}  // namespace qm::gpu
