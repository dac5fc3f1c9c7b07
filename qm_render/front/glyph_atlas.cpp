/*
 * Packs glyph coverage bitmaps into one square image, rasterising each glyph with FreeType when it
 * is first asked for. A lookup that misses rasterises the glyph, finds it room on the current
 * shelf and records the entry for later lookups. Shelves fill left to right and top to bottom, and
 * single glyphs are never removed. Space comes back only when the whole atlas is emptied, which
 * can happen at the start of a frame, so positions must not be kept across that point.
 */
#include "qm_render/front/glyph_atlas.hpp"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "qm_core/result.hpp"
#include "qm_render/front/fonts.hpp"

namespace qm::front {

namespace {

// FreeType is built without its error strings; its own list gives the texts.
#undef FTERRORS_H_
// These macros turn FreeType's error header into the initialiser of the table below: each
// definition becomes a code and text pair, and the list ends with a null text.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
struct FreeTypeErrorText {
    int code;
    const char* text;
};
constexpr FreeTypeErrorText kFreeTypeErrors[] =
#include FT_ERRORS_H

std::string freetype_error_text(FT_Error error) {
    for (const FreeTypeErrorText& entry : kFreeTypeErrors) {
        if (entry.text == nullptr) break;
        // The base error drops the module bits that FreeType may add to a code, so the lookup
        // works with or without them.
        if (entry.code == FT_ERROR_BASE(error)) return entry.text;
    }
    return "FreeType error " + std::to_string(error);
}

constexpr std::uint32_t kLastUsable = kAtlasSide - 1;  // 2047: rows and columns from here stay empty

}  // namespace

namespace internal {

struct RasterFonts {
    FT_Library library = nullptr;
    std::array<FT_Face, text::font_count> faces{};
    std::array<std::uint16_t, text::font_count> sized{};  // the quarters each face is set to
};

// Faces go before the library, since closing the library destroys any face still open. Null
// entries occur when loading stopped partway.
void RasterFontsRelease::operator()(RasterFonts* fonts) const {
    for (FT_Face face : fonts->faces)
        if (face) FT_Done_Face(face);
    if (fonts->library) FT_Done_FreeType(fonts->library);
    delete fonts;
}

std::size_t GlyphKeyHash::operator()(const GlyphKey& key) const {
    // Glyph 5, font 1 and 64 quarters give 5 * 16777216 + 65536 + 64 = 83951680; the three parts
    // occupy separate bits.
    return (std::size_t{key.glyph} << 24) ^ (std::size_t(key.font) << 16) ^ key.quarters;
}

std::size_t CursorKeyHash::operator()(const CursorKey& key) const {
    return (std::size_t{key.kind} << 24) ^ (std::size_t{key.badge} << 16) ^ key.pixel_size;
}

}  // namespace internal

std::expected<GlyphAtlas, std::string> GlyphAtlas::create() {
    std::array<std::span<const std::uint8_t>, text::font_count> files;
    for (std::size_t i = 0; i < text::font_count; ++i) files[i] = text::font_file(static_cast<text::FontChoice>(i));
    return create(files);
}

std::expected<GlyphAtlas, std::string> GlyphAtlas::create(std::span<const std::span<const std::uint8_t>> files) {
    check(files.size() == text::font_count, "seven raster fonts");
    GlyphAtlas atlas;
    // The atlas owns the fonts before anything is loaded, so every early return below releases
    // what was opened so far.
    atlas.fonts_.reset(new internal::RasterFonts);
    internal::RasterFonts& fonts = *atlas.fonts_;
    if (const FT_Error error = FT_Init_FreeType(&fonts.library); error != 0) {
        fonts.library = nullptr;
        return std::unexpected(freetype_error_text(error));
    }
    for (std::size_t i = 0; i < text::font_count; ++i) {
        FT_Face face = nullptr;
        const FT_Error error =
            FT_New_Memory_Face(fonts.library, files[i].data(), static_cast<FT_Long>(files[i].size()), 0, &face);
        if (error != 0) return std::unexpected(freetype_error_text(error));
        fonts.faces[i] = face;
    }
    atlas.image_.assign(std::size_t{kAtlasSide} * kAtlasSide, 0);
    return atlas;
}

std::expected<AtlasPosition, std::string> GlyphAtlas::insert(std::uint32_t width, std::uint32_t height,
                                                             std::span<const std::uint8_t> coverage) {
    check(coverage.size() >= std::uint64_t{width} * height, "a bitmap holds width x height bytes");
    // Sums in 64 bits: no size wraps around into the image. A bitmap as wide as a shelf
    // cannot be placed on any.
    if (std::uint64_t{width} + 1 >= kLastUsable) return std::unexpected(std::string(kAtlasFull));
    // With the cursor at 2000, a width of 50 reaches 2050 and opens a new shelf. A shelf at row 1
    // with height 20 puts the next one at 1 + 20 + 2 = 23.
    if (std::uint64_t{cursor_x_} + width >= kLastUsable) {
        cursor_x_ = 1;
        shelf_top_ = shelf_top_ + shelf_height_ + 2;
        shelf_height_ = 0;
    }
    if (std::uint64_t{shelf_top_} + height >= kLastUsable) return std::unexpected(std::string(kAtlasFull));
    for (std::uint32_t r = 0; r < height; ++r) {
        std::memcpy(image_.data() + std::size_t{shelf_top_ + r} * kAtlasSide + cursor_x_,
                    coverage.data() + std::size_t{r} * width, width);
    }
    const AtlasPosition position{cursor_x_, shelf_top_};
    cursor_x_ += width + 2;
    shelf_height_ = std::max(shelf_height_, height);
    dirty_ = true;
    return position;
}

GlyphRaster GlyphAtlas::rasterise(std::uint16_t glyph, text::FontChoice font, std::uint16_t quarters) {
    GlyphRaster raster;
    if (quarters == 0) return raster;
    const auto index = static_cast<std::size_t>(font);
    FT_Face face = fonts_->faces[index];
    // Zero marks a face with no size set yet; it cannot match a request, because zero quarters
    // returned above.
    if (fonts_->sized[index] != quarters) {
        // quarters / 4 pixels in 26.6 at 72 dots an inch.
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6{quarters} * 16, 72, 72) != 0) return raster;
        fonts_->sized[index] = quarters;
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0) return raster;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return raster;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    raster.width = bitmap.width;
    raster.height = bitmap.rows;
    raster.xmin = face->glyph->bitmap_left;
    // A top of 10 with 12 rows gives -2, two pixels below the baseline.
    raster.ymin = face->glyph->bitmap_top - static_cast<std::int32_t>(bitmap.rows);
    raster.coverage.resize(std::size_t{raster.width} * raster.height);
    for (std::uint32_t r = 0; r < raster.height; ++r) {
        // The pitch is the signed step between rows and may differ from the width, so rows are
        // copied one by one into a tight buffer.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        std::memcpy(raster.coverage.data() + std::size_t{r} * raster.width, row, raster.width);
    }
    return raster;
}

std::expected<GlyphEntry, std::string> GlyphAtlas::glyph(const GlyphKey& key) {
    if (const GlyphEntry* found = find_glyph(key)) return *found;
    // A glyph that fails to rasterise comes back as 0 x 0 and is stored like a blank one, so it is
    // not tried again until the atlas is emptied.
    const GlyphRaster raster = rasterise(key.glyph, key.font, key.quarters);
    QM_TRY_BIND(const AtlasPosition position, insert(raster.width, raster.height, raster.coverage));
    const GlyphEntry entry{raster.width, raster.height, raster.xmin, raster.ymin, position};
    glyphs_.emplace(key, entry);
    return entry;
}

const GlyphEntry* GlyphAtlas::find_glyph(const GlyphKey& key) const {
    const auto found = glyphs_.find(key);
    return found == glyphs_.end() ? nullptr : &found->second;
}

void GlyphAtlas::begin_frame() {
    // The check is made only here, so entries handed out during a frame stay valid until it ends.
    if (shelf_top_ > kAtlasResetRow) reset();
    shaped_.next_frame();
}

void GlyphAtlas::reset() {
    glyphs_.clear();
    apple_logos.clear();
    cursors.clear();
    // Later bitmaps overwrite only their own texels, so old coverage would otherwise remain in the
    // gaps between them.
    std::fill(image_.begin(), image_.end(), std::uint8_t{0});
    cursor_x_ = 1;
    shelf_top_ = 1;
    shelf_height_ = 0;
    dirty_ = true;
}

}  // namespace qm::front
