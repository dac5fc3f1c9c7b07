// test-labels: hud world_hud verification
#include "qm_client/hud/parts/text.hpp"

#include <gtest/gtest.h>

#include "qm_render/front/text.hpp"

namespace qm {
namespace {

// Positions are byte offsets. In the mixed case the word ends at byte 6, and the cut goes back
// from 16 over a space, a tab and characters of 3, 3 and 2 bytes.
TEST(CutWithEllipsis, DropsTrailingWhiteSpaceOfEveryKind) {
    struct Case {
        std::string text;
        std::size_t position;
        std::string cut;
    };
    const Case cases[] = {
        {"go home   now", 10, "go home\u2026"},
        {"go home   now", 0, "\u2026"},
        {"go home   now", 13, "go home   now\u2026"},
        {"   ", 3, "\u2026"},
        {"na\u00efve\u00a0\u3000\u2009\t x", 16, "na\u00efve\u2026"},  // NBSP, ideographic and thin spaces
        {"\u65e5\u672c \u8a9e", 7, "\u65e5\u672c\u2026"},
        {"caf\u00e9", 5, "caf\u00e9\u2026"},
        {"a\u200bb", 4, "a\u200b\u2026"},  // a zero-width space is not white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parts::cut_with_ellipsis(c.text, c.position), c.cut);
    }
}

// The accented letter fills bytes 3 and 4, so 4 falls inside it; "go" has 2 bytes, so 3 is past
// the end.
TEST(CutWithEllipsisDeathTest, APositionInsideACharacterOrPastTheEndStops) {
    EXPECT_DEATH(parts::cut_with_ellipsis("caf\u00e9", 4), "ellipsis cut on a character boundary");
    EXPECT_DEATH(parts::cut_with_ellipsis("go", 3), "ellipsis cut on a character boundary");
}

// The expected widths use the same text measurement as the code, so the cases check the shape
// rules and not the font's own widths.
TEST(KeyCapSize, WidthByGlyphKind) {
    using world_hud::KeyHint;
    const float size = 12.0f, u = 2.0f, cap = 10.0f;
    // This is 19.8, so the text sets the height in the whole table, and the taller cap needs its
    // own check at the end.
    const float h = 1.65f * size;  // above the cap height
    auto width = [&](std::string_view label) {
        return text::measure_width(label, size, text::FontChoice::InterBold, 0.0f);
    };
    const float shift = width("Shift");
    // Has to equal the text stored under "hud_dash", which the cap shows for a missing or empty
    // label.
    const float dash = width("\u2014");
    struct Case {
        const char* label;  // none: no label
        std::uint8_t glyph;
        float expected;
    };
    const Case cases[] = {
        {"Shift", 0, std::max(12 * u + shift, h)},
        {"Shift", 2, std::max(16 * u + shift, h)},
        {"Shift", 6, std::max(12 * u + shift, 0.7f * h)},
        {"LS", 8, 13 * u + 0.6f * h + width("L")},
        {"Menu", 9, h + 10 * u},
        {"View", 10, h + 10 * u},
        {"Shift", 11, 16 * h / 24},
        {nullptr, 11, 16 * h / 24},
        {"Mouse 1", 12, 16 * h / 24},
        {"A", 1, h},
        {nullptr, 0, std::max(12 * u + dash, h)},
        // An empty text is measured as the dash the cap shows, whatever the glyph.
        {"", 0, std::max(12 * u + dash, h)},
        {"", 8, 13 * u + 0.6f * h + dash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label ? c.label : "none") + " " + std::to_string(c.glyph));
        KeyHint hint;
        // A null label leaves the hint's label unset, which keeps that case apart from the empty
        // string.
        if (c.label) hint.label = c.label;
        hint.glyph = c.glyph;
        EXPECT_FLOAT_EQ(parts::key_cap_size(size, u, hint, cap), c.expected);
    }
    // A taller cap than the text sets the height.
    EXPECT_FLOAT_EQ(parts::key_cap_size(size, u, {"A", 1}, 40.0f), 40.0f);
}

TEST(RowLength, PositiveEntriesWithGaps) {
    // Entries of zero or less add neither length nor gap: 10 + 20 plus one gap of 8 * 2 is 46. The
    // last case has three gaps of 4, so 10 + 12 = 22.
    EXPECT_FLOAT_EQ(parts::row_length({10, 0, -5, 20}, 2), 46);
    EXPECT_FLOAT_EQ(parts::row_length({0, 0, 0, 0}, 2), 0);
    EXPECT_FLOAT_EQ(parts::row_length({0, 7, 0, 0}, 2), 7);
    EXPECT_FLOAT_EQ(parts::row_length({1, 2, 3, 4}, 0.5f), 22);
}

TEST(AnnouncementTexts, CountsAndTheTwoSampleLines) {
    EXPECT_EQ(strings::text_with_count("announce_minutes", 0), "0 minutes");
    // The largest 64-bit count would show any narrowing on the way to the text.
    EXPECT_EQ(strings::text_with_count("announce_seconds", 18446744073709551615u), "18446744073709551615 seconds");
    // The defaulted comparison covers every field, so the empty spans, the severity and the glyph
    // are checked along with the text.
    EXPECT_EQ(announce::warning_line("Storm ahead"), (announce::AnnouncementLine{{}, "Warning · Storm ahead", 0, 42}));
    EXPECT_EQ(announce::restart_line("04:59", "New moon festival", 2),
              (announce::AnnouncementLine{{}, "Restart in 04:59 — New moon festival", 2, 47}));
}

}  // namespace
}  // namespace qm
