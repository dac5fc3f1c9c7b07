/*
 * Turns an environment sample into the units SkyClock keeps, and finds the year that clock's
 * seasons count from. season_year reads unix_seconds and season_position together, so both must
 * come from the same apply_state_sample call.
 */
#include "qm_client/walk/session/sky_clock.hpp"

#include <algorithm>
#include <numbers>

#include "qm_core/calendar.hpp"

namespace qm::walk {

void apply_state_sample(SkyClock& sky, const Environment& sample) {
    const auto seconds = static_cast<double>(sample.unix_seconds);
    sky.unix_seconds = sample.unix_seconds;
    // The remainder of a negative time is negative, so a half-day is added and the remainder taken
    // again: -1 lands on the half-day's last second.
    const std::int64_t into_half_day =
        (sample.unix_seconds % calendar::kHalfDaySeconds + calendar::kHalfDaySeconds) % calendar::kHalfDaySeconds;
    sky.clock_position = static_cast<double>(into_half_day) / 1800.0;
    sky.season_position = calendar::solar_longitude(seconds) / 90.0;
    // A full turn is 65536 units, so 16384 becomes pi / 2.
    sky.wind_direction =
        static_cast<float>(static_cast<double>(sample.wind_direction) * 2.0 * std::numbers::pi / 65536.0);
    sky.wind_strength = sample.wind_strength;
    // NaN counts as a clear sky.
    sky.cloud_cover = sample.cloud_cover > 1.0f ? 1.0f : sample.cloud_cover > 0.0f ? sample.cloud_cover : 0.0f;
    sky.rain = sample.rain;
    sky.snow = sample.snow;
    sky.snow_depth = sample.snow_depth;
    sky.litter_epoch_unix = sample.litter_epoch_unix;
    sky.calendar = sample.calendar;
}

// A season position of 3.1 in January 2024 gives 2023; 2.2 in October 2024 gives 2024.
std::int32_t season_year(const SkyClock& sky) {
    const CivilDate date = calendar::civil_from_unix(sky.unix_seconds);
    // Autumn and winter before July are the winter that began in the year before.
    const std::int64_t year = sky.season_position >= 2.0 && date.month < 7 ? date.year - 1 : date.year;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(year, -1000000, 1000000));
}

}  // namespace qm::walk
