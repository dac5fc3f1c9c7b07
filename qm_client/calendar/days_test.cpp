// test-labels: calendar
#include "qm_client/calendar/days.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "qm_client/strings/strings.hpp"
#include "qm_core/calendar.hpp"

namespace qm::calendar {
namespace {

// Counted in days from 1970-01-01.
constexpr std::int64_t kFeb1st2026 = 20485;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expected texts are built from the same string keys as the results, so a change of wording in the
// strings table does not break the test.
TEST(CalendarDays, SeasonLineNamesOneSeasonOrTheCrossing) {
    const std::string winter = strings::text("hud_season_winter");
    const std::string spring = strings::text("hud_season_spring");
    EXPECT_EQ(season_line(2026, 5), spring);
    EXPECT_EQ(season_line(2026, 2), winter);
    // The March equinox of 2026 falls on the 20th.
    EXPECT_EQ(season_line(2026, 3), strings::text_with("calendar_seasons", {{"from", winter}, {"to", spring}}));
}

TEST(CalendarDays, HoursTextUsesTheLocalOffsetOrSaysUtc) {
    struct Case {
        std::int64_t from, to;
        std::optional<std::int32_t> offset;
        bool twelve;
        const char* key;
        const char* a;
        const char* b;
    };
    // The offset moves both ends, and the clock text wraps within the day: 0 with -3600 is 23:00
    // of the evening before. The end 86400 folds to 0 and reads 12:00 AM. In the last row the sum
    // with 3600 stays at the int64 maximum, which reads 15:30.
    const Case cases[] = {
        {0, 43200, 3600, false, "calendar_hours", "01:00", "13:00"},
        {0, 43200, -3600, false, "calendar_hours", "23:00", "11:00"},
        {0, 43200, std::nullopt, false, "calendar_hours_utc", "00:00", "12:00"},
        {43200, 86400, std::nullopt, true, "calendar_hours_utc", "12:00 PM", "12:00 AM"},
        // Times at the ends of i64 saturate rather than wrap.
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 3600, false,
         "calendar_hours", "15:30", "15:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(hours_text(c.from, c.to, c.offset, c.twelve),
                  strings::text_with(c.key, {{"from", c.a}, {"to", c.b}}));
    }
}

TEST(CalendarDays, GameDaysCountTheSeasonsHalfDays) {
    // 2026-03-20: the equinox falls in its second half (14:46 UTC), so that half is the
    // first game day of spring.
    const std::int64_t equinox_day = day_number(1774017960);
    // The winter count at the day's start is looked up and not written out, so the test fixes only
    // the quarter and the restart at 1.
    const SeasonQuarter before = season_quarter(day_start(equinox_day));
    EXPECT_EQ(before.quarter, 3u);
    EXPECT_EQ(day_pair(equinox_day), strings::text_with("calendar_day_pair", {{"first", std::to_string(before.half_days)},
                                                                              {"second", "1"}}));
    const std::string spring = strings::text("hud_season_spring");
    const std::string hours = hours_text(day_start(equinox_day) + 43200, day_start(equinox_day + 1), std::nullopt, false);
    // Half 1 starts at 12:00, before the equinox itself, yet is already day 1 of spring: the half
    // day that holds the equinox goes to the new season.
    EXPECT_EQ(game_day_line(equinox_day, 1, std::nullopt, false),
              strings::text_with("calendar_season_day", {{"season", spring}, {"day", "1"}, {"hours", hours}}));
}

TEST(CalendarDays, MoonPhaseByThresholdsAndDirection) {
    struct Case {
        double noon, later;
        const char* key;
        std::uint8_t pips;
        const char* shown;  // none: the phase alone
    };
    // The rows stand on or just beside the edges of the bands, such as 0.649 and 0.65. The pair of
    // 0.35 shows that equal fractions count as growing, and the new and full rows carry no
    // direction whichever way the second value lies.
    const Case cases[] = {
        {0.0, 0.01, "moon_new", 0, nullptr},         {0.029, 0.0, "moon_new", 0, nullptr},
        {0.03, 0.04, "moon_crescent", 1, "moon_growing"}, {0.2, 0.1, "moon_crescent", 1, "moon_fading"},
        {0.35, 0.35, "moon_half", 2, "moon_growing"},     {0.649, 0.6, "moon_half", 2, "moon_fading"},
        {0.65, 0.7, "moon_gibbous", 3, "moon_growing"},   {0.969, 0.9, "moon_gibbous", 3, "moon_fading"},
        {0.97, 0.9, "moon_full", 4, nullptr},        {1.0, 1.0, "moon_full", 4, nullptr},
        {kNaN, 0.5, "moon_new", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noon);
        const MoonPhase p = moon_phase(c.noon, c.later);
        EXPECT_EQ(p.key, c.key);
        EXPECT_EQ(p.pips, c.pips);
        const std::string phase = strings::text(c.key);
        EXPECT_EQ(moon_phase_text(p), c.shown ? strings::text_with(c.shown, {{"phase", phase}}) : phase);
    }
}

// One moon whose fraction peaks at `peak` and falls off over `width` seconds; the others
// stay new.
MoonPhases peaking(double peak, double width, double top = 1.0) {
    // Captured by value, because the returned function outlives these parameters.
    return [=](double t) {
        // A tent shape: with a width of 20 days a sample three hours from the peak still reads 1 -
        // 10800 / 1728000 = 0.99375, above the full threshold of 0.97. The moving moon is the
        // second of the three, so a check that looked at the first alone would fail.
        return std::array<double, 3>{0.0, std::max(top - std::fabs(t - peak) / width, 0.0), 0.0};
    };
}

TEST(CalendarDays, FullMoonDaysArePeaksOfTheDay) {
    const double d = static_cast<double>(day_start(kFeb1st2026));
    struct Case {
        const char* name;
        MoonPhases phases;
        std::vector<std::int64_t> full;  // of the days from Jan 31st to Feb 2nd
    };
    // With the peak at 22:00, the 21:00 sample reads 0.9979 and midnight 0.9958, so the 1st wins.
    // At 23:00 the two values change places: the 1st is no longer above the sample after it, and
    // the 2nd takes the day. A constant 1.0 always ties with the sample after, and NaN leaves the
    // maximum at 0, so neither names a day.
    const Case cases[] = {
        {"peak at noon of the 1st", peaking(d + 43200, 86400 * 20), {kFeb1st2026}},
        // A peak between the last sample (21:00) and midnight counts for the day whose last
        // sample stands nearer to it.
        {"peak at 22:00 of the 1st", peaking(d + 79200, 86400 * 20), {kFeb1st2026}},
        {"peak at 23:00 of the 1st", peaking(d + 82800, 86400 * 20), {kFeb1st2026 + 1}},
        {"peak at midnight starting the 2nd", peaking(d + 86400, 86400 * 20), {kFeb1st2026 + 1}},
        {"a peak below full", peaking(d + 43200, 86400 * 20, 0.96), {}},
        {"full all the time", [](double) { return std::array<double, 3>{1.0, 1.0, 1.0}; }, {}},
        {"not a number", [](double) { return std::array<double, 3>{kNaN, kNaN, kNaN}; }, {}},
        {"no phases", MoonPhases{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> full;
        // The days on both sides are asked too, so a peak counted twice or moved by a day would
        // show in the list.
        for (std::int64_t day = kFeb1st2026 - 1; day <= kFeb1st2026 + 1; ++day) {
            if (full_moon_day(day, c.phases)) full.push_back(day);
        }
        EXPECT_EQ(full, c.full);
    }
}

TEST(CalendarDays, FullMoonPassesOverSamplesThatAreNotNumbers) {
    // Every sample of the day but noon's is NaN, the first one too: the running maximum
    // keeps noon's full value.
    const double start = static_cast<double>(day_start(kFeb1st2026));
    const MoonPhases phases = [=](double t) {
        // Whole seconds of this size are exact in a double, so the equality does hit the noon
        // sample. Outside the day the value is a plain 0.5, because a NaN neighbour would fail the
        // comparison with the peak and the day would not count.
        const double v = t == start + 43200 ? 1.0 : (t < start || t >= start + 86400 ? 0.5 : kNaN);
        return std::array<double, 3>{v, 0.0, 0.0};
    };
    EXPECT_TRUE(full_moon_day(kFeb1st2026, phases));
}

TEST(CalendarDays, NamedDaysFromFestivalsAndEvents) {
    // Starts on 12-30 and ends on 01-02, so its first month and day come after its last.
    const formats::Festival turn{"Turn of the Year", {12, 30}, {1, 2}, std::nullopt};
    const std::int64_t midnight = day_start(kFeb1st2026);
    // The two events touch the same midnight from either side, which tests both ends of the
    // half-open span.
    const SpecialEvent ends_at_midnight{"Fair", "", "", midnight - 3600, midnight};
    const SpecialEvent starts_at_midnight{"Fair", "", "", midnight, midnight + 60};
    struct Case {
        const char* name;
        CivilDay date;
        std::vector<formats::Festival> festivals;
        std::vector<SpecialEvent> events;
        bool named;
    };
    const Case cases[] = {
        {"12-31 in a range over the year's end", {2026, 12, 31}, {turn}, {}, true},
        {"01-01 in it", {2027, 1, 1}, {turn}, {}, true},
        {"01-03 past it", {2027, 1, 3}, {turn}, {}, false},
        {"12-29 before it", {2026, 12, 29}, {turn}, {}, false},
        {"an event ending at midnight leaves the next day", {2026, 2, 1}, {}, {ends_at_midnight}, false},
        {"and names its own", {2026, 1, 31}, {}, {ends_at_midnight}, true},
        {"an event starting at midnight names that day", {2026, 2, 1}, {}, {starts_at_midnight}, true},
        {"but not the day before", {2026, 1, 31}, {}, {starts_at_midnight}, false},
        {"nothing", {2026, 2, 1}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(named_day(days_from_civil(c.date.year, c.date.month, c.date.day), c.festivals, c.events), c.named);
    }
    // Days at the end of the range do not wrap into an event near the epoch.
    const SpecialEvent near_epoch{"Fair", "", "", 0, 86400};
    // Multiplying such a day by 86400 without a limit would wrap round and could land inside the
    // event's [0, 86400).
    EXPECT_FALSE(named_day(std::numeric_limits<std::int64_t>::max(), {}, std::vector{near_epoch}));
    EXPECT_FALSE(named_day(std::numeric_limits<std::int64_t>::min(), {}, std::vector{near_epoch}));
}

}  // namespace
}  // namespace qm::calendar
