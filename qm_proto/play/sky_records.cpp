#include "qm_proto/play/sky_records.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {

std::optional<PlanetPlace> planet_place(const SkySettings& sky, Vec2 ground) {
    const double radius = sky.planet_radius_m;
    // A radius of 0 or less would divide by zero and hand NaN to the sky model.
    if (!std::isfinite(radius) || radius <= 0.0) return std::nullopt;
    const ContinentPlace& c = sky.continent;
    constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
    const double metres_per_degree = std::numbers::pi * radius / 180.0;
    const double h = c.heading * kRadiansPerDegree;
    const double x = ground.x;
    const double z = ground.z;

    const double latitude = std::clamp(
        c.latitude + (z * std::cos(h) + x * std::sin(h)) / metres_per_degree, -89.9, 89.9);
    const double squeeze = std::max(std::cos(c.latitude * kRadiansPerDegree), 0.01);
    double longitude =
        c.longitude + (x * std::cos(h) - z * std::sin(h)) / (metres_per_degree * squeeze);
    longitude = std::fmod(longitude + 180.0, 360.0);
    if (longitude < 0.0) longitude += 360.0;
    longitude -= 180.0;

    PlanetPlace place{static_cast<float>(latitude), static_cast<float>(longitude)};
    if (!std::isfinite(place.latitude) || !std::isfinite(place.longitude)) return std::nullopt;
    // A remainder just below 360, or a longitude just below 180 rounded to 32 bits, lands on
    // 180 itself, which the range leaves out.
    if (place.longitude >= 180.0f) place.longitude -= 360.0f;
    return place;
}

}  // namespace qm
