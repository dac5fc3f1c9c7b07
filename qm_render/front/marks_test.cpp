// test-labels: icons
#include "qm_render/front/marks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_render/front/cursor.hpp"
#include "qm_render/front/cursor_layer.hpp"
#include "qm_render/front/icons.hpp"
#include "qm_render/front/palette.hpp"

namespace qm::front {
namespace {

constexpr Colour kInk = rgb255(10, 26, 42);
constexpr float kPi = 3.14159265f;

FrontMark mark(std::uint8_t kind, Point position, float size, float angle = 0.0f) {
    FrontMark m;
    m.kind = kind;
    m.position = position;
    m.size = size;
    m.angle = angle;
    m.colour = kInk;
    return m;
}

// Starts from an empty list, so the size of the result is the instance count of this one mark.
std::vector<VectorInstance> drawn(const FrontMark& m) {
    std::vector<VectorInstance> out;
    push_mark(out, m);
    return out;
}

// The minus runs from (5, 12) to (19, 12) in its 24-unit box. At size 48 a unit is 2 pixels, so x
// goes to 100 + 10 and 100 + 38, and y to 200 + 24. Exact comparison works because an angle of 0
// has a cosine of 1 and a sine of 0.
TEST(FigureMarks, AMinusIsOneStrokeScaledAndMoved) {
    const auto out = drawn(mark(24, {100, 200}, 48));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rect, (std::array<float, 4>{110, 224, 138, 224}));
    // The third entry is the stroke width, 1.7 * 2.
    EXPECT_EQ(out[0].style, (std::array<float, 4>{4, 0, 3.4f, 0}));
    EXPECT_EQ(out[0].color, kInk);
    EXPECT_EQ(out[0].secondary, kInk);
    EXPECT_EQ(out[0].uv, (std::array<float, 4>{}));  // round caps
    // One instance a segment, the width 1.7 a unit of the box.
    EXPECT_EQ(drawn(mark(92, {0, 0}, 24)).size(), 72u);
    // Half a pixel to the unit here, so 1.7 becomes 0.85.
    EXPECT_FLOAT_EQ(drawn(mark(74, {0, 0}, 12))[0].style[2], 0.85f);
}

TEST(FigureMarks, TheTurnIsAboutTheBoxCentre) {
    // Kind 34 points down; turned by pi its head is at the top, still in the box.
    const auto down = drawn(mark(34, {50, 50}, 24));
    // kPi is a rounded pi, so the turned points are compared with a tolerance.
    const auto up = drawn(mark(34, {50, 50}, 24, kPi));
    ASSERT_EQ(up.size(), 3u);
    // A stroke's rect holds its two end points, so entry 3 is the y of the second one: 50 + 19.
    // The half turn takes 19 to 24 - 19 = 5, hence 55 below.
    EXPECT_NEAR(down[0].rect[3], 69, 1e-4f);  // the shaft's lower end
    EXPECT_NEAR(up[0].rect[3], 55, 1e-4f);    // now its upper end
    // Both head strokes start at the point and end at a barb. The barbs are at y 14 in the box,
    // which the half turn takes to 10.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_NEAR(up[i].rect[1], 55, 1e-4f);  // the head's point
        EXPECT_NEAR(up[i].rect[3], 60, 1e-4f);  // its barbs below
        EXPECT_NEAR(down[i].rect[3], 64, 1e-4f);
    }
    // A quarter turn takes a point right of the centre to below it.
    const auto minus = drawn(mark(24, {0, 0}, 24, kPi / 2));
    // The ends (5, 12) and (19, 12) become (12, 5) and (12, 19), so a positive angle turns
    // clockwise on the screen.
    EXPECT_NEAR(minus[0].rect[0], 12, 1e-4f);
    EXPECT_NEAR(minus[0].rect[1], 5, 1e-4f);
    EXPECT_NEAR(minus[0].rect[3], 19, 1e-4f);
}

TEST(FigureMarks, TrianglesAreFilledAndIgnoreTheAngle) {
    struct Case {
        std::uint8_t kind;
        std::array<float, 2> tip;
    };
    // The tips are unit vectors with y down, so the upward triangle has -1.
    const Case cases[] = {{97, {0, -1}}, {98, {1, 0}}, {99, {0, 1}}, {100, {-1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        for (const float angle : {0.0f, kPi / 2}) {
            const auto out = drawn(mark(c.kind, {10, 20}, 24, angle));
            ASSERT_EQ(out.size(), 1u);
            // A triangle's rect is its corner and its size, not two end points as for a stroke.
            EXPECT_EQ(out[0].rect, (std::array<float, 4>{10, 20, 24, 24}));
            EXPECT_EQ(out[0].style, (std::array<float, 4>{12, c.tip[0], c.tip[1], 0}));
            EXPECT_EQ(out[0].color, kInk);
        }
    }
    // Past the last kind there is nothing to draw.
    for (const std::uint8_t kind : {101, 200, 255}) EXPECT_TRUE(drawn(mark(kind, {0, 0}, 24)).empty()) << int(kind);
}

// The cursor layer.

class CursorLayer : public ::testing::Test {
protected:
    // The frame and the list are new on each call but the atlas is the fixture's, so rasters made
    // by one draw are still there for the next draw of the same test. GoogleTest builds a new
    // fixture for every test, which gives each one its own atlas.
    std::vector<VectorInstance> draw(const FrontCursor& c, float scale = 1.0f) {
        FrontFrame frame;
        frame.viewport = {800, 600};
        frame.cursor = c;
        std::vector<VectorInstance> out;
        auto done = push_cursor(out, frame, atlas_, scale);
        EXPECT_TRUE(done.has_value()) << done.error();
        return out;
    }
    GlyphAtlas atlas_ = GlyphAtlas::create().value();
};

FrontCursor cursor_of(std::uint8_t kind, std::uint8_t badge = 0, float size = 32, Point at = {100, 100}) {
    FrontCursor c;
    c.kind = kind;
    c.badge = badge;
    c.size = size;
    c.position = at;
    c.outline = rgb255(255, 255, 255);
    c.fill = kInk;
    return c;
}

// At size 32 a cursor unit is one pixel. The hot spot is 7 and 6 pixels into the mask, which puts
// the corner at 93, 94 for a pointer at 100, 100. The mask is 36 wide for a size of 32.
TEST_F(CursorLayer, ThreeMasksAtTheHotSpotInTheirInks) {
    const auto out = draw(cursor_of(1, 2));
    ASSERT_EQ(out.size(), 3u);
    const auto& masks = atlas_.cursors.at(CursorKey{1, 2, 32});
    const std::array<Colour, 3> inks{rgb255(255, 255, 255), kInk, rgb255(217, 122, 102)};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].rect, (std::array<float, 4>{93, 94, 36, 36}));
        EXPECT_EQ(out[i].style, (std::array<float, 4>{7, 0, 0, 0}));
        EXPECT_EQ(out[i].color, inks[i]);
        // The uv is the mask's corner and size as fractions of a 2048-texel atlas side.
        EXPECT_EQ(out[i].uv, (std::array<float, 4>{masks[i].position.x / 2048.0f, masks[i].position.y / 2048.0f,
                                                   36 / 2048.0f, 36 / 2048.0f}));
        EXPECT_EQ(masks[i].width, 36u);
    }
    // The masks in the atlas are the rasteriser's, outline, fill and accent in that order.
    const cursor::LayerMasks layers = cursor::rasterise(1, 2, 32);
    // Every fifth texel is compared, an 8 by 8 grid over each mask, which is enough to show a mask
    // that is swapped or shifted.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::uint32_t y = 0; y < 36; y += 5)
            for (std::uint32_t x = 0; x < 36; x += 5)
                ASSERT_EQ(atlas_.texel(masks[i].position.x + x, masks[i].position.y + y), layers.masks[i][y * 36 + x]);

    // Kinds without a badge have a clear accent; the centred kinds sit on their centre.
    const auto beam = draw(cursor_of(6, 4, 32, {100.4f, 100}));
    EXPECT_EQ(beam[2].color, (Colour{0, 0, 0, 0}));
    // Half of 36 is 18, so x is 100.4 - 18 = 82.4, placed on the whole pixel 82.
    EXPECT_EQ(beam[0].rect, (std::array<float, 4>{82, 82, 36, 36}));
}

TEST_F(CursorLayer, SizesAreClampedAndPlacedInDevicePixels) {
    struct Case {
        float size;
        float scale;
        std::uint16_t pixels;
        float side;  // logical pixels
    };
    // The pixel size is size times scale, held to 12..256, and NaN ends at the lower limit. The
    // mask side is 36/32 of that in whole pixels: 12 gives 13.5 and so 14, 30 gives 33.75 and so
    // 34. Dividing by the scale brings it back to logical pixels.
    const Case cases[] = {
        {8, 1, 12, 14}, {300, 1, 256, 288}, {32, 2, 64, 36}, {20, 1.5f, 30, 34.0f / 1.5f}, {NAN, 1, 12, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " at " << c.scale);
        EXPECT_EQ(cursor_pixel_size(c.size, c.scale), c.pixels);
        const auto out = draw(cursor_of(2, 0, c.size), c.scale);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_FLOAT_EQ(out[0].rect[2], c.side);
        EXPECT_TRUE(atlas_.cursors.contains(CursorKey{2, 0, c.pixels}));
    }
    // At scale 2 the hot spot of 14, 12 device pixels is rounded in device pixels.
    const auto sharp = draw(cursor_of(2, 0, 32, {100.3f, 100.3f}), 2);
    // 100.3 * 2 - 14 = 186.6 rounds to 187, which is 93.5 logical pixels. In y, 200.6 - 12 = 188.6
    // rounds to 189, which is 94.5.
    EXPECT_FLOAT_EQ(sharp[0].rect[0], 93.5f);
    EXPECT_FLOAT_EQ(sharp[0].rect[1], 94.5f);
}

TEST_F(CursorLayer, RastersAreKeptByStyleAndSize) {
    draw(cursor_of(2, 3));
    // The packing position stands in for "something was inserted": if it has not moved after the
    // second draw, the first raster was used again.
    const std::uint32_t after_first = atlas_.cursor_x();
    draw(cursor_of(2, 5, 32, {10, 10}));  // the badge is not part of kind 2's key
    EXPECT_EQ(atlas_.cursor_x(), after_first);
    EXPECT_EQ(atlas_.cursors.size(), 1u);
    draw(cursor_of(1, 3));
    draw(cursor_of(1, 5));
    // One entry for kind 2 and two for kind 1, whose badge does count in the key.
    EXPECT_EQ(atlas_.cursors.size(), 3u);
    // A badge that is not one draws none and shares one entry.
    const auto odd = draw(cursor_of(1, 11));
    draw(cursor_of(1, 99));
    EXPECT_EQ(atlas_.cursors.size(), 4u);
    EXPECT_EQ(odd[2].color, (Colour{0, 0, 0, 0}));
    // Emptying the atlas forgets them.
    atlas_.reset();
    EXPECT_TRUE(atlas_.cursors.empty());
}

TEST_F(CursorLayer, NoCursorOrAKindThatIsNoneDrawsNothing) {
    // A kind that is not drawn must not leave an entry in the cache either.
    for (const int kind : {4, 7, int{kNoCursor}}) EXPECT_TRUE(draw(cursor_of(static_cast<std::uint8_t>(kind))).empty()) << kind;
    EXPECT_TRUE(atlas_.cursors.empty());
    FrontFrame frame;
    frame.viewport = {800, 600};
    std::vector<VectorInstance> out;
    // A frame whose cursor was never set is a success with no output, not an error.
    EXPECT_TRUE(push_cursor(out, frame, atlas_, 1).has_value());
    EXPECT_TRUE(out.empty());
}

TEST_F(CursorLayer, AFullAtlasFailsAndKeepsWhatItPlaced) {
    // A 2000 by 2000 block leaves strips of 48 texels in the 2048 atlas. Size 300 is clamped to
    // 256, whose masks are 288 wide, so they cannot fit.
    const std::vector<std::uint8_t> big(std::size_t{2000} * 2000, 0);
    ASSERT_TRUE(atlas_.insert(2000, 2000, big).has_value());
    FrontFrame frame;
    frame.viewport = {800, 600};
    frame.cursor = cursor_of(2, 0, 300);
    std::vector<VectorInstance> out;
    const auto done = push_cursor(out, frame, atlas_, 1);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), kAtlasFull);
    // A failed call adds no instances and no cache entry, so a later lookup cannot find a
    // half-made cursor.
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(atlas_.cursors.empty());
}

// The layer order comes from build_frame, not from the order in which the frame is filled: the
// line is added first here and still comes after the marks.
TEST(FrameLayers, MarksDrawAfterControlsAndTheCursorLast) {
    GlyphAtlas atlas = GlyphAtlas::create().value();
    FrontFrame frame;
    frame.viewport = {400, 300};
    frame.clock = 0.0;
    FrontLine over;
    over.from = {1, 1};
    over.to = {2, 2};
    over.colour = {1, 0, 0, 1};
    frame.over_lines.push_back(over);
    frame.marks.push_back(mark(23, {10, 10}, 24));
    frame.marks.push_back(mark(150, {10, 10}, 24));
    frame.marks.push_back(mark(98, {40, 10}, 24));
    frame.cursor = cursor_of(0, 1);
    DrawState state;
    BuildContext context;
    context.atlas = &atlas;
    const auto build = build_frame(state, frame, context);
    ASSERT_TRUE(build.has_value()) << build.error();
    const auto& i = build->instances;
    // Two strokes for the plus, none for kind 150, one triangle, one line, then the three cursor
    // masks.
    ASSERT_EQ(i.size(), 2u + 1u + 1u + 3u);
    EXPECT_EQ(i[0].style[0], 4.0f);
    EXPECT_EQ(i[0].color, kInk);
    EXPECT_EQ(i[2].style[0], 12.0f);
    EXPECT_EQ(i[3].color, over.colour);
    for (std::size_t k = 4; k < 7; ++k) EXPECT_EQ(i[k].style[0], 7.0f);
    // The accent is the last of the three masks, so the final instance has the badge's colour.
    EXPECT_EQ(i[6].color, rgb255(232, 168, 82));
}

}  // namespace
}  // namespace qm::front
