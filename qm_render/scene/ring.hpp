#pragma once

// The ground ring drawn round a chosen point: 32 steps, 0.45 m from its centre, projected to
// the screen.

#include <cstdint>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/camera/scene_view.hpp"

namespace qm::scene {

struct ScreenPoint {
    bool visible = false;
    float x = 0.0f;  // pixels from the left
    float y = 0.0f;  // pixels from the top
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Appends ring point `step` (0..31) round (centre_x, centre_z) and returns whether it is in
// front of the view. Off the loaded tiles the ground is `fallback_height`.
bool ring_ground_height(std::uint32_t step, double centre_x, double centre_z,
                        float fallback_height, const CameraView& view, float width, float height,
                        const camera::SceneView& scene, std::vector<ScreenPoint>& out);

}  // namespace qm::scene
