#pragma once

// qm_client/walk/world_map holds the world map as a mode of the walk: opening and closing it,
// its own keys, the commands controls, the wheel and the pointer turn into, the pan and zoom
// arithmetic, the per-frame view record the map screen draws from and the focus moves over
// what it shows. Main thread, inside the walk frame and the in-world input.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "qm_client/map/map_view.hpp"
#include "qm_client/map/state.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_client/window/event_loop.hpp"

namespace qm::world_map {

// The map's own actions.
inline constexpr std::uint32_t kActionZoomIn = 81;
inline constexpr std::uint32_t kActionZoomOut = 82;
inline constexpr std::uint32_t kActionCentre = 83;
inline constexpr std::uint32_t kActionNext = 84;

// Actions of the walk's vocabulary that also close the map.
inline constexpr std::uint32_t kActionBack = 4;
inline constexpr std::uint32_t kActionCancelOrMenu = 62;

namespace command {
struct Next {
    bool backward = false;
};
// A direction on the screen: x to the right, y down.
struct Step {
    std::array<float, 2> direction{};
};
struct Close {};
struct Centre {};
// The anchor in physical pixels; none: the middle of the surface.
struct Zoom {
    bool in = false;
    std::optional<std::array<float, 2>> anchor;
};
// Physical pixels the content is dragged by.
struct Drag {
    std::array<float, 2> delta{};
};
}  // namespace command
using MapCommand =
    std::variant<command::Next, command::Step, command::Close, command::Centre, command::Zoom, command::Drag>;

// The player's position (x, z) the map centres on; none before the walk knows it.
std::optional<std::array<double, 2>> own_position(const walk::Walk& walk);

// Opens the map when closed (not before the player's position is known), closes it when open.
void toggle(walk::Walk& walk);
// A control press while the map is open; true when the map took it.
bool handle_control(walk::Walk& walk, std::uint8_t control);
void handle_command(walk::Walk& walk, const MapCommand& command);
// A pointer release judged against the minimap panel's buttons; it ends a drag.
void pointer_released(walk::Walk& walk, std::array<float, 2> point);
// The map screen's button under the point (map::kButtonClose ...), 255 for none.
std::uint8_t pointer_target(const walk::Walk& walk, std::array<float, 2> point);

// The view arithmetic; deltas and anchors in physical pixels.
void pan_by(map::WorldMapState& state, const map::MapView& view, std::array<float, 2> delta);
void zoom_step(map::WorldMapState& state, const map::MapView& view, bool in, std::optional<std::array<float, 2>> anchor);
// `anchor` and `surface` in logical pixels.
void zoom_about(map::WorldMapState& state, const map::OverviewExtent& content, std::array<float, 2> surface,
                map::MapZoom zoom, std::array<float, 2> anchor);

// The walk frame's pan from the held arrow keys and the stick, `elapsed` seconds since the
// last frame.
void held_pan(walk::Walk& walk, double elapsed);
// Lets go of the keys, stick and drag the map holds.
void release_held(map::WorldMapState& state);

// The view record of this moment; none without the play state. `pointer` replaces the
// walk's last pointer.
std::optional<map::MapView> build_view(const walk::Walk& walk, std::array<double, 2> own, double camera_yaw,
                                       std::optional<std::array<float, 2>> pointer = std::nullopt);
// The name of the first region (kind region, with cells) whose runs of 8 m cells hold the
// point; each region's runs (row z, first x, end x) are sorted by row and end x.
std::optional<std::string> region_at(std::span<const formats::PlaceLabel> places, double x, double z);
// The same at the player's position; none before it is known.
std::optional<map::MapView> view_now(const walk::Walk& walk);

void move_focus(map::WorldMapState& state, const map::MapView& view, const MapCommand& command);
// Whether a candidate counts for a `Next` (step false) or a `Step` (step true).
bool focus_visible(const map::WorldMapState& state, const map::MapView& view, map::MapFocus candidate, bool step);
// The candidate's distance from the surface's centre when it lies in the direction.
std::optional<float> step_candidate(const map::WorldMapState& state, const map::MapView& view,
                                    map::MapFocus candidate, std::array<float, 2> direction);

// A window event while the map is open; true when the map took it.
bool window_event(walk::Walk& walk, const desktop::WindowEvent& event);

// Fills the map's hooks of the walk's screen table.
void install_screens(hud_input::Screens& screens);

}  // namespace qm::world_map

namespace qm::walk {

// The map screen over the world for a surface: the view built and drawn; none while the map
// is closed, before the player's position is known or without the play state.
std::optional<front::FrontFrame> map_screen_layer(Walk& walk, std::array<std::uint32_t, 2> surface);

}  // namespace qm::walk
