/*
 * Turns pointer presses, controls and calendar keys into changes of the walk's calendar state,
 * with step_calendar_preview shared by them for closing and stepping. Opening picks the day from
 * the sky clock, or from the frame's time while the world's time is unknown, and derives the shown
 * year and month from it. The layout in the state is dropped on opening and closing, so a press
 * finds no card until one has been laid out again. install_calendar puts these functions into the
 * screen table.
 */
#include "qm_client/walk/hud_input/calendar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/hud_input/screens.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_core/calendar.hpp"

namespace qm::walk {

void open_calendar_at(calendar::CalendarState& state, std::int64_t unix_seconds) {
    if (state.open) return;
    // Seconds before 1970 belong to negative days: -1 gives day -1, which is 31 December 1969.
    const std::int64_t day = calendar::day_number(unix_seconds);
    const CivilDay date = calendar::civil_from_days(day);
    state.open = true;
    state.selected_day = day;
    state.year = date.year;
    state.month = date.month;
    state.layout.reset();
}

}  // namespace qm::walk

namespace qm::hud_input {

namespace {

using settings::Control;

constexpr std::uint32_t kActionBack = 4;
// The movement actions are tested as a range from this number to kActionMoveRight, so 22 and 23
// count as movement too.
constexpr std::uint32_t kActionMoveForward = 21;
constexpr std::uint32_t kActionMoveRight = 24;
constexpr std::uint32_t kActionCancelOrMenu = 62;
constexpr std::uint32_t kActionCalendar = 79;

std::int64_t whole_seconds(double t) {
    // Rounding down keeps times before 1970 in their own second: -0.5 becomes -1, where a plain
    // cast would give 0.
    const double f = std::floor(t);
    if (std::isnan(f)) return 0;
    // The bounds are 2^63 and -2^63. The upper one is already one past the largest value and is
    // caught by >=, while the lower one still fits. Casting a double outside the range is
    // undefined, so both ends are handled before the cast.
    if (f >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (f < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}

void close(calendar::CalendarState& state) {
    state.open = false;
    state.layout.reset();
}

// Brings the shown month along with the day, so a day step over the end of a month turns the page:
// 31 January plus 1 shows February.
void select(calendar::CalendarState& state, std::int64_t day) {
    const CivilDay date = calendar::civil_from_days(day);
    state.selected_day = day;
    state.year = date.year;
    state.month = date.month;
}

}  // namespace

std::optional<std::int64_t> calendar_world_seconds(const walk::Walk& walk, walk::FrameClock::time_point now) {
    // Asks only for the environment, where world_time_known also wants the moment it was given.
    if (!walk.frame.environment) return std::nullopt;
    return whole_seconds(walk::world_seconds(walk.frame, now));
}

bool world_time_known(const walk::Walk& walk) {
    return walk.frame.environment != nullptr && walk.frame.environment_at.has_value();
}

std::int64_t today_seconds(const walk::Walk& walk) {
    const walk::SkyClock& clock = walk.sky_clock;
    SkyState sky;
    sky.season = static_cast<float>(clock.season_position);
    sky.hour = static_cast<float>(clock.clock_position);
    // Until an environment has come, the sky keeps the year that SkyState starts with.
    if (walk.frame.environment) sky.year = walk::season_year(clock);
    return whole_seconds(world_hud::sky_time(sky));
}

void open_calendar_today(walk::Walk& walk, walk::FrameClock::time_point now) {
    if (walk.calendar.open) return;
    // Before the world's time comes the card opens on the machine's date, reading the sky.
    const std::int64_t today =
        world_time_known(walk) ? today_seconds(walk) : whole_seconds(walk::world_seconds(walk.frame, now));
    walk::open_calendar_at(walk.calendar, today);
    walk.hud_state.calendar_pressed = false;
}

void open_calendar_preview(walk::Walk& walk) {
    if (walk.calendar.open) {
        close(walk.calendar);
        return;
    }
    // A press between frames: the time on the frame's clock.
    open_calendar_today(walk, walk::frame_now(walk.frame));
}

void step_calendar_preview(walk::Walk& walk, std::uint8_t mode, std::int64_t amount) {
    calendar::CalendarState& state = walk.calendar;
    if (!state.open) return;
    // Closing is handled before the world's time is asked for, so the card can be shut while steps
    // still wait.
    if (mode == kCalendarClose) {
        close(state);
        return;
    }
    if (!world_time_known(walk)) return;
    if (mode == kCalendarDays) {
        select(state, calendar::saturating_add(state.selected_day, amount));
    } else if (mode == kCalendarMonths) {
        // Counting months from year 0, with January as 0, makes a step one addition, and 128 bits
        // hold it for the largest year and amount. January 2026 is 2026 * 12 = 24312; 13 months
        // back is 24299, which is year 2024 and month 11, December.
        const __int128 m = static_cast<__int128>(state.year) * 12 + (state.month - 1) + amount;
        __int128 year = m / 12;
        __int128 month = m % 12;
        // Division truncates toward zero, so a negative count leaves a negative remainder: -1
        // gives year 0 and month -1, which becomes month 11 of year -1.
        if (month < 0) {
            month += 12;
            --year;
        }
        // Years past the range of i64 stay at its ends.
        if (year > std::numeric_limits<std::int64_t>::max() || year < std::numeric_limits<std::int64_t>::min()) return;
        const auto new_year = static_cast<std::int64_t>(year);
        const auto new_month = static_cast<std::uint8_t>(month + 1);
        const CivilDay old = calendar::civil_from_days(state.selected_day);
        // The day is capped at the new month's length: 31 January 2026 goes to 28 February. The
        // capped day is what gets stored, so another month on gives 28 March, not 31.
        const std::uint8_t day = std::min(old.day, calendar::days_in_month(new_year, new_month));
        state.year = new_year;
        state.month = new_month;
        state.selected_day = calendar::days_from_civil(new_year, new_month, day);
    }
}

bool calendar_preview_command(walk::Walk& walk, ui::Point pointer) {
    calendar::CalendarState& state = walk.calendar;
    if (!state.layout) return false;
    const std::optional<ui::WidgetHit> hit = ui::widget_hit_test(calendar::regions(*state.layout), pointer);
    // From here on the press is taken, even when its command does nothing, as on a day cell before
    // the world's time is known.
    if (!hit) return false;
    const bool known = world_time_known(walk);
    switch (hit->kind) {
        case ui::kHitInner: step_calendar_preview(walk, kCalendarClose, 0); break;
        // The numbers from kHitFirstButton on mean a month back, a month on and today, and must
        // agree with those calendar::regions hands out.
        case ui::kHitFirstButton: step_calendar_preview(walk, kCalendarMonths, -1); break;
        case ui::kHitFirstButton + 1: step_calendar_preview(walk, kCalendarMonths, 1); break;
        case ui::kHitFirstButton + 2:
            if (known && state.open) select(state, calendar::day_number(today_seconds(walk)));
            break;
        case ui::kHitCell:
            // Sets the day alone; unlike select, it leaves the shown year and month.
            if (known && state.open && hit->cell) state.selected_day = calendar::cell_day(*hit->cell);
            break;
        default: break;
    }
    return true;
}

bool calendar_grid_step(walk::Walk& walk, Control control, bool bound, std::uint32_t action) {
    // These actions win over the table below: page up bound to action 79 closes the card instead
    // of turning the month.
    if (bound && (action == kActionBack || action == kActionCancelOrMenu || action == kActionCalendar)) {
        step_calendar_preview(walk, kCalendarClose, 0);
        return true;
    }
    struct Step {
        Control control;
        std::uint8_t mode;
        std::int64_t amount;
    };
    // Matched on the control itself, whatever it is bound to, and ahead of the movement test.
    static constexpr Step kSteps[] = {
        {Control::gamepad_left_shoulder, kCalendarMonths, -1}, {Control::keyboard_page_up, kCalendarMonths, -1},
        {Control::gamepad_right_shoulder, kCalendarMonths, 1}, {Control::keyboard_page_down, kCalendarMonths, 1},
        {Control::keyboard_up, kCalendarDays, -7},             {Control::gamepad_dpad_up, kCalendarDays, -7},
        {Control::keyboard_down, kCalendarDays, 7},            {Control::gamepad_dpad_down, kCalendarDays, 7},
        {Control::keyboard_left, kCalendarDays, -1},           {Control::gamepad_dpad_left, kCalendarDays, -1},
        {Control::keyboard_right, kCalendarDays, 1},           {Control::gamepad_dpad_right, kCalendarDays, 1},
        {Control::keyboard_escape, kCalendarClose, 0},         {Control::gamepad_back, kCalendarClose, 0},
    };
    for (const Step& s : kSteps) {
        if (s.control == control) {
            step_calendar_preview(walk, s.mode, s.amount);
            return true;
        }
    }
    // The character can still walk while the calendar is open.
    return !(bound && action >= kActionMoveForward && action <= kActionMoveRight);
}

void install_calendar(Screens& screens) {
    screens.calendar_open = [](const walk::Walk& walk) { return walk.calendar.open; };
    screens.open_calendar = [](walk::Walk& walk) { open_calendar_preview(walk); };
    screens.calendar_step = [](walk::Walk& walk, std::uint8_t control, bool bound, std::uint32_t action) {
        // The table passes the control as a plain byte, and the cast gives it back its type.
        return calendar_grid_step(walk, static_cast<Control>(control), bound, action);
    };
    screens.calendar_press = [](walk::Walk& walk, ui::Point pointer) { return calendar_preview_command(walk, pointer); };
    // These keys go through the same step function, so they too wait for the world's time, apart
    // from close.
    screens.calendar_key = [](walk::Walk& walk, CalendarKey key) {
        switch (key) {
            case CalendarKey::month_forward: step_calendar_preview(walk, kCalendarMonths, 1); break;
            case CalendarKey::month_back: step_calendar_preview(walk, kCalendarMonths, -1); break;
            case CalendarKey::day_forward: step_calendar_preview(walk, kCalendarDays, 1); break;
            case CalendarKey::day_back: step_calendar_preview(walk, kCalendarDays, -1); break;
            case CalendarKey::week_forward: step_calendar_preview(walk, kCalendarDays, 7); break;
            case CalendarKey::week_back: step_calendar_preview(walk, kCalendarDays, -7); break;
            case CalendarKey::close: step_calendar_preview(walk, kCalendarClose, 0); break;
        }
    };
}

}  // namespace qm::hud_input
