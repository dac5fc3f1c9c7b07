#pragma once

// The seven built-in font faces: their embedded files and the shaping faces made from them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <hb.h>

#include "qm_render/front/text.hpp"

namespace qm::text {

// The embedded file of a built-in font (the bytes of the pinned release, checked at build time).
std::span<const std::uint8_t> font_file(FontChoice font);

struct HbFontRelease {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};

// One shaping face. Its scale is the face's unitsPerEm, so shaped advances are in font units.
struct ShapingFace {
    std::unique_ptr<hb_font_t, HbFontRelease> font;
    std::uint16_t units_per_em = 0;
    // The head table's fontRevision to three decimals, such as "4.001".
    std::string version;
};

// The shaping face of `font`. The first call on any thread loads all seven faces; a thread that
// arrives meanwhile waits. The faces are read-only afterwards and live until the process ends.
const ShapingFace& shaping_face(FontChoice font);

namespace internal {

// Parses face 0 of a font file; a file that does not parse stops the program.
ShapingFace make_shaping_face(std::span<const std::uint8_t> file);

}  // namespace internal

}  // namespace qm::text
