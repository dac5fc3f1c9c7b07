/*
 * Works out the sky at one moment: the clock and season from the record's time plus the seconds
 * since, and the weather from the record, blended when a start is given. A call computes
 * everything from the record afresh, so nothing adds up between calls. For a new blend, sky_from
 * has to be read before apply_environment overwrites the sky.
 */
#include "qm_client/walk/receive/environment.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_core/calendar.hpp"

namespace qm::walk {

namespace {

// NaN fails both comparisons and ends as 0, where std::clamp would hand it back.
float clamp01(float v) { return v > 1.0f ? 1.0f : v > 0.0f ? v : 0.0f; }

}  // namespace

void apply_environment(SkyClock& sky, const qm::Environment& e, double seconds, const std::optional<SkyFrom>& from) {
    const double clock = static_cast<double>(e.unix_seconds) + seconds;
    sky.unix_seconds = static_cast<std::int64_t>(std::floor(clock));
    const double half_day = static_cast<double>(calendar::kHalfDaySeconds);
    double into = std::fmod(clock, half_day);
    // fmod keeps the sign of the clock, so -60 becomes half_day - 60.
    if (into < 0.0) into += half_day;
    sky.clock_position = into / 1800.0;
    sky.season_position = calendar::solar_longitude(clock) / 90.0;
    sky.calendar = e.calendar;
    sky.litter_epoch_unix = e.litter_epoch_unix;

    float direction = static_cast<float>(static_cast<double>(e.wind_direction) * 2.0 * std::numbers::pi / 65536.0);
    float strength = e.wind_strength;
    float rain = e.rain;
    float snow = e.snow;
    // NaN counts as a clear sky and bare ground.
    float cloud = clamp01(e.cloud_cover);
    float depth = clamp01(e.snow_depth);
    if (from) {
        const double u = std::clamp(seconds, 0.0, 1.0);
        const auto w = static_cast<float>((3.0 - 2.0 * u) * u * u);
        const double d = static_cast<double>(direction) - from->wind_direction;
        // atan2 wraps the difference into -pi to pi: from 6.0 to 0.2 it is -5.8 and the wind turns
        // by about +0.48. The result may therefore run past a full turn.
        direction = from->wind_direction + w * static_cast<float>(std::atan2(std::sin(d), std::cos(d)));
        const auto mix = [w](float a, float b) { return a + w * (b - a); };
        strength = mix(from->wind_strength, strength);
        rain = mix(from->rain, rain);
        snow = mix(from->snow, snow);
        cloud = mix(from->cloud_cover, cloud);
        depth = mix(from->snow_depth, depth);
    }
    sky.wind_direction = direction;
    sky.wind_strength = strength;
    sky.rain = rain;
    sky.snow = snow;
    sky.cloud_cover = cloud;
    sky.snow_depth = depth;
}

SkyFrom sky_from(const SkyClock& sky) {
    return SkyFrom{sky.wind_direction, sky.wind_strength, sky.rain, sky.snow, sky.cloud_cover, sky.snow_depth};
}

}  // namespace qm::walk
