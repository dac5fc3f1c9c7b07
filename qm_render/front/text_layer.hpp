#pragma once

// The frame's free texts and the backdrop's captions: their inks adjusted for the ground
// they lie on, an optional shadow copy, and a quiet rectangle around each drawn text.

#include <expected>
#include <string>
#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/glyph_atlas.hpp"

namespace qm::front {

// The colour a free text is drawn in: lifted off the dark sky outside every surface when the
// live sky is on, then adjusted for a control beneath it.
Colour free_text_ink(const FrontFrame& frame, const FrontText& text);

// The texts layer, in list order; only a full atlas fails.
std::expected<void, std::string> push_texts(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                            const FrontFrame& frame, GlyphAtlas& atlas, float pixel_scale);

// The backdrop's captions that overlap no surface.
std::expected<void, std::string> push_captions(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                               const std::vector<FrontText>& captions,
                                               const std::vector<FrontSurface>& surfaces, GlyphAtlas& atlas,
                                               float pixel_scale);

}  // namespace qm::front
