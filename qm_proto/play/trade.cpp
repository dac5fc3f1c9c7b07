/*
 * Works out breath and tree-work timers from the values an event carried and the milliseconds
 * since it arrived, keeping no state between calls.
 */
#include "qm_proto/play/trade.hpp"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {
float seconds_of(std::uint64_t elapsed_ms) { return static_cast<float>(elapsed_ms) / 1000.0f; }
}  // namespace

float breath_full_seconds(const Breath& breath) { return static_cast<float>(breath.full) / 10.0f; }

float breath_seconds(const Breath& breath, std::uint64_t elapsed_ms) {
    const float full = breath_full_seconds(breath);
    const float start = static_cast<float>(std::min(breath.left, breath.full)) / 10.0f;
    // At least one tenth, so the rate never divides by zero.
    const float refill = static_cast<float>(std::max<std::uint16_t>(breath.refill, 1)) / 10.0f;
    // Seconds of breath per second: full 300 and refill 50 give 30 / 5 = 6.
    const float rate = breath.under ? -1.0f : full / refill;
    return std::clamp(start + seconds_of(elapsed_ms) * rate, 0.0f, full);
}

std::uint32_t breath_readout(float seconds) {
    return static_cast<std::uint32_t>(std::ceil(std::max(seconds, 0.0f)));
}

float tree_work_progress(const TreeWork& work, std::uint64_t elapsed_ms) {
    // Subtracted as floats, so a time past the end goes negative instead of wrapping.
    const float left = static_cast<float>(work.left_ms) - static_cast<float>(elapsed_ms);
    const float length = static_cast<float>(std::max<std::uint32_t>(work.millis, 1));
    return std::clamp(1.0f - left / length, 0.0f, 1.0f);
}

bool tree_work_expired(const TreeWork& work, std::uint64_t elapsed_ms) {
    return elapsed_ms > std::uint64_t{work.left_ms} + kTreeWorkLingerMs;
}

}  // namespace qm
