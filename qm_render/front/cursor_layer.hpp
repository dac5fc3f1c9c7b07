#pragma once

// The pointer cursor of a frame: its three layer masks, rasterised once a style and pixel
// size and kept in the glyph atlas, drawn as three atlas instances (outline, fill, accent).

#include <expected>
#include <string>
#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/glyph_atlas.hpp"

namespace qm::front {

// The raster's size in device pixels for a cursor size at the frame's scale: 12..256.
std::uint16_t cursor_pixel_size(float size, float pixel_scale);

// The masks of a style and pixel size, from the atlas's cache or rasterised into it.
std::expected<std::array<AtlasPicture, 3>, std::string> cursor_masks(GlyphAtlas& atlas, std::uint8_t kind,
                                                                     std::uint8_t badge, std::uint16_t pixel_size);

// The cursor layer: nothing without a cursor or for a kind that is not one; only a full
// atlas fails.
std::expected<void, std::string> push_cursor(std::vector<VectorInstance>& out, const FrontFrame& frame,
                                             GlyphAtlas& atlas, float pixel_scale);

}  // namespace qm::front
