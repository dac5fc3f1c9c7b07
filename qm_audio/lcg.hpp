#pragma once

// The one small random generator of the sound code: the mixer's pitch variation and the noise
// of the built-in cues each keep a state of their own.

#include <cstdint>

namespace qm::audio {

// Advances `state`, then gives a value in [-1, 1) from its top 24 bits.
float lcg_draw(std::uint32_t& state);

}  // namespace qm::audio
