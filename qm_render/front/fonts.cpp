/*
 * Turns the embedded font files into shaping faces, all at once on the first request. Each file is
 * read twice: FreeType supplies the units per em and the revision from the head table, then
 * HarfBuzz builds the font that is kept. The HarfBuzz font refers to the file's bytes without
 * copying them, so those bytes must outlive the face.
 */
#include "qm_render/front/fonts.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "qm_core/result.hpp"

namespace qm::text {

namespace {

constexpr std::string_view font_invalid = "bundled font is valid";

struct HeadTable {
    std::uint16_t units_per_em = 0;
    FT_Fixed revision = 0;
};

// The result is held in a flag so that the face and library are released before the final check.
// The values are copied out first, because the table belongs to the face.
HeadTable read_head(std::span<const std::uint8_t> file) {
    FT_Library library = nullptr;
    check(FT_Init_FreeType(&library) == 0, font_invalid);
    FT_Face face = nullptr;
    const FT_Error error =
        FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face);
    HeadTable head;
    bool valid = error == 0;
    if (valid) {
        const auto* table = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
        // Zero units per em is refused, since the value becomes the font's scale.
        valid = table != nullptr && table->Units_Per_EM != 0;
        if (valid) head = {table->Units_Per_EM, table->Font_Revision};
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    check(valid, font_invalid);
    return head;
}

std::string version_text(FT_Fixed revision) {
    // fontRevision is 16.16 fixed point; tools show it rounded to thousandths.
    const long long thousandths = (static_cast<long long>(revision) * 1000 + 32768) >> 16;
    char text[32];
    // A stored revision of 262209 is just under 4.001; (262209000 + 32768) >> 16 is 4001, printed
    // as "4.001".
    std::snprintf(text, sizeof text, "%lld.%03lld", thousandths / 1000, thousandths % 1000);
    return text;
}

std::array<ShapingFace, font_count> load_fonts() {
    std::array<ShapingFace, font_count> faces;
    // The index doubles as the FontChoice value, so the enumerators must run from 0 without gaps;
    // shaping_face indexes the same way.
    for (std::size_t i = 0; i < font_count; ++i) {
        faces[i] = internal::make_shaping_face(font_file(static_cast<FontChoice>(i)));
    }
    return faces;
}

}  // namespace

namespace internal {

ShapingFace make_shaping_face(std::span<const std::uint8_t> file) {
    const HeadTable head = read_head(file);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()),
                                     static_cast<unsigned>(file.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    // The face holds its own reference to the blob, as the font does to the face, so the local
    // ones are dropped at once.
    hb_blob_destroy(blob);
    // HarfBuzz returns an empty face, not null, for data it cannot read; a glyph count of zero
    // reveals that.
    const bool has_glyphs = hb_face_get_glyph_count(face) > 0;
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    check(has_glyphs, font_invalid);
    hb_font_set_scale(font, head.units_per_em, head.units_per_em);
    // The font is shared between threads, so later changes to it are blocked.
    hb_font_make_immutable(font);
    return ShapingFace{std::unique_ptr<hb_font_t, HbFontRelease>(font), head.units_per_em,
                       version_text(head.revision)};
}

}  // namespace internal

const ShapingFace& shaping_face(FontChoice font) {
    // Never destroyed: threads may still measure while the process exits.
    static const auto* const faces = new std::array<ShapingFace, font_count>(load_fonts());
    return (*faces)[static_cast<std::size_t>(font)];
}

}  // namespace qm::text
