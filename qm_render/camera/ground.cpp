/*
 * Turns a tile-local point into a cell and a fraction on each axis, then reads the height off the
 * plane of the triangle under it. The polygon test stands apart and counts edge crossings along a
 * ray toward +x. Neither function keeps state.
 */
#include "qm_render/camera/ground.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qm_core/result.hpp"

namespace qm::camera {
namespace {

constexpr std::size_t kSide = 129;
// Stays below 128 so the cell index is at most 127; the far corner is then 127 + 129 * 127 + 130 =
// 16640, the last of 16641 samples.
constexpr float kLastCell = 127.9999f;

// The cell coordinate and its fraction; NaN to an integer is undefined, so it becomes 0.
float clamped_cell(float v) {
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v * 0.25f, 0.0f, kLastCell);
}

}  // namespace

float ground_height(std::span<const float> heights, float x, float z) {
    check(heights.size() == kSide * kSide, "a tile's height grid has 129 by 129 samples");
    const float gx = clamped_cell(x);
    const float gz = clamped_cell(z);
    const auto cx = static_cast<std::size_t>(gx);
    const auto cz = static_cast<std::size_t>(gz);
    const float fx = gx - static_cast<float>(cx);
    const float fz = gz - static_cast<float>(cz);
    const std::size_t i00 = cx + kSide * cz;
    const float h00 = heights[i00];
    const float h10 = heights[i00 + 1];
    const float h01 = heights[i00 + kSide];
    const float h11 = heights[i00 + kSide + 1];
    // Both planes agree on the diagonal, so there is no step. With h00 = 0, h10 = 4, h01 = 8, h11
    // = 20, the fractions (0.25, 0.5) give 5 and (0.75, 0.5) give 9.
    if (fx + fz <= 1.0f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

bool point_in_polygon(std::span<const Vec2> polygon, double x, double z) {
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Vec2& a = polygon[k];
        const Vec2& b = polygon[(k + 1) % n];
        const double az = a.z, bz = b.z;
        // Counts a shared vertex for one of two edges that pass through it, and skips level edges,
        // so bz - az is never zero below.
        if ((az > z) == (bz > z)) continue;
        const double cross = (double{b.x} - a.x) * (z - az) / (bz - az) + a.x;
        if (cross > x) inside = !inside;
    }
    return inside;
}

}  // namespace qm::camera
