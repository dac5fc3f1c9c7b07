#include "qm_client/calendar/sky_sampler.hpp"

namespace qm::calendar {

std::array<double, 3> SkySampler::operator()(double unix_seconds) const {
    const SkyPositions sky = sky::sun_and_moons(orbits, unix_seconds, SkyObserver(observer));
    return {sky.moons[0].lit_fraction, sky.moons[1].lit_fraction, sky.moons[2].lit_fraction};
}

}  // namespace qm::calendar
