#pragma once

// Where a world point lands in the window, for the labels the pick puts over things.

#include <array>
#include <cstdint>
#include <optional>

#include "qm_render/camera/projection.hpp"

namespace qm::pick {

// Pixels from the window's top left; none for a point behind the camera or within 0.05 of it
// in clip w.
std::optional<std::array<float, 2>> project_point(const CameraView& camera, std::uint32_t width,
                                                  std::uint32_t height, const DVec3& point);

}  // namespace qm::pick
