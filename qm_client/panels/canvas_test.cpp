// test-labels: settings_page
#include "qm_client/panels/canvas.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_render/front/text.hpp"

namespace qm::panels {
namespace {

constexpr Colour kInk{0.1f, 0.2f, 0.3f, 1.0f};

float medium_width(std::string_view text, float size) {
    return text::measure_width(text, size, text::FontChoice::InterMedium, 0.0f);
}

// Runs each case through the same label and box, changing only the count and height. Counts below
// 2, negative ones included, must leave a single text entry that has the whole box.
TEST(PanelCanvas, AWrappedLabelKeepsItsBoxUnlessACountTakesTheBottomLine) {
    struct Case {
        std::int64_t count;
        float height;
        float box_height;  // the label's
        std::optional<std::string> count_text;
    };
    const float size = 12.0f;
    const float line = 1.3f * size;
    // At size 12 the count line is 1.3 x 12 = 15.6 high, so a 60 high box leaves the label 44.4.
    // In the last case 10 - 15.6 is negative, and the label's height is held at 1 instead.
    for (const Case& c : {Case{1, 60, 60, std::nullopt}, Case{0, 60, 60, std::nullopt}, Case{-5, 60, 60, std::nullopt},
                          Case{2, 60, 60 - line, "2"}, Case{12, 60, 60 - line, "12"}, Case{3, 10, 1, "3"}}) {
        SCOPED_TRACE(c.count);
        FrontFrame frame;
        const PanelCanvas canvas{frame};
        canvas.push_wrapped_text({10, 20, 90, c.height}, "Short label", c.count, size, kInk);
        ASSERT_EQ(frame.texts.size(), c.count_text ? 2u : 1u);
        const front::FrontText& label = frame.texts[0];
        EXPECT_EQ(label.text, "Short label");
        EXPECT_EQ(label.rect, (Rect{10, 20, 90, c.box_height}));
        EXPECT_EQ(label.clip, label.rect);
        EXPECT_EQ(label.size, size);
        EXPECT_TRUE(label.wrap);
        EXPECT_EQ(label.font, text::FontChoice::InterMedium);
        if (!c.count_text) continue;
        const front::FrontText& count = frame.texts[1];
        EXPECT_EQ(count.text, *c.count_text);
        // The count hangs from the bottom edge: for height 60 it starts at 20 + 60 - 15.6 = 64.4,
        // exactly where the label's box ends. For height 10 it starts at 14.4, above the box's own
        // top of 20.
        EXPECT_EQ(count.rect, (Rect{10, 20 + c.height - line, 90, line}));
        EXPECT_EQ(count.align, 2);
        EXPECT_FALSE(count.wrap);
        EXPECT_FALSE(count.clip);
        EXPECT_EQ(count.font, text::FontChoice::InterSemiBold);
        EXPECT_EQ(count.colour, kInk);
    }
}

TEST(PanelCanvas, ALabelShrinksUntilItsLongestWordFitsButNotBelowSix) {
    const float size = 16.0f;
    const std::string word = "Quillmoorian";
    // Measured with the font the label is set in; with another one the exact half expected below
    // would not hold.
    const float wide = medium_width(word, size);
    {
        FrontFrame frame;
        // Half the word's width calls for half the size, 8, which is still above the floor of 6.
        // The leading "a " shows that the longest word decides, not the whole text.
        PanelCanvas{frame}.push_wrapped_text({0, 0, wide / 2.0f, 80}, "a " + word, 1, size, kInk);
        EXPECT_FLOAT_EQ(frame.texts[0].size, size / 2.0f);
    }
    {
        FrontFrame frame;
        // A hundredth of the width would need size 0.16, so the floor of 6 applies and the word
        // overflows its box.
        PanelCanvas{frame}.push_wrapped_text({0, 0, wide / 100.0f, 80}, word, 1, size, kInk);
        EXPECT_EQ(frame.texts[0].size, 6.0f);
    }
    // No-break and ideographic spaces part words too: each half fits, the whole would not.
    for (const std::string_view space : {"\u00A0", "\u3000", " \t "}) {
        const std::string text = "Quill" + std::string(space) + "moorian";
        // The box is 1 px wider than the wider half, so the size stays at 16 only if the text is
        // split at the space under test.
        const float half = std::max(medium_width("Quill", size), medium_width("moorian", size));
        FrontFrame frame;
        PanelCanvas{frame}.push_wrapped_text({0, 0, half + 1.0f, 80}, text, 1, size, kInk);
        EXPECT_EQ(frame.texts[0].size, size);
    }
    // A text of white space alone has no word and keeps its size.
    FrontFrame frame;
    // The box is 1 px wide, so counting the blanks as a word would shrink the text.
    PanelCanvas{frame}.push_wrapped_text({0, 0, 1, 80}, "   ", 1, size, kInk);
    EXPECT_EQ(frame.texts[0].size, size);
}

TEST(PanelCanvas, AControlCarriesOnlyWhatTheCallerGives) {
    FrontFrame frame;
    const PanelCanvas canvas{frame};
    std::string label = "Add email";
    // The two controls have opposite disabled and focused states, so passing the flags in the
    // wrong order would fail the test.
    canvas.push_control({5, 6, 70, 30}, label, 1, true, false, 13.0f);
    canvas.push_control({5, 40, 70, 30}, "Back", 0, false, true, 15.0f);
    // Emptied after the push and before the checks, so an entry that still referred to the
    // caller's string would show up as an empty label.
    label.clear();
    ASSERT_EQ(frame.controls.size(), 2u);
    const front::FrontControl& a = frame.controls[0];
    EXPECT_EQ(a.label, "Add email") << "a copy";
    EXPECT_EQ(a.rect, (Rect{5, 6, 70, 30}));
    EXPECT_EQ(a.size, 13.0f);
    EXPECT_EQ(a.kind, 1);
    EXPECT_TRUE(a.disabled);
    EXPECT_FALSE(a.focused);
    EXPECT_FALSE(a.caret);
    EXPECT_FALSE(a.hovered || a.light || a.selected || a.checked || a.select_all);
    // 255 is the value that stands for no icon.
    EXPECT_EQ(a.icon, 255);
    const front::FrontControl& b = frame.controls[1];
    EXPECT_TRUE(b.focused);
    EXPECT_FALSE(b.disabled);
    EXPECT_EQ(b.kind, 0);
    EXPECT_TRUE(frame.texts.empty() && frame.surfaces.empty()) << "a control is one entry";
}

TEST(PanelCanvas, APlainTextIsCopiedWithItsFlags) {
    FrontFrame frame;
    const PanelCanvas canvas{frame};
    canvas.push_text("Theme", {1, 2, 3, 4}, 15.0f, kInk);
    // Sets all four flags away from their defaults, while the first text relies on the defaults.
    canvas.push_text("200%", {1, 2, 3, 4}, 13.0f, kInk, TextFlags{false, 1, text::FontChoice::InterMedium, Rect{0, 0, 9, 9}});
    ASSERT_EQ(frame.texts.size(), 2u);
    EXPECT_EQ(frame.texts[0].text, "Theme");
    EXPECT_TRUE(frame.texts[0].wrap);
    EXPECT_EQ(frame.texts[0].align, 0);
    EXPECT_EQ(frame.texts[0].font, text::FontChoice::InterRegular);
    EXPECT_FALSE(frame.texts[0].line_height) << "1.35 x size";
    EXPECT_EQ(frame.texts[1].size, 13.0f);
    EXPECT_FALSE(frame.texts[1].wrap);
    EXPECT_EQ(frame.texts[1].align, 1);
    EXPECT_EQ(frame.texts[1].clip, (Rect{0, 0, 9, 9}));
}

}  // namespace
}  // namespace qm::panels
