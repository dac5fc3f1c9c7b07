#pragma once

// qm_client/calendar holds the calendar: the clock text, the day texts and rules, the screen's
// layout and drawing, and the sky sampler that gives it the moons.
//
// The clock text of a second of the day, in 24-hour ("07:05") or 12-hour ("7:05 AM") form.

#include <cstdint>
#include <string>

namespace qm::calendar {

// The second is taken modulo 86400, made non-negative (-60 is 23:59); the 12-hour form
// writes hour 0 as 12 and adds the "clock_am" or "clock_pm" text.
std::string format_clock(std::int64_t seconds, bool twelve_hour);

}  // namespace qm::calendar
