// test-labels: calendar
#include "qm_client/calendar/draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_client/strings/strings.hpp"
#include "qm_core/calendar.hpp"
#include "qm_render/front/text.hpp"

namespace qm::calendar {
namespace {

// Counted in days from 1970-01-01. The 1st of February 2026 is 20485, so this day is l.cells[13],
// and the indexes used below follow from that.
constexpr std::int64_t kFeb14th2026 = 20498;
// Slack for positions that a test works out by another route than the drawing, where float
// rounding may differ.
constexpr float kEps = 1e-3f;

// A test changes state and view, calls draw() and then searches the frame by text or by rectangle.
// Several expectations write lengths such as 5 or 12 without a factor, so they hold only while the
// view's unit and text scale are 1.
struct DrawTest : ::testing::Test {
    CalendarState state{true, 2026, 2, kFeb14th2026, std::nullopt};
    CalendarView view;
    front::FrontFrame frame;

    void SetUp() override {
        view.surface = {1280, 2000};
        view.left = 28;
        view.top = 28;
        view.content_width = 1224;
        view.content_height = 1944;
        // Noon of the 14th in UTC, 43200 s being twelve hours, which makes the 14th today and,
        // with the state above, the selected day too.
        view.now = day_start(kFeb14th2026) + 43200;
    }

    CalendarLayout draw() {
        // draw_screen appends, so without this reset a second draw in one test would leave the
        // earlier items to be found and counted again. It also means that pointers from text() or
        // surface_at() must not be used after another draw().
        frame = {};
        return draw_screen(frame, state, view);
    }

    // Matches the whole string and returns the first hit, or null. Where the same word is drawn
    // twice, as with today's button and its badge, a test has to search by position or colour
    // instead.
    const front::FrontText* text(const std::string& s) const {
        const auto it = std::ranges::find_if(frame.texts, [&](const front::FrontText& t) { return t.text == s; });
        return it == frame.texts.end() ? nullptr : &*it;
    }
    bool has_text(const std::string& s) const { return text(s) != nullptr; }

    // Compares the floats exactly, so the rectangle has to come from the layout or be computed
    // with the same steps. The first match wins; a later surface on the same rectangle stays
    // unseen.
    const front::FrontSurface* surface_at(const ui::Rect& r) const {
        const auto it = std::ranges::find_if(frame.surfaces, [&](const front::FrontSurface& s) {
            return s.rect == front::Rect{r.x, r.y, r.width, r.height};
        });
        return it == frame.surfaces.end() ? nullptr : &*it;
    }

    // The marks' left edges in a cell, from the round figures 6.4 tu square.
    std::vector<std::pair<float, front::Colour>> marks_in(const DayCell& c) const {
        const float side = 6.4f * view.text_scale * view.unit;
        std::vector<std::pair<float, front::Colour>> out;
        for (const front::FrontSurface& s : frame.surfaces) {
            // Tests the top left corner only, with the right and bottom edges left out. The cell's
            // own surface passes this as well, and the size check below is what drops it.
            const bool in = s.rect[0] >= c.x && s.rect[0] < c.x + c.width && s.rect[1] >= c.y && s.rect[1] < c.y + c.height;
            if (in && std::abs(s.rect[2] - side) < kEps && std::abs(s.rect[3] - side) < kEps) {
                out.emplace_back(s.rect[0], s.fill);
            }
        }
        // Kept in drawing order, not sorted by position; the test with both marks relies on that.
        return out;
    }

    // Builds the expected line in two steps, the hours first and then the name with them, out of
    // the string table, so new wording needs no change in the tests.
    std::string event_line(std::string_view name, const char* from, const char* to) const {
        const std::string hours = strings::text_with("calendar_hours_utc", {{"from", from}, {"to", to}});
        return strings::text_with("calendar_event", {{"name", name}, {"hours", hours}});
    }
};

TEST_F(DrawTest, TodaysButtonIsInactiveOnToday) {
    const CalendarPalette& pal = palette(false);
    struct Case {
        const char* name;
        std::int64_t selected;
        bool hovered;
        front::Colour fill;
        front::Colour ink;
        bool badge;
    };
    const Case cases[] = {
        {"on today", kFeb14th2026, false, pal.fill_pressed, pal.ink_muted, true},
        {"on another day", kFeb14th2026 + 1, false, pal.fill_button, pal.ink, false},
        {"another day, hovered", kFeb14th2026 + 1, true, pal.fill_pressed, pal.ink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.selected_day = c.selected;
        view.pointer_present = c.hovered;
        // The pointer must be in place before draw(), so the button's position is asked of
        // layout() first. layout() reads nothing of the pointer, and both results therefore agree.
        const CalendarLayout first = layout(state, view);
        // Set over the button in each case; pointer_present alone decides whether that counts as
        // hovering.
        view.pointer = {first.today.x + 2, first.today.y + 2};
        const CalendarLayout l = draw();
        const front::FrontSurface* button = surface_at(l.today);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->fill, c.fill);
        EXPECT_FALSE(button->dash.has_value());
        // The badge may show the same word, so the button's label is told apart by its left edge.
        const auto label = std::ranges::find_if(frame.texts, [&](const front::FrontText& t) {
            return t.text == strings::text("calendar_today") && t.rect[0] == l.today.x;
        });
        ASSERT_NE(label, frame.texts.end());
        EXPECT_EQ(label->colour, c.ink);
        // The date line carries the badge, in the card's fill colour, on today alone and
        // where it fits.
        const std::string date = strings::text_with(
            "calendar_date", {{"weekday", strings::text("weekday_6")}, {"day", "14"}, {"month", strings::text("month_2")}});
        const float room = l.details.width - 24;
        // Repeats the drawing's choice with measured widths: the date at size 18, a gap of 8, the
        // badge's word at 12 and 12 more around it. The expected count thus follows the font and
        // wording in use.
        const bool fits = text::measure_width(date, 18, text::FontChoice::SerifSemibold, 0) + 8 +
                              text::measure_width(strings::text("calendar_today"), 12, text::FontChoice::InterMedium, 0) +
                              12 <=
                          room;
        const auto badges = std::ranges::count_if(frame.texts, [&](const front::FrontText& t) {
            return t.text == strings::text("calendar_today") && t.colour == pal.fill_hover;
        });
        EXPECT_EQ(badges, c.badge && fits ? 1 : 0);
    }
}

TEST_F(DrawTest, TheSelectedDayIsOutlinedAndTodayFilled) {
    const CalendarPalette& pal = palette(true);
    view.day = true;
    // Selects the 17th while today stays the 14th, so fill and border are proved to depend on
    // different days.
    state.selected_day = kFeb14th2026 + 3;
    const CalendarLayout l = draw();
    for (const DayCell& c : l.cells) {
        SCOPED_TRACE(c.day);
        const front::FrontSurface* s = surface_at({c.x, c.y, c.width, c.height});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->fill, c.day == kFeb14th2026 ? pal.fill_today : front::Colour{});
        EXPECT_EQ(s->border, c.day == state.selected_day ? pal.accent : pal.edge_disabled);
    }
    // The focus ring comes with a gamepad only.
    const DayCell& selected = l.cells[16];
    // Four units outside the cell on each side, hence 8 more in width and height.
    const ui::Rect ring{selected.x - 4, selected.y - 4, selected.width + 8, selected.height + 8};
    EXPECT_EQ(surface_at(ring), nullptr);
    view.input_kind = 1;
    // `selected` refers into the layout `l`, not into the frame, and so outlives this second draw.
    draw();
    ASSERT_NE(surface_at(ring), nullptr);
    EXPECT_EQ(surface_at(ring)->border, pal.accent);
}

TEST_F(DrawTest, OfTwoFestivalsOnTheDayTheFirstIsListed) {
    // Both ranges hold the 14th, and list order decides. Only the first has a place, so its line
    // takes the form with a place while the second would show its bare name.
    view.festivals = {
        {"Lantern Night", {2, 14}, {2, 14}, std::string("Harbour")},
        {"Second Feast", {2, 10}, {2, 20}, std::nullopt},
    };
    draw();
    EXPECT_TRUE(has_text(strings::text_with("calendar_festival_at", {{"name", "Lantern Night"}, {"place", "Harbour"}})));
    EXPECT_FALSE(has_text("Second Feast"));
    EXPECT_TRUE(has_text(strings::text("calendar_key_named")));

    // On the 15th only the second one holds the day.
    state.selected_day = kFeb14th2026 + 1;
    draw();
    EXPECT_TRUE(has_text("Second Feast"));
}

TEST_F(DrawTest, AThreeDayEventIsListedOnEachDayWithItsHoursClipped) {
    // Runs from 18:00 on the 14th to 06:00 on the 16th. The 15th is clipped at both ends and reads
    // 00:00 to 00:00, the end being the next midnight.
    const std::int64_t start = day_start(kFeb14th2026) + 18 * 3600;
    view.events = {{"Storm Watch", "", "", start, day_start(kFeb14th2026 + 2) + 6 * 3600}};
    struct Case {
        std::int64_t day;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {kFeb14th2026 - 1, std::nullopt},
        {kFeb14th2026, event_line("Storm Watch", "18:00", "00:00")},
        {kFeb14th2026 + 1, event_line("Storm Watch", "00:00", "00:00")},
        {kFeb14th2026 + 2, event_line("Storm Watch", "00:00", "06:00")},
        {kFeb14th2026 + 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        state.selected_day = c.day;
        const CalendarLayout l = draw();
        // Counting by prefix also catches a line with wrong hours; together with the exact match
        // below it proves one line and the right one.
        const auto lines = std::ranges::count_if(frame.texts, [](const front::FrontText& t) {
            return t.text.starts_with("Storm Watch");
        });
        EXPECT_EQ(lines, c.line ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(has_text(*c.line));
        }
        // Each day of it carries the named-day mark.
        const DayCell& cell = l.cells[static_cast<std::size_t>(c.day - days_from_civil(2026, 2, 1))];
        // Turns the day into an index from the 1st: the 13th gives 12 and the 17th gives 16.
        EXPECT_EQ(marks_in(cell).size(), c.line ? 1u : 0u);
    }
}

TEST_F(DrawTest, EventsThatDoNotFitAreLeftOutWithAllAfterThem) {
    const std::int64_t day = day_start(kFeb14th2026);
    // Events start ten minutes apart and last one minute. Event 0 alone has a description and
    // event 1 alone a place, which makes nine lines if everything fitted.
    for (int k = 0; k < 8; ++k) {
        view.events.push_back({"Event " + std::to_string(k), k == 0 ? "A long afternoon of it" : "", k == 1 ? "Dock" : "",
                               day + k * 600, day + k * 600 + 60});
    }
    const CalendarLayout l = draw();
    std::vector<float> bottoms;
    for (const front::FrontText& t : frame.texts) {
        if (t.text.starts_with("Event ") || t.text == "A long afternoon of it") bottoms.push_back(t.rect[1] + t.rect[3]);
    }
    ASSERT_FALSE(bottoms.empty());
    // Fewer than nine lines means that something was left out; otherwise the limit below would
    // prove nothing.
    ASSERT_LT(bottoms.size(), 9u);
    const float limit = l.details.y + l.details.height - 12 * view.unit;
    for (const float b : bottoms) EXPECT_LE(b, limit + kEps);
    // The ones shown are the first ones, in order.
    for (std::size_t k = 0; k + 1 < bottoms.size(); ++k) EXPECT_LT(bottoms[k], bottoms[k + 1]);
    // Event 1 starts at 600 s and ends at 660 s, so 00:10 to 00:11. Its place wraps the finished
    // event line in the string also used for festivals.
    EXPECT_TRUE(has_text(strings::text_with(
        "calendar_festival_at", {{"name", event_line("Event 1", "00:10", "00:11")}, {"place", "Dock"}})));
    EXPECT_FALSE(has_text(event_line("Event 7", "01:10", "01:11")));
}

TEST_F(DrawTest, LongLinesShrinkAndDescriptionsStopAtSixTenths) {
    // A narrow handheld card: the details column is the whole inner width.
    view.device_class = 2;
    // Taller than wide, which on a handheld makes layout() stack the details under the grid. They
    // get 244 - 24 = 220 of width.
    view.surface = {300, 1400};
    view.content_width = 244;
    // One unbroken word, far too wide at any permitted size, so shrinking has to end at the lower
    // bound, 13 * 0.6 = 7.8.
    const std::string description(200, 'w');
    view.events = {{"Fair", description, "", day_start(kFeb14th2026), day_start(kFeb14th2026) + 60}};
    draw();
    const front::FrontText* shown = text(description);
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->size, 13 * 0.6f, kEps);
    const front::FrontText* game_day = text(game_day_line(kFeb14th2026, 0, std::nullopt, false));
    ASSERT_NE(game_day, nullptr);
    EXPECT_LT(game_day->size, 13.0f);
    EXPECT_FALSE(game_day->wrap);
}

TEST_F(DrawTest, AFullMoonAndNamedDayShowsBothMarksFullRightmost) {
    const CalendarPalette& pal = palette(false);
    const double noon = static_cast<double>(day_start(kFeb14th2026 + 2) + 43200);
    // Only the third moon moves. It peaks at 1 at noon on the 16th and loses 0.1 a day, so the
    // 15th and 17th still reach 0.9 at noon without being marked.
    view.moon_phases = [=](double t) {
        return std::array<double, 3>{0.0, 0.0, std::max(1.0 - std::abs(t - noon) / (86400.0 * 10), 0.0)};
    };
    view.festivals = {{"Lantern Night", {2, 16}, {2, 16}, std::nullopt}};
    const CalendarLayout l = draw();
    const DayCell& cell = l.cells[15];
    const std::vector<std::pair<float, front::Colour>> marks = marks_in(cell);
    ASSERT_EQ(marks.size(), 2u);
    const float tu = view.text_scale * view.unit;
    // The full moon's mark is drawn first, its left edge 5 + 6.4 = 11.4 in from the cell's right
    // edge. The named-day mark follows 3 + 6.4 further left, at 20.8.
    EXPECT_NEAR(marks[0].first, cell.x + cell.width - 5 - 6.4f * tu, kEps);
    EXPECT_EQ(marks[0].second, pal.full_moon);
    EXPECT_NEAR(marks[1].first, marks[0].first - 3 - 6.4f * tu, kEps);
    EXPECT_EQ(marks[1].second, pal.accent);
    // The neighbours carry nothing.
    EXPECT_TRUE(marks_in(l.cells[14]).empty());
    EXPECT_TRUE(marks_in(l.cells[16]).empty());
}

TEST_F(DrawTest, WithoutNamedDaysTheLegendShowsTheFullMoonAlone) {
    // The fixture sets neither festivals, events nor moon phases, so the full moon's key does not
    // depend on there being a moon to show.
    draw();
    EXPECT_TRUE(has_text(strings::text("calendar_key_full")));
    EXPECT_FALSE(has_text(strings::text("calendar_key_named")));
}

TEST_F(DrawTest, ReadingShowsTheCardButtonsAndFortyTwoDashedCells) {
    view.reading = true;
    const CalendarLayout l = draw();
    const float u = view.unit;
    // The waiting buttons are dashed too, so fill and radius are compared along with the dash.
    const auto dashed_cells = std::ranges::count_if(frame.surfaces, [&](const front::FrontSurface& s) {
        return s.dash == front::Point{4 * u, 3 * u} && s.fill == front::Colour{} && s.radius == 8 * u;
    });
    EXPECT_EQ(dashed_cells, 42);
    for (const ui::Rect& r : {l.before, l.after, l.today}) {
        const front::FrontSurface* s = surface_at(r);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->dash.has_value());
    }
    ASSERT_NE(surface_at(l.close), nullptr);
    EXPECT_FALSE(surface_at(l.close)->dash.has_value());
    // Card, close, three buttons and the cells; the overline, today's label and the reading text.
    EXPECT_EQ(frame.surfaces.size(), 5u + 42u);
    EXPECT_EQ(frame.texts.size(), 3u);
    EXPECT_TRUE(has_text(strings::text("calendar_reading")));
    // The card has to be the first surface in the frame.
    EXPECT_TRUE(frame.surfaces.front().shadow.has_value());
}

}  // namespace
}  // namespace qm::calendar
