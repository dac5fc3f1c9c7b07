/*
 * Checks only the viewport and the time; the layers' rectangles and other numbers pass unexamined.
 */
#include "qm_render/front/frame.hpp"

#include <cmath>

namespace qm::front {

bool frame_is_valid(const FrontFrame& frame) {
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    return positive(frame.viewport[0]) && positive(frame.viewport[1]) && std::isfinite(frame.time);
}

}  // namespace qm::front
