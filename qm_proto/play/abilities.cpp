#include "qm_proto/play/abilities.hpp"

#include <algorithm>

namespace qm {

bool span_running(const Span& span, std::uint64_t elapsed_ms) { return elapsed_ms < span.left_ms; }

std::uint32_t span_remaining(const Span& span, std::uint64_t elapsed_ms) {
    if (!span_running(span, elapsed_ms)) return 0;
    return static_cast<std::uint32_t>(span.left_ms - elapsed_ms);
}

float span_passed(const Span& span, std::uint64_t elapsed_ms) {
    // A zero length counts as 1 ms, so a timer sent without one reads as passed, not as a
    // division by zero; a "left_ms" above "millis" holds at 0.
    const float length = static_cast<float>(std::max<std::uint32_t>(span.millis, 1));
    const float passed = 1.0f - static_cast<float>(span_remaining(span, elapsed_ms)) / length;
    return std::clamp(passed, 0.0f, 1.0f);
}

}  // namespace qm
