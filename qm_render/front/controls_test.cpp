// test-labels: glyphs gpu
#include "qm_render/front/controls.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_render/front/apple_logo.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/front/text_draw.hpp"

namespace qm::front {
namespace {

// The palette constants in controls.cpp have internal linkage, so they are repeated here; a change
// of palette has to be made in both places.
constexpr Colour kTeal = rgb255(0, 123, 167);
constexpr Colour kPaleGold = rgb255(223, 180, 104);
constexpr Colour kIronGall = rgb255(10, 26, 42);
constexpr Colour kLinen = rgb255(245, 240, 234);

// What one push_control call appended. Tests address instances by index, so they depend on the
// order of its pushes as well as on the values.
struct Drawn {
    std::vector<VectorInstance> instances;
    std::vector<Rect> quiet;
};

// One atlas serves all draws of a test, so glyphs and logo masks put in by an earlier draw are
// still there for a later one.
class FrontControls : public ::testing::Test {
protected:
    Drawn draw(const FrontFrame& frame, const FrontControl& control, float scale = 1.0f) {
        Drawn d;
        auto done = push_control(d.instances, d.quiet, frame, control, atlas_, scale);
        // ASSERT_TRUE would not compile in a function that returns a value, so a failed draw is
        // reported and the test goes on with whatever was appended.
        EXPECT_TRUE(done.has_value()) << done.error();
        return d;
    }
    GlyphAtlas atlas_ = GlyphAtlas::create().value();
};

// The default rect has its right edge at 300, its bottom at 140 and its middle at 120; most
// literal coordinates in the tests follow from these.
FrontControl control(std::uint8_t kind, std::string label = "Label", Rect rect = {100, 100, 200, 40}) {
    FrontControl c;
    c.kind = kind;
    c.label = std::move(label);
    c.rect = rect;
    c.size = 16;
    return c;
}

FrontFrame frame_of(bool day) {
    FrontFrame frame;
    frame.viewport = {800, 600};
    frame.day = day;
    return frame;
}

// Kind 7 covers label glyphs and the Apple logo, and 4 covers line segments. The drawing order is
// kept, so the first result for 7 is the first glyph, or the logo on an Apple button.
std::vector<VectorInstance> of_kind(const Drawn& d, float kind) {
    std::vector<VectorInstance> out;
    for (const VectorInstance& i : d.instances)
        if (i.style[0] == kind) out.push_back(i);
    return out;
}

// The frame is in the day palette throughout, so the night inks seen first come from the live sky
// alone.
TEST_F(FrontControls, ALinkOnTheLiveSkyIsInkedAsOnDarkGround) {
    FrontFrame frame = frame_of(true);
    frame.live_sky = true;
    FrontControl link = control(2);
    link.hovered = true;
    const Drawn sky = draw(frame, link);
    // No surface, no quiet box of its own; an underline and a label in the ink column.
    ASSERT_FALSE(sky.instances.empty());
    EXPECT_EQ(sky.instances[0].style[0], 4.0f);
    EXPECT_EQ(sky.instances[0].color, kPaleGold);
    // A segment stores its two end points in the rect, not a size: from 100 + 10 to 300 - 10, at
    // 140 - 2.
    EXPECT_EQ(sky.instances[0].rect, (Rect{110, 138, 290, 138}));
    EXPECT_EQ(sky.instances[0].style[2], 1.5f);
    const auto glyphs = of_kind(sky, 7);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs[0].color, kLinen);
    ASSERT_EQ(sky.quiet.size(), 1u);  // around the label's glyphs only
    // Starts at 1 to leave out the underline, so the quiet rect is compared with the glyph bounds
    // plus 3 on each side.
    const auto bounds = text::instance_bounds(sky.instances, 1);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(sky.quiet[0], (Rect{(*bounds)[0] - 3, (*bounds)[1] - 3, (*bounds)[2] + 6, (*bounds)[3] + 6}));

    // Within half a pixel of a surface it is paper again.
    FrontSurface panel;
    panel.shape = 1;
    // Smaller than the link on every side, yet within tolerance: the left edge reaches 100.4 - 0.5
    // = 99.9 and the right one 299.8 + 0.5 = 300.3.
    panel.rect = {100.4f, 100.4f, 199.4f, 39.4f};
    frame.surfaces.push_back(panel);
    const Drawn on_panel = draw(frame, link);
    EXPECT_EQ(on_panel.instances[0].color, kTeal);
    EXPECT_EQ(of_kind(on_panel, 7)[0].color, kIronGall);
    // Now the left edge reaches just 100.1, past the link's 100, and that one side is enough to
    // put the link back on the sky.
    frame.surfaces[0].rect = {100.6f, 100, 200, 40};
    EXPECT_EQ(of_kind(draw(frame, link), 7)[0].color, kLinen);
    // Off the live sky the day palette holds.
    frame.live_sky = false;
    EXPECT_EQ(of_kind(draw(frame, link), 7)[0].color, kIronGall);
}

// Runs every mix of palette, television and single state, since focus, hover and disabled each set
// a border in the Look that a primary must not show.
TEST_F(FrontControls, APrimaryButtonNeverShowsABorder) {
    for (const bool day : {true, false})
        for (const bool tv : {false, true})
            for (int state = 0; state < 5; ++state) {
                SCOPED_TRACE(::testing::Message() << "day " << day << " tv " << tv << " state " << state);
                FrontFrame frame = frame_of(day);
                frame.tv = tv;
                FrontControl primary = control(1);
                primary.focused = state == 1;
                primary.hovered = state == 2;
                primary.selected = state == 3;
                primary.disabled = state == 4;
                const Drawn d = draw(frame, primary);
                ASSERT_FALSE(d.instances.empty());
                EXPECT_EQ(d.instances[0].rect, primary.rect);
                // The third number is the border width. It must be 0 even when focused, where the
                // Look itself holds 1.5 or 3.
                EXPECT_EQ(d.instances[0].style, (std::array<float, 4>{8, 0, 0, 0}));
                // No underline either; only a focus mark may follow.
                for (const VectorInstance& i : d.instances) {
                    if (i.style[0] == 4.0f) {
                        // An underline would start at y 139. The focus diamonds are segments too,
                        // but they stay within 2.5 of the middle at 120, so they pass.
                        EXPECT_NE(i.rect[1], primary.rect[1] + primary.rect[3] - 1);
                    }
                }
            }
    // Its fill and label by state.
    FrontControl primary = control(1);
    EXPECT_EQ(draw(frame_of(true), primary).instances[0].color, kIronGall);
    EXPECT_EQ(of_kind(draw(frame_of(true), primary), 7)[0].color, rgb255(248, 244, 238));
    primary.hovered = true;
    EXPECT_EQ(draw(frame_of(false), primary).instances[0].color, rgb255(255, 253, 249));
    // Hovered is still set, so this also checks that selected takes precedence.
    primary.selected = true;
    EXPECT_EQ(draw(frame_of(false), primary).instances[0].color, rgb255(223, 216, 204));
}

TEST_F(FrontControls, ButtonsTakeTheirStatesFromThePalette) {
    struct Case {
        const char* name;
        bool day;
        bool light;
        bool focused;
        bool hovered;
        bool disabled;
        Colour fill;
        Colour border;
        float border_width;
    };
    // The light control at night has its own fill, a little darker than the day one, but shares
    // the day border.
    const Case cases[] = {
        {"day idle", true, false, false, false, false, rgb255(240, 235, 226), rgb255(10, 26, 42, 0.36f), 1.0f},
        {"night light idle", false, true, false, false, false, rgb255(236, 230, 220), rgb255(10, 26, 42, 0.36f), 1.0f},
        {"day hovered", true, false, false, true, false, rgb255(230, 238, 242), kTeal, 1.0f},
        {"day focused", true, false, true, false, false, rgb255(240, 235, 226), kTeal, 1.5f},
        {"day disabled", true, false, false, false, true, rgb255(240, 235, 226), rgb255(10, 26, 42, 0.2f), 1.0f},
        {"night idle", false, false, false, false, false, rgb255(26, 35, 56), rgb255(223, 180, 104, 0.55f), 1.0f},
        {"night hovered", false, false, false, true, false, rgb255(36, 48, 75), kPaleGold, 1.0f},
        {"night disabled", false, false, false, false, true, rgb255(26, 35, 56), rgb255(81.6f, 91.8f, 107.1f, 0.5f), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontControl button = control(0);
        button.light = c.light;
        button.focused = c.focused;
        button.hovered = c.hovered;
        button.disabled = c.disabled;
        const Drawn d = draw(frame_of(c.day), button);
        // These frames are not for television, so a focused border is 1.5 wide and not 3.
        EXPECT_EQ(d.instances[0].style, (std::array<float, 4>{1, 0, c.border_width, 0}));
        EXPECT_EQ(d.instances[0].color, c.fill);
        EXPECT_EQ(d.instances[0].secondary, c.border);
        EXPECT_EQ(d.quiet, (std::vector<Rect>{button.rect}));
        // Focused or hovered: an underline in the focus ink; focused: two diamonds beside.
        const bool lit = c.focused || c.hovered;
        // Compared with `lit` so that it checks both ways: when neither flag is set, instance 1 is
        // the first glyph of the label and the left side must be false.
        EXPECT_EQ(d.instances[1].style[0] == 4.0f && d.instances[1].rect[1] == 139.0f, lit);
        if (c.focused) {
            // Instances 2 to 5 are the left diamond and 6 to 9 the right one. Their centres lie 6
            // outside the button, at 94 and 306, and the first side runs from the top corner to
            // the right one.
            EXPECT_EQ(d.instances[2].rect, (Rect{94, 117.5f, 96.5f, 120}));
            EXPECT_EQ(d.instances[6].rect, (Rect{306, 117.5f, 308.5f, 120}));
        }
    }
}

TEST_F(FrontControls, DayTextFieldsHaveARuleInsteadOfABorder) {
    FrontControl field = control(3, "name");
    const Drawn idle = draw(frame_of(true), field);
    EXPECT_EQ(idle.instances[0].style, (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(idle.instances[0].color, rgb255(248, 244, 238));
    // The rule lies 1 above the bottom edge at 140 and spans the full width.
    EXPECT_EQ(idle.instances[1].rect, (Rect{100, 139, 300, 139}));
    EXPECT_EQ(idle.instances[1].style[2], 1.4f);
    EXPECT_EQ(idle.instances[1].color, rgb255(10, 26, 42, 0.55f));
    // Both flags stay set to the end of the test, and the pale gold border of the night field
    // comes from the hover.
    field.hovered = true;
    field.selected = true;
    const Drawn lit = draw(frame_of(true), field);
    EXPECT_EQ(lit.instances[0].color, rgb255(226, 219, 208));
    EXPECT_EQ(lit.instances[1].style[2], 2.2f);
    EXPECT_EQ(lit.instances[1].color, kTeal);
    // With hover alone there are no focus diamonds, so instance 2 should be the first glyph.
    EXPECT_NE(lit.instances[2].style[0], 4.0f);  // no button underline besides
    // At night it is an ordinary bordered box.
    EXPECT_EQ(draw(frame_of(false), field).instances[0].secondary, kPaleGold);
}

TEST_F(FrontControls, ACaretInsideAMultiByteCharacterStandsAtTheStart) {
    // Five bytes for three characters, so the caret may stand at 0, 2, 3 or 5.
    const std::string label = "\xc3\xa9t\xc3\xa9";  // "été"
    FrontControl field = control(3, label);
    field.focused = true;
    const float x0 = 114.0f;  // x + 14
    // The caret is the last thing push_control appends, so back() finds it however many glyphs the
    // label has.
    const auto caret_x = [&](std::size_t caret) {
        field.caret = caret;
        const Drawn d = draw(frame_of(true), field);
        return d.instances.back().rect[0];
    };
    EXPECT_EQ(caret_x(1), x0);  // inside the first é
    EXPECT_EQ(caret_x(0), x0);
    EXPECT_EQ(caret_x(99), x0);  // past the end
    EXPECT_FLOAT_EQ(caret_x(2), x0 + text::measure_width("\xc3\xa9", 16, text::FontChoice::InterRegular, 0));
    // The caret equals the label's size here, which is still valid. It stays at 5 for the draw
    // below.
    EXPECT_FLOAT_EQ(caret_x(5), x0 + text::measure_width(label, 16, text::FontChoice::InterRegular, 0));
    const Drawn d = draw(frame_of(true), field);
    EXPECT_EQ(d.instances.back().color, kTeal);
    EXPECT_EQ(d.instances.back().style, (std::array<float, 4>{4, 0, 1.5f, 0}));
    // The line is 21.6 high, so it starts at 100 + 18.4 / 2 = 109.2 and the caret runs from 111.2
    // to 128.2.
    const float top = 100 + (40 - 1.35f * 16) / 2;
    EXPECT_FLOAT_EQ(d.instances.back().rect[1], top + 2);
    EXPECT_FLOAT_EQ(d.instances.back().rect[3], top + 16 + 3);
}

TEST_F(FrontControls, ALongFieldScrollsToKeepTheCaretInView) {
    const std::string label = "someone.with.a.long.name@example.org";
    FrontControl field = control(3, label, {100, 100, 120, 40});
    field.focused = true;
    field.select_all = true;
    field.caret = label.size();
    // The field's inner width, 92: the padding of 14 on the left and the margin of 14 on the right
    // come off 120.
    const float room = 120 - 14 - 14;
    const float width = text::measure_width(label, 16, text::FontChoice::InterRegular, 0);
    const float scroll = width + 3 - room;
    const Drawn d = draw(frame_of(true), field);
    // The selection covers what shows of the label, in its own colour with a focus-ink border.
    // surface, rule, two focus diamonds, then the selection
    const VectorInstance& selection = d.instances[10];
    // Index 10 follows the surface, the rule and two diamonds of four segments each.
    EXPECT_EQ(selection.style, (std::array<float, 4>{1, 0, 0.8f, 0}));
    EXPECT_EQ(selection.color, rgb255(212, 231, 238));
    EXPECT_EQ(selection.secondary, kTeal);
    // With the caret at the end, width - scroll is room - 3 = 89, so the selection ends at the
    // caret and not at the edge of the box.
    EXPECT_FLOAT_EQ(selection.rect[2], std::min(room, width - scroll));
    // The caret stands 3 units inside the right edge, and every glyph stays in the box.
    EXPECT_FLOAT_EQ(d.instances.back().rect[0], 114 + width - scroll);
    for (const VectorInstance& glyph : of_kind(d, 7)) {
        EXPECT_GE(glyph.rect[0], 114.0f);
        // The small allowance covers float rounding where a glyph is cut at the right edge.
        EXPECT_LE(glyph.rect[0] + glyph.rect[2], 114.0f + room + 1e-4f);
    }
}

TEST_F(FrontControls, CheckBoxesAndIconsDrawTheirMarks) {
    FrontControl box = control(4, "Keep me signed in");
    box.checked = true;
    const Drawn checked = draw(frame_of(true), box);
    // The box starts 14 from the left at 114 and is centred on 120, so its top is at 120 - 9 =
    // 111.
    EXPECT_EQ(checked.instances[1].rect, (Rect{114, 111, 18, 18}));
    // The control is not focused; being checked is enough to give the box the focus ink.
    EXPECT_EQ(checked.instances[1].secondary, kTeal);
    EXPECT_EQ(checked.instances[1].style, (std::array<float, 4>{1, 0, 1.2f, 0}));
    EXPECT_EQ(checked.instances[2].rect, (Rect{117.5f, 120, 122, 124.5f}));
    EXPECT_EQ(checked.instances[3].rect, (Rect{122, 124.5f, 129, 114.5f}));
    // The label's box starts at 100 + 44, clear of the check box that ends at 132.
    EXPECT_EQ(of_kind(checked, 7)[0].rect[0] >= 144.0f, true);  // label padded by 44
    box.checked = false;
    const Drawn night = draw(frame_of(false), box);
    EXPECT_EQ(night.instances[1].color, rgb255(17, 23, 38));
    EXPECT_EQ(night.instances[1].secondary, rgb255(201, 193, 180));
    // Without the tick, the label's first glyph comes straight after the box.
    EXPECT_NE(night.instances[2].style[0], 4.0f);

    FrontControl envelope = control(0, "Mail me a code");
    envelope.icon = 0;
    const Drawn mail = draw(frame_of(true), envelope);
    // The surface and the envelope's six lines; the label's glyphs come after them.
    ASSERT_GE(mail.instances.size(), 7u);
    // The icon's centre is at 120, 120, so the top edge runs from 114 to 126 at 120 - 4.2.
    EXPECT_EQ(mail.instances[1].rect, (Rect{114, 115.8f, 126, 115.8f}));
    EXPECT_EQ(mail.instances[1].color, rgb255(61, 78, 96));
    // The last line is the right half of the flap, from its point at 120 + 0.8 up to the top right
    // corner.
    EXPECT_EQ(mail.instances[6].rect, (Rect{120, 120.8f, 126, 115.8f}));
    FrontControl key = control(0, "Passkey");
    key.icon = 1;
    key.hovered = true;
    const Drawn passkey = draw(frame_of(false), key);
    // body, underline, a diamond of four, shaft and bit
    EXPECT_EQ(passkey.instances[2].color, kPaleGold);
    // The shaft starts where the diamond ends: centre 116.8 plus radius 3 is 119.8.
    EXPECT_EQ(passkey.instances[6].rect, (Rect{119.8f, 120, 126.2f, 120}));
    EXPECT_EQ(passkey.instances[7].rect, (Rect{123.8f, 120, 123.8f, 123}));
}

TEST_F(FrontControls, InWorldControlsAreRoundedAndGreen) {
    FrontFrame frame = frame_of(true);
    frame.world_style = true;
    // A quarter of 60 is 15, so this height tests the corner's cap of 11; the button of height 20
    // below stays under it with 5.
    FrontControl primary = control(1, "Go", {0, 0, 100, 60});
    primary.hovered = true;
    const Drawn hovered = draw(frame, primary);
    const Colour accent = rgb255(40, 93, 81), tint = rgb255(244, 241, 229);
    EXPECT_EQ(hovered.instances[0].style, (std::array<float, 4>{8, 11, 0, 0}));
    // The hover fill is a computed mix, so it is compared with a float tolerance, where colours
    // taken straight from the palette are compared exactly.
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(hovered.instances[0].color[c], accent[c] + (tint[c] - accent[c]) * 0.12f);
    FrontControl button = control(0, "Go", {0, 0, 100, 20});
    button.disabled = true;
    const Drawn disabled = draw(frame, button);
    EXPECT_EQ(disabled.instances[0].style, (std::array<float, 4>{10, 5, 1, 0}));
    // Disabled halves the alpha of the fill and the label, while the border has a faint colour of
    // its own.
    EXPECT_EQ(disabled.instances[0].color, rgb255(232, 230, 216, 0.5f));
    EXPECT_EQ(disabled.instances[0].secondary, rgb255(106, 121, 103, 0.282f));
    EXPECT_EQ(of_kind(disabled, 7)[0].color, rgb255(36, 51, 42, 0.5f));
    // A focused in-world button on a television gets a rounded ring and no diamonds.
    frame.tv = true;
    button.disabled = false;
    button.focused = true;
    const Drawn ring = draw(frame, button);
    // The button starts at 0, 0, so growing it by 5 on each side gives negative coordinates and
    // 110 x 30. The corner grows from 5 to 10 with it.
    EXPECT_EQ(ring.instances[1].rect, (Rect{-5, -5, 110, 30}));
    EXPECT_EQ(ring.instances[1].style, (std::array<float, 4>{1, 10, 3, 0}));
    EXPECT_EQ(ring.instances[1].secondary, accent);
    // On television the button's own border widens to 3 too, besides the ring around it.
    EXPECT_EQ(ring.instances[0].style[2], 3.0f);
}

TEST_F(FrontControls, TextOnAControlTakesAContrastingInk) {
    struct Case {
        const char* name;
        bool day;
        bool world;
        std::uint8_t kind;
        bool light;
        Colour colour;
        Colour expected;
    };
    // The secondary inks for light and dark grounds; text_ink swaps one for the other just as it
    // does iron gall and linen.
    const Colour kSlate = rgb255(61, 78, 96), kPebble = rgb255(201, 193, 180);
    // A case whose expected colour equals its own has an ink that already suits the ground, or one
    // that is not in the swap list. The 0.4 in the first case checks that alpha survives the swap.
    const Case cases[] = {
        {"linen on a light secondary by day", true, false, 0, false, with_alpha(kLinen, 0.4f), with_alpha(kIronGall, 0.4f)},
        {"pebble on a light secondary", true, false, 0, false, kPebble, kSlate},
        {"ink on the day primary", true, false, 1, false, kIronGall, kLinen},
        {"linen stays on the day primary", true, false, 1, false, kLinen, kLinen},
        {"ink on a night secondary", false, false, 0, false, kIronGall, kLinen},
        {"slate on a night secondary", false, false, 0, false, kSlate, kPebble},
        {"ink on a light night secondary", false, false, 0, true, kIronGall, kIronGall},
        {"other colours stay", true, false, 0, false, rgb255(1, 2, 3), rgb255(1, 2, 3)},
        {"world ink on the day primary", true, true, 1, false, rgb255(109, 124, 112), rgb255(244, 241, 229)},
        {"world ink on the night primary", false, true, 1, false, rgb255(177, 192, 178), rgb255(24, 35, 30)},
        {"world ink on a button stays", true, true, 0, false, rgb255(36, 51, 42), rgb255(36, 51, 42)},
        {"a link changes nothing", true, false, 2, false, kLinen, kLinen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontFrame frame = frame_of(c.day);
        frame.world_style = c.world;
        FrontControl under = control(c.kind);
        under.light = c.light;
        frame.controls = {under};
        FrontText text;
        // Runs from 99.5 to 300.5 across, exactly on the limit of the tolerance, so the comparison
        // must include equality.
        text.rect = {99.5f, 99.5f, 201, 41};  // within half a pixel
        text.colour = c.colour;
        EXPECT_EQ(text_ink(frame, text), c.expected);
    }
    // The topmost control beneath wins, links left aside; outside every control nothing changes.
    FrontFrame frame = frame_of(true);
    // All three share one rect. The link on top is passed over and the primary decides; had the
    // plain button been chosen, iron gall would have stayed as it is.
    frame.controls = {control(0), control(1), control(2)};
    FrontText text;
    text.rect = {110, 110, 50, 20};
    text.colour = kIronGall;
    EXPECT_EQ(text_ink(frame, text), kLinen);
    // A left edge at 99 is beyond the 99.5 that the tolerance allows, although most of the text
    // still lies over the controls.
    text.rect = {99, 110, 50, 20};
    EXPECT_EQ(text_ink(frame, text), kIronGall);
}

TEST_F(FrontControls, AppleButtonsAreBlackOnPaperWithAWhiteLogo) {
    FrontControl apple = control(0, "Sign in with Apple", {100, 100, 300, 50});
    apple.icon = 2;
    // Scale 2 makes pixels and units differ, so a mix-up between the two shows in the logo's rect.
    const Drawn day = draw(frame_of(true), apple, 2.0f);
    EXPECT_EQ(day.instances[0].color, (Colour{0, 0, 0, 1}));
    // The border repeats the fill while the button has no focus, which leaves its width of 1
    // without a visible outline.
    EXPECT_EQ(day.instances[0].secondary, (Colour{0, 0, 0, 1}));
    EXPECT_EQ(day.instances[0].style[2], 1.0f);
    const auto glyphs = of_kind(day, 7);
    ASSERT_GT(glyphs.size(), 1u);
    const VectorInstance& logo = glyphs[0];
    EXPECT_EQ(logo.color, (Colour{1, 1, 1, 1}));
    const apple_logo::Placement p = apple_logo::place(apple.rect, apple.label, 2.0f);
    ASSERT_EQ(p.pixel_height, 34);
    const AtlasPicture mask = atlas_.apple_logos.at(34);
    EXPECT_EQ(mask.width, 29u);  // ceil(15 x 34 / 19) + 2
    EXPECT_EQ(mask.height, 36u);
    // The mask's one-pixel margin is 0.5 units at this scale, and its 29 x 36 pixels are 14.5 x 18
    // units.
    EXPECT_EQ(logo.rect, (Rect{p.logo_left - 0.5f, p.logo_top - 0.5f, 14.5f, 18.0f}));
    // 2048 is the side of the atlas, by which mask positions and sizes are divided.
    EXPECT_FLOAT_EQ(logo.uv[0], static_cast<float>(mask.position.x) / 2048);
    EXPECT_FLOAT_EQ(logo.uv[3], 36.0f / 2048);
    for (std::size_t i = 1; i < glyphs.size(); ++i) EXPECT_GE(glyphs[i].rect[0], p.label_box[0]);
    // The same height again uses the kept mask.
    const std::uint32_t cursor = atlas_.cursor_x();
    // The label is drawn from the same atlas, so an unmoved cursor shows that its glyphs were
    // found again along with the mask.
    draw(frame_of(true), apple, 2.0f);
    EXPECT_EQ(atlas_.cursor_x(), cursor);

    // Hovered on ink: a light grey fill and a black logo; disabled at 0.6 and 0.45.
    apple.hovered = true;
    apple.disabled = true;
    const Drawn night = draw(frame_of(false), apple, 2.0f);
    // The hover grey is 1 - 0.12 = 0.88 on ink. The fill fades to 0.45 while the logo and label
    // fade to 0.6.
    EXPECT_EQ(night.instances[0].color, (Colour{0.88f, 0.88f, 0.88f, 0.45f}));
    for (const VectorInstance& glyph : of_kind(night, 7)) EXPECT_EQ(glyph.color, (Colour{0, 0, 0, 0.6f}));
    // Focused, it keeps the focus border.
    apple.disabled = false;
    apple.focused = true;
    // Hovered is still set, but the border colour shows on an Apple button through focus alone.
    const Drawn focused = draw(frame_of(true), apple, 2.0f);
    EXPECT_EQ(focused.instances[0].secondary, kTeal);
    EXPECT_EQ(focused.instances[0].style[2], 1.5f);
}

// Day and night captures of a sign-in-like screen.
class SignInScreen : public testing::FrontTest {
protected:
    // Equal to the viewport in sign_in_screen, so frame coordinates serve directly as pixel
    // positions in the checks.
    std::array<std::uint32_t, 2> size() const override { return {480, 540}; }
};

struct Screen {
    FrontFrame frame;
    Rect text_line{};  // where the text field's label line starts
};

// The tests pick controls by index, so the order of the add calls matters: primary, button, Apple,
// text field, check box, link.
Screen sign_in_screen(bool day) {
    Screen s;
    FrontFrame& f = s.frame;
    f.viewport = {480, 540};
    f.day = day;
    f.scene = 1;
    f.still = true;
    f.clock = 0.0;
    FrontSurface sheet;
    sheet.rect = {40, 30, 400, 480};
    sheet.fill = day ? rgb255(246, 241, 232) : rgb255(22, 30, 46);
    sheet.border = rgb255(184, 131, 47, 0.5f);
    sheet.border_width = 1;
    sheet.ornate = true;
    f.surfaces.push_back(sheet);
    // The returned reference must be used before the next call, because growing the list may move
    // its elements.
    const auto add = [&](std::uint8_t kind, std::string label, Rect rect) -> FrontControl& {
        FrontControl& c = f.controls.emplace_back(control(kind, std::move(label), rect));
        c.size = 20;
        return c;
    };
    add(1, "Sign in", {80, 70, 320, 48});
    add(0, "Mail me a code", {80, 136, 320, 48}).icon = 0;
    add(0, "Sign in with Apple", {80, 202, 320, 48}).icon = 2;
    // The half unit puts the caret's centre at 80.5 + 14 = 94.5. Its 1.5 width then covers pixel
    // column 94 completely, so that column shows the pure ink.
    FrontControl& field = add(3, "player@example.org", {80.5f, 268, 320, 48});
    field.focused = true;
    field.select_all = true;
    // At the start nothing scrolls, and the caret lies over the left end of the selection.
    field.caret = 0;
    add(4, "Keep me signed in", {80, 334, 320, 40}).checked = true;
    add(2, "Forgot your code?", {80, 392, 320, 36}).hovered = true;
    return s;
}

// The pixel within `area` nearest to `ink`, and how far it is (largest channel difference).
int nearest_to(const FrontCapture& capture, Rect area, Colour ink) {
    int best = 255;
    // The casts cut fractions off, so the area is taken in whole pixels and must lie inside the
    // capture. An empty area returns 255, which fails any small limit.
    for (auto y = static_cast<std::uint32_t>(area[1]); y < static_cast<std::uint32_t>(area[1] + area[3]); ++y)
        for (auto x = static_cast<std::uint32_t>(area[0]); x < static_cast<std::uint32_t>(area[0] + area[2]); ++x) {
            const testing::Pixel p = testing::pixel_at(capture, x, y);
            int worst = 0;
            // Both channels are turned into int first, so that the difference can be negative
            // before abs. Alpha is left out.
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[c]) - int(std::lround(ink[c] * 255))));
            best = std::min(best, worst);
        }
    return best;
}

TEST_F(SignInScreen, DayAndNightScreensShowTheirLabelsAndCaret) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        const Screen screen = sign_in_screen(day);
        auto capture = renderer().capture_rgba({std::cref(screen.frame)});
        ASSERT_TRUE(capture.has_value()) << capture.error();
        testing::write_review_png(*capture, day ? "day" : "night");
        EXPECT_FALSE(renderer().glyph_atlas().dirty());  // uploaded with the frame
        const auto& controls = screen.frame.controls;
        // The inset of 14 and 5 keeps borders, underlines and focus marks at the edges out of the
        // search.
        const auto label_area = [](const FrontControl& c) { return Rect{c.rect[0] + 14, c.rect[1] + 5, c.rect[2] - 28, c.rect[3] - 10}; };
        // Label inks: primary, secondary, check box and link on the sheet.
        EXPECT_LE(nearest_to(*capture, label_area(controls[0]), day ? rgb255(248, 244, 238) : kIronGall), 12);
        // Thin strokes are blended with the ground at their edges, so the nearest pixel is allowed
        // to be up to 12 off the pure ink.
        EXPECT_LE(nearest_to(*capture, label_area(controls[1]), day ? kIronGall : kLinen), 12);
        EXPECT_LE(nearest_to(*capture, label_area(controls[4]), day ? kIronGall : kLinen), 12);
        EXPECT_LE(nearest_to(*capture, label_area(controls[5]), day ? kIronGall : kLinen), 12);
        // The Apple logo and label on the black (white at night) button.
        EXPECT_LE(nearest_to(*capture, label_area(controls[2]), day ? Colour{1, 1, 1, 1} : Colour{0, 0, 0, 1}), 12);
        // Four pixels in from the left edge and at half height, away from the logo, so the plain
        // fill must match exactly.
        EXPECT_EQ(testing::pixel_at(*capture, 84, 226), (day ? testing::Pixel{0, 0, 0, 255} : testing::Pixel{255, 255, 255, 255}));
        // The caret at the field's start, in the focus ink over the selection.
        const FrontControl& field = controls[3];
        // The line starts at 268 + (48 - 27) / 2 = 278.5, and the caret runs from 280.5 to 301.5.
        // The sample row, 290, lies near its middle.
        const float top = field.rect[1] + (48 - 1.35f * 20) / 2;
        const Colour focus = day ? kTeal : kPaleGold;
        const testing::Pixel caret = testing::pixel_at(*capture, 94, static_cast<std::uint32_t>(top + 12));
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(caret[c], std::lround(focus[c] * 255), 3) << "caret channel " << c;
        // The selection behind the label, away from the caret.
        const Colour selection = day ? rgb255(212, 231, 238) : rgb255(35.7f, 48.45f, 63.75f);
        // A small patch in rows 279 and 280, near the top of the selection and right of the caret,
        // which ends at 95.25.
        EXPECT_LE(nearest_to(*capture, {100, top + 1, 4, 2}, selection), 3);
    }
}

}  // namespace
}  // namespace qm::front
