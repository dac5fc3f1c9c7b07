#pragma once

// qm_client/walk/desktop holds the live world's window events: the in-world input dispatcher, the
// physical keys and the raw pointer motion.
//
// The window's events while a world is live. Each event passes a fixed line of consumers,
// and the first that takes it ends its way: the entry intro, the pointer's bookkeeping, the
// screens over the world (settings panes, walk menu, world map and minimap, calendar), and
// last the general route into the HUD, the play panels, picking and the walk input. Raw
// mouse motion turns the camera while a button is held.
//
// The screens over the world that others own are the walk's hook table (walk.screens); the
// play state's answers and picking are callbacks here. A callback that is not given acts as a
// play state that is absent, a pick that finds nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_client/window/event_loop.hpp"

namespace qm::walk {

// Raw motion is this many radians a count before the camera's sensitivity.
inline constexpr float kRawTurn = 0.003f;
inline constexpr double kRawPitchLimit = 1.3;

// What the dispatcher reads of the play state at one event.
struct PlayView {
    bool panel_open = false;     // a play panel (the side sheet of rows) is open
    bool hud_focused = false;    // a HUD item has the controller's focus
    bool holds_pointer = false;  // the townsfolk talk or a holding panel has the pointer
    bool hud_pressed = false;    // a HUD item was pressed by the pointer
    ui::Point pointer;           // the pointer position the panels use
};

namespace panel_event {
struct Key {
    std::uint8_t control = 0;
};
struct Text {
    std::string text;
};
}  // namespace panel_event
using PanelInput = std::variant<panel_event::Key, panel_event::Text>;

struct WorldInputConsumers {
    // The play state; none: no character in play.
    std::function<std::optional<PlayView>(const Walk&)> play;
    // The pointer is used again: the HUD leaves the controller's input kind.
    std::function<void(Walk&)> keyboard_and_mouse;
    std::function<void(Walk&, ui::Point)> panel_pointer_move;
    // Whether the open panel or the chat box under the pointer takes the wheel.
    std::function<bool(const Walk&)> scroll_target;
    std::function<void(Walk&, float)> sheet_input;
    // Whether the world HUD, a play panel or the chat box takes the point.
    std::function<bool(const Walk&, ui::Point)> hud_hit_at;
    // Whether a world HUD item lies under the point.
    std::function<bool(const Walk&, ui::Point)> hud_item_at;
    std::function<void(Walk&, ui::Point)> pointer_at;
    // At the time of the loop turn the release came in.
    std::function<void(Walk&, ui::Point, std::uint32_t, WalkClock::time_point)> pointer_release;
    std::function<void(Walk&, ui::Point, std::uint32_t)> activate_hovered_row;
    std::function<void(Walk&, std::string, bool)> open_keyboard;
    std::function<void(Walk&, const PanelInput&, std::uint32_t, WalkClock::time_point)> townsfolk_input;
    std::function<void(Walk&)> request_wake;

    // Picking: each true when it took the click; the time is the loop turn's.
    std::function<bool(Walk&, ui::Point, WalkClock::time_point)> click_marker;
    std::function<void(Walk&, WalkClock::time_point)> interact;
    std::function<bool(Walk&, double, double, WalkClock::time_point)> pointer_target_at;
    std::function<std::optional<GroundTarget>(const Walk&, ui::Point, WalkClock::time_point)> ground_point_at;

    // Raw motion over an open panel: leaves the controller's focus; true while a sheet has
    // the pointer, which then turns nothing.
    std::function<bool(Walk&, double, double)> panel_motion;
};

// Resizes the interface renderer the world is drawn with.
using InterfaceResize = std::function<void(std::uint32_t, std::uint32_t)>;

// One window event of a live world; it is used up whatever takes it.
void world_input_event(Walk& walk, desktop::ActiveLoop& loop, const desktop::WindowEvent& event,
                       const WorldInputConsumers& consumers, const InterfaceResize& resize_interface = {});

// Whether the walk's cursor look is shown over the window: the pointer is inside it, or the
// walk holds it in place for a camera drag (which may carry it past the window's edge).
bool pointer_present(const Walk& walk);

// One raw device event of a live world, at `now`.
void raw_motion_event(Walk& walk, const desktop::DeviceEvent& event, const WorldInputConsumers& consumers,
                      WalkClock::time_point now);

}  // namespace qm::walk
