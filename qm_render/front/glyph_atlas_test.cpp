// test-labels: glyphs
#include "qm_render/front/glyph_atlas.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/fonts.hpp"
#include "qm_render/front/shaping.hpp"

namespace qm::front {
namespace {

GlyphAtlas new_atlas() { return GlyphAtlas::create().value(); }

// The value 200 is nonzero, so texels a test has written stand out from the zeros of an unused
// atlas. Widening width to size_t before multiplying keeps the product from wrapping at 32 bits.
std::vector<std::uint8_t> filled(std::uint32_t width, std::uint32_t height, std::uint8_t value = 200) {
    return std::vector<std::uint8_t>(std::size_t{width} * height, value);
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns one. After a failed insert the caller gets a default
// position and the test carries on; error() is read only in that failing case.
AtlasPosition place(GlyphAtlas& atlas, std::uint32_t width, std::uint32_t height) {
    auto placed = atlas.insert(width, height, filled(width, height));
    EXPECT_TRUE(placed.has_value()) << placed.error();
    return placed.value_or(AtlasPosition{});
}

TEST(GlyphAtlas, StartsEmptyAndDirtyWithItsCursorAtOneOne) {
    GlyphAtlas atlas = new_atlas();
    EXPECT_TRUE(atlas.dirty());
    EXPECT_EQ(atlas.image().size(), 2048u * 2048u);
    EXPECT_TRUE(std::all_of(atlas.image().begin(), atlas.image().end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(atlas.cursor_x(), 1u);
    EXPECT_EQ(atlas.shelf_top(), 1u);
    EXPECT_EQ(atlas.shelf_height(), 0u);
}

TEST(GlyphAtlas, ShelvesPackBitmapsTwoTexelsApart) {
    GlyphAtlas atlas = new_atlas();
    // Clears the dirty flag a new atlas starts with, so the check after the insert shows that
    // inserting sets it again.
    atlas.mark_uploaded();
    // Six different values make a swapped axis or a flipped row visible: 4 opens the second row
    // and must land at x 1, y 2.
    const std::vector<std::uint8_t> bitmap{1, 2, 3, 4, 5, 6};  // 3 x 2, top row first
    auto first = atlas.insert(3, 2, bitmap);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (AtlasPosition{1, 1}));
    EXPECT_TRUE(atlas.dirty());
    EXPECT_EQ(atlas.texel(0, 1), 0);  // the first column and row stay empty
    EXPECT_EQ(atlas.texel(1, 0), 0);
    EXPECT_EQ(atlas.texel(1, 1), 1);
    EXPECT_EQ(atlas.texel(3, 1), 3);
    EXPECT_EQ(atlas.texel(1, 2), 4);
    EXPECT_EQ(atlas.texel(3, 2), 6);

    EXPECT_EQ(place(atlas, 10, 7), (AtlasPosition{6, 1}));  // 3 wide + 2 apart
    // The shelf is as tall as its tallest bitmap, so it grows from 2 rows to 7 without moving the
    // bitmap already there.
    EXPECT_EQ(atlas.shelf_height(), 7u);
    // The cursor is at 6 + 10 + 2 = 18, and zero width plus the gap takes it to 20.
    EXPECT_EQ(place(atlas, 0, 0), (AtlasPosition{18, 1}));  // a zero-width bitmap moves 2
    EXPECT_EQ(atlas.cursor_x(), 20u);

    // Up to x + width = 2046 stays on the shelf; the next opens 2 below the tallest.
    EXPECT_EQ(place(atlas, 2026, 1), (AtlasPosition{20, 1}));
    // The 7-row bitmap sets the new top: 1 + 7 + 2 = 10. The 1-row bitmap placed last on the old
    // shelf does not lower it.
    EXPECT_EQ(place(atlas, 1, 1), (AtlasPosition{1, 10}));
}

TEST(GlyphAtlas, ANewShelfOpensWhenTheBitmapWouldReachColumn2047) {
    struct Case {
        std::uint32_t width;
        AtlasPosition expected;
    };
    // After a 10 x 5 bitmap the cursor is at 13.
    const Case cases[] = {{2033, {13, 1}}, {2034, {1, 8}}, {2045, {1, 8}}};
    // Starting at 13, width 2033 ends at 2046 and stays; 2034 ends at 2047 and moves to row 1 + 5
    // + 2 = 8. Width 2045 is the widest a shelf can take, since 1 + 2045 = 2046. Each case gets
    // its own atlas so the cursor starts from the same place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        GlyphAtlas atlas = new_atlas();
        place(atlas, 10, 5);
        EXPECT_EQ(place(atlas, c.width, 1), c.expected);
    }
}

TEST(GlyphAtlas, ABitmapFitsWhenItsLastRowIs2045) {
    GlyphAtlas atlas = new_atlas();
    EXPECT_EQ(place(atlas, 4, 2045), (AtlasPosition{1, 1}));  // 1 + 2045 = 2046 fits
    // Rows 1 to 2045 are covered, so 2045 is the last written row and 2046 must still be zero.
    EXPECT_EQ(atlas.texel(1, 2045), 200);
    EXPECT_EQ(atlas.texel(1, 2046), 0);

    GlyphAtlas full = new_atlas();
    auto refused = full.insert(4, 2046, filled(4, 2046));  // 2047 fails
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kAtlasFull);
    // This bitmap is refused on the shelf already open, so the cursor has not moved.
    EXPECT_EQ(full.cursor_x(), 1u);

    // A shelf opened for a bitmap that then does not fit stays open.
    GlyphAtlas opened = new_atlas();
    // Leaves the cursor at 2003, where a bitmap 100 wide cannot follow. The next insert therefore
    // opens a shelf at 1 + 100 + 2 = 103 before its height is found too large.
    place(opened, 2000, 100);
    ASSERT_FALSE(opened.insert(100, 1944, filled(100, 1944)).has_value());  // 103 + 1944 = 2047
    EXPECT_EQ(opened.shelf_top(), 103u);
    EXPECT_EQ(opened.shelf_height(), 0u);
    EXPECT_EQ(opened.cursor_x(), 1u);
    // One row less ends at 103 + 1943 = 2046, and the bitmap takes the shelf the refused insert
    // left open.
    EXPECT_EQ(place(opened, 100, 1943), (AtlasPosition{1, 103}));
}

TEST(GlyphAtlas, ABitmapWiderThanAnyShelfIsRefusedUntouched) {
    GlyphAtlas atlas = new_atlas();
    place(atlas, 10, 10);
    // 2046 is one more than a shelf holds. With 0xFFFFFFFF, adding the left margin of 1 in 32 bits
    // would wrap to 0 and look like a fit, so this case guards the way the width is compared.
    for (const std::uint32_t width : {2046u, 5000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(width);
        std::vector<std::uint8_t> none;
        // Only the 2046 case carries real texels. The larger widths use height 0, whose bitmap is
        // empty, which avoids a huge buffer and shows that width alone is enough for a refusal.
        auto refused = atlas.insert(width, width == 2046u ? 1u : 0u, width == 2046u ? filled(2046, 1) : none);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), kAtlasFull);
        EXPECT_EQ(atlas.cursor_x(), 13u);
        EXPECT_EQ(atlas.shelf_top(), 1u);
    }
    // The shelf can still be filled to its end, 13 + 2033 = 2046, so the refusals used up no room.
    EXPECT_EQ(place(atlas, 2033, 1), (AtlasPosition{13, 1}));
}

TEST(GlyphAtlas, AFrameStartingPastRow1536StartsEmpty) {
    GlyphAtlas atlas = new_atlas();
    // Gives the logo and cursor tables an entry each, and the next step a glyph, so that the
    // emptiness checked after the reset means something.
    atlas.apple_logos[19] = {};
    atlas.cursors[{0, 1, 32}] = {};
    ASSERT_TRUE(atlas.glyph({36, text::FontChoice::InterRegular, 64}).has_value());
    place(atlas, 10, 1534);
    place(atlas, 2040, 1);  // a new shelf at 1 + 1534 + 2 = 1537
    ASSERT_EQ(atlas.shelf_top(), 1537u);
    // With the flag cleared here, the dirty state seen later can only come from begin_frame.
    atlas.mark_uploaded();

    GlyphAtlas at_limit = new_atlas();
    // One row shorter than above: the next shelf starts at 1 + 1533 + 2 = 1536, exactly on the
    // limit, and the reset needs a top greater than that.
    place(at_limit, 10, 1533);
    place(at_limit, 2040, 1);
    ASSERT_EQ(at_limit.shelf_top(), 1536u);
    at_limit.begin_frame();
    EXPECT_EQ(at_limit.shelf_top(), 1536u);  // at 1536 the atlas is kept

    atlas.begin_frame();
    EXPECT_EQ(atlas.shelf_top(), 1u);
    EXPECT_EQ(atlas.cursor_x(), 1u);
    EXPECT_EQ(atlas.shelf_height(), 0u);
    EXPECT_TRUE(atlas.dirty());
    EXPECT_EQ(atlas.glyph_count(), 0u);
    EXPECT_TRUE(atlas.apple_logos.empty());
    EXPECT_TRUE(atlas.cursors.empty());
    EXPECT_EQ(atlas.texel(1, 1), 0);
    EXPECT_EQ(atlas.texel(5, 1000), 0);
}

TEST(GlyphAtlas, GlyphsAreRasterisedOnceAndPlacedWithTheirBearings) {
    GlyphAtlas atlas = new_atlas();
    const auto glyphs = text::shape("Hg", text::FontChoice::InterRegular);
    // The size is counted in quarter pixels, so 64 asks for 16 pixels.
    const GlyphKey h{static_cast<std::uint16_t>(glyphs[0].id), text::FontChoice::InterRegular, 64};
    auto first = atlas.glyph(h);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->position, (AtlasPosition{1, 1}));
    EXPECT_EQ(first->ymin, 0);  // H stands on the baseline
    EXPECT_GT(first->width, 6u);
    EXPECT_GT(first->height, 9u);
    EXPECT_LT(first->height, 14u);  // a 16-pixel H
    // An unchanged cursor after the second request shows that the glyph was found again and not
    // placed twice.
    const std::uint32_t cursor = atlas.cursor_x();
    auto again = atlas.glyph(h);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->position, first->position);
    EXPECT_EQ(atlas.cursor_x(), cursor);

    // g descends below the baseline; the bitmap matches the rasteriser's.
    const GlyphKey g{static_cast<std::uint16_t>(glyphs[1].id), text::FontChoice::InterRegular, 64};
    auto descender = atlas.glyph(g);
    ASSERT_TRUE(descender.has_value());
    EXPECT_LT(descender->ymin, 0);
    const GlyphRaster raster = atlas.rasterise(g.glyph, g.font, g.quarters);
    // Must hold before the loop runs, because raster.width is also the row stride used to index
    // the coverage.
    ASSERT_EQ(raster.width, descender->width);
    for (std::uint32_t y = 0; y < raster.height; ++y)
        for (std::uint32_t x = 0; x < raster.width; ++x)
            ASSERT_EQ(atlas.texel(descender->position.x + x, descender->position.y + y), raster.coverage[y * raster.width + x]);

    // A quarter pixel more is another bitmap, and nothing at all at zero.
    EXPECT_GE(atlas.rasterise(h.glyph, h.font, 65).width, first->width);
    EXPECT_EQ(atlas.rasterise(h.glyph, h.font, 0).width, 0u);
}

TEST(GlyphAtlas, AFaceThatDoesNotLoadGivesTheRasterisersText) {
    // Static, so the bytes outlive the spans in files, which only point at them.
    static const std::vector<std::uint8_t> not_a_font(4096, 'n');
    std::array<std::span<const std::uint8_t>, text::font_count> files;
    for (std::size_t i = 0; i < files.size(); ++i) files[i] = text::font_file(static_cast<text::FontChoice>(i));
    // All other faces stay valid, so a single bad one is enough to make create fail.
    files[4] = not_a_font;
    auto made = GlyphAtlas::create(files);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), "unknown file format");
}

TEST(ShapedLines, KeepLinesPerFontUntilTheyAgeOut) {
    text::ShapedLineCache cache;
    const auto& first = cache.shaped("Hello, Calunde", text::FontChoice::InterRegular);
    EXPECT_EQ(first.size(), 14u);
    cache.shaped("Hello, Calunde", text::FontChoice::InterBold);
    cache.shaped("Hello, Calunde", text::FontChoice::InterRegular);
    // Three requests leave two entries: the font is part of the key, and the repeated regular line
    // is found again.
    EXPECT_EQ(cache.size(), 2u);

    // Used every frame, a line stays; unused for more than max_age frames, it goes.
    for (std::uint64_t frame = 0; frame < text::ShapedLineCache::max_age + 64; ++frame) {
        cache.next_frame();
        cache.shaped("Hello, Calunde", text::FontChoice::InterRegular);
    }
    EXPECT_EQ(cache.size(), 1u);
}

TEST(ShapedLines, AFullCacheKeepsOnlyThisFramesLines) {
    text::ShapedLineCache cache;
    // No next_frame runs in this loop, so every line counts as used in the current frame.
    for (std::size_t i = 0; i < text::ShapedLineCache::capacity; ++i)
        cache.shaped("line " + std::to_string(i), text::FontChoice::InterRegular);
    EXPECT_EQ(cache.size(), text::ShapedLineCache::capacity);
    // Still this frame: the cache is full of lines in use, and a new one is shaped uncached.
    const auto& extra = cache.shaped("one more", text::FontChoice::InterRegular);
    EXPECT_EQ(extra, text::shape("one more", text::FontChoice::InterRegular));
    EXPECT_EQ(cache.size(), text::ShapedLineCache::capacity);
    // A frame later, the old lines make room.
    cache.next_frame();
    cache.shaped("next frame", text::FontChoice::InterRegular);
    // Making room drops all the lines of the earlier frame at once, although they are only one
    // frame old, and leaves just the new one.
    EXPECT_EQ(cache.size(), 1u);
}

FrontFrame frame_sized(float width, float height) {
    FrontFrame frame;
    frame.viewport = {width, height};
    return frame;
}

// Fills the atlas to a shelf 150 rows high whose top is row 1400: below the frame-start
// reset, with fewer rows left than a tall raster needs.
void fill_to_row_1400(GlyphAtlas& atlas) {
    // The first bitmap puts the next shelf at 1 + 1397 + 2 = 1400. The second is too wide to
    // follow at column 13, so it opens that shelf and makes it 150 rows high.
    place(atlas, 10, 1397);
    place(atlas, 2040, 150);
    // A failed ASSERT returns from this helper only; the calling test keeps running.
    ASSERT_EQ(atlas.shelf_top(), 1400u);
}

TEST(GlyphAtlasFrames, EachFrameStartsWithTheResetRule) {
    GlyphAtlas atlas = new_atlas();
    place(atlas, 10, 1600);
    place(atlas, 2040, 1);
    ASSERT_GT(atlas.shelf_top(), kAtlasResetRow);
    DrawState state;
    BuildContext context;
    context.atlas = &atlas;
    // The frame has no controls or texts, so the cleared atlas comes from build_frame's own start
    // and not from running out of room.
    ASSERT_TRUE(build_frame(state, frame_sized(100, 100), context).has_value());
    EXPECT_EQ(atlas.shelf_top(), 1u);
    EXPECT_EQ(atlas.texel(1, 1), 0);
}

TEST(GlyphAtlasFrames, AFrameThatRunsOutOfRowsIsBuiltAgainOnAnEmptyAtlas) {
    // A 511-row logo mask: 0.34 x 748.53 units at 2 pixels a unit is 509 pixels.
    FrontFrame frame = frame_sized(1024, 800);
    FrontControl apple;
    apple.kind = 0;
    apple.icon = 2;
    apple.label = "A";
    apple.rect = {0, 0, 1000, 509.0f / 0.68f};
    frame.controls.push_back(apple);

    GlyphAtlas atlas = new_atlas();
    fill_to_row_1400(atlas);
    // Placed on its own it no longer fits: the next shelf would start at row 1552.
    GlyphAtlas probe = new_atlas();
    // A second atlas filled the same way proves the premise, 1552 + 511 = 2063 being past 2046,
    // without disturbing the atlas under test.
    fill_to_row_1400(probe);
    EXPECT_FALSE(probe.insert(405, 511, filled(405, 511)).has_value());

    DrawState state;
    BuildContext context;
    context.atlas = &atlas;
    context.pixel_width = 2048;
    auto built = build_frame(state, frame, context);
    ASSERT_TRUE(built.has_value()) << built.error();
    ASSERT_EQ(atlas.apple_logos.count(509), 1u);
    const AtlasPicture mask = atlas.apple_logos.at(509);
    // Position (1, 1) is possible only if the atlas was emptied during the build, since the filler
    // bitmaps had already taken that corner.
    EXPECT_EQ(mask.position, (AtlasPosition{1, 1}));
    EXPECT_EQ(mask.height, 511u);
    // One frame's worth of instances: the rebuilt layers replace the abandoned ones.
    EXPECT_EQ(std::count_if(built->instances.begin(), built->instances.end(),
                            [](const VectorInstance& i) { return i.style[0] == 1.0f; }),
              1);
    EXPECT_EQ(built->uniforms.viewport[3], 1.0f);
}

TEST(GlyphAtlasFrames, AFrameTooLargeForAnEmptyAtlasFails) {
    FrontFrame frame = frame_sized(1024, 800);
    FrontText text;
    // Sixty-two different characters, so none can share a bitmap. At 256 units and 2 pixels a unit
    // each is set at 512 pixels, more than one atlas holds.
    text.text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    text.rect = {0, 0, 1024, 800};
    text.size = 256;
    text.colour = {1, 1, 1, 1};
    frame.texts.push_back(text);
    GlyphAtlas atlas = new_atlas();
    DrawState state;
    BuildContext context;
    context.atlas = &atlas;
    context.pixel_width = 2048;  // 512-pixel glyphs
    auto built = build_frame(state, frame, context);
    ASSERT_FALSE(built.has_value());
    // The rebuild on an empty atlas runs out as well, and the error is then returned instead of
    // trying again.
    EXPECT_EQ(built.error(), kAtlasFull);
}

}  // namespace
}  // namespace qm::front
