#include "qm_client/walk/frame/rounded_corners.hpp"

#include <algorithm>
#include <cmath>

namespace qm::layout {

namespace {

// How far along one axis the rectangle's corner must move to reach the shrunk arc, at the
// other axis' distance `across`.
float move_along(float r, float margin, float along, float across) {
    float target = 0.0f;
    if (across >= r) {
        target = 0.0f;
    } else if (across < margin) {
        target = r;
    } else {
        const float inner = (r - margin) * (r - margin) - (r - across) * (r - across);
        target = r - std::sqrt(std::max(inner, 0.0f));
    }
    return std::ceil(target - along);
}

}  // namespace

ScreenRect avoid_rounded_corners(const CornerSpec& spec, const ScreenRect& rect) {
    ScreenRect out = rect;
    const float left = rect.x;
    const float top = rect.y;
    const float right = spec.width - (rect.x + rect.width);
    const float bottom = spec.height - (rect.y + rect.height);
    // Per corner: the distances to its two edges and the signs that move away from it.
    const std::array<std::array<float, 4>, 4> corners{{
        {left, top, 1.0f, 1.0f},
        {right, top, -1.0f, 1.0f},
        {right, bottom, -1.0f, -1.0f},
        {left, bottom, 1.0f, -1.0f},
    }};
    for (std::size_t i = 0; i < 4; ++i) {
        const float r = spec.radii[i];
        const auto [dx, dy, sx, sy] = corners[i];
        if (!(r > 0.0f)) continue;
        const float cx = std::max(dx, 0.0f);
        const float cy = std::max(dy, 0.0f);
        if (!(cx < r && cy < r && std::hypot(r - cx, r - cy) > r - spec.margin)) continue;
        const float a = move_along(r, spec.margin, dx, dy);
        const float b = move_along(r, spec.margin, dy, dx);
        if (a <= b) {
            out.x += sx * a;
        } else {
            out.y += sy * b;
        }
    }
    return out;
}

}  // namespace qm::layout
