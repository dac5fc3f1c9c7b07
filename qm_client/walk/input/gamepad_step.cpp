/*
 * Turns a frame's gamepad events and the active pad's sampled state into control changes on the
 * walk. gamepad_step polls the layer and hands the events to gamepad_events, which first settles
 * which pad is active, then routes presses and releases as edges, and last applies the sticks and
 * held controls from that pad's state. Edges are taken from whichever pad sent them, levels from
 * the active pad. Both paths check the entry block: a press during it goes to the skip, and a
 * control held during it is noted in walk.skip_controls.
 */
#include "qm_client/walk/input/gamepad_step.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::walk {

namespace {

using settings::Control;
namespace b = gamepads::button;
namespace ax = gamepads::axis;

constexpr std::uint8_t kGamepadKind = 1;

// A routed button held: a pad button, or a trigger's axis past its press threshold.
struct Held {
    std::uint8_t control;
    // Chooses the list that source indexes: the state's positive flags for a trigger, its buttons
    // otherwise.
    bool trigger;
    std::uint8_t source;  // a button, or the trigger's axis
};

// The order the held controls are applied in.
constexpr std::array<Held, 15> kHeldOrder{{
    {code(Control::gamepad_left_shoulder), false, b::left_shoulder},
    {code(Control::gamepad_right_shoulder), false, b::right_shoulder},
    {code(Control::gamepad_confirm), false, b::south},
    {code(Control::gamepad_back), false, b::east},
    {code(Control::gamepad_use), false, b::west},
    {code(Control::gamepad_fly), false, b::north},
    {code(Control::gamepad_mount), false, b::left_stick},
    {code(Control::gamepad_right_stick_click), false, b::right_stick},
    {code(Control::gamepad_ascend), true, ax::right_trigger},
    {code(Control::gamepad_descend), true, ax::left_trigger},
    {code(Control::gamepad_dpad_up), false, b::dpad_up},
    {code(Control::gamepad_dpad_right), false, b::dpad_right},
    {code(Control::gamepad_dpad_down), false, b::dpad_down},
    {code(Control::gamepad_dpad_left), false, b::dpad_left},
    {code(Control::gamepad_view), false, b::select},
}};

// Other axes give nullopt, on which gamepad_events drops the event, so a stick crossing a press
// threshold is not taken for a button.
std::optional<std::uint8_t> trigger_control(std::uint8_t axis) {
    if (axis == ax::left_trigger) return code(Control::gamepad_descend);
    if (axis == ax::right_trigger) return code(Control::gamepad_ascend);
    return std::nullopt;
}

// The block is tested first, so a press during the entry neither switches the labels here nor
// reaches the menu or a control. Start has no control of its own and comes in as a flag; a button
// with neither still switches the labels.
void press(Walk& walk, std::optional<std::uint8_t> control, bool start, WalkClock::time_point now) {
    if (input_blocked(walk, now)) {
        // The press skips the entry and goes nowhere else.
        hud_input::perform_skip(walk, now);
        return;
    }
    hud_input::switch_input_kind(walk, kGamepadKind);
    if (start) {
        // The notice takes Start like every other press.
        if (!hud_input::notice_holds(walk, now) && walk.screens.toggle_menu) walk.screens.toggle_menu(walk, now);
        return;
    }
    if (control) route_control(walk, *control, true, now);
}

// A release during the block is not routed, but the held pass later in the frame still sees the
// active pad's button up and reports it to the skip gate.
void release(Walk& walk, std::optional<std::uint8_t> control, WalkClock::time_point now) {
    if (!control || input_blocked(walk, now)) return;
    route_control(walk, *control, false, now);
}

// True for a control whose plain binding targets something other than an Action, such as a
// Modifier. An unbound control gives false and stops at an open panel.
bool held_through_panel(const Walk& walk, std::uint8_t control) {
    const settings::Binding* plain = plain_binding(walk.input.bindings, control);
    return plain != nullptr && !std::holds_alternative<settings::target::Action>(plain->target);
}

// The gates run in order: skip gate, HUD handler, HUD focus, open panel. The first to take the
// control ends the call before set_control.
void apply_held(Walk& walk, std::uint8_t c, bool held, WalkClock::time_point now) {
    // Noted once per control, so that a button still down when the block ends does not start
    // acting as a fresh hold.
    if (held && input_blocked(walk, now) && std::ranges::find(walk.skip_controls, c) == walk.skip_controls.end()) {
        walk.skip_controls.push_back(c);
    }
    if (hud_input::skip_gate(walk, c, held, now).taken) return;
    if (hud_input::handle_control(walk, c, held, now)) return;
    // HUD focus stops modifiers too, unlike the panel check after it.
    if (walk.play && walk.play->hud_focus.kind != world_hud::kNoHudKind) return;
    if (walk.play && walk.play->panel_open != 0 && !held_through_panel(walk, c)) return;
    walk.input.set_control(c, held ? 1.0f : 0.0f);
}

}  // namespace

// The pairs must agree with kHeldOrder, or the press and the held level of one button would drive
// different controls. Start falls to the default, so gamepad_events tests for it separately.
std::optional<std::uint8_t> button_control(std::uint8_t button) {
    switch (button) {
        case b::south: return code(Control::gamepad_confirm);
        case b::east: return code(Control::gamepad_back);
        case b::north: return code(Control::gamepad_fly);
        case b::west: return code(Control::gamepad_use);
        case b::left_shoulder: return code(Control::gamepad_left_shoulder);
        case b::right_shoulder: return code(Control::gamepad_right_shoulder);
        case b::select: return code(Control::gamepad_view);
        case b::left_stick: return code(Control::gamepad_mount);
        case b::right_stick: return code(Control::gamepad_right_stick_click);
        case b::dpad_up: return code(Control::gamepad_dpad_up);
        case b::dpad_right: return code(Control::gamepad_dpad_right);
        case b::dpad_down: return code(Control::gamepad_dpad_down);
        case b::dpad_left: return code(Control::gamepad_dpad_left);
        default: return std::nullopt;
    }
}

float shape_axis(float value, float dead_zone) {
    // A dead zone that is not finite becomes 0.15 before the clamp, which would let a NaN through
    // into the result.
    const float d = std::clamp(std::isfinite(dead_zone) ? dead_zone : 0.15f, 0.05f, 0.4f);
    if (!std::isfinite(value) || std::fabs(value) < d) return 0.0f;
    // Rescaling starts the output at 0 on the zone's edge, with no jump: 0.575 with a zone of 0.15
    // gives 0.425 / 0.85 = 0.5. The cap covers inputs beyond 1.
    const float size = std::min((std::fabs(value) - d) / (1.0f - d), 1.0f);
    return value < 0.0f ? -size : size;
}

void gamepad_events(Walk& walk, std::span<const gamepads::GamepadEvent> events, WalkClock::time_point now, double dt) {
    std::optional<std::int32_t>& active = walk.hud_state.active_gamepad;

    // Which pad is in use, and letting go of everything when it goes.
    for (const gamepads::GamepadEvent& event : events) {
        std::visit(Overloaded{
                       [&](const gamepads::event::Connected& e) {
                           active = e.pad;
                           if (walk.play) controller_notice::lower(*walk.play, now);
                       },
                       [&](const gamepads::event::Disconnected& e) {
                           // Losing a pad that is not in use leaves the active one and its held
                           // input alone.
                           if (active != e.pad) return;
                           active.reset();
                           host::release_input(walk, now);
                       },
                       [&](const gamepads::event::Button& e) {
                           // Only a press claims the pad; letting go of a button on another pad
                           // does not take over.
                           if (e.pressed) active = e.pad;
                       },
                       [&](const gamepads::event::Axis& e) { active = e.pad; },
                       [&](const gamepads::event::AxisButton& e) {
                           if (e.pressed) active = e.pad;
                       },
                   },
                   event);
    }
    // Read after the first pass, so it belongs to the pad the events settled on. Without a state
    // the sticks read as centred and the buttons as up.
    const std::optional<gamepads::PadState> state =
        active && walk.gamepads ? walk.gamepads->state(*active) : std::nullopt;

    // Presses and releases in the order they came, from any pad.
    for (const gamepads::GamepadEvent& event : events) {
        if (const auto* e = std::get_if<gamepads::event::Button>(&event)) {
            const std::optional<std::uint8_t> control = button_control(e->button);
            const bool start = e->button == b::start;
            if (e->pressed) {
                press(walk, control, start, now);
            } else {
                release(walk, control, now);
            }
        } else if (const auto* t = std::get_if<gamepads::event::AxisButton>(&event); t && t->positive) {
            const std::optional<std::uint8_t> control = trigger_control(t->axis);
            if (!control) continue;
            if (t->pressed) {
                press(walk, control, false, now);
            } else {
                release(walk, control, now);
            }
        }
    }

    // This return comes before the stick routing and the held pass, so the map pan is zeroed here.
    if (!active) {
        walk.hud_state.map_pan = {0.0f, 0.0f};
        return;
    }
    const auto axis_of = [&](std::uint8_t a) {
        return state && a < state->axes.size() ? state->axes[a] : 0.0f;
    };
    // The pad's Y grows downwards.
    const float right_x = axis_of(ax::right_x);
    const float right_y = -axis_of(ax::right_y);
    // Tested on the raw values, before the dead zone, so a push too small to turn the camera still
    // switches the labels.
    if (right_x != 0.0f || right_y != 0.0f) hud_input::switch_input_kind(walk, kGamepadKind);
    const float dead_zone = walk.interface.gamepad_deadzone;
    route_left_stick(walk, shape_axis(axis_of(ax::left_x), dead_zone), shape_axis(-axis_of(ax::left_y), dead_zone), now);

    for (const Held& h : kHeldOrder) {
        bool held = false;
        if (state) {
            const std::vector<bool>& from = h.trigger ? state->positive : state->buttons;
            held = h.source < from.size() && from[h.source];
        }
        // Called for released controls as well, since that is how a level returns to 0 and how the
        // skip gate learns of the release.
        apply_held(walk, h.control, held, now);
    }

    if (!walk.play || walk.play->panel_open == 0) {
        // Seconds times radians a second gives this frame's angle: a full push over 0.1 s is 0.22
        // of yaw and 0.17 of pitch, whatever the frame rate.
        const float turn = static_cast<float>(dt);
        route_right_stick(walk, shape_axis(right_x, dead_zone) * turn * kStickYawRate,
                          shape_axis(right_y, dead_zone) * turn * kStickPitchRate, now);
    }
}

void gamepad_step(Walk& walk, WalkClock::time_point now, double dt) {
    // A walk without a window passes this check and is stepped as if it had focus.
    if (walk.window && !walk.window->has_focus()) {
        if (walk.gamepads) walk.gamepads->forget_announced();
        return;
    }
    if (!walk.gamepads) {
        walk.hud_state.map_pan = {0.0f, 0.0f};
        return;
    }
    const std::vector<gamepads::GamepadEvent> events = walk.gamepads->poll();
    gamepad_events(walk, events, now, dt);
}

}  // namespace qm::walk
