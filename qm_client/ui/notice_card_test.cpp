// test-labels: shell
#include "qm_client/ui/notice_card.hpp"

#include <gtest/gtest.h>

#include "qm_render/front/text.hpp"

namespace qm::notice_card {
namespace {

TEST(NoticeCard, AnEmptyBodyCardIsItsMarginsAndTitleRowHigh) {
    for (const float u : {1.0f, 2.0f}) {
        SCOPED_TRACE(u);
        const NoticeCard card{"World down", "", false, 2, 3};
        const CardLayout l =
            layout(card, {.unit = u, .text_scale = 1.0f, .x = 5, .width = 800}, 40);
        EXPECT_FALSE(l.has_body);
        EXPECT_EQ(l.body_height, 0.0f);
        EXPECT_FLOAT_EQ(l.card_height, 24.0f * u + l.title_row_height);
        EXPECT_FLOAT_EQ(l.title_row_height, std::max(1.35f * 11.0f * u, 18.0f * u));
        EXPECT_FLOAT_EQ(l.accent_width, 4.0f * u);
        EXPECT_EQ(l.card_left, 5.0f);
        EXPECT_EQ(l.card_top, 40.0f);
        EXPECT_FLOAT_EQ(l.title_row_top, 40.0f + 12.0f * u);
        // Without a body the card is as wide as its title row and chrome, at least 260 units.
        EXPECT_GE(l.card_width, 260.0f * u);
    }
}

TEST(NoticeCard, TheTitleIsMeasuredInUpperCase) {
    const CardFrame frame{.unit = 1, .text_scale = 1, .x = 0, .width = 2000, .wide = true};
    const CardLayout lower = layout({"notice", "", false, 0, 0}, frame, 0);
    const CardLayout upper = layout({"NOTICE", "", false, 0, 0}, frame, 0);
    EXPECT_EQ(lower.title_visible_width, upper.title_visible_width);
    const float width = text::measure_width("NOTICE", 11.0f, text::FontChoice::InterBold, 0.8f);
    EXPECT_FLOAT_EQ(upper.title_visible_width, width + 1.0f);
}

TEST(NoticeCard, WidthStaysWithinItsLimits) {
    const std::string long_title(200, 'W');
    const std::string long_body(400, 'x');
    struct Case {
        const char* name;
        CardFrame frame;
        float max_width;
    };
    const Case cases[] = {
        {"plain cap", {.unit = 1, .width = 2000}, 540},
        {"wide cap", {.unit = 1, .width = 2000, .wide = true}, 640},
        {"narrow lowers the cap", {.unit = 1, .width = 1000, .narrow = true}, 460},
        {"narrow above the cap", {.unit = 1, .width = 2000, .narrow = true}, 540},
        {"wide ignores narrow", {.unit = 1, .width = 1000, .wide = true, .narrow = true}, 640},
        {"right limit", {.unit = 1, .x = 100, .width = 2000, .right_limit = 400.0f}, 288},
        {"fixed width", {.unit = 1, .width = 300, .fixed_width = true}, 300},
        {"available width", {.unit = 1, .width = 200}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardLayout l = layout({long_title, long_body, true, 1, 0}, c.frame, 0);
        EXPECT_FLOAT_EQ(l.card_width, c.max_width);
        // The title is clipped to the text column.
        EXPECT_LE(l.title_visible_width, l.text_column_width - 5.0f + 1e-3f);
        EXPECT_GT(l.body_height, 0.0f);
        EXPECT_FLOAT_EQ(l.card_height, 24.0f + l.title_row_height + 4.0f + l.body_height);
    }
    const CardLayout small =
        layout({"a", "", false, 0, 0}, {.unit = 1, .width = 300, .fixed_width = true}, 0);
    EXPECT_FLOAT_EQ(small.card_width, 300.0f);
}

TEST(NoticeCard, BadgeAndKindShapeTheTitleRow) {
    const CardFrame frame{.unit = 2, .text_scale = 1.5f, .x = 10, .width = 2000};
    const CardLayout plain = layout({"Notice", "Body text", false, 0, 0}, frame, 0);
    const CardLayout badge = layout({"Notice", "Body text", true, 1, 0}, frame, 0);
    EXPECT_EQ(plain.badge, 0u);
    EXPECT_EQ(badge.badge, 1u);
    EXPECT_FLOAT_EQ(plain.accent_width, 6.0f);
    EXPECT_FLOAT_EQ(badge.accent_width, 7.0f);
    EXPECT_FLOAT_EQ(badge.title_row_width, plain.title_row_width + 20.0f);
    EXPECT_FLOAT_EQ(badge.title_text_x, badge.text_x + 10.0f);
    EXPECT_FLOAT_EQ(plain.glyph_x, 10.0f + 28.0f + 6.0f);
    EXPECT_FLOAT_EQ(plain.text_x, plain.glyph_x + 18.0f * 2 * 1.5f + 16.0f);
    EXPECT_FLOAT_EQ(plain.glyph_size, 54.0f);
    EXPECT_FLOAT_EQ(plain.body_top, plain.title_row_top + plain.title_row_height + 8.0f);
    EXPECT_FLOAT_EQ(plain.body_size, 45.0f);
    // Levels past 2 take level 2's accent.
    const CardLayout high = layout({"Notice", "", false, 9, 0}, frame, 0);
    EXPECT_FLOAT_EQ(high.accent_width, 8.0f);
}

}  // namespace
}  // namespace qm::notice_card
