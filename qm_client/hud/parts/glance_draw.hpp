#pragma once

// The glance panel beside the compass: the minimap panel (the ground picture round the player
// from the interface's picture sheet, markers, north, scale) and, under it, the season and the
// sky lines.

#include <optional>
#include <string>
#include <vector>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/layout/side_panel.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::parts {

struct GlanceData {
    std::string season;
    std::uint32_t day = 0;
    std::uint8_t weather = 0;    // 0 clear .. 4 wind
    std::uint8_t moonlight = 0;  // steps; above 4 shows 4
    std::uint8_t visibility = 0;  // 3 hides the two lines
};

struct MinimapMarker {
    double x = 0;
    double z = 0;
    std::uint8_t kind = 0;  // a figure kind
};

struct MinimapData {
    std::optional<float> heading;  // radians, when the minimap turns with the camera
    std::vector<MinimapMarker> markers;
    bool has_picture = false;
    double centre_x = 0;  // the world point at the picture's centre
    double centre_z = 0;
    double player_x = 0;
    double player_z = 0;
    std::uint8_t zoom = 0;  // 0, 1, 2
    std::optional<front::Point> pointer;  // inside the panel
    bool pointer_pressed = false;
    bool day = false;
    bool outline_first = false;
    bool outline_second = false;
    bool reconnecting = false;
    float unit = 1;
};

struct GlancePlaced {
    hud_layout::GlancePopup boxes;
    front::Point text_origin{};
    float text_width = 0;
    std::uint32_t value = 0;
    std::size_t markers = 0;  // the markers drawn on the picture
};

// Where the panel goes in the frame: next to the glance, clear of the HUD's boxes; none when
// it fits nowhere. What is drawn over the world keeps clear of it too, by this same rule.
std::optional<hud_layout::GlancePopup> place_glance(const hud_layout::HudFrame& hud);

// Places the panel by `place_glance` and draws it; none when it fits nowhere (then nothing is
// drawn).
std::optional<GlancePlaced> draw_glance(front::FrontFrame& frame, const hud_layout::HudFrame& hud,
                                        const GlanceData& glance, const MinimapData& minimap);

// The span across the panel in metres for a zoom level: 160, 320 or 640.
float minimap_span(std::uint8_t zoom);

}  // namespace qm::parts
