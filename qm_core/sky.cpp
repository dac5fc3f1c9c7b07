/*
 * Computes where the sun and three moons stand for an observer at a given time, how bright they
 * are there, and which one should light the scene. sun_and_moons builds directions in a frame
 * whose z axis is the planet's rotation axis, then projects them on the observer's east, up and
 * north. Its result is the input of key_light, which compares brightness before the horizon fade
 * but accepts as source only a body still visible after it.
 */
#include "qm_core/sky.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_core/calendar.hpp"

namespace qm::sky {
namespace {

using calendar::internal::floor_mod;

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kSunRadiusDeg = 0.265;

struct Vec3 {
    double x, y, z;
};

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double clamp_unit(double v) { return std::clamp(v, -1.0, 1.0); }
// Expects h in 0..1 and is flat at both ends, so fades start and stop without a kink; 0.25 gives
// 0.15625.
double smoothstep(double h) { return h * h * (3.0 - 2.0 * h); }

// 0 with the disc just under the horizon, 0.5 with its centre on it, 1 once it is wholly above.
double sun_fade(double altitude_deg) {
    return smoothstep(std::clamp((altitude_deg + kSunRadiusDeg) / (2.0 * kSunRadiusDeg), 0.0, 1.0));
}

// The radius divides here, so it must be above zero.
double moon_fade(double altitude_deg, double radius_deg) {
    return smoothstep(std::clamp((altitude_deg + radius_deg) / (2.0 * radius_deg), 0.0, 1.0));
}

}  // namespace

namespace internal {

// The exponent grows linearly from 0 at 3 degrees to 2 where the disc has just set, leaving a
// hundredth of the light there. At altitude 0 and radius 0.265 it is 6 / 3.265, about 1.84, which
// leaves about 0.0145.
double horizon_attenuation(double altitude_deg, double radius_deg) {
    if (altitude_deg >= 3.0) return 1.0;
    const double x = 2.0 * (3.0 - altitude_deg) / (radius_deg + 3.0);
    if (x > 30.0) return 0.0;
    return std::pow(10.0, -x);
}

double sky_brightness(double sun_altitude_deg) {
    struct Point {
        double altitude;
        double log_brightness;
    };
    // Altitudes must rise from entry to entry, since the search below walks them in order. Values
    // between are interpolated in the base-10 logarithm: 5 degrees gives -1.725.
    constexpr Point points[] = {{-18, -8.2}, {-12, -7.1}, {-6, -4.5}, {0, -2.15}, {10, -1.3}};
    const double a = sun_altitude_deg;
    double b;
    if (a <= points[0].altitude) {
        // Below the table the brightness drops by a factor of ten per degree.
        b = points[0].log_brightness + (a - points[0].altitude);
    } else if (a > points[4].altitude) {
        b = points[4].log_brightness;
    } else {
        // The branches above leave only altitudes over -18 and up to 10, so the search stops at
        // the last point at the latest.
        std::size_t k = 1;
        while (a > points[k].altitude) ++k;  // a point belongs to the segment below it
        const Point& lo = points[k - 1];
        const Point& hi = points[k];
        b = lo.log_brightness + (a - lo.altitude) / (hi.altitude - lo.altitude) *
                                    (hi.log_brightness - lo.log_brightness);
    }
    // Reached below about -39.8 degrees; the result is then exactly zero.
    if (b < -30.0) return 0.0;
    return std::pow(10.0, b);
}

}  // namespace internal

SkyPositions sun_and_moons(const OrbitSettings& orbits, double unix_seconds,
                           const SkyObserver& observer) {
    const double t = unix_seconds;
    const double d = (t - calendar::kSolarEpoch) / 86400.0;
    const double mean_longitude = floor_mod(280.46 + 0.9856474 * d, 360.0) * kDegToRad;
    const double anomaly = floor_mod(357.528 + 0.9856003 * d, 360.0) * kDegToRad;
    // The sun's true ecliptic longitude: the mean one plus corrections of 1.915 and 0.02 degrees,
    // written in radians, for its uneven motion.
    const double lambda = mean_longitude + 0.03342305517569141 * std::sin(anomaly) +
                          0.00034906585039886593 * std::sin(2.0 * anomaly);

    const double tilt = orbits.axial_tilt_deg * kDegToRad;
    const double cos_tilt = std::cos(tilt);
    const double sin_tilt = std::sin(tilt);
    const Vec3 sun{std::cos(lambda), std::sin(lambda) * cos_tilt, std::sin(lambda) * sin_tilt};

    // One turn against the mean sun takes 43200 seconds. The angle is -pi at the start of that
    // span and 0 at 21600, when the mean sun crosses the meridian of longitude 0.
    const double day_angle = 2.0 * kPi * (floor_mod(t, 43200.0) / 43200.0) - kPi;
    const double theta = observer.longitude_deg * kDegToRad + mean_longitude + day_angle;
    const double phi = observer.latitude_deg * kDegToRad;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    const double cos_theta = std::cos(theta);
    const double sin_theta = std::sin(theta);
    const Vec3 up{cos_phi * cos_theta, cos_phi * sin_theta, sin_phi};
    const Vec3 east{-sin_theta, cos_theta, 0.0};
    const Vec3 north{-sin_phi * cos_theta, -sin_phi * sin_theta, cos_phi};

    SkyPositions out;
    out.sun_east = dot(sun, east);
    out.sun_up = dot(sun, up);
    out.sun_north = dot(sun, north);
    // Rounding can push a dot product slightly past 1, where asin would give NaN.
    out.sun_altitude_deg = std::asin(clamp_unit(out.sun_up)) * kRadToDeg;
    out.sun_declination_deg = std::asin(clamp_unit(sun.z)) * kRadToDeg;
    out.sun_attenuation = internal::horizon_attenuation(out.sun_altitude_deg, kSunRadiusDeg);
    out.sun_visible = sun_fade(out.sun_altitude_deg) * out.sun_attenuation;
    out.sky_brightness = internal::sky_brightness(out.sun_altitude_deg);

    const double rho = observer.radius;
    for (std::size_t k = 0; k < out.moons.size(); ++k) {
        const MoonOrbit& m = orbits.moons[k];
        MoonPosition& moon = out.moons[k];
        const double radius = m.distance_radii * rho;
        // d / period is the number of orbits since the epoch, so the period must not be zero.
        const double u =
            2.0 * kPi * d / m.sidereal_period_days + m.argument_at_epoch_deg * kDegToRad;
        const double node = m.ascending_node_deg * kDegToRad;
        const double incl = m.inclination_deg * kDegToRad;
        const Vec3 p{
            radius * (std::cos(node) * std::cos(u) - std::sin(node) * std::sin(u) * std::cos(incl)),
            radius * (std::sin(node) * std::cos(u) + std::cos(node) * std::sin(u) * std::cos(incl)),
            radius * (std::sin(u) * std::sin(incl))};
        // The orbit is laid out against the ecliptic; this turns it about the x axis by the tilt,
        // as was done for the sun.
        const Vec3 q{p.x, p.y * cos_tilt - p.z * sin_tilt, p.y * sin_tilt + p.z * cos_tilt};
        // Seen from the surface, not the centre: a moon 60 radii out and straight overhead is 59
        // radii away.
        const Vec3 v{q.x - rho * up.x, q.y - rho * up.y, q.z - rho * up.z};
        moon.distance = std::sqrt(dot(v, v));
        const Vec3 w{v.x / moon.distance, v.y / moon.distance, v.z / moon.distance};

        moon.east = dot(w, east);
        moon.up = dot(w, up);
        moon.north = dot(w, north);
        moon.altitude_deg = std::asin(clamp_unit(moon.up)) * kRadToDeg;

        // The sun counts as infinitely far, so its direction at the moon is the observer's. A moon
        // in line with the sun gives -1 and is unlit; one opposite gives 1 and is full.
        const double cos_psi = clamp_unit(-dot(w, sun));
        const double psi = std::acos(cos_psi);
        moon.phase_angle_deg = psi * kRadToDeg;
        moon.lit_fraction = (1.0 + cos_psi) / 2.0;

        // Sine of the disc's apparent half-width: the moon's true radius over its actual distance,
        // so it looks larger when nearer.
        const double s =
            std::tan(m.angular_diameter_deg / 2.0 * kDegToRad) * radius / moon.distance;
        moon.diameter_deg = 2.0 * std::asin(std::min(s, 1.0)) * kRadToDeg;
        const double r = moon.diameter_deg / 2.0;

        const double attenuation = internal::horizon_attenuation(moon.altitude_deg, r);
        // Light of a diffusely reflecting sphere: the phase term is 1 when full, 1/pi at a quarter
        // and 0 when new. The max removes a tiny negative from rounding.
        moon.intensity =
            std::max(0.0, m.albedo * s * s * (std::sin(psi) + (kPi - psi) * cos_psi) / kPi) *
            attenuation;
        moon.visible = moon.intensity * moon_fade(moon.altitude_deg, r);
        moon.sun_east = out.sun_east;
        moon.sun_up = out.sun_up;
        moon.sun_north = out.sun_north;
    }

    out.sidereal_angle = floor_mod(theta, 2.0 * kPi);
    return out;
}

KeyLight key_light(const SkyPositions& positions) {
    // Slot 0 is the sun, whose score also counts the sky it lights; slots 1 to 3 are filled from
    // the moons.
    std::array<double, 4> scores{positions.sun_attenuation + positions.sky_brightness};
    std::array<bool, 4> visible{positions.sun_visible > 0.0};
    for (std::size_t k = 0; k < 3; ++k) {
        scores[k + 1] = positions.moons[k].intensity;
        visible[k + 1] = positions.moons[k].visible > 0.0;
    }

    std::size_t chosen = 4;
    for (std::size_t k = 0; k < 4; ++k) {
        // 4 stands for "none yet". The strict comparison lets the earlier source win a tie.
        if (visible[k] && (chosen == 4 || scores[k] > scores[chosen])) chosen = k;
    }
    if (chosen == 4)
        return KeyLight{0, positions.sun_east, positions.sun_up, positions.sun_north, 0.0};

    // Invisible sources count as rivals too.
    double rival = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k != chosen) rival = std::max(rival, scores[k]);
    }
    // Full strength while the rival has at most half the score, 0 when level: 0.02 against 0.03
    // gives 2/3. The clamp also covers a stronger rival that is not visible.
    const double f = std::clamp(2.0 * (1.0 - rival / scores[chosen]), 0.0, 1.0);

    KeyLight light;
    light.source = chosen;
    if (chosen == 0) {
        light.east = positions.sun_east;
        light.up = positions.sun_up;
        light.north = positions.sun_north;
        // The scores leave out the horizon fade, so it is applied here; the light reaches zero as
        // the disc sets.
        light.strength = smoothstep(f) * sun_fade(positions.sun_altitude_deg);
    } else {
        const MoonPosition& moon = positions.moons[chosen - 1];
        light.east = moon.east;
        light.up = moon.up;
        light.north = moon.north;
        light.strength = smoothstep(f) * moon_fade(moon.altitude_deg, moon.diameter_deg / 2.0);
    }
    return light;
}

}  // namespace qm::sky
