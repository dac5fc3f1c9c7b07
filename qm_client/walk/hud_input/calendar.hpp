#pragma once

// The calendar over the world, as the HUD input drives it: opening it at today's world date,
// stepping the selected day and the shown month, the pointer's commands on the card the last
// frame drew, and the controls while it is open. The screen's hooks in the walk's table are
// filled from here. Main thread.

#include <cstdint>
#include <optional>

#include "qm_client/calendar/layout.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_proto/settings/controls.hpp"

namespace qm::walk {
struct Walk;

// Opens the calendar at a Unix second: its day, and that day's year and month. An open
// calendar stays as it is.
void open_calendar_at(calendar::CalendarState& calendar, std::int64_t unix_seconds);
}  // namespace qm::walk

namespace qm::hud_input {

struct Screens;

// The world's present in whole seconds at `now` on the frame's clock; none until the walk has
// the world's environment.
std::optional<std::int64_t> calendar_world_seconds(const walk::Walk& walk, walk::FrameClock::time_point now);

// Whether the world's time is known: the world has given its clock and its environment.
bool world_time_known(const walk::Walk& walk);

// Today's world time in whole seconds, read from the walk's sky clock: the start of its
// season in its year, at the world day and hour the clock shows.
std::int64_t today_seconds(const walk::Walk& walk);

// Opens a closed calendar at today's world date, or the machine's before the world's time is
// known (the world's present at `now` on the frame's clock); an open one stays as it is.
void open_calendar_today(walk::Walk& walk, walk::FrameClock::time_point now);

// Closes an open calendar; opens a closed one at today's world date.
void open_calendar_preview(walk::Walk& walk);

// Mode 0 closes, 1 moves the selected day by `amount` days, 2 the shown month by `amount`
// months (keeping the day of the month where the new month has it). Steps wait for the
// world's time; nothing happens while the calendar is closed.
inline constexpr std::uint8_t kCalendarClose = 0;
inline constexpr std::uint8_t kCalendarDays = 1;
inline constexpr std::uint8_t kCalendarMonths = 2;
void step_calendar_preview(walk::Walk& walk, std::uint8_t mode, std::int64_t amount);

// A left press at `pointer` on the card the last frame drew; whether the card took it.
bool calendar_preview_command(walk::Walk& walk, ui::Point pointer);

// A control pressed while the calendar is open, with its bound action (when `bound`);
// whether the calendar took it. The movement actions go on to the world.
bool calendar_grid_step(walk::Walk& walk, settings::Control control, bool bound, std::uint32_t action);

// Fills the calendar's hooks of the walk's screen table.
void install_calendar(Screens& screens);

}  // namespace qm::hud_input
