#pragma once

// Shaping one run of text with a built-in face, and the one-line width of the shaped glyphs.
// Measuring and glyph drawing both go through here, so what is measured is what is placed.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_render/front/text.hpp"

namespace qm::text {

// One shaped glyph, in font units.
struct ShapedGlyph {
    std::uint32_t id = 0;  // the glyph index in the font's own file
    std::int32_t x_advance = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// Shapes `text` with the face of `font` and its default features; script, direction and
// language are guessed from the text. Bytes that are not UTF-8 shape as U+FFFD.
std::vector<ShapedGlyph> shape(std::string_view text, FontChoice font);

// The width of the glyphs at `size` with `spacing` between them: the advances summed in f32
// from -0.0, each as (advance x size) / unitsPerEm, then spacing x (count - 1) added.
float advance_width(std::span<const ShapedGlyph> glyphs, float size, std::uint16_t units_per_em,
                    float spacing);

}  // namespace qm::text
