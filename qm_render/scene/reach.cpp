#include "qm_render/scene/reach.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qm::scene {

float round_reach(float product) {
    const double hundredths = std::round(static_cast<double>(product) * 100.0);
    std::int64_t count = 0;
    // 2^63 is the first double past the largest i64.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(hundredths)) {
        count = 0;
    } else if (hundredths >= kLimit) {
        count = std::numeric_limits<std::int64_t>::max();
    } else if (hundredths < -kLimit) {
        count = std::numeric_limits<std::int64_t>::min();
    } else {
        count = static_cast<std::int64_t>(hundredths);
    }
    return static_cast<float>(count) / 100.0f;
}

}  // namespace qm::scene
