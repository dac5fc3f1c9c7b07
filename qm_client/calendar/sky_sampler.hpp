#pragma once

// The moons' lit fractions at a moment, for the calendar: a small callable over the walk's
// sky record and an observer filled just before the calendar is drawn. It refers to both and
// owns nothing, so it lives no longer than the one drawing it is handed to; every call
// evaluates the whole sky model and keeps three numbers of it.

#include <array>

#include "qm_core/sky.hpp"
#include "qm_core/sky_state.hpp"

namespace qm::calendar {

struct SkySampler {
    const SkyState& sky;  // only its orbits are read
    const SkyObserver& observer;

    // The fractions (0 new to 1 full) of the three moons in the order of the sky's moons;
    // a moment that is not a number gives values that are not numbers.
    std::array<double, 3> operator()(double unix_seconds) const;

    // The observer of a sky record: its latitude and longitude, one planet radius out.
    static SkyObserver observer_of(const SkyState& sky);
};

}  // namespace qm::calendar
