#pragma once

// The interface's glyph atlas: a 2048 x 2048 coverage image that glyph bitmaps, Apple logo
// masks and cursor masks are shelf-packed into, the maps of what is placed where, the raster
// fonts that make the glyph bitmaps, and the shaped lines that text drawing reuses. One per
// front renderer, used on its thread only.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qm_render/front/shaped_lines.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front {

inline constexpr std::uint32_t kAtlasSide = 2048;
inline constexpr std::string_view kAtlasFull = "front-screen glyph atlas capacity exceeded";
// A frame that starts with the shelf top past this row starts from an empty atlas.
inline constexpr std::uint32_t kAtlasResetRow = 1536;

struct AtlasPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const AtlasPosition&, const AtlasPosition&) = default;
};

struct GlyphKey {
    std::uint16_t glyph = 0;  // as shaped
    text::FontChoice font = text::FontChoice::InterRegular;
    std::uint16_t quarters = 0;  // raster size in quarter pixels
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphEntry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The bitmap's left and bottom edges from the pen point on the baseline, y up.
    std::int32_t xmin = 0;
    std::int32_t ymin = 0;
    AtlasPosition position;  // the bitmap's top-left texel
};

// A coverage picture that the frame drawing placed by itself.
struct AtlasPicture {
    AtlasPosition position;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct CursorKey {
    std::uint8_t kind = 0;
    std::uint8_t badge = 0;
    std::uint16_t pixel_size = 0;
    friend bool operator==(const CursorKey&, const CursorKey&) = default;
};

// One glyph bitmap, top row first.
struct GlyphRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t xmin = 0;
    std::int32_t ymin = 0;
    std::vector<std::uint8_t> coverage;
};

namespace internal {
struct RasterFonts;
struct RasterFontsRelease {
    void operator()(RasterFonts* fonts) const;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& key) const;
};
struct CursorKeyHash {
    std::size_t operator()(const CursorKey& key) const;
};
}  // namespace internal

class GlyphAtlas {
public:
    // Loads the seven built-in fonts; a face that does not load gives the rasteriser's text.
    static std::expected<GlyphAtlas, std::string> create();
    // The same from seven font files (FontChoice order), which must outlive the atlas.
    static std::expected<GlyphAtlas, std::string> create(std::span<const std::span<const std::uint8_t>> files);

    GlyphAtlas(GlyphAtlas&&) noexcept = default;
    GlyphAtlas& operator=(GlyphAtlas&&) noexcept = default;

    // Shelf-packs a width x height bitmap (top row first) and returns its top-left texel, or
    // kAtlasFull. Bitmaps are 2 texels apart and the outer rows and columns stay empty.
    std::expected<AtlasPosition, std::string> insert(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> coverage);

    // Glyph `glyph` of `font` at quarters / 4 pixels, unhinted; nothing at 0.
    GlyphRaster rasterise(std::uint16_t glyph, text::FontChoice font, std::uint16_t quarters);
    // The placed glyph, rasterised and inserted on first use; a failed insert is not kept.
    std::expected<GlyphEntry, std::string> glyph(const GlyphKey& key);
    const GlyphEntry* find_glyph(const GlyphKey& key) const;

    // The start of a front frame: past row 1536 the atlas is emptied; shaped lines age.
    void begin_frame();
    // Empties the image and the three maps and puts the cursor back at (1, 1).
    void reset();

    // The image changed since it was last uploaded (true when created).
    bool dirty() const { return dirty_; }
    void mark_uploaded() { dirty_ = false; }
    std::span<const std::uint8_t> image() const { return image_; }
    std::uint8_t texel(std::uint32_t x, std::uint32_t y) const { return image_[std::size_t{y} * kAtlasSide + x]; }

    std::uint32_t cursor_x() const { return cursor_x_; }
    std::uint32_t shelf_top() const { return shelf_top_; }
    std::uint32_t shelf_height() const { return shelf_height_; }
    std::size_t glyph_count() const { return glyphs_.size(); }

    text::ShapedLineCache& shaped_lines() { return shaped_; }

    // Masks that the frame drawing places itself, emptied with the glyphs.
    std::unordered_map<std::uint16_t, AtlasPicture> apple_logos;  // by pixel height
    std::unordered_map<CursorKey, std::array<AtlasPicture, 3>, internal::CursorKeyHash> cursors;

private:
    GlyphAtlas() = default;

    std::unique_ptr<internal::RasterFonts, internal::RasterFontsRelease> fonts_;
    std::vector<std::uint8_t> image_;
    std::unordered_map<GlyphKey, GlyphEntry, internal::GlyphKeyHash> glyphs_;
    text::ShapedLineCache shaped_;
    std::uint32_t cursor_x_ = 1;
    std::uint32_t shelf_top_ = 1;
    std::uint32_t shelf_height_ = 0;
    bool dirty_ = true;
};

}  // namespace qm::front
