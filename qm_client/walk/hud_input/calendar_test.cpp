// test-labels: calendar hud_input verification
#include "qm_client/walk/hud_input/calendar.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/calendar.hpp"

namespace qm::hud_input {
namespace {

using settings::Control;

// Drives the calendar on a walk whose world clock is set by hand. world_at gives the walk an
// environment, the moment it came and a sky-clock sample; open_on opens the card on a chosen day,
// whatever today is; lay_out does the part of drawing, without which no press can hit. The tests
// then step, press or send controls, and read the selected day and the shown month back from the
// walk.
constexpr std::int64_t kJan31st2026 = 20484;

struct CalendarNavigation : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");

    // The world's clock, at noon of `day`.
    void world_at(std::int64_t day) {
        auto env = std::make_shared<qm::Environment>();
        // 43200 seconds are twelve hours. Noon keeps the date far from midnight, so time passing
        // during the test or rounding of the sky's hour does not change the day.
        env->unix_seconds = calendar::day_start(day) + 43200;
        // world_time_known needs both this and environment_at; with one missing, steps are
        // ignored.
        walk.frame.environment = env;
        walk.frame.environment_at = walk::FrameClock::now();
        // today_seconds takes its date from the sky clock, not from the environment's seconds, so
        // without this sample today would not follow `day`.
        walk::apply_state_sample(walk.sky_clock, *env);  // as the receive step does
    }

    void open_on(std::int64_t day) {
        // open_calendar_at leaves an open calendar alone, so the state is emptied first. That also
        // drops the layout.
        walk.calendar = {};
        walk::open_calendar_at(walk.calendar, calendar::day_start(day));
    }

    CivilDay selected() const { return calendar::civil_from_days(walk.calendar.selected_day); }

    // The card as a desktop frame would lay it out, kept for the next press.
    const calendar::CalendarLayout& lay_out() {
        calendar::CalendarView view;
        view.surface = {1280, 2000};
        view.left = 28;
        view.top = 28;
        view.content_width = 1224;
        view.content_height = 1944;
        walk.calendar.layout = calendar::layout(walk.calendar, view);
        // The reference points into the calendar's state and ends when the layout is reset, as
        // closing does.
        return *walk.calendar.layout;
    }
};

TEST_F(CalendarNavigation, OpeningAtASecondTakesItsDayOnce) {
    walk::open_calendar_at(walk.calendar, 0);
    EXPECT_TRUE(walk.calendar.open);
    EXPECT_EQ(walk.calendar.year, 1970);
    EXPECT_EQ(walk.calendar.month, 1);
    EXPECT_EQ(walk.calendar.selected_day, 0);
    // Day 20484 counts from 1 January 1970: 20454 days to 1 January 2026 and 30 more. The calendar
    // is already open, so the call changes nothing.
    walk::open_calendar_at(walk.calendar, calendar::day_start(kJan31st2026));
    EXPECT_EQ(walk.calendar.selected_day, 0);

    walk.calendar = {};
    // One second before 1970 must round down to the day before, not toward day 0.
    walk::open_calendar_at(walk.calendar, -1);
    EXPECT_EQ(walk.calendar.selected_day, -1);
    EXPECT_EQ(walk.calendar.year, 1969);
    EXPECT_EQ(walk.calendar.month, 12);
}

TEST_F(CalendarNavigation, ThePreviewTogglesOnTodaysWorldDate) {
    world_at(kJan31st2026);
    open_calendar_preview(walk);
    EXPECT_TRUE(walk.calendar.open);
    EXPECT_EQ(walk.calendar.selected_day, kJan31st2026);
    EXPECT_EQ(calendar_world_seconds(walk, walk::FrameClock::now()), calendar::day_start(kJan31st2026) + 43200);
    // Gives the state a layout, so that the check below can see closing drop it.
    lay_out();
    open_calendar_preview(walk);
    EXPECT_FALSE(walk.calendar.open);
    EXPECT_FALSE(walk.calendar.layout.has_value());
}

TEST_F(CalendarNavigation, TodayIsTheSkyClocksDateAllYearRound) {
    // The sky's seasons count from the March equinox: a winter date in January to March
    // belongs to the season year before its civil year.
    const CivilDay dates[] = {{2026, 1, 31}, {2026, 3, 19}, {2026, 3, 21}, {2026, 6, 21},
                              {2026, 9, 24}, {2026, 12, 25}, {2027, 2, 28}, {2031, 7, 1}};
    for (const CivilDay& d : dates) {
        SCOPED_TRACE(::testing::Message() << d.year << "-" << int{d.month} << "-" << int{d.day});
        const std::int64_t day = calendar::days_from_civil(d.year, d.month, d.day);
        // The date goes through the sky clock and back by way of season, year and hour, so a wrong
        // season year would show as a date in another year.
        world_at(day);
        // The preview call closes an open calendar, so from the second date on it needs a fresh
        // state to open.
        walk.calendar = {};
        open_calendar_preview(walk);
        EXPECT_EQ(selected(), d);
    }
}

TEST_F(CalendarNavigation, TheWorldsTimeIsKnownOnceItsClockIsGiven) {
    world_at(kJan31st2026);
    // The environment itself stays, which shows that it is not enough without its moment.
    walk.frame.environment_at.reset();  // an environment the world has not timed
    EXPECT_FALSE(world_time_known(walk));
    open_on(kJan31st2026);
    step_calendar_preview(walk, kCalendarDays, 1);
    EXPECT_EQ(walk.calendar.selected_day, kJan31st2026);
    walk.frame.environment_at = walk::FrameClock::now();
    EXPECT_TRUE(world_time_known(walk));
    step_calendar_preview(walk, kCalendarDays, 1);
    EXPECT_EQ(walk.calendar.selected_day, kJan31st2026 + 1);
}

TEST_F(CalendarNavigation, StepsByDaysAndMonths) {
    world_at(kJan31st2026);
    struct Case {
        const char* name;
        CivilDay from;
        std::uint8_t mode;
        std::int64_t amount;
        CivilDay to;
    };
    // The month rows check the cap on the day and the carry between years. 15 January 2026 is
    // month count 24312; one less is 24311 = 2025 * 12 + 11, which is December 2025.
    const Case cases[] = {
        {"31 January + 1 month", {2026, 1, 31}, kCalendarMonths, 1, {2026, 2, 28}},
        {"in a leap year", {2028, 1, 31}, kCalendarMonths, 1, {2028, 2, 29}},
        {"January - 1 month", {2026, 1, 15}, kCalendarMonths, -1, {2025, 12, 15}},
        {"31 March - 1 month", {2026, 3, 31}, kCalendarMonths, -1, {2026, 2, 28}},
        {"a year and a month back", {2026, 1, 10}, kCalendarMonths, -13, {2024, 12, 10}},
        {"the 1st - 1 day", {2026, 3, 1}, kCalendarDays, -1, {2026, 2, 28}},
        {"1 January - 1 day", {2026, 1, 1}, kCalendarDays, -1, {2025, 12, 31}},
        {"a week on", {2026, 2, 25}, kCalendarDays, 7, {2026, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_on(calendar::days_from_civil(c.from.year, c.from.month, c.from.day));
        step_calendar_preview(walk, c.mode, c.amount);
        EXPECT_EQ(selected(), c.to);
        // The shown month has to follow the day too: a day back from 1 March turns the card to
        // February.
        EXPECT_EQ(walk.calendar.year, c.to.year);
        EXPECT_EQ(walk.calendar.month, c.to.month);
    }
}

TEST_F(CalendarNavigation, NothingStepsBeforeTheWorldsTimeOrWhileClosed) {
    // world_at has not been called yet, so the card is open without the world's time and both
    // steps are ignored.
    open_on(kJan31st2026);
    step_calendar_preview(walk, kCalendarDays, 1);
    step_calendar_preview(walk, kCalendarMonths, 1);
    EXPECT_EQ(walk.calendar.selected_day, kJan31st2026);
    EXPECT_EQ(walk.calendar.month, 1);
    // Closing needs no world time.
    step_calendar_preview(walk, kCalendarClose, 0);
    EXPECT_FALSE(walk.calendar.open);
    // Now the time is known but the card is closed, the other reason for a step to do nothing.
    world_at(kJan31st2026);
    step_calendar_preview(walk, kCalendarDays, 1);
    EXPECT_EQ(walk.calendar.selected_day, kJan31st2026);
}

TEST_F(CalendarNavigation, StepsSaturateAtTheEndsOfTheDayRange) {
    world_at(kJan31st2026);
    open_on(kJan31st2026);
    // 20484 plus the largest value would overflow, so the sum stops at the largest day.
    step_calendar_preview(walk, kCalendarDays, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(walk.calendar.selected_day, std::numeric_limits<std::int64_t>::max());
    EXPECT_GE(walk.calendar.month, 1);
    // The month count passes the 64-bit range here and is held in 128 bits. Only the month's range
    // is checked, not an exact date.
    step_calendar_preview(walk, kCalendarMonths, std::numeric_limits<std::int64_t>::max());
    EXPECT_GE(walk.calendar.month, 1);
    EXPECT_LE(walk.calendar.month, 12);
}

TEST_F(CalendarNavigation, PressesOnTheCard) {
    // Today lies ten days past the opened day and in the next month, so the today button cannot be
    // mistaken for a press that changes nothing.
    world_at(kJan31st2026 + 10);  // today is 10 February
    const auto centre = [](const ui::Rect& r) { return ui::Point{r.x + r.width / 2, r.y + r.height / 2}; };
    struct Case {
        const char* name;
        std::function<ui::Point(const calendar::CalendarLayout&)> at;
        bool taken;
        bool open;
        CivilDay selected;
    };
    // The month buttons start from the 31st: December has that day too, while February caps it at
    // 28. cells[4] is the 5th because the cells are counted from 0. The press between regions is
    // taken yet changes nothing, and the one off the card is left for others.
    const Case cases[] = {
        {"off the card", [](const auto& l) { return ui::Point{l.card.x - 2, l.card.y - 2}; }, false, true, {2026, 1, 31}},
        {"on the card between regions", [](const auto& l) { return ui::Point{l.card.x + 2, l.card.y + l.card.height - 2}; },
         true, true, {2026, 1, 31}},
        {"close", [&](const auto& l) { return centre(l.close); }, true, false, {2026, 1, 31}},
        {"month before", [&](const auto& l) { return centre(l.before); }, true, true, {2025, 12, 31}},
        {"month after", [&](const auto& l) { return centre(l.after); }, true, true, {2026, 2, 28}},
        {"today", [&](const auto& l) { return centre(l.today); }, true, true, {2026, 2, 10}},
        {"the 5th", [](const auto& l) { return ui::Point{l.cells[4].x + 1, l.cells[4].y + 1}; }, true, true, {2026, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening also clears the layout of the case before, so the first press below has no
        // card to hit.
        open_on(kJan31st2026);
        EXPECT_FALSE(calendar_preview_command(walk, {0, 0}));  // nothing drawn yet
        const calendar::CalendarLayout& l = lay_out();
        // c.at reads the layout before the press runs, which matters for the close row, where the
        // press destroys it.
        EXPECT_EQ(calendar_preview_command(walk, c.at(l)), c.taken);
        EXPECT_EQ(walk.calendar.open, c.open);
        // Closing keeps the selected day, so the close row still expects 31 January.
        EXPECT_EQ(selected(), c.selected);
    }
}

TEST_F(CalendarNavigation, ControlsWhileOpen) {
    world_at(kJan31st2026);
    struct Case {
        const char* name;
        Control control;
        bool bound;
        std::uint32_t action;
        bool taken;
        bool open;
        std::int64_t moved;  // days
    };
    // The expected moves are in days even for month steps: 31 January to 28 February is 28, and
    // back to 31 December is 31. The last two rows are taken without moving or closing anything,
    // while the two walking rows are passed on.
    const Case cases[] = {
        {"page down", Control::keyboard_page_down, false, 0, true, true, 28},
        {"left shoulder", Control::gamepad_left_shoulder, false, 0, true, true, -31},
        {"up", Control::keyboard_up, false, 0, true, true, -7},
        {"pad down", Control::gamepad_dpad_down, false, 0, true, true, 7},
        {"left, even bound to moving", Control::keyboard_left, true, 23, true, true, -1},
        {"pad right", Control::gamepad_dpad_right, false, 0, true, true, 1},
        {"escape", Control::keyboard_escape, false, 0, true, false, 0},
        {"pad back", Control::gamepad_back, false, 0, true, false, 0},
        {"bound to the calendar", Control::keyboard_l, true, 79, true, false, 0},
        {"bound to cancel", Control::keyboard_q, true, 62, true, false, 0},
        {"bound to back", Control::gamepad_confirm, true, 4, true, false, 0},
        {"bound to walking forward", Control::keyboard_w, true, 21, false, true, 0},
        {"bound to strafing right", Control::keyboard_d, true, 24, false, true, 0},
        {"bound to something else", Control::keyboard_e, true, 61, true, true, 0},
        {"unbound", Control::keyboard_x, false, 0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_on(kJan31st2026);
        EXPECT_EQ(calendar_grid_step(walk, c.control, c.bound, c.action), c.taken);
        EXPECT_EQ(walk.calendar.open, c.open);
        if (c.open) {
            EXPECT_EQ(walk.calendar.selected_day, kJan31st2026 + c.moved);
        }
    }
}

TEST_F(CalendarNavigation, TheWalkCarriesTheCalendarsHooks) {
    world_at(kJan31st2026);
    // The test does not install the hooks itself, so they must already be there in a walk from
    // make_walk.
    const Screens& sc = walk.screens;
    // Ends the test if a hook is missing, before one is called.
    ASSERT_TRUE(sc.calendar_open && sc.open_calendar && sc.calendar_step && sc.calendar_press && sc.calendar_key);
    EXPECT_FALSE(sc.calendar_open(walk));
    sc.open_calendar(walk);
    EXPECT_TRUE(sc.calendar_open(walk));
    sc.calendar_key(walk, CalendarKey::day_forward);
    EXPECT_EQ(walk.calendar.selected_day, kJan31st2026 + 1);
    // The step before led to 1 February, so a month back gives 1 January, and the week after it
    // the 8th.
    sc.calendar_key(walk, CalendarKey::month_back);
    EXPECT_EQ(selected(), (CivilDay{2026, 1, 1}));
    sc.calendar_key(walk, CalendarKey::week_forward);
    EXPECT_EQ(selected(), (CivilDay{2026, 1, 8}));
    sc.calendar_key(walk, CalendarKey::close);
    EXPECT_FALSE(sc.calendar_open(walk));
}

}  // namespace
}  // namespace qm::hud_input
