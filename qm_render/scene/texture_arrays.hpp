#pragma once

// The continent's object textures in two GPU texture arrays: most in "object textures", whose
// layers share the side of the largest of them, and the few large painted sheets in "sheet
// textures" with a chain of smaller copies, so that the first array's layers stay small. A
// texture's place in the object texture list is its layer number everywhere in the renderer;
// "object texture sizes" tells the shaders each one's size, palette page and placement.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "qm_formats/library.hpp"
#include "qm_formats/texture.hpp"
#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/scene/continent_upload.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::gpu {

// "{N} object textures exceed this device's {limit} array layers"
std::string too_many_object_textures(std::uint64_t count, std::uint32_t limit);
// "{count} sheet textures exceed this device's {limit} array layers"
std::string too_many_sheet_textures(std::uint64_t count, std::uint32_t limit);

// The continent's object textures in layer-number order: every foliage species' textures
// (species by code), every tile's (scene order), then the art library's.
struct ObjectTextureList {
    std::vector<const formats::Texture*> textures;
    std::map<std::uint16_t, std::uint32_t> species_first_layer;
    std::vector<std::uint32_t> tile_first_layer;  // one per tile, textures or not
    std::uint32_t shared_first_layer = 0;
};
ObjectTextureList object_texture_list(const scene::Scene& scene);

inline constexpr std::array<std::uint32_t, 4> kSheetThresholds = {64, 128, 256, 512};

// The cheapest split over the thresholds; a later threshold wins only when it compares
// smaller, so equal costs keep the smaller one.
TextureSplit plan_texture_arrays(std::span<const formats::Texture* const> textures);

// Levels of the sheet array: its smallest level is about 8 texels.
std::uint32_t sheet_mip_count(std::uint32_t sheet_side);

struct TextureLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    friend bool operator==(const TextureLevel&, const TextureLevel&) = default;
};

// A sheet's smaller copies, halving until `mip_count` levels exist or a side would drop
// below 1. Each texel keeps the one of its four sources whose colour over the four seasons
// lies nearest their mean (ties keep the earlier), so painted regions stay whole.
std::vector<TextureLevel> sheet_copies(const formats::Texture& sheet, const library::PalettePage* page,
                                       std::uint32_t mip_count);

inline constexpr std::uint32_t kSmoothFlag = 1;
inline constexpr std::uint32_t kSheetFlag = 2;

// Where a texture goes and what the sizes buffer says of it.
struct PlacedTexture {
    bool sheet = false;
    std::uint32_t layer = 0;  // in its array
    std::vector<TextureLevel> copies;
    std::array<std::uint32_t, 4> entry{};  // width, height, page, flags
};

struct TextureArrayContents {
    TextureSplit plan;
    std::uint32_t sheet_mips = 1;
    std::vector<PlacedTexture> placed;  // by layer number
};

// The plan and every texture's place, or the text of a layer count past `layer_limit`
// (before planning for all textures, after it for the sheets).
std::expected<TextureArrayContents, std::string> arrange_object_textures(
    std::span<const formats::Texture* const> textures, std::span<const library::PalettePage> pages,
    std::uint32_t layer_limit);

// The sizes buffer's entries: one per texture, or (1, 1, 0, 0) when there are none.
std::vector<std::array<std::uint32_t, 4>> size_entries(const TextureArrayContents& contents);

// Texels the two arrays hold (every sheet level counted).
std::uint64_t object_array_bytes(const TextureArrayContents& contents);

// One queue write of `rows` rows of `row_bytes` bytes into mip level 0 of `layer` at the origin.
void write_layer_rows(const Queue& queue, const Texture& texture, std::uint32_t layer, std::uint32_t row_bytes,
                        std::uint32_t rows, std::span<const std::uint8_t> data);

struct ObjectTextureArrays {
    Texture objects;
    Texture sheets;
    Buffer sizes;
    TextureArrayContents contents;
    std::uint64_t texture_bytes = 0;
};

// Arranges, then makes and fills "object textures", "sheet textures" and "object texture
// sizes". A refusal makes nothing.
std::expected<ObjectTextureArrays, std::string> create_object_texture_arrays(
    const Device& device, std::span<const formats::Texture* const> textures,
    std::span<const library::PalettePage> pages);

}  // namespace qm::gpu
