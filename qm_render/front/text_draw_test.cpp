// test-labels: glyphs gpu
#include "qm_render/front/text_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qm_render/front/fonts.hpp"
#include "qm_render/front/shaping.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::text {
namespace {

using front::FrontText;
using front::GlyphAtlas;
using front::VectorInstance;

// The built-in fonts always load.
GlyphAtlas new_atlas() { return GlyphAtlas::create().value(); }

// Unset fields keep their defaults; the tests count on one unwrapped, left-aligned line in
// InterRegular without spacing, scroll or clip.
FrontText text_in(std::string body, front::Rect box, float size = 20.0f) {
    FrontText text;
    text.text = std::move(body);
    text.rect = box;
    text.size = size;
    text.colour = {1, 1, 1, 1};
    return text;
}

// Starts from an empty vector on each call, so counts and indices refer to this text alone. A
// failed draw is recorded, but what was appended before it is still returned.
std::vector<VectorInstance> drawn(GlyphAtlas& atlas, const FrontText& text, float scale = 1.0f) {
    std::vector<VectorInstance> out;
    auto result = draw_text(atlas, out, text, scale);
    EXPECT_TRUE(result.has_value()) << result.error();
    return out;
}

// The glyph entry behind the shaped glyph at `index` of `line`.
front::GlyphEntry entry_of(const GlyphAtlas& atlas, std::string_view line, std::size_t index, FontChoice font,
                           std::uint16_t quarters) {
    // Shapes the line again and builds the same key as draw_text. The lookup takes a const atlas,
    // so the line must have been drawn before in this font and at these quarters. An index past
    // the glyphs throws from at().
    const auto glyphs = shape(line, font);
    const front::GlyphEntry* entry =
        atlas.find_glyph({static_cast<std::uint16_t>(glyphs.at(index).id), font, quarters});
    // This check does not stop the test, so the null case needs the empty entry returned below.
    EXPECT_NE(entry, nullptr);
    return entry ? *entry : front::GlyphEntry{};
}

// Follows one plain line from shaping to instances: which glyphs get one, where the first and last
// stand, and which part of the atlas the first one reads.
TEST(DrawText, HelloCalundeGivesOneInstancePerInkedGlyphAtItsPen) {
    GlyphAtlas atlas = new_atlas();
    const FrontText text = text_in("Hello, Calunde", {10, 20, 400, 40});
    const auto out = drawn(atlas, text);
    // Fatal on a wrong count, because front() and back() below need instances to exist.
    ASSERT_EQ(out.size(), 13u);  // 14 glyphs, the space without ink
    for (const VectorInstance& glyph : out) {
        EXPECT_EQ(glyph.style, (std::array<float, 4>{7, 0, 0, 0}));
        EXPECT_EQ(glyph.color, text.colour);
        EXPECT_EQ(glyph.secondary, text.colour);
    }

    // The pen starts at the box and advances by the shaped advances: 14113 units in all.
    const auto glyphs = shape(text.text, FontChoice::InterRegular);
    ASSERT_EQ(glyphs.size(), 14u);
    const float k = 20.0f / 2048.0f;
    // Exact equality can be asked here: 14113 x 20 = 282260 fits a float exactly, and dividing by
    // 2048, a power of two, adds no rounding.
    EXPECT_EQ(advance_width(glyphs, 20.0f, 2048, 0.0f), 14113.0f * 20.0f / 2048.0f);
    // 1 x 20 x 4 = 80 quarters, the raster key that the entry lookups below must repeat.
    const std::uint16_t q = raster_quarters(1.0f, 20.0f);
    ASSERT_EQ(q, 80);
    const front::GlyphEntry first = entry_of(atlas, text.text, 0, FontChoice::InterRegular, q);
    EXPECT_FLOAT_EQ(out.front().rect[0], 10.0f + static_cast<float>(first.xmin));
    // The baseline is the box top 20 plus the size 20, so 40; the bitmap's top lies ymin + height
    // above it.
    EXPECT_FLOAT_EQ(out.front().rect[1], 20.0f + 20.0f - static_cast<float>(first.ymin + std::int32_t(first.height)));
    const front::GlyphEntry last = entry_of(atlas, text.text, 13, FontChoice::InterRegular, q);
    float pen = 10.0f;
    // The 13 advances before the last glyph include the space, which has no instance but still
    // moves the pen.
    for (std::size_t i = 0; i < 13; ++i) pen += static_cast<float>(glyphs[i].x_advance) * k;
    EXPECT_NEAR(out.back().rect[0], pen + static_cast<float>(last.xmin), 1e-3);
    EXPECT_EQ(out.back().rect[2], static_cast<float>(last.width));

    // The window reads the bitmap where the atlas put it.
    EXPECT_FLOAT_EQ(out.front().uv[0], static_cast<float>(first.position.x) / 2048.0f);
    EXPECT_FLOAT_EQ(out.front().uv[2], static_cast<float>(first.width) / 2048.0f);
}

// Drawing aligns by advance_width over the atlas's kept glyphs, while measure_width is what other
// code asks for. Any difference between the two would shift centred and right-aligned texts
// against their measured width.
TEST(DrawText, AlignmentWidthIsTheMeasuredWidthBitForBit) {
    GlyphAtlas atlas = new_atlas();
    struct Case {
        const char* text;
        float size;
        float spacing;
        FontChoice font;
    };
    const Case cases[] = {{"Hello, Calunde", 20, 0, FontChoice::InterRegular},
                          {"Sign in", 13.37f, 0.8f, FontChoice::InterBold},
                          {"fi ffl AV Wa", 17, -0.25f, FontChoice::SerifSemibold},
                          {"\xff\xfe broken", 11, 0, FontChoice::InterLight},
                          {"", 9, 2, FontChoice::InterMedium}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto& glyphs = atlas.shaped_lines().shaped(c.text, c.font);
        const float width = advance_width(glyphs, c.size, shaping_face(c.font).units_per_em, c.spacing);
        // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(width),
                  std::bit_cast<std::uint32_t>(measure_width(c.text, c.size, c.font, c.spacing)));
        // Asked again, the kept glyphs are the same.
        EXPECT_EQ(atlas.shaped_lines().shaped(c.text, c.font), shape(c.text, c.font));
    }
}

TEST(DrawText, EmptyTextsAndEmptyBoxesDrawNothing) {
    GlyphAtlas atlas = new_atlas();
    EXPECT_TRUE(drawn(atlas, text_in("", {0, 0, 100, 100})).empty());
    EXPECT_TRUE(drawn(atlas, text_in("text", {0, 0, 0, 100})).empty());
    EXPECT_TRUE(drawn(atlas, text_in("text", {0, 0, 100, -1})).empty());
    // Still zero after three calls, which shows that the early return comes before any glyph is
    // rasterised.
    EXPECT_EQ(atlas.glyph_count(), 0u);
}

TEST(DrawText, SizesAreClampedForDrawingOnly) {
    EXPECT_EQ(drawn_size(3.0f), 6.0f);
    EXPECT_EQ(drawn_size(300.0f), 256.0f);
    EXPECT_EQ(drawn_size(std::nanf("")), 6.0f);
    EXPECT_EQ(raster_quarters(1.0f, drawn_size(3.0f)), 24);
    EXPECT_EQ(raster_quarters(1.0f, drawn_size(300.0f)), 1024);
    // 4 x 256 x 4 = 4096 quarters, clamped to 2048.
    EXPECT_EQ(raster_quarters(4.0f, 256.0f), 2048);   // 512 pixels at most
    // 0.1 x 6 x 4 = 2.4 rounds to 2 and is raised to 4.
    EXPECT_EQ(raster_quarters(0.1f, 6.0f), 4);        // one pixel at least
    EXPECT_EQ(raster_quarters(1.0f, 16.125f), 65);    // 64.5 rounds away from zero
    EXPECT_EQ(raster_quarters(std::nanf(""), 16.0f), 0);

    // Drawn at 6 and 256: the glyphs are placed with those sizes' baselines.
    GlyphAtlas atlas = new_atlas();
    // A size of 3 is drawn at 6, so the baseline is at 6 and the raster key is 6 x 4 = 24. The
    // glyph's lower edge, top plus height, lies ymin above the baseline. The same sum at 256 uses
    // key 1024.
    const auto tiny = drawn(atlas, text_in("H", {0, 0, 1000, 1000}, 3.0f));
    ASSERT_EQ(tiny.size(), 1u);
    const front::GlyphEntry h6 = entry_of(atlas, "H", 0, FontChoice::InterRegular, 24);
    EXPECT_FLOAT_EQ(tiny[0].rect[1] + tiny[0].rect[3], 6.0f - static_cast<float>(h6.ymin));
    const auto huge = drawn(atlas, text_in("H", {0, 0, 1000, 1000}, 300.0f));
    ASSERT_EQ(huge.size(), 1u);
    const front::GlyphEntry h256 = entry_of(atlas, "H", 0, FontChoice::InterRegular, 1024);
    EXPECT_FLOAT_EQ(huge[0].rect[1] + huge[0].rect[3], 256.0f - static_cast<float>(h256.ymin));
}

TEST(DrawText, LinesStopAtTheBoxBottomAndAreCutByIt) {
    GlyphAtlas atlas = new_atlas();
    // Size 20, line height 27: the second line's top is exactly the box bottom.
    FrontText text = text_in("HH\nHH", {0, 0, 200, 27});
    text.wrap = true;
    EXPECT_EQ(drawn(atlas, text).size(), 2u);
    // The second baseline is at 27 + 20 = 47, so a bottom at 37 crosses those letters 10 units
    // above it.
    text.rect[3] = 37.0f;  // the second line starts inside and is cut at the bottom
    const auto cut = drawn(atlas, text);
    // Two letters for each line in reading order, so index 2 is the first letter of the second
    // line.
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_FLOAT_EQ(cut[2].rect[1] + cut[2].rect[3], 37.0f);
    EXPECT_LT(cut[2].uv[3], cut[0].uv[3]);  // only the top of the bitmap is read
}

// Centring or right-aligning an overlong line puts its start left of the box. Glyphs wholly
// outside vanish and the one across the edge is trimmed.
TEST(DrawText, AlignedTextWiderThanItsBoxIsCutAtTheLeft) {
    GlyphAtlas atlas = new_atlas();
    for (const std::uint8_t align : {1, 2}) {
        SCOPED_TRACE(int(align));
        FrontText text = text_in("MMMMMMMMMM", {100, 0, 60, 40});
        text.align = align;
        const auto out = drawn(atlas, text);
        ASSERT_FALSE(out.empty());
        const float w = measure_width(text.text, 20.0f, FontChoice::InterRegular, 0.0f);
        // The same offsets as in draw_text, for a box from 100 to 160; a width above 60 makes both
        // starts smaller than 100.
        const float start = align == 1 ? 100.0f + (60.0f - w) * 0.5f : 100.0f + 60.0f - w;
        EXPECT_LT(start, 100.0f);
        for (const VectorInstance& glyph : out) {
            EXPECT_GE(glyph.rect[0], 100.0f);
            // The right edge is rebuilt from left plus width, which can round slightly past 160,
            // hence the small allowance.
            EXPECT_LE(glyph.rect[0] + glyph.rect[2], 160.0f + 1e-4f);
        }
        // The first glyph left is the one crossing the edge, and its cut takes the box's left
        // value itself, so this can be exact.
        EXPECT_EQ(out.front().rect[0], 100.0f);
    }
}

TEST(DrawText, LineFeedsStayInOneLineUnlessWrapped) {
    GlyphAtlas atlas = new_atlas();
    FrontText text = text_in("A\nB", {0, 0, 400, 200});
    // The line feed is shaped like any character (the face draws it as its missing glyph).
    const auto one_line = drawn(atlas, text);
    ASSERT_EQ(one_line.size(), shape("A\nB", FontChoice::InterRegular).size());
    const VectorInstance& a = one_line.front();
    const VectorInstance& b = one_line.back();
    EXPECT_GT(b.rect[0], a.rect[0] + a.rect[2]);  // B after A
    // Both letters stand on one baseline; the pixel of allowance covers bitmap edges that fall on
    // whole pixels.
    EXPECT_NEAR(b.rect[1] + b.rect[3], a.rect[1] + a.rect[3], 1.0f);
    text.wrap = true;
    const auto two_lines = drawn(atlas, text);
    ASSERT_EQ(two_lines.size(), 2u);
    // The line step without an explicit line height is 1.35 x 20 = 27.
    EXPECT_NEAR(two_lines[1].rect[1] - two_lines[0].rect[1], 27.0f, 1.0f);
}

TEST(DrawText, ScrollMovesLeftAndNegativeScrollDoesNothing) {
    GlyphAtlas atlas = new_atlas();
    FrontText text = text_in("Scroll", {0, 0, 400, 40});
    // The second glyph is watched because the first starts near the box's left edge, where a shift
    // of 10 would cut it and hide the full move.
    const float x0 = drawn(atlas, text).at(1).rect[0];
    text.scroll = 10.0f;
    EXPECT_FLOAT_EQ(drawn(atlas, text).at(1).rect[0], x0 - 10.0f);
    text.scroll = -5.0f;
    // draw_text raises a scroll below 0 to 0, so -5 leaves the glyph at x0.
    EXPECT_FLOAT_EQ(drawn(atlas, text).at(1).rect[0], x0);
}

TEST(DrawText, SpacesAdvanceWithoutInkAndSpacingFollowsEveryGlyph) {
    GlyphAtlas atlas = new_atlas();
    FrontText text = text_in("a b", {0, 0, 400, 40});
    text.letter_spacing = 3.0f;
    const auto out = drawn(atlas, text);
    ASSERT_EQ(out.size(), 2u);
    const auto glyphs = shape("a b", FontChoice::InterRegular);
    const float k = 20.0f / 2048.0f;
    // Spacing is added after both the a and the space, so b starts 6 units later than its advances
    // alone would put it.
    const float pen_b = (static_cast<float>(glyphs[0].x_advance) * k + 3.0f) + static_cast<float>(glyphs[1].x_advance) * k + 3.0f;
    // b is glyph 2 of the shaped line but instance 1 of the output, as the space gives no
    // instance.
    const front::GlyphEntry b = entry_of(atlas, "a b", 2, FontChoice::InterRegular, 80);
    EXPECT_NEAR(out[1].rect[0], pen_b + static_cast<float>(b.xmin), 1e-4);
}

// Bitmaps are kept by rounded quarter pixels, not by exact size. The pen still uses the exact
// size, so texts at 16.0 and 16.1 share bitmaps but differ in their advances.
TEST(DrawText, SizesOfOneQuarterPixelShareBitmaps) {
    GlyphAtlas atlas = new_atlas();
    drawn(atlas, text_in("Share", {0, 0, 400, 40}, 16.0f));
    const std::size_t glyphs = atlas.glyph_count();
    // An unchanged cursor shows that no further room was taken in the atlas, beyond the glyph
    // count staying the same.
    const std::uint32_t cursor = atlas.cursor_x();
    drawn(atlas, text_in("Share", {0, 0, 400, 40}, 16.1f));  // 64.4 quarters round to 64
    EXPECT_EQ(atlas.glyph_count(), glyphs);
    EXPECT_EQ(atlas.cursor_x(), cursor);
    drawn(atlas, text_in("Share", {0, 0, 400, 40}, 16.2f));  // 64.8 rounds to 65
    // Every distinct glyph of the word is rasterised once more under the new key, which doubles
    // the count.
    EXPECT_EQ(atlas.glyph_count(), 2 * glyphs);
}

// The cut must shrink the rectangle and its atlas window by the same share, otherwise the glyph
// would be squeezed into the space left instead of cropped.
TEST(DrawText, ClipCutsGlyphsAndTheirWindowsAlike) {
    GlyphAtlas atlas = new_atlas();
    FrontText text = text_in("W", {0, 0, 100, 40}, 40.0f);
    const auto whole = drawn(atlas, text);
    ASSERT_EQ(whole.size(), 1u);
    const front::Rect g = whole[0].rect;
    text.clip = front::Rect{g[0] + g[2] / 2, 0, 100, 100};  // keeps the right half
    const auto half = drawn(atlas, text);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_FLOAT_EQ(half[0].rect[0], g[0] + g[2] / 2);
    EXPECT_FLOAT_EQ(half[0].rect[2], g[2] / 2);
    EXPECT_FLOAT_EQ(half[0].uv[2], whole[0].uv[2] / 2);
    // The left half is gone, so the window starts half its old width further on and keeps its old
    // right end.
    EXPECT_FLOAT_EQ(half[0].uv[0], whole[0].uv[0] + whole[0].uv[2] / 2);
    text.clip = front::Rect{200, 0, 10, 10};  // off the glyph: nothing
    EXPECT_TRUE(drawn(atlas, text).empty());
}

TEST(DrawText, InvalidUtf8DrawsReplacementGlyphs) {
    GlyphAtlas atlas = new_atlas();
    const auto out = drawn(atlas, text_in("a\xff" "b", {0, 0, 400, 40}));
    // The lone bad byte is drawn as one glyph with ink between the two letters.
    EXPECT_EQ(out.size(), 3u);
}

// A capture of clipped text: ink only inside box and clip, starting where the measured
// offsets put it.
class DrawTextCapture : public front::testing::FrontTest {};

// Checks real pixels, where the tests above check only instance numbers.
TEST_F(DrawTextCapture, ClippedTextHasInkOnlyInsideBoxAndClip) {
    GlyphAtlas& atlas = renderer().glyph_atlas();
    FrontText text = text_in("Calunde Calunde Calunde", {20, 40, 200, 60}, 32.0f);
    text.clip = front::Rect{60, 50, 120, 200};
    text.align = 2;
    std::vector<VectorInstance> out;
    // Fatal on failure, so no capture is made from a partly drawn text.
    ASSERT_TRUE(draw_text(atlas, out, text, 1.0f).has_value());
    const auto capture = front::testing::capture_build(renderer(), front::testing::instance_build(out), "clipped");
    // The scans below run over 256 columns and would read past a narrower capture.
    ASSERT_EQ(capture.width, 256u);
    std::uint32_t inked = 0;
    std::uint32_t first_column = 256;
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
            const auto p = front::testing::pixel_at(capture, x, y);
            // Pure black counts as background; even a faint trace of colour counts as ink, so a
            // leak of one dim pixel fails.
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            ++inked;
            first_column = std::min(first_column, x);
            // The box covers 20 to 220 by 40 to 100 and the clip 60 to 180 by 50 to 250; their
            // overlap is 60 to 180 by 50 to 100, right and bottom edges excluded.
            const bool inside = x >= 60 && x < 180 && y >= 50 && y < 100;
            EXPECT_TRUE(inside) << "ink at (" << x << ", " << y << ")";
        }
    // Without this a blank capture would pass, since the loop checks only pixels that have ink.
    EXPECT_GT(inked, 200u);
    // Right aligned and wider than the box, the line is cut by the clip's left edge.
    EXPECT_EQ(first_column, 60u);

    // Unclipped and left aligned, the first ink is where the pen and the bitmap's xmin put it.
    FrontText plain = text_in("Hello", {37, 40, 200, 60}, 32.0f);
    // draw_text appends, so the clipped glyphs would otherwise show up in the second capture as
    // well.
    out.clear();
    ASSERT_TRUE(draw_text(atlas, out, plain, 1.0f).has_value());
    const auto second = front::testing::capture_build(renderer(), front::testing::instance_build(out), "plain");
    // 128 is 32 x 4 quarters at pixel scale 1.
    const front::GlyphEntry h = entry_of(atlas, "Hello", 0, FontChoice::InterRegular, 128);
    // Starts one past the last column, so a capture without bright ink fails the comparison below.
    std::uint32_t left = 256;
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            if (front::testing::pixel_at(second, x, y)[0] > 40) left = std::min(left, x);
    // Pen and bitmap both lie on whole pixels here: the box starts at 37, the scale is 1 and xmin
    // is an integer, so the column can be compared exactly.
    EXPECT_EQ(static_cast<std::int32_t>(left), 37 + h.xmin);
}

}  // namespace
}  // namespace qm::text
