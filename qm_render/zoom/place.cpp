#include "qm_render/zoom/place.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::zoom {

namespace {

constexpr double kMaxLatitude = 89.9;
// Near the poles a degree of longitude is never taken as shorter than this share of one at
// the equator.
constexpr double kMinLongitudeScale = 0.01;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

std::pair<double, double> step_place(const ContinentPlace& place, double radius, double dx,
                                     double dz) {
    const double h = radians(place.heading);
    const double k = radius * std::numbers::pi / 180.0;
    const double north = std::sin(h) * dx + std::cos(h) * dz;
    const double east = std::cos(h) * dx - std::sin(h) * dz;
    const double latitude = std::clamp(place.latitude + north / k, -kMaxLatitude, kMaxLatitude);
    const double longitude =
        place.longitude +
        east / (k * std::max(std::cos(radians(place.latitude)), kMinLongitudeScale));
    double t = std::fmod(longitude + 180.0, 360.0);
    if (t < 0.0) t += 360.0;
    if (t >= 360.0) t = 0.0;  // a tiny negative remainder rounds up to 360: keep below 180
    return {latitude, t - 180.0};
}

std::optional<PlanetPlace> sky_place(const SkySettings& sky, Vec2 ground) {
    const double radius = sky.planet_radius_m;
    // A radius of 0 or less would divide by zero and hand NaN to the sky model.
    if (!std::isfinite(radius) || radius <= 0.0) return std::nullopt;
    const auto [latitude, longitude] = step_place(sky.continent, radius, ground.x, ground.z);
    PlanetPlace place{static_cast<float>(latitude), static_cast<float>(longitude)};
    if (!std::isfinite(place.latitude) || !std::isfinite(place.longitude)) return std::nullopt;
    // A longitude just below 180 rounded to 32 bits lands on 180 itself, which the range
    // leaves out.
    if (place.longitude >= 180.0f) place.longitude -= 360.0f;
    return place;
}

}  // namespace qm::zoom
