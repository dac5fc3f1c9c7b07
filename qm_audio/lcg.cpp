#include "qm_audio/lcg.hpp"

namespace qm::audio {

float lcg_draw(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // 24 bits fit a float exactly, so the scaling and the offset round nothing.
    return static_cast<float>(state >> 8) * 0x1p-23f - 1.0f;
}

}  // namespace qm::audio
