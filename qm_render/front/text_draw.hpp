#pragma once

// Drawing one text of a front frame: its lines broken and aligned, each glyph found in (or
// rasterised into) the glyph atlas, and one atlas instance per visible glyph, cut to the
// text's box and clip rectangle.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/glyph_atlas.hpp"

namespace qm::text {

// The size glyphs are drawn at: 6 to 256 (NaN gives 6).
float drawn_size(float size);

// Quarter pixels of a glyph raster: pixel scale x size x 4 rounded half away from zero,
// clamped to 4..2048; NaN gives 0.
std::uint16_t raster_quarters(float pixel_scale, float size);

// Appends one kind-7 instance per drawn glyph of `text`, at `pixel_scale` device pixels to a
// layout unit. Only a full atlas fails (front::kAtlasFull); what was appended stays.
std::expected<void, std::string> draw_text(front::GlyphAtlas& atlas, std::vector<front::VectorInstance>& instances,
                                           const front::FrontText& text, float pixel_scale);

// The box around the instances from `first` on, or nothing when there are none.
std::optional<front::Rect> instance_bounds(const std::vector<front::VectorInstance>& instances, std::size_t first);

}  // namespace qm::text
