#pragma once

// What the HUD view draws over the 3-D world at points in it: the labels of the service spots
// and doors near the player, the aim reading of the current target, and the floating combat
// texts. Main thread, inside the HUD view.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/others/entity.hpp"
#include "qm_client/walk/others/labels.hpp"
#include "qm_client/walk/pick/spots.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/camera/scene_view.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::scene {
struct Scene;
}  // namespace qm::scene
namespace qm::world_hud {
struct VitalsView;
}  // namespace qm::world_hud

namespace qm::walk_hud {

struct WorldLabel {
    std::string name;
    std::string hint_key;
    DVec3 position{};
    front::Colour colour{};
    bool is_current = false;
    double range = 40.0;  // metres
    std::optional<std::uint64_t> door;  // the door's id; none for a spot
};

// One label per spot, then one per door; the current spot is the one the player stands at.
std::vector<WorldLabel> world_labels(std::span<const pick::InteractionSpot> spots,
                                     std::span<const pick::DoorState> doors, const DVec3& player);

// How far off a label is shown: its alpha and its size factor at `distance`.
struct LabelFade {
    float alpha = 1.0f;
    float size = 1.0f;
};
LabelFade label_fade(double distance, double range);

struct WorldView {
    CameraView camera;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    DVec3 player{};
    std::vector<ui::Rect> occupied;  // the HUD's boxes
    markers::CornerAvoider avoid_corners;
};

// The plates the labels took this frame.
struct PlacedLabels {
    std::vector<ui::Rect> plates;  // every plate drawn, which what is placed after keeps clear of
    std::vector<ui::Rect> hints;   // the current labels' plates, the use hints the pointer may click
    std::vector<std::uint64_t> doors;  // the doors whose labels were drawn, whose buttons the pick tests
};

// Draws the labels clear of the HUD and of each other (the current label first, then the
// nearest). `scale` is the label scale in pixels.
PlacedLabels draw_world_labels(front::FrontFrame& out, std::size_t& drawn, std::span<const WorldLabel> labels,
                               const WorldView& view, float scale);

// "{reading}  → {name}" for the target, the reading alone without its name.
std::string aim_text(const std::optional<std::string>& name, const std::string& reading);

// One of the four tiles beside the own character: an action-bar slot as the vitals report it.
struct StateTile {
    std::optional<std::uint8_t> icon;  // none: an empty tile
    float fill = 1.0f;                 // below 1 the slot is not ready yet
    std::optional<std::uint32_t> count;
};
inline constexpr std::size_t kStateTiles = 4;
// Slots 0..3 of the vitals: a slot the gauge does not show, or without an icon, is empty; a
// cooling slot counts its seconds.
std::array<StateTile, kStateTiles> state_tiles_of(const world_hud::VitalsView& vitals);

struct StateTileView {
    CameraView camera;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    DVec3 own{};       // the own character's displayed position
    float unit = 1.0f;  // the HUD unit
    std::vector<ui::Rect> occupied;
    markers::CornerAvoider avoid_corners;
};

// The tiles in a row under the point 1.1 m from the own character toward the camera, else
// beside the character, in the first place clear of the HUD and inside the window; none
// drawn while the own health is 0, behind the camera or with no place clear. Returns the row.
std::optional<ui::Rect> draw_state_tiles(front::FrontFrame& out, std::span<const StateTile, kStateTiles> tiles,
                                         float health, const StateTileView& view);

// How long a floating text shows.
inline constexpr double kFloaterSeconds = 1.2;

struct FloaterView {
    CameraView camera;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    float unit = 1.0f;  // the HUD unit, times the text scale
    blows::Instant now;
    const walk::EntityTable* entities = nullptr;
    const scene::Scene* scene = nullptr;
    std::optional<DVec3> own_position;
    float own_height = 1.7f;
};

// Drops the floaters past their time and draws the others rising and fading over their
// characters; returns how many were drawn.
std::size_t draw_floaters(front::FrontFrame& out, std::deque<blows::Floater>& floaters, const FloaterView& view);

// The ground mark of the last walk-to click: solid with a dot while the walk to it lasts,
// then fading over 0.4 s, dashed when the walk ended short of it.
struct GroundMark {
    double x = 0.0;
    double z = 0.0;
    std::optional<double> age;  // seconds since the walk ended; none while it lasts
    bool dashed = false;
};

// Draws the mark as a ring of 0.45 m that follows the ground; false when the ground under it
// is not loaded or nothing of it lies in front of the camera. `unit` is the HUD unit.
bool draw_click_marker(front::FrontFrame& out, const GroundMark& mark, const camera::SceneView& ground,
                       const CameraView& camera, std::uint32_t width, std::uint32_t height, float unit);

}  // namespace qm::walk_hud
