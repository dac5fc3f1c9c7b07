/*
 * Runs the sky model for one moment and one observer and keeps only the lit fractions of its first
 * three moons; the observer's angles are converted to double beforehand.
 */
#include "qm_client/calendar/sky_sampler.hpp"

namespace qm::calendar {

std::array<double, 3> SkySampler::operator()(double unix_seconds) const {
    const SkyPositions positions = sky::sun_and_moons(sky.orbits, unix_seconds, observer);
    return {positions.moons[0].lit_fraction, positions.moons[1].lit_fraction, positions.moons[2].lit_fraction};
}

SkyObserver SkySampler::observer_of(const SkyState& sky) {
    return SkyObserver{static_cast<double>(sky.latitude), static_cast<double>(sky.longitude), sky.observer_distance};
}

}  // namespace qm::calendar
