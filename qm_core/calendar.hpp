#pragma once

#include <cstdint>

namespace qm {

// The proleptic Gregorian date of a Unix time, with the world's half-day count.
struct CivilDate {
    std::int64_t year = 1970;  // year 0 exists; earlier years are negative
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::int64_t unix_seconds = 0;
    std::int64_t half_day = 0;  // floor(unix_seconds / 43200)
    std::uint32_t half_day_seconds = 0;
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct SeasonQuarter {
    std::uint64_t quarter = 0;    // 0 spring, 1 summer, 2 autumn, 3 winter
    std::uint32_t half_days = 0;  // begun in the quarter, 1 on its first half-day
    friend bool operator==(const SeasonQuarter&, const SeasonQuarter&) = default;
};

namespace calendar {

// The world's day is half a civil day.
inline constexpr std::int64_t kHalfDaySeconds = 43200;
// 2000-01-01 12:00 UTC, the epoch of the solar model.
inline constexpr double kSolarEpoch = 946728000.0;

CivilDate civil_from_unix(std::int64_t unix_seconds);

// The sun's apparent longitude on its yearly circle, degrees in [0, 360).
double solar_longitude(double unix_seconds);

// The time nearest to start (within half a year) at which the solar longitude reaches target.
double time_of_solar_longitude(double start_unix_seconds, double target_deg);

// The quarter of the year, bounded by the half-days in which the longitude crosses a multiple
// of 90.
SeasonQuarter season_quarter(std::int64_t unix_seconds);

namespace internal {
// x - floor(x / m) * m, kept below m where rounding would reach it.
double floor_mod(double x, double m);
}  // namespace internal

}  // namespace calendar
}  // namespace qm
