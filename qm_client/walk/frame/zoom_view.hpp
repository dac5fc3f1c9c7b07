#pragma once

// The planet zoom's camera: between the view of the whole planet (level 0) and the walk's own
// third-person camera (level 8), and the four view cones it hands the renderer, blended with
// the cones of the frames before.

#include <array>

#include "qm_render/camera/projection.hpp"

namespace qm::walk {

// Where the planet sits in the picture at level 0: its centre's offset in normalised device
// units and the share of the picture's height it fills.
struct PlanetViewSetting {
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    float size = 0.12f;
};

// The camera of zoom level `level` (0 to 8; above 8 counts as 8) about `focus` on a planet of
// radius `planet_radius`. It is always a perspective camera of 60 degrees and near plane 0.1;
// what the input camera holds besides its eye, yaw, pitch and lens offset is kept.
CameraView zoom_camera(const CameraView& camera, const DVec3& focus, double planet_radius,
                       const PlanetViewSetting& setting, double level);

// A circle on the screen, in normalised device units.
struct ScreenCircle {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

struct ViewCone {
    Vec3 direction{0.0f, 1.0f, 0.0f};  // unit
    float half_angle = 0.0f;            // radians
    friend bool operator==(const ViewCone&, const ViewCone&) = default;
};

// The cones through the four circles, blended with `previous`: a blend of 0 gives the circles'
// own cones, 0.5 and above the previous ones, renormalised.
std::array<ViewCone, 4> view_cone(const CameraView& camera, float aspect, const std::array<ScreenCircle, 4>& circles,
                                  const std::array<ViewCone, 4>& previous, double blend);

}  // namespace qm::walk
