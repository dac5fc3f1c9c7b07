#pragma once

#include <array>
#include <cstdint>

namespace qm {

// One of the world's moons; the same record arrives in the world's sky settings.
struct MoonOrbit {
    double sidereal_period_days = 0.0;
    double distance_radii = 0.0;        // orbit radius in planet radii
    double angular_diameter_deg = 0.0;  // seen from the planet's centre
    double inclination_deg = 0.0;
    double ascending_node_deg = 0.0;
    double argument_at_epoch_deg = 0.0;
    double albedo = 0.0;
    friend bool operator==(const MoonOrbit&, const MoonOrbit&) = default;
};

struct OrbitSettings {
    double axial_tilt_deg = 0.0;
    std::array<MoonOrbit, 3> moons{};
    friend bool operator==(const OrbitSettings&, const OrbitSettings&) = default;
};

struct SkyObserver {
    double latitude_deg = 0.0;
    double longitude_deg = 0.0;
    double radius = 1.0;  // from the planet's centre; moon distances come out in this unit
};

// Directions are unit vectors along the observer's east, up and north.
struct MoonPosition {
    double east = 0.0;
    double up = 0.0;
    double north = 0.0;
    double altitude_deg = 0.0;
    double distance = 0.0;
    double diameter_deg = 0.0;
    double phase_angle_deg = 0.0;  // sun to moon to observer
    double lit_fraction = 0.0;
    double sun_east = 0.0;
    double sun_up = 0.0;
    double sun_north = 0.0;
    double visible = 0.0;    // after the horizon fade
    double intensity = 0.0;  // before the horizon fade
};

struct SkyPositions {
    double sun_east = 0.0;
    double sun_up = 0.0;
    double sun_north = 0.0;
    double sun_altitude_deg = 0.0;
    double sun_declination_deg = 0.0;
    double sun_visible = 0.0;      // after the horizon fade
    double sun_attenuation = 0.0;  // before the horizon fade
    double sky_brightness = 0.0;
    std::array<MoonPosition, 3> moons{};
    double sidereal_angle = 0.0;  // radians, [0, 2 pi)
};

struct KeyLight {
    std::uint64_t source = 0;  // 0 the sun, 1 to 3 the moons
    double east = 0.0;
    double up = 0.0;
    double north = 0.0;
    double strength = 0.0;
};

namespace sky {

SkyPositions sun_and_moons(const OrbitSettings& orbits, double unix_seconds,
                           const SkyObserver& observer);

// The source that lights the scene; it fades out as a rival comes within a factor of two.
KeyLight key_light(const SkyPositions& positions);

namespace internal {
// Light left after the air near the horizon; radius_deg is the disc's apparent radius.
double horizon_attenuation(double altitude_deg, double radius_deg);
// The sky's brightness for a sun altitude.
double sky_brightness(double sun_altitude_deg);
}  // namespace internal

}  // namespace sky
}  // namespace qm
