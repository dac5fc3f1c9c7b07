#pragma once

// Small sounds for the mixer's tests.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "qm_audio/mixer.hpp"

namespace qm::audio::testing {

Samples samples_of(std::vector<float> values);
// `count` samples of one value.
Samples constant(float value, std::size_t count);

// A sound at the mixer's own rate, pitch 1, no variation, unplaced, on Effects.
PlaySound sound_of(Samples samples, std::uint32_t sample_rate = 48000);

// Non-finite inputs that the mixer and the output must handle.
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace qm::audio::testing
