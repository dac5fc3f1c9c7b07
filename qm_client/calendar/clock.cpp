/*
 * Folds a second count into one day and prints its hour and minute, dropping the seconds.
 */
#include "qm_client/calendar/clock.hpp"

#include <cstdio>

#include "qm_client/strings/strings.hpp"

namespace qm::calendar {

std::string format_clock(std::int64_t seconds, bool twelve_hour) {
    // The first remainder keeps the sign of `seconds`, so a day is added before the second: -60
    // becomes 86340. Reducing first also keeps the sum from overflowing at the int64 limits.
    const std::int64_t s = (seconds % 86400 + 86400) % 86400;
    const unsigned hour = static_cast<unsigned>(s / 3600);
    const unsigned minute = static_cast<unsigned>(s / 60 % 60);
    char buffer[8];
    if (!twelve_hour) {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u", hour, minute);
        return buffer;
    }
    // Hours 0 and 12 both show as 12; the suffix tells them apart.
    const unsigned shown = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(buffer, sizeof buffer, "%u:%02u", shown, minute);
    return std::string(buffer) + " " + strings::text(s < 43200 ? "clock_am" : "clock_pm");
}

}  // namespace qm::calendar
