/*
 * Turns day numbers, months and time spans into calendar facts and localised text. Season days
 * come from season_quarter, clock times from format_clock, and the wording from the strings table
 * by key. Offsets are added with saturating_add, so extreme days stop at the limits instead of
 * wrapping round. The moon functions work on fractions from the caller's sampler, and no function
 * keeps state between calls.
 */
#include "qm_client/calendar/days.hpp"

#include <cmath>

#include "qm_client/calendar/clock.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/calendar.hpp"

namespace qm::calendar {

namespace {

constexpr std::array<std::string_view, 4> kSeasons{"hud_season_spring", "hud_season_summer", "hud_season_autumn",
                                                   "hud_season_winter"};

// The time `offset` seconds from the start of `day`, which may be negative to reach into the day
// before.
double at(std::int64_t day, std::int64_t offset) {
    return static_cast<double>(saturating_add(day_start(day), offset));
}

std::array<double, 3> sample(const MoonPhases& phases, double t) {
    return phases ? phases(t) : std::array<double, 3>{};
}

}  // namespace

// The remainder folds a running quarter count into the table: quarter 5 is summer.
std::string_view season_key(std::uint64_t quarter) { return kSeasons[quarter % 4]; }

std::string season_line(std::int64_t year, std::uint8_t month) {
    const std::int64_t first = days_from_civil(year, month, 1);
    const std::uint64_t q1 = season_quarter(day_start(first)).quarter;
    // The month's last second, one before the next month begins, so a season that starts exactly
    // at that midnight does not show in this month's line.
    const std::int64_t last = saturating_add(day_start(saturating_add(first, days_in_month(year, month))), -1);
    const std::uint64_t q2 = season_quarter(last).quarter;
    if (q1 == q2) return strings::text(season_key(q1));
    const std::string from = strings::text(season_key(q1));
    const std::string to = strings::text(season_key(q2));
    return strings::text_with("calendar_seasons", {{"from", from}, {"to", to}});
}

std::string day_pair(std::int64_t day) {
    const std::int64_t start = day_start(day);
    const std::string first = std::to_string(season_quarter(start).half_days);
    // Each half is looked up on its own, since a new season can begin between them and restart the
    // count at 1.
    const std::string second = std::to_string(season_quarter(saturating_add(start, kHalfDaySeconds)).half_days);
    return strings::text_with("calendar_day_pair", {{"first", first}, {"second", second}});
}

std::string hours_text(std::int64_t from, std::int64_t to, std::optional<std::int32_t> utc_offset,
                       bool twelve_hour) {
    // With no offset the times stay in UTC, and the other text key below tells the reader so.
    const std::int64_t offset = utc_offset.value_or(0);
    const std::string a = format_clock(saturating_add(from, offset), twelve_hour);
    const std::string b = format_clock(saturating_add(to, offset), twelve_hour);
    return strings::text_with(utc_offset ? "calendar_hours" : "calendar_hours_utc", {{"from", a}, {"to", b}});
}

std::string game_day_line(std::int64_t day, std::uint8_t half, std::optional<std::int32_t> utc_offset,
                          bool twelve_hour) {
    // Any half other than 0 is taken as the second one.
    const std::int64_t s = saturating_add(day_start(day), half == 0 ? 0 : kHalfDaySeconds);
    const SeasonQuarter q = season_quarter(s);
    const std::string season = strings::text(season_key(q.quarter));
    const std::string n = std::to_string(q.half_days);
    const std::string hours = hours_text(s, saturating_add(s, kHalfDaySeconds), utc_offset, twelve_hour);
    return strings::text_with("calendar_season_day", {{"season", season}, {"day", n}, {"hours", hours}});
}

MoonPhase moon_phase(double noon, double hour_later) {
    // Each band includes its lower bound: 0.349 is a crescent, 0.35 a half. The first test is
    // written as a negated >= because NaN fails every comparison and would slip past a plain "<
    // 0.03" down to full.
    MoonPhase p;
    // A fraction that is not a number reads as a new moon.
    if (!(noon >= 0.03)) {
        p = {"moon_new", 0};
    } else if (noon < 0.35) {
        p = {"moon_crescent", 1};
    } else if (noon < 0.65) {
        p = {"moon_half", 2};
    } else if (noon < 0.97) {
        p = {"moon_gibbous", 3};
    } else {
        p = {"moon_full", 4};
    }
    // Equal fractions count as growing.
    p.growing = noon <= hour_later;
    return p;
}

std::string moon_phase_text(const MoonPhase& phase) {
    const std::string text = strings::text(phase.key);
    if (phase.pips == 0 || phase.pips == 4) return text;
    return strings::text_with(phase.growing ? "moon_growing" : "moon_fading", {{"phase", text}});
}

bool full_moon_day(std::int64_t day, const MoonPhases& phases) {
    if (!phases) return false;
    std::array<double, 3> peak{};
    // Eight samples three hours apart, from 00:00 to 21:00 UTC.
    for (int k = 0; k < 8; ++k) {
        const std::array<double, 3> v = phases(at(day, k * 10800));
        for (std::size_t m = 0; m < 3; ++m) {
            // A sample that is not a number leaves the running maximum as it is.
            if (v[m] > peak[m]) peak[m] = v[m];
        }
    }
    // The neighbours are the samples next to the day's own: 21:00 of the day before and 00:00 of
    // the day after.
    const std::array<double, 3> before = sample(phases, at(day, -10800));
    const std::array<double, 3> after = sample(phases, at(saturating_add(day, 1), 0));
    for (std::size_t m = 0; m < 3; ++m) {
        // A tie with the sample before is accepted but one with the sample after is not, so two
        // equal samples across midnight name the later day alone. A moon that stays at 1.0 names
        // no day.
        if (peak[m] >= 0.97 && peak[m] >= before[m] && peak[m] > after[m]) return true;
    }
    return false;
}

bool overlaps_day(const SpecialEvent& event, std::int64_t day) {
    // Two half-open spans meet when each starts before the other ends, so an event ending at
    // midnight does not touch the day that begins then.
    return event.start < day_start(saturating_add(day, 1)) && day_start(day) < event.end;
}

bool named_day(std::int64_t day, std::span<const formats::Festival> festivals,
               std::span<const SpecialEvent> events) {
    const CivilDay date = civil_from_days(day);
    for (const formats::Festival& f : festivals) {
        // The range goes by month and day without the year, so a festival returns every year.
        if (formats::DayRange::contains(f, date.month, date.day)) return true;
    }
    for (const SpecialEvent& e : events) {
        if (overlaps_day(e, day)) return true;
    }
    return false;
}

}  // namespace qm::calendar
