#pragma once

// Where a walk on the continent puts one on the planet.

#include <utility>

#include "qm_core/continent_place.hpp"

namespace qm::zoom {

// The latitude and longitude (degrees) reached by moving the place `dx` east and `dz` north in
// its own frame, turned by its heading, on a planet of `radius` units. Latitude stops at
// ±89.9; longitude wraps into [-180, 180).
std::pair<double, double> step_place(const ContinentPlace& place, double radius, double dx,
                                     double dz);

}  // namespace qm::zoom
