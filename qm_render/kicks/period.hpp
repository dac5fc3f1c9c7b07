#pragma once

// A kick fades out over 600 seconds of world ticks.

#include <cstdint>
#include <limits>
#include <optional>

namespace qm::kicks {

// The fade in ticks at `rate` ticks a second; none for a rate of 0 or one whose fade does not
// fit 32 bits.
inline std::optional<std::uint32_t> kick_period(std::uint32_t rate) {
    const std::uint64_t period = std::uint64_t{rate} * 600;
    if (rate == 0 || period > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(period);
}

}  // namespace qm::kicks
