#pragma once

// The compass at the head of the glance: the heading tape with its ticks and centre marker,
// the heading readout and, with a target place, its marker, bearing, distance and label. All
// positions come from the glance template's design values.

#include <array>
#include <string>

#include "qm_client/hud/layout/glance.hpp"
#include "qm_client/hud/parts/painter.hpp"

namespace qm::compass {

struct CompassInput {
    float heading = 0;  // degrees
    bool has_target = false;
    float bearing = 0;   // degrees
    float distance = 0;  // metres
    std::string label;
    std::string caption;
};

// Ten colours; the compass reads entries 4 to 8.
using Palette = std::array<front::Colour, 10>;
const Palette& palette(bool day);

void draw(const hud_layout::GlanceTemplate& glance, front::FrontFrame& frame, const CompassInput& input,
          const parts::HudTheme& theme, const Palette& palette);

// A one-line centred text whose centre is the design position.
void place_text(const hud_layout::GlanceTemplate& glance, front::FrontFrame& frame, std::string text,
                std::array<float, 2> at, float size, std::uint8_t font, front::Colour colour);

// "045°": the angle rounded, in 0..359, three digits.
std::string degrees_text(float degrees);
// "999 m" below 1000 m, else "1.5 km".
std::string distance_text(float metres);

}  // namespace qm::compass
