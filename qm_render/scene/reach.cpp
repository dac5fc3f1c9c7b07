/*
 * Turns float lengths into whole hundredths and back, and finds the widest ground distance that
 * one plant variant's discs cover.
 */
#include "qm_render/scene/reach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::scene {

std::int64_t reach_hundredths(float product) {
    const double hundredths = std::round(static_cast<double>(product) * 100.0);
    // 2^63 is the first double past the largest i64.
    constexpr double kLimit = 9223372036854775808.0;
    // This test comes before the others because NaN fails both range comparisons and would reach
    // the integer cast, which is undefined for it.
    if (std::isnan(hundredths)) return 0;
    if (hundredths >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (hundredths < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(hundredths);
}

float round_reach(float product) { return static_cast<float>(reach_hundredths(product)) / 100.0f; }

float canopy_reach(const foliage::FoliageSet& species, std::uint8_t variant) {
    float widest = 0.0f;
    if (variant >= species.variants.size()) return widest;
    for (const foliage::CanopyShape& disc : species.variants[variant]) {
        const float x = disc.centre.x;
        const float z = disc.centre.z;
        const float r = std::sqrt(x * x + z * z) + disc.extent_a;
        // A NaN reach is skipped, and a negative one loses to the starting 0.
        if (!std::isnan(r)) widest = std::max(widest, r);
    }
    return widest;
}

}  // namespace qm::scene
