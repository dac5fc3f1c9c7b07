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

// A civil date on its own, as the calendar's day numbers name them.
struct CivilDay {
    std::int64_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    friend bool operator==(const CivilDay&, const CivilDay&) = default;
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

// Day numbers count whole days since 1970-01-01 (day -1 is 1969-12-31); day d starts at
// midnight UTC, Unix second d * 86400. Everything here saturates at the ends of i64 instead
// of wrapping, so that a far-off time from outside cannot turn into a nearby one.
inline constexpr std::int64_t kDaySeconds = 86400;

// The day number of a Unix second, rounded towards minus infinity.
std::int64_t day_number(std::int64_t unix_seconds);

// The first Unix second of day number `day`.
std::int64_t day_start(std::int64_t day);

// The day number of a civil date; month 1..12, day of month from 1 (larger days run on into
// the next months, as the arithmetic does).
std::int64_t days_from_civil(std::int64_t year, std::uint8_t month, std::uint8_t day);

CivilDay civil_from_days(std::int64_t day);

// 0 Sunday .. 6 Saturday.
std::uint8_t weekday(std::int64_t day);

// 28..31; 0 for a month outside 1..12.
std::uint8_t days_in_month(std::int64_t year, std::uint8_t month);

// a + b and a * b held at the ends of i64.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
std::int64_t saturating_mul(std::int64_t a, std::int64_t b);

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
