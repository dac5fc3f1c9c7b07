// test-labels: glyphs
#include "qm_render/front/text_layer.hpp"

#include <gtest/gtest.h>

#include "qm_render/front/palette.hpp"
#include "qm_render/front/text_draw.hpp"

namespace qm::front {
namespace {

FrontText text_at(Rect rect, Colour colour) {
    FrontText text;
    text.text = "Quillmoor";
    text.rect = rect;
    text.colour = colour;
    text.size = 18;
    return text;
}

// Each case runs one colour and position through free_text_ink. The panel spans x 100 to 400 and y
// 100 to 300, so a text at x 500 is outside, and one from 350 to 450 crosses the edge and is
// lifted like an outside one. The 0.7 case checks that alpha survives, and the last case, one step
// off in red, that only exact inks are lifted.
TEST(FrontTexts, TheLiveSkyLiftsDarkInksOutsidePanelsOnly) {
    FrontFrame frame;
    frame.viewport = {800, 600};
    frame.live_sky = true;
    FrontSurface panel;
    panel.shape = 1;
    panel.rect = {100, 100, 300, 200};
    frame.surfaces.push_back(panel);
    struct Case {
        const char* name;
        Rect rect;
        Colour colour;
        Colour expected;
    };
    const Case cases[] = {
        {"ink outside", {500, 100, 100, 30}, rgb255(10, 26, 42, 0.7f), rgb255(245, 237, 227, 0.7f)},
        {"slate outside", {500, 100, 100, 30}, rgb255(61, 78, 96), rgb255(208, 193, 181)},
        {"blue slate outside", {500, 100, 100, 30}, rgb255(63, 83, 97), rgb255(208, 193, 181)},
        {"ink inside the panel", {120, 120, 100, 30}, rgb255(10, 26, 42), rgb255(10, 26, 42)},
        {"ink across the panel's edge", {350, 120, 100, 30}, rgb255(10, 26, 42), rgb255(245, 237, 227)},
        {"another colour", {500, 100, 100, 30}, rgb255(11, 26, 42), rgb255(11, 26, 42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(free_text_ink(frame, text_at(c.rect, c.colour)), c.expected);
    }
    // With the live sky off, the same dark ink outside the panel stays as it is.
    frame.live_sky = false;
    EXPECT_EQ(free_text_ink(frame, text_at({500, 100, 100, 30}, rgb255(10, 26, 42))), rgb255(10, 26, 42));

    // Lifted first, then inked for a control beneath: the lifted ink is not one it changes.
    frame.live_sky = true;
    // The button spans 480 to 680 by 90 to 150, so it lies under the whole text at 500 to 600 by
    // 100 to 130.
    FrontControl button;
    button.rect = {480, 90, 200, 60};
    frame.controls.push_back(button);
    frame.day = true;
    EXPECT_EQ(free_text_ink(frame, text_at({500, 100, 100, 30}, rgb255(10, 26, 42))), rgb255(245, 237, 227));
    // This light ink is one the control step does change by day, which shows that the button is in
    // effect and the line above did not pass for lack of it.
    EXPECT_EQ(free_text_ink(frame, text_at({500, 100, 100, 30}, rgb255(245, 240, 234))), rgb255(10, 26, 42));
}

// With one text in the frame, the first half of the instances is the shadow and the second half
// the text, glyph for glyph in the same order.
TEST(FrontTexts, AShadowCopyIsDrawnFirstOnePixelLower) {
    GlyphAtlas atlas = GlyphAtlas::create().value();
    FrontFrame frame;
    frame.viewport = {800, 600};
    FrontText text = text_at({50, 60, 300, 40}, {1, 1, 1, 0.5f});
    text.shadow = Colour{0, 0, 0, 0.8f};
    // The clip ends at 70.5, inside the text's rect of 60 to 100, so the clip's own shift is
    // tested too.
    text.clip = Rect{0, 0, 800, 70.5f};
    frame.texts.push_back(text);
    std::vector<VectorInstance> out;
    std::vector<Rect> quiet;
    ASSERT_TRUE(push_texts(out, quiet, frame, atlas, 1.0f).has_value());
    ASSERT_EQ(out.size() % 2, 0u);
    const std::size_t n = out.size() / 2;
    ASSERT_GT(n, 0u);
    for (std::size_t i = 0; i < n; ++i) {
        const VectorInstance& shadow = out[i];
        const VectorInstance& glyph = out[n + i];
        // Shadow alpha 0.8 times text alpha 0.5.
        EXPECT_EQ(shadow.color, (Colour{0, 0, 0, 0.4f}));
        EXPECT_EQ(glyph.color, text.colour);
        EXPECT_FLOAT_EQ(shadow.rect[0], glyph.rect[0]);
        EXPECT_FLOAT_EQ(shadow.rect[1], glyph.rect[1] + 1);
        // The clip grows with it, so the copy is cut one pixel lower.
        EXPECT_LE(glyph.rect[1] + glyph.rect[3], 70.5f);
        EXPECT_LE(shadow.rect[1] + shadow.rect[3], 71.5f);
    }
    // The quiet box is the text's own glyph box, grown by 3.
    const auto bounds = text::instance_bounds(out, n);
    // One box for the pair: the shadow adds none of its own.
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0], (Rect{(*bounds)[0] - 3, (*bounds)[1] - 3, (*bounds)[2] + 6, (*bounds)[3] + 6}));
}

// Spaces alone, and a rect of zero width, both succeed without drawing, so there are no bounds to
// grow into a quiet box.
TEST(FrontTexts, TextsWithoutGlyphsAddNoQuietBox) {
    GlyphAtlas atlas = GlyphAtlas::create().value();
    FrontFrame frame;
    frame.viewport = {800, 600};
    frame.texts = {text_at({10, 10, 100, 30}, {1, 1, 1, 1}), text_at({10, 10, 100, 30}, {1, 1, 1, 1})};
    frame.texts[0].text = "   ";
    frame.texts[1].rect = {10, 10, 0, 30};
    std::vector<VectorInstance> out;
    std::vector<Rect> quiet;
    ASSERT_TRUE(push_texts(out, quiet, frame, atlas, 1.0f).has_value());
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(quiet.empty());
}

// The panel ends at x 200. A caption starting at 199 shares one unit with it and is dropped; one
// starting at 200 only touches and stays.
TEST(FrontTexts, CaptionsUnderASurfaceAreLeftOut) {
    GlyphAtlas atlas = GlyphAtlas::create().value();
    FrontSurface panel;
    panel.shape = 1;
    panel.rect = {100, 100, 100, 100};
    const std::vector<FrontSurface> surfaces{panel};
    std::vector<FrontText> captions{text_at({10, 10, 80, 30}, {1, 1, 1, 1}),      // clear of it
                                    text_at({199, 150, 80, 30}, {1, 1, 1, 1}),    // overlapping
                                    text_at({200, 150, 80, 30}, {1, 1, 1, 1})};   // touching only
    std::vector<VectorInstance> out;
    std::vector<Rect> quiet;
    ASSERT_TRUE(push_captions(out, quiet, captions, surfaces, atlas, 1.0f).has_value());
    ASSERT_EQ(quiet.size(), 2u);
    // Drawing the first and third captions directly gives the reference, so the kept ones must
    // match in content and order.
    std::vector<VectorInstance> expected;
    ASSERT_TRUE(text::draw_text(atlas, expected, captions[0], 1.0f).has_value());
    ASSERT_TRUE(text::draw_text(atlas, expected, captions[2], 1.0f).has_value());
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace qm::front
