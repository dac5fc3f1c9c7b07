#pragma once

// The sky of a frame: its moment, and the sun, moons and stars packed for the GPU.

#include <array>

#include "qm_core/sky.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/world/render_options.hpp"

namespace qm::world {

// Five vec4: sun, three moons (xyz toward the body, w its angular radius in radians) and the
// stars (x visibility 0..1, y local sidereal angle, z latitude in radians, w 0).
struct CelestialFrame {
    Vec4 sun{};
    std::array<Vec4, 3> moons{};
    Vec4 stars{};
    friend bool operator==(const CelestialFrame&, const CelestialFrame&) = default;
};
static_assert(sizeof(CelestialFrame) == 80);

inline constexpr float kSunAngularRadius = 0.017453292f;  // 1 degree

// The sky time: the fixed time, else the season clock's day at the options' hour. A game day
// is 43200 s and the hour 0..24 is spread over it.
double time_of_day_seconds(const RenderOptions& options);

// The sky state at a time for a viewer on the ground at `latitude`, `longitude` (degrees):
// moon distances come out in metres.
SkyPositions sky_state(const RenderOptions& options, double unix_seconds, double latitude,
                       double longitude);

CelestialFrame celestial_frame(const RenderOptions& options);

// Star visibility for a sun elevation in degrees: 1 at 12 below the horizon, 0 from 4 below.
float star_visibility(double sun_elevation_deg);

// Packs a sky state; `latitude` in degrees.
CelestialFrame pack_celestial(const SkyPositions& sky, float latitude);

}  // namespace qm::world
