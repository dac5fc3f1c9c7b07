#pragma once

// Where a walk on the continent puts one on the planet.

#include <optional>
#include <utility>

#include "qm_core/continent_place.hpp"
#include "qm_core/tiles.hpp"
#include "qm_proto/play/sky_records.hpp"

namespace qm::zoom {

// The latitude and longitude (degrees) reached by moving the place `dx` east and `dz` north in
// its own frame, turned by its heading, on a planet of `radius` units. Latitude stops at
// ±89.9; longitude wraps into [-180, 180).
std::pair<double, double> step_place(const ContinentPlace& place, double radius, double dx,
                                     double dz);

// Where a player standing at ground (x, z) on the continent is on the planet, in the sun and
// season model's single precision. None when the settings give no usable place (a radius that
// is not finite and positive, or values that are not finite); the caller then keeps the place
// it had.
std::optional<PlanetPlace> sky_place(const SkySettings& sky, Vec2 ground);

}  // namespace qm::zoom
