#pragma once

// What the calendar says about a day and a month: the season line, the two game days with
// their season days and local hours, the moons' phases, and whether a day is a full-moon day
// or a named day (a festival or one of the world's special events). Pure; main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_formats/festival.hpp"

namespace qm::calendar {

// One of the world's special events, as the walk hands it over; seconds are Unix seconds and
// the event covers [start, end).
struct SpecialEvent {
    std::string name;
    std::string description;  // may be empty
    std::string place;        // may be empty
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// The three moons' lit fractions (0 new to 1 full) at a Unix time, in the order Ilaris,
// Cinnar, Virel.
using MoonPhases = std::function<std::array<double, 3>(double)>;

inline constexpr std::array<std::string_view, 3> kMoonNames{"moon_ilaris", "moon_cinnar", "moon_virel"};

// The season text key of a quarter (0 spring .. 3 winter).
std::string_view season_key(std::uint64_t quarter);

// One season's text, or "calendar_seasons" when the month runs from one season into the next.
std::string season_line(std::int64_t year, std::uint8_t month);

// The season days of the day's two game days, "calendar_day_pair".
std::string day_pair(std::int64_t day);

// The span [from, to) as local clock times ("calendar_hours"), or as UTC times
// ("calendar_hours_utc") when the offset (seconds east of UTC) is not known.
std::string hours_text(std::int64_t from, std::int64_t to, std::optional<std::int32_t> utc_offset,
                       bool twelve_hour);

// Game day `half` (0 from midnight UTC, 1 from noon) of a day: its season, season day and
// hours, "calendar_season_day".
std::string game_day_line(std::int64_t day, std::uint8_t half, std::optional<std::int32_t> utc_offset,
                          bool twelve_hour);

// A moon's phase from its lit fraction at the day's noon UTC (`noon`) and an hour later.
struct MoonPhase {
    std::string_view key;  // "moon_new" .. "moon_full"
    std::uint8_t pips = 0;  // of 4
    bool growing = false;
};
MoonPhase moon_phase(double noon, double hour_later);
// The phase as shown: the phase alone for new and full, else "moon_growing" or "moon_fading".
std::string moon_phase_text(const MoonPhase& phase);

// Whether some moon peaks at full on the day; without phases no day is.
bool full_moon_day(std::int64_t day, const MoonPhases& phases);

// Whether a festival's days hold the day's month and day, or a special event overlaps it.
bool named_day(std::int64_t day, std::span<const formats::Festival> festivals,
               std::span<const SpecialEvent> events);

// Whether an event overlaps day `day`.
bool overlaps_day(const SpecialEvent& event, std::int64_t day);

}  // namespace qm::calendar
