/*
 * Turns the render options into the sun, moon and star values for a frame. The options first
 * become a moment in Unix seconds, either given directly or worked out from year, season and hour;
 * the orbits then give the positions at that moment, and these are packed into floats.
 */
#include "qm_render/world/celestial.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_core/calendar.hpp"

namespace qm::world {
namespace {

constexpr double kYearDays = 365.2422;
constexpr double kEquinox2026 = 1774017960.0;  // 2026-03-20 14:46:00 UTC
constexpr double kGameDay = calendar::kHalfDaySeconds;
constexpr float kDegree = 0.017453292f;

}  // namespace

double time_of_day_seconds(const RenderOptions& options) {
    if (options.fixed_time) return *options.fixed_time;
    // The remainder keeps the sign of the season, so -1 stays -1 here and becomes 3 on the next
    // line.
    float s = std::fmod(options.season, 4.0f);
    if (s < 0.0f) s += 4.0f;
    if (s >= 4.0f) s = 0.0f;  // a tiny negative season rounds up to 4
    // This is only a first estimate from the mean year: season 1 of 2026 starts about 91.3 days
    // after the equinox. The solar longitude search then refines it, at 90 degrees per season.
    const double t0 =
        (0.25 * s + (static_cast<double>(options.year) - 2026.0)) * kYearDays * 86400.0 + kEquinox2026;
    const double ts = calendar::time_of_solar_longitude(t0, 90.0 * s);
    const double h = std::clamp(double{options.hour}, 0.0, 24.0);
    // The time drops to the start of its game day before the hour is added, so the hour alone sets
    // the time within the day; hour 24 is the start of the next one.
    return std::floor(ts / kGameDay) * kGameDay + h / 24.0 * kGameDay;
}

SkyPositions sky_state(const RenderOptions& options, double unix_seconds, double latitude,
                       double longitude) {
    return sky::sun_and_moons(options.sky.orbits, unix_seconds,
                              {latitude, longitude, options.sky.planet_radius_m});
}

float star_visibility(double sun_elevation_deg) {
    // Stars are full at -12 degrees and below and gone from -4 up, with a smooth curve between: -8
    // gives 0.5.
    const double x = std::clamp((sun_elevation_deg + 12.0) / 8.0, 0.0, 1.0);
    return static_cast<float>(1.0 - x * x * (3.0 - 2.0 * x));
}

CelestialFrame pack_celestial(const SkyPositions& sky, float latitude) {
    CelestialFrame f;
    f.sun = {static_cast<float>(sky.sun_east), static_cast<float>(sky.sun_up),
             static_cast<float>(sky.sun_north), kSunAngularRadius};
    for (std::size_t i = 0; i < 3; ++i) {
        const MoonPosition& m = sky.moons[i];
        // Half the diameter in radians, so 0.5 degrees becomes about 0.0044.
        f.moons[i] = {static_cast<float>(m.east), static_cast<float>(m.up),
                      static_cast<float>(m.north),
                      static_cast<float>(m.diameter_deg * 0.5 * std::numbers::pi / 180.0)};
    }
    f.stars = {star_visibility(sky.sun_altitude_deg), static_cast<float>(sky.sidereal_angle),
               latitude * kDegree, 0.0f};
    return f;
}

CelestialFrame celestial_frame(const RenderOptions& options) {
    const SkyPositions sky =
        sky_state(options, time_of_day_seconds(options), options.latitude, options.longitude);
    return pack_celestial(sky, options.latitude);
}

}  // namespace qm::world
