#pragma once

// What the calendar screen learns the moons' phases from: given a moment, how much of each
// moon's disc is lit for the observer. It evaluates the whole sky model on every call and
// keeps nothing; it refers to the walk's orbits and observer, which must outlive it (one
// drawing of the calendar).

#include <array>

#include "qm_core/sky.hpp"

namespace qm::calendar {

struct SkySampler {
    const OrbitSettings& orbits;
    const SkyObserver& observer;

    // The lit fractions of the three moons, in the order of `orbits.moons`, 0 new to 1 full.
    std::array<double, 3> operator()(double unix_seconds) const;
};

}  // namespace qm::calendar
