/*
 * Projects a world point through the camera's matrix and maps the result to window pixels, with y
 * growing downwards.
 */
#include "qm_client/walk/pick/project.hpp"

#include <algorithm>

namespace qm::pick {

std::optional<std::array<float, 2>> project_point(const CameraView& camera, std::uint32_t width,
                                                  std::uint32_t height, const DVec3& point) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const Mat4 m = Projection::matrix(camera, w / std::max(h, 1.0f));
    // Relative to the eye in f64 first, so far-away worlds keep their precision.
    const Vec4 relative{static_cast<float>(point[0] - camera.eye[0]), static_cast<float>(point[1] - camera.eye[1]),
                        static_cast<float>(point[2] - camera.eye[2]), 1.0f};
    const Vec4 clip = mat4::transform(m, relative);
    // Written as a negation so that a NaN w is rejected too, before the division by it.
    if (!(clip[3] > 0.05f)) return std::nullopt;
    // Clip x / w of -1, 0 and 1 land at 0, w / 2 and w.
    return std::array<float, 2>{(clip[0] / clip[3] * 0.5f + 0.5f) * w, (0.5f - clip[1] / clip[3] * 0.5f) * h};
}

}  // namespace qm::pick
