/*
 * Places one point of a ring on the ground, projects it to pixels and appends the result to the
 * caller's list.
 */
#include "qm_render/scene/ring.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>


namespace qm::scene {

bool ring_ground_height(std::uint32_t step, double centre_x, double centre_z,
                        float fallback_height, const CameraView& view, float width, float height,
                        const camera::SceneView& scene, std::vector<ScreenPoint>& out) {
    const double angle = step * 2.0 * std::numbers::pi / 32.0;
    const double x = centre_x + 0.45 * std::cos(angle);
    const double z = centre_z + 0.45 * std::sin(angle);
    float ground = fallback_height;
    if (const auto hit = camera::tile_at(scene, x, z)) {
        ground = hit->tile->tile->ground_height(static_cast<float>(hit->local_x),
                                                static_cast<float>(hit->local_z));
    }
    // The eye is subtracted in double, before narrowing, so that a point far from the world origin
    // keeps its small offsets.
    const Vec4 relative{static_cast<float>(x - view.eye[0]),
                        static_cast<float>(double{ground} + 0.05 - view.eye[1]),
                        static_cast<float>(z - view.eye[2]), 1.0f};
    const Mat4 m = Projection::matrix(view, width / std::max(height, 1.0f));
    const Vec4 clip = mat4::transform(m, relative);
    ScreenPoint point;
    // The bound keeps the divisions below away from zero and from points behind the view.
    if (clip[3] > 0.05f) {
        point.visible = true;
        point.x = (clip[0] / clip[3] * 0.5f + 0.5f) * width;
        point.y = (0.5f - clip[1] / clip[3] * 0.5f) * height;
    }
    // A hidden point is appended too, with zero coordinates, so list positions keep matching the
    // steps.
    out.push_back(point);
    return point.visible;
}

}  // namespace qm::scene
