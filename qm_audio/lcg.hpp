#pragma once

// The one small random generator of the sound code: the mixer's pitch variation and the noise
// of the built-in cues each keep a state of their own.

#include <cstdint>

namespace qm::audio {

struct Lcg {
    std::uint32_t state = 0;

    // Advances the state, then gives a value in [-1, 1) from its top 24 bits.
    float next();
};

}  // namespace qm::audio
