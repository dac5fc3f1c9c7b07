/*
 * Turns button events into held flags, a shared press origin and a tap verdict given on the right
 * release. Drag distances are only zeroed here; motion is added to them between calls.
 */
#include "qm_client/walk/hud_input/pointer_state.hpp"

namespace qm::hud_input {

PressResult track_press(PointerState& p, std::uint8_t button, bool pressed,
                        std::chrono::steady_clock::time_point now) {
    PressResult result;
    const bool tracked = button == kLeftButton || button == kRightButton;
    // Runs before the held flags change, so they still tell whether another button was already
    // down.
    if (tracked && pressed && !p.left_held && !p.right_held) p.origin = p.cursor;
    if (button == kLeftButton) {
        p.left_held = pressed;
        p.left_drag_distance = 0.0;
        p.left_drag_started = false;
    } else if (button == kRightButton && pressed) {
        p.right_pressed_at = now;
        p.right_drag_distance = 0.0;
        p.right_drag_started = false;
        p.right_held = true;
    } else if (button == kRightButton) {
        // A clock that went backwards counts as no time held.
        const bool quick = p.right_pressed_at && (now <= *p.right_pressed_at || now - *p.right_pressed_at <= kLongestTap);
        // Reads right_held before it is cleared below; without a recorded press time there is no
        // tap.
        result.tap = p.right_held && !p.right_drag_started && quick;
        p.right_pressed_at.reset();
        p.right_held = false;
    }
    // Follows the branches because a right press clears this flag, which then outlasts the left
    // button's release.
    if (p.left_held && p.right_held) p.right_drag_started = true;
    if (!p.left_held && !p.right_held) p.origin.reset();
    result.any_held = p.left_held || p.right_held;
    return result;
}

void reset_press_tracking(PointerState& p) {
    p.origin.reset();
    p.right_pressed_at.reset();
    p.right_drag_distance = 0.0;
    p.left_drag_distance = 0.0;
    p.left_held = false;
    p.right_held = false;
    p.right_drag_started = false;
    p.left_drag_started = false;
}

}  // namespace qm::hud_input
