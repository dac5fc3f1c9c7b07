/*
 * Converts between Unix seconds, day numbers counted from 1970-01-01 and Gregorian dates, and
 * places an instant in one of four quarters of the sun's yearly path. Date conversions count years
 * from 1 March, which puts the leap day last, and group them into 400-year eras of 146097 days.
 * Days and eras are divided rounding down, so instants before 1970 fall in the right day. For the
 * seasons, solar_longitude gives an angle, time_of_solar_longitude inverts it, and season_quarter
 * turns the crossing found into a count of half-days.
 */
#include "qm_core/calendar.hpp"

#include <cmath>
#include <limits>

namespace qm::calendar {
namespace {

using internal::floor_mod;

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kDegreesPerDay = 0.9856474;

// C++ division truncates toward zero; the correction takes -1 / 86400 from 0 to -1, so the second
// before 1970 belongs to day -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// As a saturating cast: a non-number is 0.
std::int64_t to_i64(double v) {
    if (std::isnan(v)) return 0;
    // The limit is 2^63, since the largest 64-bit integer has no exact double; converting a value
    // at or above it would be undefined.
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::int64_t start_half_day(double end_of_half_day, std::uint64_t quarter) {
    const double crossing =
        time_of_solar_longitude(end_of_half_day, static_cast<double>(quarter) * 90.0);
    return to_i64(std::floor(crossing / static_cast<double>(kHalfDaySeconds)));
}

std::int64_t clamp_i64(__int128 v) {
    if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

__int128 floor_div_wide(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The day number of a civil date, unbounded.
__int128 wide_days_from_civil(std::int64_t year, std::uint8_t month, std::uint8_t day) {
    const __int128 y = static_cast<__int128>(year) - (month <= 2 ? 1 : 0);
    const __int128 era = floor_div_wide(y, 400);
    const __int128 yoe = y - era * 400;
    const __int128 mp = month >= 3 ? month - 3 : month + 9;
    // The first term is the days before month mp, counted from March: 0, 31, 61 for mp 0, 1, 2.
    // For 1970-01-01, mp is 10 and doy 306, which with era 4 and yoe 369 adds up to 719468, so the
    // result is 0.
    const __int128 doy = (153 * mp + 2) / 5 + day - 1;
    const __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

namespace internal {

double floor_mod(double x, double m) {
    const double r = x - std::floor(x / m) * m;
    // A tiny negative x rounds up to m itself; that is the same angle as 0.
    return r >= m ? 0.0 : r;
}

}  // namespace internal

CivilDate civil_from_unix(std::int64_t unix_seconds) {
    const std::int64_t days = floor_div(unix_seconds, 86400);
    const std::int64_t z = days + 719468;  // days since 0000-03-01
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Taking out the leap days leaves years of 365 days. On the era's last day, 146096, the terms
    // give 146000 before the final 1 is taken off, which would be year 400 instead of 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - (doe == 146096 ? 1 : 0)) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = doy >= 306 ? mp - 9 : mp + 3;
    const std::int64_t year = era * 400 + yoe + (month <= 2 ? 1 : 0);
    const std::int64_t half_day = floor_div(unix_seconds, kHalfDaySeconds);
    return CivilDate{
        .year = year,
        .month = static_cast<std::uint8_t>(month),
        .day = static_cast<std::uint8_t>(day),
        .unix_seconds = unix_seconds,
        .half_day = half_day,
        .half_day_seconds = static_cast<std::uint32_t>(unix_seconds - half_day * kHalfDaySeconds),
    };
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    return clamp_i64(static_cast<__int128>(a) + b);
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    return clamp_i64(static_cast<__int128>(a) * b);
}

std::int64_t day_number(std::int64_t unix_seconds) { return floor_div(unix_seconds, kDaySeconds); }

std::int64_t day_start(std::int64_t day) { return saturating_mul(day, kDaySeconds); }

std::int64_t days_from_civil(std::int64_t year, std::uint8_t month, std::uint8_t day) {
    return clamp_i64(wide_days_from_civil(year, month, day));
}

CivilDay civil_from_days(std::int64_t day) {
    // Widened first, because adding the offset to a day near the 64-bit maximum would overflow.
    const __int128 z = static_cast<__int128>(day) + 719468;
    const __int128 era = floor_div_wide(z, 146097);
    const auto doe = static_cast<std::int64_t>(z - era * 146097);
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const __int128 year = era * 400 + yoe + (month <= 2 ? 1 : 0);
    return CivilDay{clamp_i64(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(d)};
}

std::uint8_t weekday(std::int64_t day) {
    // Day 0, a Thursday, gives 4, so 0 is Sunday. Adding 7 keeps the remainder positive for
    // earlier days: day -1 gives 3.
    const std::int64_t w = (day % 7 + 7 + 4) % 7;
    return static_cast<std::uint8_t>(w);
}

std::uint8_t days_in_month(std::int64_t year, std::uint8_t month) {
    if (month < 1 || month > 12) return 0;
    // December is answered directly because the subtraction below needs month + 1 to be a real
    // month.
    if (month == 12) return 31;
    // Unbounded, so that the difference holds at the ends of the year range too.
    const __int128 next = wide_days_from_civil(year, static_cast<std::uint8_t>(month + 1), 1);
    return static_cast<std::uint8_t>(next - wide_days_from_civil(year, month, 1));
}

double solar_longitude(double unix_seconds) {
    const double d = (unix_seconds - kSolarEpoch) / 86400.0;
    const double mean_longitude = floor_mod(280.46 + kDegreesPerDay * d, 360.0);
    const double anomaly = floor_mod(357.528 + 0.9856003 * d, 360.0) * kDegToRad;
    return floor_mod(mean_longitude + 1.915 * std::sin(anomaly) + 0.02 * std::sin(2.0 * anomaly),
                     360.0);
}

double time_of_solar_longitude(double start_unix_seconds, double target_deg) {
    double t = start_unix_seconds;
    // Six steps and no convergence test: the orbit's slight eccentricity makes each step
    // cut the error about thirtyfold.
    for (int i = 0; i < 6; ++i) {
        // Shortest signed turn, from -180 up to 180: from 350 to 0 it is +10, from 10 to 350 it is
        // -20. The search can therefore move back as well as forward.
        const double delta = floor_mod(target_deg - solar_longitude(t) + 180.0, 360.0) - 180.0;
        t += delta / kDegreesPerDay * 86400.0;
    }
    return t;
}

SeasonQuarter season_quarter(std::int64_t unix_seconds) {
    const std::int64_t h = floor_div(unix_seconds, kHalfDaySeconds);
    const auto end = static_cast<double>(static_cast<__int128>(h + 1) * kHalfDaySeconds);
    std::uint64_t quarter = static_cast<std::uint64_t>(solar_longitude(end) / 90.0);
    std::int64_t start = start_half_day(end, quarter);
    // When the crossing falls in a half-day after h, h still belongs to the quarter before; adding
    // 3 modulo 4 steps back one, from 0 to 3.
    if (start > h) {
        quarter = (quarter + 3) % 4;
        start = start_half_day(end, quarter);
    }
    // Wrapping, as the count is kept to 32 bits.
    const std::uint64_t count =
        static_cast<std::uint64_t>(h) - static_cast<std::uint64_t>(start) + 1;
    // The half-day holding the crossing counts as 1, so start 100 and h 102 give 3.
    return SeasonQuarter{quarter, static_cast<std::uint32_t>(count)};
}

}  // namespace qm::calendar
