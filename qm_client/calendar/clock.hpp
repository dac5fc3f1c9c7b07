#pragma once

// qm_client/calendar holds the calendar's texts: the clock of the day.
//
// The clock text of a second of the day, in 24-hour ("07:05") or 12-hour ("7:05 AM") form.

#include <cstdint>
#include <string>

namespace qm::calendar {

// The second is taken modulo 86400; the 12-hour form writes hour 0 as 12 and adds the
// "clock_am" or "clock_pm" text.
std::string format_clock(std::uint64_t second_of_day, bool twelve_hour);

}  // namespace qm::calendar
