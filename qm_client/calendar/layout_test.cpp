// test-labels: calendar
#include "qm_client/calendar/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_client/strings/strings.hpp"
#include "qm_core/calendar.hpp"
#include "qm_render/front/text.hpp"

namespace qm::calendar {
namespace {

// Slack for lengths in the hundreds of pixels, where float rounding already shows in the fourth
// decimal; a few sums below allow 0.01 instead.
constexpr float kLayoutEps = 1e-3f;

// An open calendar with no layout kept from an earlier frame. The selected day is the 1st unless a
// test passes another, which matters only where the card is too tall for its area.
CalendarState month_of(std::int64_t year, std::uint8_t month, std::uint8_t day = 1) {
    return CalendarState{true, year, month, days_from_civil(year, month, day), std::nullopt};
}

// A desktop window with a 28-pixel safe margin.
CalendarView desktop(float width, float height) {
    // The margin comes off both sides, hence 56: a width of 1280 leaves 1224 for content. Unit and
    // text scale stay at their default of 1, so lengths in u below are plain pixels.
    CalendarView v;
    v.surface = {width, height};
    v.left = 28;
    v.top = 28;
    v.content_width = width - 56;
    v.content_height = height - 56;
    return v;
}

// Both overloads give the lower edge, as y grows downwards.
float bottom(const ui::Rect& r) { return r.y + r.height; }
float bottom(const DayCell& c) { return c.y + c.height; }

// Checks the grid through distances between its own parts, so the result does not depend on where
// the card lies in the window.
TEST(CalendarLayout, RowsFollowTheMonthsLengthAndFirstWeekday) {
    struct Case {
        std::int64_t year;
        std::uint8_t month;
        std::size_t days;
        int rows;
        int first_column;
    };
    // Columns count from Sunday as 0, and the rows are the first column plus the days, divided by
    // seven and rounded up. August 2026 gives 6 + 31 = 37 and so six rows; February 2024 gives 4 +
    // 29 = 33 and so five.
    const Case cases[] = {
        {2026, 2, 28, 4, 0},  // 28 days from a Sunday
        {2026, 8, 31, 6, 6},  // 31 days from a Saturday
        {2024, 2, 29, 5, 4},
        {2026, 3, 31, 5, 0},
    };
    const CalendarView view = desktop(1280, 2000);
    const float u = view.unit;
    for (const Case& c : cases) {
        // The braces turn the month into an int; streamed as a uint8_t it would print as a
        // character.
        SCOPED_TRACE(::testing::Message() << c.year << "-" << int{c.month});
        const CalendarLayout l = layout(month_of(c.year, c.month), view);
        ASSERT_EQ(l.cells.size(), c.days);
        const DayCell& first = l.cells.front();
        const DayCell& last = l.cells.back();
        EXPECT_EQ(first.day, days_from_civil(c.year, c.month, 1));
        EXPECT_EQ(last.day, first.day + static_cast<std::int64_t>(c.days) - 1);
        // One column step is a cell and its 4u gap, counted from the left edge of the weekday
        // heads. The 1st of August 2026 therefore lies six steps to the right.
        EXPECT_NEAR(first.x, l.weekdays.x + static_cast<float>(c.first_column) * (first.width + 4 * u), kLayoutEps);
        const float row_step = first.height + 4 * u;
        // The first and last day are rows minus one steps apart, so a month of four rows gives 3.
        EXPECT_NEAR((last.y - first.y) / row_step, static_cast<float>(c.rows - 1), kLayoutEps);
        // The legend sits 8u below the last row.
        EXPECT_NEAR(l.legend.y, last.y + last.height + 8 * u, kLayoutEps);
    }
}

// The numbers behind the checks: the content is 2944 wide, the card is capped at 720 * 1.25 = 900,
// and 1022 pixels remain on either side. Only the cap follows the text scale; the paddings and
// gaps checked here follow the unit alone.
TEST(CalendarLayout, AWideDesktopCardIsCappedAndCentred) {
    CalendarView view = desktop(3000, 1200);
    view.text_scale = 1.25f;
    const float u = view.unit;
    const float tu = view.text_scale * u;
    const CalendarLayout l = layout(month_of(2026, 2), view);
    EXPECT_TRUE(l.wide);
    EXPECT_NEAR(l.card.width, 720 * tu, kLayoutEps);
    EXPECT_NEAR(l.card.x - view.left, view.left + view.content_width - (l.card.x + l.card.width), kLayoutEps);
    const float inner = l.card.width - 24 * u;
    // With 12u of padding on each side the inner width is 876. The grid takes about 474.3 of it,
    // and after the 16u gap about 385.7 remain for the details.
    EXPECT_NEAR(l.weekdays.width, 0.5414f * inner, 0.01f);
    EXPECT_NEAR(l.details.x, l.weekdays.x + l.weekdays.width + 16 * u, kLayoutEps);
    EXPECT_NEAR(l.details.width, inner - l.weekdays.width - 16 * u, kLayoutEps);
    // The title runs from the month-before button to the month-after one.
    EXPECT_NEAR(l.title.x, l.before.x + l.before.width + 8 * u, kLayoutEps);
    EXPECT_NEAR(l.title.x + l.title.width, l.after.x - 8 * u, kLayoutEps);
    // The today button ends with the grid's column, while the close button ends with the whole
    // card's padding.
    EXPECT_NEAR(l.today.x + l.today.width, l.weekdays.x + l.weekdays.width, kLayoutEps);
    EXPECT_NEAR(l.close.x + l.close.width, l.card.x + l.card.width - 12 * u, kLayoutEps);
}

// With a unit of 2 the card fills the 992 pixels of content and its lower edge rests at 100 + 2200
// = 2300. The details then get the full inner width, 992 - 48 = 944.
TEST(CalendarLayout, AHandheldInPortraitStacksAndRestsOnTheBottom) {
    CalendarView view;
    view.device_class = 2;
    view.unit = 2;
    view.surface = {1080, 2400};
    view.left = 44;
    view.top = 100;
    view.content_width = 992;
    view.content_height = 2200;
    const float u = view.unit;
    const CalendarLayout l = layout(month_of(2026, 2), view);
    EXPECT_FALSE(l.wide);
    EXPECT_NEAR(l.card.width, view.content_width, kLayoutEps);
    EXPECT_NEAR(bottom(l.card), view.top + view.content_height, 0.01f);
    EXPECT_NEAR(l.details.x, l.weekdays.x, kLayoutEps);
    EXPECT_NEAR(l.details.width, l.card.width - 24 * u, kLayoutEps);
    EXPECT_GT(l.details.y, bottom(l.legend));

    // In landscape the same device is wide again.
    view.surface = {2400, 1080};
    // Only the surface is turned; the content box is still 992 by 2200. The choice for this device
    // must therefore follow the surface's proportions and not the content's.
    EXPECT_TRUE(layout(month_of(2026, 2), view).wide);
}

// The area runs from y = 28 to 272. When the selected row would fall below it, the card moves up
// just far enough to leave that row 8u above the lower edge, so the cell ends at 264.
TEST(CalendarLayout, ACardTallerThanTheAreaKeepsTheSelectedRowInView) {
    CalendarView view = desktop(1280, 300);
    const float u = view.unit;
    struct Case {
        std::uint8_t day;
        bool moved;
    };
    // February 2026, rows from the 1st, 8th, 15th and 22nd: the first two rows show with the
    // card's top at the area's.
    for (const Case c : {Case{1, false}, Case{14, false}, Case{21, true}, Case{28, true}}) {
        SCOPED_TRACE(int{c.day});
        const CalendarState state = month_of(2026, 2, c.day);
        const CalendarLayout l = layout(state, view);
        // The cases mean something only while the card overflows, so the test stops here if it
        // ever fits.
        ASSERT_GT(l.card.height, view.content_height);
        if (!c.moved) {
            EXPECT_NEAR(l.card.y, view.top, kLayoutEps);
            continue;
        }
        EXPECT_LT(l.card.y, view.top);
        // Cells are in day order without placeholders once the month is known, so day 21 is at
        // index 20.
        const DayCell& cell = l.cells[c.day - 1];
        EXPECT_NEAR(cell.y + cell.height + 8 * u, view.top + view.content_height, 0.01f);
    }
}

TEST(CalendarLayout, TouchKeepsTargetsLargeEnough) {
    CalendarView view = desktop(1280, 2000);
    view.input_kind = 3;
    // A minimum of 66 pixels, larger than the unit of 1 would suggest, so a layout that ignored it
    // would be caught.
    view.touch_min = 44 * 1.5f;
    const CalendarLayout l = layout(month_of(2026, 2), view);
    for (const ui::Rect& r : {l.close, l.before, l.after, l.today}) {
        EXPECT_GE(r.width, view.touch_min);
        EXPECT_GE(r.height, view.touch_min);
    }
    // Cells are held to the minimum in height only; seven columns share a fixed width.
    for (const DayCell& c : l.cells) EXPECT_GE(c.height, view.touch_min);
}

TEST(CalendarLayout, ReadingShowsPlaceholdersInACardThatFits) {
    struct Case {
        const char* name;
        float content_width;
        bool title_below;
    };
    const float reading = text::measure_width(strings::text("calendar_reading"), 15, text::FontChoice::InterRegular, 0);
    // The narrow case relies on the text being too wide for the space between the buttons, so a
    // missing or very short string stops the test here.
    ASSERT_GT(reading, 60);
    const Case cases[] = {
        {"the text fits between the buttons", 1000, false},
        {"it does not and drops below them", 380, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At this window height a loaded month overflows, as the test above asserts; the
        // placeholders have to shrink into the same 244 pixels.
        CalendarView view = desktop(1280, 300);
        view.reading = true;
        view.content_width = c.content_width;
        const float u = view.unit;
        const CalendarLayout l = layout(month_of(2026, 2), view);
        EXPECT_TRUE(l.reading);
        // Six weeks of seven, whatever month the state names.
        ASSERT_EQ(l.cells.size(), 42u);
        for (const DayCell& cell : l.cells) EXPECT_EQ(cell.day, 0);
        EXPECT_NEAR(l.card.height, view.content_height, kLayoutEps);
        EXPECT_NEAR(l.card.y, view.top, kLayoutEps);
        EXPECT_GE(l.close.y, l.card.y);
        // The last row has to stay clear of the card's 12u lower padding.
        EXPECT_LE(bottom(l.cells.back()), bottom(l.card) - 12 * u + kLayoutEps);
        if (c.title_below) {
            EXPECT_NEAR(l.title.y, l.before.y + l.before.height + 8 * u, kLayoutEps);
            EXPECT_NEAR(l.title.height, 20 * u, kLayoutEps);
        } else {
            // Beside the buttons the title is centred on them: half the difference in height
            // separates their upper edges.
            EXPECT_NEAR(l.title.y + (l.title.height - l.before.height) * 0.5f, l.before.y, kLayoutEps);
        }
        // No day cell can be hit while reading.
        EXPECT_TRUE(regions(l).cells.empty());
    }
}

// Presses go through regions and the shared hit test, so this fixes the numbers that the input
// code receives for each part of the card.
TEST(CalendarLayout, RegionsGiveTheCommandsOfTheCard) {
    const CalendarLayout l = layout(month_of(2026, 2), desktop(1280, 2000));
    const ui::HitLayout hit = regions(l);
    const auto centre = [](const ui::Rect& r) { return ui::Point{r.x + r.width / 2, r.y + r.height / 2}; };
    const DayCell& tenth = l.cells[9];
    struct Case {
        const char* name;
        ui::Point at;
        std::optional<ui::WidgetHit> hit;
    };
    // One pixel right of the 10th lies in the 4-pixel gap between cells and counts as the card
    // itself, while one pixel left of the card hits nothing.
    const Case cases[] = {
        {"close", centre(l.close), ui::WidgetHit{ui::kHitInner, std::nullopt}},
        {"month before", centre(l.before), ui::WidgetHit{1, std::nullopt}},
        {"month after", centre(l.after), ui::WidgetHit{2, std::nullopt}},
        {"today", centre(l.today), ui::WidgetHit{3, std::nullopt}},
        {"the 10th", {tenth.x + 1, tenth.y + 1}, ui::WidgetHit{ui::kHitCell, cell_id(tenth.day)}},
        {"between the cells", {tenth.x + tenth.width + 1, tenth.y + 1}, ui::WidgetHit{ui::kHitFrame, std::nullopt}},
        {"off the card", {l.card.x - 1, l.card.y}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::widget_hit_test(hit, c.at), c.hit);
    }
    // Days before 1970 have negative numbers. The id wraps to 2^64 - 5 and the cast back restores
    // -5.
    EXPECT_EQ(cell_day(cell_id(-5)), -5);
}

// A content width that is not a number and a selected day outside the month must still yield a
// full January of 31 cells. The NaN is looked for with isnan, since ordinary comparisons with it
// are false.
TEST(CalendarLayout, BrokenSizesNeitherStopNorSpreadNaNIntoTheButtons) {
    CalendarView view = desktop(1280, 720);
    view.content_width = std::numeric_limits<float>::quiet_NaN();
    CalendarState state = month_of(2026, 2);
    state.month = 0;  // held to January
    state.selected_day = std::numeric_limits<std::int64_t>::min();
    const CalendarLayout l = layout(state, view);
    EXPECT_EQ(l.cells.size(), 31u);
    EXPECT_FALSE(std::isnan(l.close.height));
    EXPECT_FALSE(std::isnan(l.title.width));
}

}  // namespace
}  // namespace qm::calendar
