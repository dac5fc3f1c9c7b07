/*
 * Shapes text into glyphs in font units with HarfBuzz, and turns such glyphs into a width at a
 * given size; the size enters only in the second step.
 */
#include "qm_render/front/shaping.hpp"

#include <hb.h>

#include "qm_render/front/fonts.hpp"

namespace qm::text {

std::vector<ShapedGlyph> shape(std::string_view text, FontChoice font) {
    const ShapingFace& face = shaping_face(font);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.font.get(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ShapedGlyph> glyphs;
    glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        glyphs.push_back({infos[i].codepoint, positions[i].x_advance, positions[i].x_offset, positions[i].y_offset});
    // infos and positions point into the buffer, so it can go only after the loop has copied them.
    hb_buffer_destroy(buffer);
    return glyphs;
}

float advance_width(std::span<const ShapedGlyph> glyphs, float size, std::uint16_t units_per_em, float spacing) {
    const auto em = static_cast<float>(units_per_em);
    float sum = -0.0f;
    for (const ShapedGlyph& glyph : glyphs) sum += (static_cast<float>(glyph.x_advance) * size) / em;
    // Three glyphs have two gaps. With no glyphs, size() - 1 would wrap round to a huge unsigned
    // number.
    const float gaps = glyphs.empty() ? 0.0f : static_cast<float>(glyphs.size() - 1);
    return spacing * gaps + sum;
}

}  // namespace qm::text
