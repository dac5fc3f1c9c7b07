#pragma once

// The generators of the built-in cues, for a pack without a usable sound bank. Each gives a
// new buffer at 48000 samples per second; every envelope starts at 0.

#include <cstdint>

#include "qm_audio/mixer.hpp"

namespace qm::audio {

inline constexpr std::uint32_t kSynthRate = 48000;

struct SynthBuffer {
    Samples samples;
    std::uint32_t sample_rate = kSynthRate;
};

// Filtered noise under a half-sine swell, 0.18 s.
SynthBuffer synth_swing();
// A thump falling from 150 Hz towards 60 Hz with a burst of noise, 0.16 s.
SynthBuffer synth_land();
// A decaying two-tone chime, 0.5 s.
SynthBuffer synth_cast_release();
// A sine with 0.02 s linear fades at both ends; no samples for a duration that is negative
// or not finite.
SynthBuffer synth_tone(float frequency, float duration);

}  // namespace qm::audio
