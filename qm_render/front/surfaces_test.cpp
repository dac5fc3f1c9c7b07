// test-labels: glyphs
#include "qm_render/front/surfaces.hpp"

#include <gtest/gtest.h>

#include "qm_render/front/glyph_atlas.hpp"
#include "qm_render/front/palette.hpp"

namespace qm::front {
namespace {

struct Drawn {
    std::vector<VectorInstance> instances;
    std::vector<Rect> quiet;
};

// Both lists start empty, so the counts and indices in the tests belong to this one surface.
Drawn draw(const FrontSurface& surface, bool day) {
    Drawn d;
    push_surface(d.instances, d.quiet, surface, day);
    return d;
}

float kind(const VectorInstance& i) { return i.style[0]; }

// Sets a translucent fill, a border and a dash together, so a test can see which of them a shape
// keeps, changes or ignores. Width and height differ, so swapped sides would show.
FrontSurface panel(std::uint8_t shape) {
    FrontSurface s;
    s.rect = {10, 20, 200, 100};
    s.shape = shape;
    s.radius = 6;
    s.fill = {0.2f, 0.3f, 0.4f, 0.5f};
    s.border = {0.9f, 0.8f, 0.7f, 1.0f};
    s.border_width = 1.5f;
    s.dash = Point{4, 3};
    return s;
}

// Follows push_plain's choice of kind: shape 2 gives 10 on its own and 1 under a shadow, while
// shape 1 stays at 10.
TEST(FrontSurfaces, ShapeTwoIsRoundedWithDashesUntilItHasAShadow) {
    const Drawn bare = draw(panel(2), true);
    ASSERT_EQ(bare.instances.size(), 1u);
    EXPECT_EQ(kind(bare.instances[0]), 10.0f);
    EXPECT_EQ(bare.instances[0].uv, (std::array<float, 4>{4, 3, 0, 0}));
    EXPECT_EQ(bare.instances[0].style, (std::array<float, 4>{10, 6, 1.5f, 0}));
    EXPECT_EQ(bare.instances[0].color, panel(2).fill);  // alpha kept: only sheets are opaque

    FrontSurface shadowed = panel(2);
    // The blur of -2 is there to reach the clamp. The offset moves the shadow from (10, 20) to
    // (13, 25) and leaves its size alone.
    shadowed.shadow = SurfaceShadow{{0, 0, 0, 0.4f}, {3, 5}, -2};
    const Drawn chamfered = draw(shadowed, true);
    ASSERT_EQ(chamfered.instances.size(), 2u);
    EXPECT_EQ(kind(chamfered.instances[0]), 11.0f);
    EXPECT_EQ(chamfered.instances[0].rect, (Rect{13, 25, 200, 100}));
    EXPECT_EQ(chamfered.instances[0].style, (std::array<float, 4>{11, 6, 0, 0}));  // blur at least 0
    EXPECT_EQ(chamfered.instances[0].secondary, shadowed.shadow->colour);
    EXPECT_EQ(kind(chamfered.instances[1]), 1.0f);
    EXPECT_EQ(chamfered.instances[1].uv, (std::array<float, 4>{}));  // neither grain nor dashes

    // Shape 1 keeps its rounding and dashes under a shadow; negative dashes count as 0.
    FrontSurface rounded = shadowed;
    rounded.shape = 1;
    rounded.dash = Point{-1, 2};
    const Drawn kept = draw(rounded, true);
    ASSERT_EQ(kept.instances.size(), 2u);
    // The shadow was copied along with the panel and still comes first, so the body is at index 1.
    EXPECT_EQ(kind(kept.instances[1]), 10.0f);
    EXPECT_EQ(kept.instances[1].uv, (std::array<float, 4>{0, 2, 0, 0}));
    EXPECT_TRUE(kept.quiet.empty());
}

TEST(FrontSurfaces, SheetsAreOpaqueGrainedPaper) {
    FrontSurface sheet = panel(0);
    sheet.dash.reset();
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day);
        const Drawn d = draw(sheet, day);
        ASSERT_EQ(d.instances.size(), 1u);
        const VectorInstance& paper = d.instances[0];
        EXPECT_EQ(kind(paper), 1.0f);
        // The panel's fill has alpha 0.5; the sheet must raise it to 1 and leave the other
        // components as they are.
        EXPECT_EQ(paper.color, (Colour{0.2f, 0.3f, 0.4f, 1.0f}));
        EXPECT_EQ(paper.style, (std::array<float, 4>{1, 6, 1.5f, 0}));
        // For a plain sheet uv[0] is all that differs between day and night.
        EXPECT_EQ(paper.uv, (std::array<float, 4>{day ? 0.0f : 1.0f, 1, 0, 0}));
        ASSERT_EQ(d.quiet.size(), 1u);
        EXPECT_EQ(d.quiet[0], sheet.rect);
    }
}

// The indices below pin the order of the pushes in push_sheet, not only their number: moving one
// push shifts the indices of those after it.
TEST(FrontSurfaces, OrnateSheetsCarryTheirRulesTicksAndDiamonds) {
    FrontSurface sheet = panel(0);
    sheet.ornate = true;
    const auto [x, y, w, h] = sheet.rect;

    const Drawn day = draw(sheet, true);
    // paper, two rules, a diamond of four segments, three ticks
    ASSERT_EQ(day.instances.size(), 10u);
    EXPECT_EQ(day.instances[0].style, (std::array<float, 4>{1, 6, 0, 0}));  // no border by day
    EXPECT_EQ(day.instances[0].uv, (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ(day.instances[1].rect, (Rect{x, y + 1, x + w, y + 1}));
    EXPECT_EQ(day.instances[1].uv[0], 1.0f);  // butt caps
    EXPECT_EQ(day.instances[1].color, rgb255(10, 26, 42));
    EXPECT_EQ(day.instances[2].rect, (Rect{x, y + h - 1, x + w, y + h - 1}));
    // The diamond's first side runs from its top to its right corner: centre (188, 14) and half
    // diagonal 3.2 give (188, 10.8) to (191.2, 14). The expected values repeat the float steps of
    // the code, because the comparison is exact.
    EXPECT_EQ(day.instances[3].rect, (Rect{x + w - 22, y - 6 - 3.2f, x + w - 22 + 3.2f, y - 6}));
    EXPECT_EQ(day.instances[3].color, rgb255(0, 123, 167));
    // Ticks are at 7 to 9, after the paper (0), the rules (1 and 2) and the diamond's sides (3 to
    // 6).
    EXPECT_EQ(day.instances[7].rect, (Rect{x + w - 12, y - 8, x + w - 12, y - 3}));
    EXPECT_EQ(day.instances[9].rect, (Rect{x + w - 3, y - 8, x + w - 3, y - 3}));
    EXPECT_EQ(day.instances[9].style, (std::array<float, 4>{4, 0, 1, 0}));

    const Drawn night = draw(sheet, false);
    // shade, paper, four hairlines, tab, three diamonds
    ASSERT_EQ(night.instances.size(), 19u);
    EXPECT_EQ(night.instances[0].rect, (Rect{x + 2, y + 5, w, h}));
    EXPECT_EQ(night.instances[0].color, rgb255(5, 8, 16, 0.58f));
    EXPECT_EQ(night.instances[0].style, (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(night.instances[1].secondary, rgb255(184, 131, 47));
    EXPECT_EQ(night.instances[1].style, (std::array<float, 4>{1, 6, 1.5f, 0}));
    EXPECT_EQ(night.instances[1].uv, (std::array<float, 4>{0, 1, 0, 0}));  // as written: light paper
    EXPECT_EQ(night.instances[2].rect, (Rect{x + 6, y + 6, x + w - 6, y + 6}));
    // The fourth hairline goes from the last corner back to the first, which checks the wrap in (i
    // + 1) % 4.
    EXPECT_EQ(night.instances[5].rect, (Rect{x + 6, y + h - 6, x + 6, y + 6}));
    EXPECT_EQ(night.instances[5].style[2], 0.85f);
    EXPECT_EQ(night.instances[5].uv[0], 0.0f);  // round caps
    // Centred on x = 110, the tab spans 84 to 136.
    EXPECT_EQ(night.instances[6].rect, (Rect{x + w / 2 - 26, y - 6, 52, 12}));  // t = min(60, 52)
    EXPECT_EQ(night.instances[6].color, rgb255(17, 23, 38));
    EXPECT_EQ(night.instances[6].style, (std::array<float, 4>{1, 0, 1.1f, 0}));
    // The diamonds start at 7, 11 and 15 with four sides each, so index 18 is the last side of the
    // right-hand one.
    EXPECT_EQ(night.instances[7].rect, (Rect{x + w / 2, y - 3, x + w / 2 + 3, y}));
    EXPECT_EQ(night.instances[11].rect, (Rect{x + w / 2 - 14, y - 1.8f, x + w / 2 - 14 + 1.8f, y}));
    EXPECT_EQ(night.instances[18].color, rgb255(223, 180, 104));
    // The shade and the tab reach outside the sheet but add no quiet rectangles of their own.
    ASSERT_EQ(night.quiet.size(), 1u);
}

TEST(FrontSurfaces, APictureInsideATooThickBorderDrawsNothing) {
    FrontSurface framed = panel(1);
    framed.dash.reset();
    framed.rect = {0, 0, 40, 30};
    framed.radius = 10;
    framed.border_width = 4;
    // In order: the window in sheet texels, the turn and the alpha. Divided by the sheet's side of
    // 2048, 1024 becomes 0.5 and 128 becomes 0.0625.
    framed.picture = SurfacePicture{{1024, 512, 256, 128}, 0.5f, 0.75f};
    const Drawn d = draw(framed, true);
    ASSERT_EQ(d.instances.size(), 2u);
    const VectorInstance& picture = d.instances[1];
    EXPECT_EQ(kind(picture), 13.0f);
    // A border of 4 on both sides leaves 40 - 8 = 32 by 30 - 8 = 22, and the radius falls from 10
    // to 6.
    EXPECT_EQ(picture.rect, (Rect{4, 4, 32, 22}));
    EXPECT_EQ(picture.style, (std::array<float, 4>{13, 6, 0.5f, 0}));
    EXPECT_EQ(picture.color, (Colour{1, 1, 1, 0.75f}));
    EXPECT_EQ(picture.uv, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.0625f}));

    framed.border_width = 15;  // half the height: no room left
    EXPECT_EQ(draw(framed, true).instances.size(), 1u);
    // Now 40 - 60 and 30 - 60 are both negative. The clamp turns them into 0, so the picture is
    // left out again and only the body remains.
    framed.border_width = 30;
    EXPECT_EQ(draw(framed, true).instances.size(), 1u);
}

TEST(FrontSurfaces, NarrowDividersShowDotsBesideTheirDiamond) {
    // The shape keeps its default, which has to be 0 for push_surface to reach the divider branch.
    FrontSurface divider;
    divider.divider = true;
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day);
        // The centre is 106, so the gap would run from 97 to 115, past both ends of a divider
        // spanning 100 to 112. Each line therefore collapses onto its own end.
        divider.rect = {100, 50, 12, 0.5f};
        const Drawn narrow = draw(divider, day);
        ASSERT_EQ(narrow.instances.size(), 6u);
        const float cy = 50.25f;
        EXPECT_EQ(narrow.instances[0].rect, (Rect{100, cy, 100, cy}));
        EXPECT_EQ(narrow.instances[1].rect, (Rect{112, cy, 112, cy}));
        EXPECT_EQ(narrow.instances[0].style[2], 1.0f);  // at least 1 wide
        EXPECT_EQ(narrow.instances[0].uv[0], 0.0f);     // round: a dot
        EXPECT_EQ(narrow.instances[0].color, day ? rgb255(184, 131, 47) : rgb255(223, 180, 104));
        EXPECT_EQ(narrow.instances[2].rect, (Rect{106, cy - 3.8f, 106 + 3.8f, cy}));
        EXPECT_TRUE(narrow.quiet.empty());

        // With room to spare, the centre of 150 gives a gap from 141 to 159. The height of 3 is
        // above the minimum and becomes the line width.
        divider.rect = {100, 50, 100, 3};
        const Drawn wide = draw(divider, day);
        EXPECT_EQ(wide.instances[0].rect, (Rect{100, 51.5f, 141, 51.5f}));
        EXPECT_EQ(wide.instances[1].rect, (Rect{159, 51.5f, 200, 51.5f}));
        EXPECT_EQ(wide.instances[0].style[2], 3.0f);
    }
}

TEST(FrontSurfaces, JoinedSurfacesDrawOneOutlineWithTwoShadows) {
    FrontSurface joined = panel(1);
    joined.rect = {10, 10, 80, 30};
    joined.joined_box = Rect{60, 10, 100, 120};
    // Set only to show that a joined surface ignores it; panel has already set a dash for the same
    // purpose.
    joined.picture = SurfacePicture{};
    joined.shadow = SurfaceShadow{{0, 0, 0, 0.3f}, {0, 4}, 12};
    const Drawn d = draw(joined, false);
    ASSERT_EQ(d.instances.size(), 3u);  // no dash and no picture
    EXPECT_EQ(d.instances[0].rect, (Rect{10, 14, 80, 30}));
    // The shorter side is 30, so the radius is 15 and not the panel's 6, which the second shadow
    // keeps.
    EXPECT_EQ(d.instances[0].style, (std::array<float, 4>{11, 15, 12, 0}));  // the capsule's radius
    EXPECT_EQ(d.instances[1].rect, (Rect{60, 14, 100, 120}));
    EXPECT_EQ(d.instances[1].style, (std::array<float, 4>{11, 6, 12, 0}));
    EXPECT_EQ(d.instances[2].style, (std::array<float, 4>{15, 6, 1.5f, 0}));
    // The second box travels whole in uv while rect holds the first, so one instance describes
    // both.
    EXPECT_EQ(d.instances[2].uv, (std::array<float, 4>{60, 10, 100, 120}));
}

// Runs whole surfaces through build_frame instead of calling push_surface. The plain and the
// ornate sheet are the two expected in viewport[3], and their rectangles must come in surface
// order with no gap for the divider or the rounded panel between them.
TEST(FrontSurfaces, OnlySheetsQuietTheChartOfAFrame) {
    FrontFrame frame;
    frame.viewport = {800, 600};
    FrontSurface sheet = panel(0);
    FrontSurface divider = panel(0);
    divider.divider = true;
    divider.rect = {0, 300, 800, 2};
    FrontSurface rounded = panel(1);
    rounded.rect = {400, 400, 100, 100};
    FrontSurface ornate = panel(0);
    ornate.ornate = true;
    ornate.rect = {500, 20, 200, 100};
    frame.surfaces = {sheet, divider, rounded, ornate};
    DrawState state;
    GlyphAtlas atlas = GlyphAtlas::create().value();
    BuildContext context;
    context.atlas = &atlas;
    auto built = build_frame(state, frame, context);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->uniforms.viewport[3], 2.0f);
    EXPECT_EQ(built->uniforms.quiet[0], sheet.rect);
    EXPECT_EQ(built->uniforms.quiet[1], ornate.rect);
}

}  // namespace
}  // namespace qm::front
