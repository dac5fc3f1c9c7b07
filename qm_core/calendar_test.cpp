// test-labels: core calendar
#include "qm_core/calendar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qm::calendar {
namespace {

// Checks the calendar functions against fixed dates, walks over consecutive days and half-days,
// and the extremes of i64. The table tests label each case with SCOPED_TRACE, so a failure shows
// its input. Unix seconds, day numbers and half-days are checked against one another. The solar
// tests build up from the longitude, through the search for a crossing, to the quarters counted
// from it.
TEST(CivilFromUnix, DatesAcrossLeapYearsAndEras) {
    struct Case {
        std::int64_t seconds;
        std::int64_t year;
        int month, day;
        std::int64_t half_day;
        std::uint32_t half_day_seconds;
    };
    // Cases one second apart sit on either side of a date or half-day boundary. Before 1970 the
    // half-day must round down: -43201 is -2 * 43200 + 43199, where truncating division would give
    // half-day -1 and a negative remainder.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0},
        {-1, 1969, 12, 31, -1, 43199},
        {43199, 1970, 1, 1, 0, 43199},
        {43200, 1970, 1, 1, 1, 0},
        {-43200, 1969, 12, 31, -1, 0},
        {-43201, 1969, 12, 31, -2, 43199},
        {-31536000, 1969, 1, 1, -730, 0},
        {951782399, 2000, 2, 28, 22031, 43199},
        {951782400, 2000, 2, 29, 22032, 0},  // leap day of a 400-year
        {951868800, 2000, 3, 1, 22034, 0},
        {1709164800, 2024, 2, 29, 39564, 0},
        {4107542399, 2100, 2, 28, 95081, 43199},  // 2100 is no leap year
        {4107542400, 2100, 3, 1, 95082, 0},
        {-2203891201, 1900, 2, 28, -51017, 43199},
        {-2203891200, 1900, 3, 1, -51016, 0},
        {-11670998400, 1600, 2, 29, -270162, 0},
        {-62135596800, 1, 1, 1, -1438324, 0},
        {-62167219200, 0, 1, 1, -1439056, 0},
        {-62167219201, -1, 12, 31, -1439057, 43199},
        {946728000, 2000, 1, 1, 21915, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const CivilDate got = civil_from_unix(c.seconds);
        EXPECT_EQ(got.year, c.year);
        EXPECT_EQ(got.month, c.month);
        EXPECT_EQ(got.day, c.day);
        EXPECT_EQ(got.unix_seconds, c.seconds);
        EXPECT_EQ(got.half_day, c.half_day);
        EXPECT_EQ(got.half_day_seconds, c.half_day_seconds);
    }
}

TEST(CivilFromUnix, ConsecutiveDaysNeverSkip) {
    // Walk day by day across four centuries and check the date advances by exactly one.
    CivilDate prev = civil_from_unix(-62167219200);
    // 400 Gregorian years hold 400 * 365 + 97 = 146097 days, so the walk must end on 1 January
    // 400. The step check accepts a month ending on any day; the end date is what pins the total.
    for (std::int64_t day = 1; day <= 146097; ++day) {
        const CivilDate cur = civil_from_unix(-62167219200 + day * 86400);
        const bool next_day =
            cur.year == prev.year && cur.month == prev.month && cur.day == prev.day + 1;
        const bool next_month =
            cur.year == prev.year && cur.month == prev.month + 1 && cur.day == 1;
        const bool next_year =
            cur.year == prev.year + 1 && cur.month == 1 && cur.day == 1 && prev.month == 12;
        ASSERT_TRUE(next_day || next_month || next_year)
            << cur.year << "-" << int(cur.month) << "-" << int(cur.day);
        prev = cur;
    }
    EXPECT_EQ(prev.year, 400);
    EXPECT_EQ(prev.month, 1);
    EXPECT_EQ(prev.day, 1);
}

TEST(SolarLongitude, AtTheEpochAndAlwaysInRange) {
    EXPECT_NEAR(solar_longitude(946728000.0), 280.3757, 1e-4);
    // Every cover of the circle stays in [0, 360), including near the wrap.
    for (double t = -4e9; t < 4e9; t += 86400.0 * 3.7) {
        const double l = solar_longitude(t);
        ASSERT_GE(l, 0.0) << t;
        ASSERT_LT(l, 360.0) << t;
    }
    // The floor of -1e-17 / 360 is -1, and adding 360 back rounds to exactly 360.0, which the
    // half-open range excludes; the result must be 0.
    EXPECT_EQ(internal::floor_mod(-1e-17, 360.0), 0.0);
    EXPECT_EQ(internal::floor_mod(-90.0, 360.0), 270.0);
}

TEST(TimeOfSolarLongitude, FindsTheNearestCrossing) {
    // 2026-03-20 14:46 UTC. The nearest crossing of 0 lies 462 seconds earlier, so the search has
    // to go back, not on to next year's.
    const double start = 1774017960.0;
    const double equinox = time_of_solar_longitude(start, 0.0);
    EXPECT_NEAR(equinox - start, -462.0, 1.0);
    EXPECT_EQ(civil_from_unix(static_cast<std::int64_t>(equinox)).day, 20);
    EXPECT_NEAR(std::remainder(solar_longitude(equinox), 360.0), 0.0, 1e-6);

    // Targets half a year off are reached in the direction of the wrapped difference.
    const double here = solar_longitude(start);
    struct Case {
        double target;
        bool forward;
    };
    // The direction follows the difference wrapped into [-180, 180), so exactly +180 counts as
    // -180 and goes back. The start is close to longitude 0, so here - 179.9 also passes a
    // negative target.
    const Case cases[] = {
        {here + 179.9, true}, {here - 179.9, false}, {here + 180.0, false}, {here + 90.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const double t = time_of_solar_longitude(start, c.target);
        EXPECT_NEAR(std::remainder(solar_longitude(t) - c.target, 360.0), 0.0, 1e-5);
        EXPECT_EQ(t > start, c.forward);
        // The sun's speed varies over the year, so half a circle can take a little more than half
        // a year; 0.52 years, about 190 days, leaves room for it.
        EXPECT_LT(std::abs(t - start), 0.52 * 365.25 * 86400.0);
    }
}

TEST(SeasonQuarter, CountsHalfDaysFromTheCrossing) {
    struct Case {
        std::int64_t seconds;
        std::uint64_t quarter;
        std::uint32_t half_days;
    };
    // The crossing 462 seconds before the first time falls in the same half-day, which therefore
    // counts as 1. One half-day earlier is still winter, its 178th, and 864000 seconds later is 20
    // half-days on, giving 21.
    const Case cases[] = {
        {1774017960, 0, 1},
        {1774017960 - 43200, 3, 178},
        {1774017960 + 864000, 0, 21},
        {946728000, 3, 22},
        {0, 3, 21},
        {-1000000000, 0, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(season_quarter(c.seconds), (SeasonQuarter{c.quarter, c.half_days}));
    }
}

TEST(SeasonQuarter, EveryHalfDayOfAYearBelongsToOneRun) {
    // Through a year the count rises by one per half-day and falls to 1 only as the
    // quarter moves on to the next.
    const std::int64_t from = 1774017960 - 43200 * 400;
    SeasonQuarter prev = season_quarter(from);
    int changes = 0;
    // 760 half-days are 380 days, from 2025-09-01 to 2026-09-16. That takes in the September,
    // December, March and June crossings and stops short of the next September one.
    for (std::int64_t k = 1; k <= 760; ++k) {
        const SeasonQuarter cur = season_quarter(from + 43200 * k);
        if (cur.quarter == prev.quarter) {
            ASSERT_EQ(cur.half_days, prev.half_days + 1) << k;
        } else {
            ASSERT_EQ(cur.quarter, (prev.quarter + 1) % 4) << k;
            ASSERT_EQ(cur.half_days, 1u) << k;
            // The count before a change must be a whole quarter's, even in the first run, because
            // it starts at the crossing and not at the walk's first step.
            ASSERT_GT(prev.half_days, 170u) << k;
            ++changes;
        }
        prev = cur;
    }
    EXPECT_EQ(changes, 4);
}

TEST(DayNumbers, MonthLengthsAcrossLeapRules) {
    struct Case {
        std::int64_t year;
        std::uint8_t month;
        std::uint8_t days;
    };
    const Case cases[] = {
        {2024, 2, 29}, {2100, 2, 28}, {2000, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {-4, 2, 29},
        {2026, 12, 31}, {-1, 12, 31}, {2026, 4, 30}, {2026, 1, 31}, {2026, 0, 0}, {2026, 13, 0},
        // At the ends of the year range the difference is still a month's.
        {std::numeric_limits<std::int64_t>::max() - 1, 2, 28},
        {std::numeric_limits<std::int64_t>::min() + 1, 3, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << int{c.month});
        EXPECT_EQ(days_in_month(c.year, c.month), c.days);
    }
}

TEST(DayNumbers, CivilDatesWeekdaysAndBackAgain) {
    struct Case {
        std::int64_t day;
        CivilDay date;
        std::uint8_t weekday;
    };
    // Day 0 is a Thursday, so the weekday is (day + 4) modulo 7, rounded down: for -719468 the
    // plain remainder of -719464 is -4, and the weekday expected is 3.
    const Case cases[] = {
        {0, {1970, 1, 1}, 4},        {-1, {1969, 12, 31}, 3},     {11017, {2000, 3, 1}, 3},
        {20485, {2026, 2, 1}, 0},    {19782, {2024, 2, 29}, 4},   {-719468, {0, 3, 1}, 3},
        {-719469, {0, 2, 29}, 2},    {-7, {1969, 12, 25}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(civil_from_days(c.day), c.date);
        EXPECT_EQ(days_from_civil(c.date.year, c.date.month, c.date.day), c.day);
        EXPECT_EQ(weekday(c.day), c.weekday);
    }
    // Day numbers agree with the Unix-second dates day by day across a leap century.
    for (std::int64_t d = 10957; d < 10957 + 36525; d += 37) {
        const CivilDate by_seconds = civil_from_unix(d * 86400);
        EXPECT_EQ(civil_from_days(d), (CivilDay{by_seconds.year, by_seconds.month, by_seconds.day})) << d;
    }
}

TEST(DayNumbers, ArithmeticSaturatesAtTheEndsOfI64) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(day_number(-1), -1);
    EXPECT_EQ(day_number(86399), 0);
    // Division truncates towards zero and kMin is no multiple of 86400, so the floor is one below
    // the quotient.
    EXPECT_EQ(day_number(kMin), kMin / 86400 - 1);
    EXPECT_EQ(day_start(kMax / 86400 + 1), kMax);
    EXPECT_EQ(day_start(kMin / 86400 - 1), kMin);
    EXPECT_EQ(day_start(-1), -86400);
    EXPECT_EQ(saturating_add(kMax, 1), kMax);
    EXPECT_EQ(saturating_add(kMin, -1), kMin);
    // The exact product is kMax + 1, which i64 cannot hold.
    EXPECT_EQ(saturating_mul(kMin, -1), kMax);
    EXPECT_EQ(days_from_civil(kMax, 12, 31), kMax);
    EXPECT_EQ(days_from_civil(kMin, 1, 1), kMin);
    // The far ends of the day range still give a valid civil date.
    for (const std::int64_t d : {kMax, kMin}) {
        const CivilDay date = civil_from_days(d);
        EXPECT_GE(date.month, 1);
        EXPECT_LE(date.month, 12);
        EXPECT_GE(date.day, 1);
        EXPECT_LE(date.day, 31);
    }
}

}  // namespace
}  // namespace qm::calendar
