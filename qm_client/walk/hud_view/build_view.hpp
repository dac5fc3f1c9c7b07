#pragma once

// qm_client/walk/hud_view holds the walk's HUD view: the HUD composed over every walk frame.
//
// The walk's HUD view of one world frame: the play state's settings mirror, link status and
// HUD refresh, the composed HUD, the glance panel with the minimap, and the pointer that goes
// with the frame. Main thread, once per world frame while the play state exists.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_render/camera/scene_view.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::walk_hud {

inline constexpr std::uint8_t kNoCursorShape = 255;

struct HudViewInput {
    std::array<std::uint32_t, 2> surface{};  // the world renderer's surface
    double camera_yaw = 0;                    // radians
    std::array<double, 2> player{};           // world x and z
    // The minimap picture on the interface's sheet, when one was put there.
    bool minimap_picture = false;
    std::array<double, 2> minimap_centre{};
    // The camera's view of the loaded ground, which the click ring stands on.
    const camera::SceneView* ground = nullptr;
    // The map screen while the world map is open: then it is the whole view.
    std::optional<front::FrontFrame> map_frame;
};

// What the HUD view drew, for the walk's "walk_hud" line.
struct HudViewStats {
    std::size_t surfaces = 0;
    std::size_t texts = 0;
    std::size_t marks = 0;
    std::size_t slots = 0;
    std::size_t chat_lines = 0;
    bool minimap = false;
    hud_layout::Rect bar{};
    bool prompt = false;  // an interaction prompt is drawn
    hud_layout::Rect prompt_box{};
    std::size_t minimap_markers = 0;  // the markers drawn on the minimap's picture
    std::optional<std::string> place;  // the place the compass names
};

struct HudView {
    front::FrontFrame frame;
    std::uint8_t cursor_shape = kNoCursorShape;
    // The status column's entry, when it is rendered apart.
    std::optional<front::FrontFrame> status_apart;
    // The calendar card, over everything of the HUD (a frame draws its surfaces before its
    // texts, so in the HUD's own frame the HUD's texts would show through the card).
    std::optional<front::FrontFrame> calendar;
    // The macro editor or the controls sheet, over everything of the HUD for the same reason.
    std::optional<front::FrontFrame> sheet;
    HudViewStats stats;
};

// The minimap marks at most this many interaction spots, the nearest.
inline constexpr std::size_t kMinimapMarkers = 32;

// None when nothing is drawn over the world by the HUD this frame; `now` is the frame's time,
// which every readout of the view is taken at.
std::optional<HudView> build_view(walk::Walk& walk, const HudViewInput& input, play::Play& play,
                                  walk::FrameClock::time_point now);

// The world's sky as the HUD and the calendar read it: the world's moons and planet, where on
// it the player stands and the world's year, with the sky clock's hour, season and weather.
SkyState sky_of(const walk::Walk& walk);

// "walk_hud surfaces=... bar=x,y,w,h prompt=0|1 prompt_box=x,y,w,h minimap_markers=N place=..."
// with a line feed. The place comes last, as its label or "none": a label may hold spaces (its
// control characters are written as spaces, so that the line stays one line).
std::string hud_line(const HudViewStats& stats);

// The chat fade of a settings index: whether lines fade, and after how many seconds.
struct ChatFade {
    bool on = true;
    float seconds = 15.0f;
};
ChatFade chat_fade(settings::ChatFade fade);

// The user's interface settings as the HUD reads them: theme, motion, clock, chat fade, dock
// and scale.
void mirror_settings(play::Play& play, const walk::Walk& walk);

}  // namespace qm::walk_hud
