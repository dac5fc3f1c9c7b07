#pragma once

// Buttons, primary buttons, links, text fields and check boxes: each control of a frame
// becomes a surface, its state marks (focus, hover, selection, caret), an optional icon or
// Apple logo and its label. Two styles: the front's paper and ink with square corners, and
// the in-world green palette with rounded corners.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/glyph_atlas.hpp"

namespace qm::front {

// Whether the control is drawn as paper (light surface, dark ink): in the day palette or when
// it asks for light, except a link on the live sky over no surface.
bool control_is_paper(const FrontFrame& frame, const FrontControl& control);

// The colour of a free text, adjusted for the topmost control (not a link) beneath it, so
// that it contrasts with it; the alpha is kept.
Colour text_ink(const FrontFrame& frame, const FrontText& text);

// The Apple logo's mask at `pixel_height`, from the atlas's cache or rasterised into it.
std::expected<AtlasPicture, std::string> apple_logo_mask(GlyphAtlas& atlas, std::uint16_t pixel_height);

// One control's instances; a control other than a link, and a link's label, quiet the chart.
std::expected<void, std::string> push_control(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                              const FrontFrame& frame, const FrontControl& control,
                                              GlyphAtlas& atlas, float pixel_scale);

}  // namespace qm::front
