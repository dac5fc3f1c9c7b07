#pragma once

// The walk's sky and weather: what the world HUD, the interface frames and the universe globe
// read of the running world's sky.

#include <array>
#include <cstdint>
#include <optional>

#include "qm_core/sky.hpp"

namespace qm {

// The built-in sky model: the tilt, then three moons (period in days, distance in planet
// radii, angular diameter, inclination, ascending node, argument at the epoch, albedo).
inline constexpr OrbitSettings kDefaultOrbits{
    23.44,
    {{{3.55, 12.0, 3.5, 5.1, 125.0, 0.0, 0.14},
      {7.64, 20.0, 2.2, 2.3, 40.0, 120.0, 0.3},
      {14.0, 30.0, 1.3, 8.7, 260.0, 240.0, 0.45}}},
};

// Sun and moons given by the viewer instead of the computed ones: xyz a unit direction, w the
// angular radius in radians.
struct SkyBodies {
    std::array<float, 4> sun{};
    std::array<std::array<float, 4>, 3> moons{};
    friend bool operator==(const SkyBodies&, const SkyBodies&) = default;
};

struct SkyState {
    std::optional<double> fixed_time;  // world seconds, used as they are
    OrbitSettings orbits = kDefaultOrbits;
    float latitude = 45.0f;   // degrees
    float longitude = 0.0f;   // degrees
    double observer_distance = 100000.0;  // metres from the planet's centre
    float hour = 10.0f;    // of the day, 0..24 expected
    float season = 1.0f;   // the Sun's ecliptic longitude / 90, 0..4
    std::int32_t year = 2026;
    float wind_strength = 0.0f;  // 0..1
    float rain = 0.0f;
    float snow = 0.0f;
    float cloud_cover = 0.0f;
    std::optional<SkyBodies> bodies;  // replaces the computed sun and moons when present
    friend bool operator==(const SkyState&, const SkyState&) = default;
};

}  // namespace qm
