#include "qm_client/walk/input/control_routing.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/input_block.hpp"

namespace qm::walk {

namespace {

using settings::Control;

constexpr std::uint8_t code(Control c) { return static_cast<std::uint8_t>(c); }

constexpr std::array<std::uint8_t, 4> kDirections{code(Control::gamepad_up), code(Control::gamepad_down),
                                                  code(Control::gamepad_left), code(Control::gamepad_right)};

// While a stick has skipped the entry it stays ignored until it comes back to rest.
bool stick_held_back(const Walk& walk, std::uint8_t& latch, float x, float y) {
    if (!input_blocked(walk) && latch == 0) return false;
    if (x == 0.0f && y == 0.0f) latch = 0;
    return true;
}

}  // namespace

void route_control(Walk& walk, std::uint8_t control, bool pressed) {
    if (!pressed) {
        walk.input.set_control(control, 0.0f);
        hud_input::handle_control(walk, control, false);
        return;
    }
    if (hud_input::handle_control(walk, control, true)) return;
    walk.input.set_control(control, 1.0f);
}

bool release_control(Walk& walk, std::uint8_t control) {
    walk.input.set_control(control, 0.0f);
    return hud_input::handle_control(walk, control, false);
}

std::uint8_t tab_control(const Walk&, bool) { return code(Control::keyboard_tab); }

std::uint8_t stick_direction(float x, float y) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // fmax leaves out a NaN, so a NaN in y counts as |x|.
    if (!(std::fmax(ax, ay) >= 0.5f)) return kNoStickDirection;
    if (ax > ay) return x > 0.0f ? code(Control::gamepad_right) : code(Control::gamepad_left);
    return y > 0.0f ? code(Control::gamepad_up) : code(Control::gamepad_down);
}

void route_left_stick(Walk& walk, float x, float y) {
    if (stick_held_back(walk, walk.left_stick_latch, x, y)) return;
    const std::uint8_t d = stick_direction(x, y);
    for (const std::uint8_t other : kDirections) {
        if (other != d) hud_input::handle_control(walk, other, false);
    }
    if (d != kNoStickDirection && hud_input::handle_control(walk, d, true)) {
        walk.last_stick_direction = kNoStickDirection;
        walk.input.clear();
        return;
    }
    left_stick_to_walk(walk, x, y);
}

void left_stick_to_walk(Walk& walk, float x, float y) {
    if (stick_held_back(walk, walk.left_stick_latch, x, y)) return;
    walk.last_stick_direction = kNoStickDirection;
    x = std::clamp(x, -1.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    WalkInput& in = walk.input;
    if (x != 0.0f || y != 0.0f) {
        // Moving with the stick faces the camera's way.
        in.move_heading = in.camera_yaw;
        in.facing.reset();
        in.target_facing.reset();
        in.target_facing_hold = 0.0;
    }
    in.set_control(code(Control::gamepad_up), std::max(y, 0.0f));
    in.set_control(code(Control::gamepad_down), std::max(-y, 0.0f));
    in.set_control(code(Control::gamepad_right), std::max(x, 0.0f));
    in.set_control(code(Control::gamepad_left), std::max(-x, 0.0f));
}

void route_right_stick(Walk& walk, float dx, float dy) {
    if (stick_held_back(walk, walk.right_stick_latch, dx, dy)) return;
    walk.input.set_control(code(Control::camera_horizontal), dx);
    walk.input.set_control(code(Control::camera_vertical), dy);
}

}  // namespace qm::walk
