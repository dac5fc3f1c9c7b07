#pragma once

// The glance, the HUD's status pill: one of five fixed designs, picked by where the camera
// cutout is, and the scale and origin that put the design on the screen.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/ui/rect.hpp"

namespace qm::hud_layout {

using ui::Rect;

namespace pose {
struct HorizontalCentre {
    friend bool operator==(const HorizontalCentre&, const HorizontalCentre&) = default;
};
struct VerticalCentre {
    bool right = false;  // the cutout lies in the right half
    friend bool operator==(const VerticalCentre&, const VerticalCentre&) = default;
};
struct HorizontalCorner {
    friend bool operator==(const HorizontalCorner&, const HorizontalCorner&) = default;
};
struct VerticalCorner {
    bool lower = false;  // the cutout lies in the lower half
    friend bool operator==(const VerticalCorner&, const VerticalCorner&) = default;
};
}  // namespace pose

// Where the glance docks.
using HudPose = std::variant<pose::HorizontalCentre, pose::VerticalCentre, pose::HorizontalCorner, pose::VerticalCorner>;

// The pose as the review tool prints it, e.g. "VerticalCentre { right: true }".
std::string pose_name(const HudPose& pose);

bool is_vertical(const HudPose& pose);

struct GlanceTemplate {
    std::array<float, 22> inner_a{};  // compass flags and design values; flags are whole numbers
    std::array<float, 2> canvas{};
    std::array<Rect, 2> main_rects{};  // design units; their union is the footprint
    std::array<float, 2> inner_b{};    // top-left corner of the compass tape box
    std::array<float, 2> hole{};       // the tape box's size
    std::array<float, 2> anchor{};     // lands on the cutout's centre (already mirrored)
    std::array<float, 22> inner_c{};   // compass texts
    std::array<float, 2> origin{};     // screen position of the canvas's (0, 0)
    float scale = 0;                   // screen pixels per design unit
    std::uint8_t mirror_x = 0;
    std::uint8_t mirror_y = 0;
    HudPose pose;
};

// The design for the metrics, scaled at most to `unit` (plain design) and placed in `content`.
GlanceTemplate glance_template(const HudMetrics& metrics, float unit, const Rect& content);

// A design rectangle on the screen: mirrored within the canvas, scaled and moved.
Rect map_design_rect(const GlanceTemplate& glance, const Rect& design);

}  // namespace qm::hud_layout
