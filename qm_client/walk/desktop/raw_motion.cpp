/*
 * Turns the camera by raw mouse counts while a button is held. Motion passes the entry block, the
 * finiteness check and the panel's hook before it reaches the pointer state. The right button,
 * which wins when both are held, feeds the camera controls of the walk input; the left writes yaw
 * and pitch directly. Both add up their drag distance in walk.pointer across events.
 */
#include <algorithm>
#include <cmath>

#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/input/input_block.hpp"

namespace qm::walk {

void raw_motion_event(Walk& walk, const desktop::DeviceEvent& event, const WorldInputConsumers& consumers,
                      WalkClock::time_point now) {
    // The entry zoom plays out undisturbed.
    if (input_blocked(walk, now)) return;
    const auto* motion = std::get_if<desktop::device_event::MouseMotion>(&event);
    if (motion == nullptr) return;
    const double dx = motion->dx;
    const double dy = motion->dy;
    // Yaw and drag distance accumulate, so a single NaN would stay in them.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    if (consumers.panel_motion && consumers.panel_motion(walk, dx, dy)) return;

    float turn_x = static_cast<float>(dx) * kRawTurn;
    float turn_y = static_cast<float>(dy) * -kRawTurn;
    hud_input::PointerState& p = walk.pointer;
    WalkInput& in = walk.input;
    if (p.right_held) {
        // The right button steers through the bindings, once past the tap's slack.
        p.right_drag_distance += std::fabs(dx) + std::fabs(dy);
        if (p.right_drag_distance > hud_input::kDragThreshold) {
            p.right_drag_started = true;
        } else if (!p.right_drag_started) {
            // Counts swallowed here are not made up later: the event that crosses the threshold
            // turns by its own counts only.
            return;
        }
        walk.ground_target.reset();
        in.set_control(static_cast<std::uint8_t>(settings::Control::camera_horizontal), turn_x);
        in.set_control(static_cast<std::uint8_t>(settings::Control::camera_vertical), turn_y);
    } else if (p.left_held) {
        // The left button orbits the camera from the first count.
        p.left_drag_distance += std::fabs(dx) + std::fabs(dy);
        if (p.left_drag_distance > hud_input::kDragThreshold) p.left_drag_started = true;
        turn_x *= in.camera_sensitivity;
        turn_y *= in.camera_sensitivity;
        if (in.invert_pitch) turn_y = -turn_y;
        in.camera_yaw = normalize_angle(in.camera_yaw - static_cast<double>(turn_x));
        // The limit applies after sensitivity and inversion.
        in.camera_pitch = std::clamp(in.camera_pitch + static_cast<double>(turn_y), -kRawPitchLimit, kRawPitchLimit);
    }
}

}  // namespace qm::walk
