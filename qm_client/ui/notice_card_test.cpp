// test-labels: shell gpu
#include "qm_client/ui/notice_card.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::notice_card {
namespace {

// Both units give the same proportions: the 18 unit glyph is taller than the 14.85 unit title
// line, so the card is 24 + 18 = 42 units high, 42 pixels at unit 1 and 84 at unit 2.
TEST(NoticeCard, AnEmptyBodyCardIsItsMarginsAndTitleRowHigh) {
    for (const float u : {1.0f, 2.0f}) {
        SCOPED_TRACE(u);
        const NoticeCard card{"World down", "", false, 2, 3};
        // 800 pixels leave room for the 260 unit minimum at both units (520 pixels at unit 2); a
        // smaller width would lower that minimum and fail the last check.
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
    // The wide 640 pixel cap leaves the title unclipped, so its visible width is the measured
    // width plus one unit and not the column's width.
    const CardFrame frame{.unit = 1, .text_scale = 1, .x = 0, .width = 2000, .wide = true};
    const CardLayout lower = layout({"notice", "", false, 0, 0}, frame, 0);
    const CardLayout upper = layout({"NOTICE", "", false, 0, 0}, frame, 0);
    EXPECT_EQ(lower.title_visible_width, upper.title_visible_width);
    const float width = text::measure_width("NOTICE", 11.0f, text::FontChoice::InterBold, 0.8f);
    EXPECT_FLOAT_EQ(upper.title_visible_width, width + 1.0f);
}

// Title and body are far wider than any limit here, so each card grows to its maximum and
// `card_width` shows which limit won.
TEST(NoticeCard, WidthStaysWithinItsLimits) {
    const std::string long_title(200, 'W');
    const std::string long_body(400, 'x');
    struct Case {
        const char* name;
        CardFrame frame;
        float max_width;
    };
    // The narrow cap is 0.46 of the width: 460 for 1000, but 920 for 2000, where the plain 540 is
    // lower. The right limit leaves 400 - 100 - 12 = 288. In the last case 200 is below the usual
    // 260 minimum, which has to drop with it.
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
        // The badge is on, so the title loses its 5 pixel inset from the column. At width 200 the
        // chrome is 28 + 3.5 + 18 + 8 = 57.5, which leaves a column of 142.5 and a title of at
        // most 137.5.
        const CardLayout l = layout({long_title, long_body, true, 1, 0}, c.frame, 0);
        EXPECT_FLOAT_EQ(l.card_width, c.max_width);
        // The title is clipped to the text column.
        EXPECT_LE(l.title_visible_width, l.text_column_width - 5.0f + 1e-3f);
        EXPECT_GT(l.body_height, 0.0f);
        EXPECT_FLOAT_EQ(l.card_height, 24.0f + l.title_row_height + 4.0f + l.body_height);
    }
    // The opposite case: a one-letter title would settle at the 260 minimum, so 300 shows that a
    // fixed width also stretches a card with little in it.
    const CardLayout small =
        layout({"a", "", false, 0, 0}, {.unit = 1, .width = 300, .fixed_width = true}, 0);
    EXPECT_FLOAT_EQ(small.card_width, 300.0f);
}

TEST(NoticeCard, BadgeAndKindShapeTheTitleRow) {
    // The unit and the text scale differ, so a length that uses the wrong one shows up. Paddings
    // and the bar follow the unit alone, while the glyph and the text sizes follow both.
    const CardFrame frame{.unit = 2, .text_scale = 1.5f, .x = 10, .width = 2000};
    const CardLayout plain = layout({"Notice", "Body text", false, 0, 0}, frame, 0);
    const CardLayout badge = layout({"Notice", "Body text", true, 1, 0}, frame, 0);
    EXPECT_EQ(plain.badge, 0u);
    EXPECT_EQ(badge.badge, 1u);
    EXPECT_FLOAT_EQ(plain.accent_width, 6.0f);
    EXPECT_FLOAT_EQ(badge.accent_width, 7.0f);
    // The badge adds its 5 unit inset on both sides, 2 * 5 * 2 = 20 pixels, and moves the title's
    // start by one of them, 10.
    EXPECT_FLOAT_EQ(badge.title_row_width, plain.title_row_width + 20.0f);
    EXPECT_FLOAT_EQ(badge.title_text_x, badge.text_x + 10.0f);
    // Left to right: x 10, 28 of padding and a bar of 6 put the glyph at 44; its 54 and a gap of
    // 16 put the text at 114.
    EXPECT_FLOAT_EQ(plain.glyph_x, 10.0f + 28.0f + 6.0f);
    EXPECT_FLOAT_EQ(plain.text_x, plain.glyph_x + 18.0f * 2 * 1.5f + 16.0f);
    EXPECT_FLOAT_EQ(plain.glyph_size, 54.0f);
    EXPECT_FLOAT_EQ(plain.body_top, plain.title_row_top + plain.title_row_height + 8.0f);
    EXPECT_FLOAT_EQ(plain.body_size, 45.0f);
    // Levels past 2 take level 2's accent.
    const CardLayout high = layout({"Notice", "", false, 9, 0}, frame, 0);
    EXPECT_FLOAT_EQ(high.accent_width, 8.0f);
}


// Divides by 255 in float as the drawing code does, so colours can be compared exactly. The
// expected values are written out again in the tests, so a change to the theme has to be made here
// too.
front::Colour bytes(float r, float g, float b, float a = 255) { return {r / 255, g / 255, b / 255, a / 255}; }

TEST(NoticeCardDraw, AppendsCardBarGlyphBadgeTitleAndBodyAtTheirLaidOutPlaces) {
    const NoticeCard card{"World notice", "The world restarts at noon for a short while.", true, 1, 7};
    const CardFrame frame{.unit = 2, .text_scale = 1.25f, .x = 30, .width = 900};
    front::FrontFrame out;
    // Set before `draw`, which reads it to choose the colours.
    out.day = true;
    const ui::Rect drawn = draw(out, card, frame, 50);
    // The same arguments give the same layout as the one `draw` made for itself, so the parts can
    // be checked against it.
    const CardLayout l = layout(card, frame, 50);
    EXPECT_EQ(drawn.x, l.card_left);
    EXPECT_EQ(drawn.y, l.card_top);
    EXPECT_EQ(drawn.width, l.card_width);
    EXPECT_EQ(drawn.height, l.card_height);

    // The order is card, bar, badge; the checks below go by index.
    ASSERT_EQ(out.surfaces.size(), 3u);
    const front::FrontSurface& body = out.surfaces[0];
    EXPECT_EQ(body.shape, 1);
    EXPECT_EQ(body.rect, (front::Rect{30, 50, l.card_width, l.card_height}));
    EXPECT_EQ(body.radius, 28.0f);
    EXPECT_EQ(body.fill, bytes(243, 241, 230, 242));
    EXPECT_EQ(body.border, bytes(196, 110, 36));
    // One unit, as the level is below 2.
    EXPECT_EQ(body.border_width, 2.0f);
    ASSERT_TRUE(body.shadow.has_value());
    EXPECT_EQ(body.shadow->colour, bytes(20, 34, 28, 46));
    EXPECT_EQ(body.shadow->offset, (front::Point{0, 6}));
    EXPECT_EQ(body.shadow->blur, 24.0f);

    const front::FrontSurface& bar = out.surfaces[1];
    // The bar sits 3 units in and 6 down: 30 + 6 = 36 and 50 + 12 = 62. It loses 6 units at each
    // end, 24 pixels in all.
    EXPECT_EQ(bar.rect, (front::Rect{36, 62, l.accent_width, l.card_height - 24}));
    EXPECT_EQ(bar.radius, l.accent_width / 2);
    EXPECT_EQ(bar.fill, bytes(196, 110, 36));
    EXPECT_FALSE(bar.shadow.has_value());

    const front::FrontSurface& badge = out.surfaces[2];
    EXPECT_EQ(badge.rect, (front::Rect{l.text_x, l.title_row_top, l.title_row_width, l.title_row_height}));
    EXPECT_EQ(badge.radius, 6.0f);
    // The level 2 accent, though this card is kind 1 and its bar and border use the level 1
    // colour.
    EXPECT_EQ(badge.fill, bytes(158, 58, 52));

    ASSERT_EQ(out.marks.size(), 1u);
    EXPECT_EQ(out.marks[0].position, (front::Point{l.glyph_x, l.glyph_y}));
    EXPECT_EQ(out.marks[0].size, l.glyph_size);
    // The glyph number reaches the mark as given; unlike `kind`, it is not clamped.
    EXPECT_EQ(out.marks[0].kind, 7);
    EXPECT_EQ(out.marks[0].colour, bytes(196, 110, 36));

    ASSERT_EQ(out.texts.size(), 2u);
    const front::FrontText& title = out.texts[0];
    EXPECT_EQ(title.text, "WORLD NOTICE");
    EXPECT_EQ(title.rect, (front::Rect{l.title_text_x, l.title_text_top, l.title_visible_width, l.title_line_height}));
    EXPECT_EQ(title.font, text::FontChoice::InterBold);
    EXPECT_EQ(title.size, l.title_size);
    EXPECT_EQ(title.letter_spacing, 1.6f);
    EXPECT_EQ(title.colour, bytes(249, 247, 239));  // on the badge
    EXPECT_FALSE(title.wrap);
    const front::FrontText& text = out.texts[1];
    EXPECT_EQ(text.rect, (front::Rect{l.text_x, l.body_top, l.text_column_width, l.body_height}));
    EXPECT_TRUE(text.wrap);
    EXPECT_EQ(text.font, text::FontChoice::InterRegular);
    EXPECT_EQ(text.size, l.body_size);
    EXPECT_EQ(text.colour, bytes(36, 51, 42));
}

TEST(NoticeCardDraw, NightColoursKindTwoBordersAndNoBadgeOrBody) {
    front::FrontFrame out;
    out.day = false;
    const NoticeCard card{"Down", "", false, 2, 3};
    const CardFrame frame{.unit = 1, .width = 600};
    draw(out, card, frame, 0);
    ASSERT_EQ(out.surfaces.size(), 2u);  // no badge
    EXPECT_EQ(out.surfaces[0].fill, bytes(31, 42, 37, 245));
    EXPECT_EQ(out.surfaces[0].border, bytes(224, 122, 114));
    EXPECT_EQ(out.surfaces[0].border_width, 2.0f);  // kind 2 doubles it
    EXPECT_EQ(out.surfaces[0].shadow->colour, bytes(4, 10, 8, 115));
    EXPECT_EQ(out.surfaces[0].shadow->offset, (front::Point{0, 5}));
    EXPECT_EQ(out.surfaces[0].shadow->blur, 18.0f);
    ASSERT_EQ(out.texts.size(), 1u);  // no body
    EXPECT_EQ(out.texts[0].colour, bytes(224, 122, 114));  // the accent without a badge
    // Kind 0 takes its own accent; levels past 2 draw as 2.
    front::FrontFrame calm;
    // This frame leaves `day` at its default, and the expected accents are the night ones, so
    // these checks also rely on that default being night.
    draw(calm, {"Calm", "", false, 0, 0}, frame, 0);
    EXPECT_EQ(calm.surfaces[0].border, bytes(141, 203, 185));
    EXPECT_EQ(calm.surfaces[0].border_width, 1.0f);
    front::FrontFrame high;
    draw(high, {"High", "", false, 9, 0}, frame, 0);
    EXPECT_EQ(high.surfaces[0].border, bytes(224, 122, 114));
}

class NoticeCardCapture : public front::testing::FrontTest {
protected:
    // Must match the viewport set in the test and the 640 and 240 in its pixel loops.
    std::array<std::uint32_t, 2> size() const override { return {640, 240}; }
};

// The pixel within `area` nearest to `ink`: its largest channel difference.
int nearest_to(const front::FrontCapture& capture, front::Rect area, front::Colour ink) {
    // Starts at the largest possible difference, so an area that covers no pixel returns 255: a
    // check for near ink then fails, but a check that ink is absent passes.
    int best = 255;
    for (auto y = static_cast<std::uint32_t>(area[1]); y < static_cast<std::uint32_t>(area[1] + area[3]); ++y)
        for (auto x = static_cast<std::uint32_t>(area[0]); x < static_cast<std::uint32_t>(area[0] + area[2]); ++x) {
            const auto p = front::testing::pixel_at(capture, x, y);
            int worst = 0;
            // A pixel counts by its worst colour channel, with alpha left out: (250, 247, 230)
            // against (249, 247, 239) is 9 away.
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[c]) - int(std::lround(ink[c] * 255))));
            best = std::min(best, worst);
        }
    return best;
}

TEST_F(NoticeCardCapture, TheCardShowsItsShapesAndTextsWhereTheLayoutPutsThem) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        front::FrontFrame out;
        out.viewport = {640, 240};
        out.day = day;
        out.scene = 2;
        out.still = true;
        out.clock = 0.0;
        out.backdrop_alpha = 0.0f;  // the probes read the card over a black target
        // Kind 2 gives the bar and the badge the same accent, so one expected colour serves both
        // probes.
        const NoticeCard card{"Maintenance", "The world restarts at noon. Your character is kept where it stands.",
                              true, 2, 7};
        const CardFrame frame{.unit = 1, .text_scale = 1, .x = 40, .width = 560};
        draw(out, card, frame, 30);
        const CardLayout l = layout(card, frame, 30);
        auto capture = renderer().capture_rgba({std::cref(out)});
        ASSERT_TRUE(capture.has_value()) << capture.error();
        front::testing::write_review_png(*capture, day ? "day" : "night");

        const front::Colour fill = day ? bytes(243, 241, 230, 242) : bytes(31, 42, 37, 245);
        const front::Colour accent = day ? bytes(158, 58, 52) : bytes(224, 122, 114);
        const front::Colour body_ink = day ? bytes(36, 51, 42) : bytes(243, 240, 225);
        const front::Colour badge_ink = day ? bytes(249, 247, 239) : bytes(26, 36, 31);
        // The see-through fill lies over black, which adds nothing, so the result is the colour
        // times its alpha, taken in linear light and encoded again. The day fill's red of 243 at
        // alpha 242/255 comes out near 237; scaling the encoded value would give about 231.
        const auto over_black = [](front::Colour c) {
            return front::Colour{float(front::testing::srgb_byte(front::testing::linear_of(c[0]) * c[3])) / 255,
                                 float(front::testing::srgb_byte(front::testing::linear_of(c[1]) * c[3])) / 255,
                                 float(front::testing::srgb_byte(front::testing::linear_of(c[2]) * c[3])) / 255, 1};
        };
        // The card's fill near its bottom right corner, clear of every text.
        EXPECT_LE(nearest_to(*capture, {l.card_left + l.card_width - 30, l.card_top + l.card_height - 8, 2, 2},
                             over_black(fill)), 2);
        // The accent bar along the left edge, and the badge left of the title.
        EXPECT_LE(nearest_to(*capture, {l.card_left + 4, l.card_top + l.card_height / 2, 1, 1}, accent), 2);
        // The title starts 5 pixels into the badge, so the columns just after `text_x` hold plain
        // badge colour.
        EXPECT_LE(nearest_to(*capture, {l.text_x + 1, l.title_row_top + l.title_row_height / 2, 2, 2}, accent), 2);
        // Title and body ink inside their boxes, and none of it outside the card.
        EXPECT_LE(nearest_to(*capture, {l.title_text_x, l.title_text_top, l.title_visible_width, l.title_line_height},
                             badge_ink), 16);
        // Glyph edges blend with the fill, so only the closest pixel in the box is asked to match,
        // within 16 levels.
        EXPECT_LE(nearest_to(*capture, {l.body_x, l.body_top, l.text_column_width, l.body_height}, body_ink), 16);
        const float right = l.card_left + l.card_width + 4;
        // Keeps at least ten columns to the right of the card; an empty area would make the next
        // check pass without reading a pixel. The 540 cap puts `right` at 584 at the most.
        ASSERT_LT(right, 630.0f);
        // Holds by day too, when the ink is dark: a black pixel is still 51 away from (36, 51, 42)
        // in green.
        EXPECT_GT(nearest_to(*capture, {right, 0, 640 - right, 240}, body_ink), 16);
        // The body's first ink starts at the text column, not before it.
        std::uint32_t left = 640;
        // Each row is scanned from 10 pixels into the card, past the border and the bar, which
        // ends at 3 + 4 = 7. Should no pixel match, `left` stays at 640 and the upper bound below
        // fails.
        for (auto y = static_cast<std::uint32_t>(l.body_top); y < static_cast<std::uint32_t>(l.body_top + l.body_height); ++y)
            for (auto x = static_cast<std::uint32_t>(l.card_left + 10); x < 640; ++x) {
                const auto p = front::testing::pixel_at(*capture, x, y);
                int d = 0;
                for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p[c]) - int(std::lround(body_ink[c] * 255))));
                // Looser than the 16 above, so that the partly covered pixels at a letter's edge
                // count as ink too.
                if (d <= 60) left = std::min(left, x);
            }
        // The column starts at 40 + 14 + 4 + 18 + 8 = 84, so the first ink has to fall from 84 to
        // 89; the slack allows for the blank space beside the first letter.
        EXPECT_GE(left, static_cast<std::uint32_t>(l.body_x));
        EXPECT_LE(left, static_cast<std::uint32_t>(l.body_x) + 5);
        // The kind glyph waits for the marks layer; it is listed where the layout put it.
        ASSERT_EQ(out.marks.size(), 1u);
        EXPECT_EQ(out.marks[0].position, (front::Point{l.glyph_x, l.glyph_y}));
    }
}

}  // namespace
}  // namespace qm::notice_card
