/*
 * Control values enter through `set_control`, which picks the binding a press belongs to and hands
 * it to `act`. There, levels that are held go into `pressed`, one-shot actions raise a request on
 * a fresh press, and camera axes change the camera at once. `input_command` later reads `pressed`
 * back through the plain bindings, builds the movement command and stores the unrotated axes.
 * `advance` uses those stored axes to decide whether the target's bearing is still worth facing,
 * then turns `facing` by the elapsed time. Modifiers have no state of their own: the mask is
 * worked out from `pressed` whenever it is needed.
 */
#include "qm_client/walk/input/walk_input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <variant>

namespace qm::walk {

namespace {

using settings::Binding;
using settings::BindingContext;
namespace target = settings::target;

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr auto kCapsLock = static_cast<std::uint8_t>(settings::Control::keyboard_caps_lock);

// The mask must match exactly: with modifiers 1 and 2 held (mask 3), a row that asks for 1 alone
// is not found. The first matching row wins, and the pointer leads into `bindings`, so it must not
// outlive a change to that list.
const Binding* modified_binding(const settings::BindingList& bindings, std::uint8_t control, std::uint8_t mask) {
    for (const Binding& b : bindings) {
        if (static_cast<std::uint8_t>(b.control) == control && b.context == BindingContext::any && b.held == mask) {
            return &b;
        }
    }
    return nullptr;
}

// A released control may keep an entry of 0, so finding the key is not enough.
bool held_down(const std::map<std::uint8_t, float>& pressed, std::uint8_t control) {
    const auto it = pressed.find(control);
    return it != pressed.end() && it->second != 0.0f;
}

const target::Action* action_of(const Binding* b) {
    return b == nullptr ? nullptr : std::get_if<target::Action>(&b->target);
}

// An axis of the command: −128 would tell the movement model that the axis is absent, and a
// NaN has no byte at all.
std::int8_t axis_byte(double v) {
    const double r = std::round(v);
    if (!(r == r)) return 0;
    // Halves round away from zero, so walking forward, 0.5 * 127 = 63.5, becomes 64.
    return static_cast<std::int8_t>(std::clamp(r, -127.0, 127.0));
}

// 65536 to a turn, truncated.
std::uint16_t heading_units(double radians) {
    // Half a turn gives 32768. A tiny negative angle can round up to a full turn inside
    // `normalize_angle`; the 65536 that results would not fit, and the clamp below makes it 65535.
    const double units = normalize_angle(radians) * 65536.0 / kTurn;
    if (!(units == units)) return 0;
    return static_cast<std::uint16_t>(std::clamp(units, 0.0, 65535.0));
}

std::int16_t pitch_units(double radians) {
    // A quarter turn up is 32767. The cast drops the fraction toward zero, so 1.3 and -1.3 radians
    // give 27118 and -27118.
    const double units = radians * 32767.0 / (std::numbers::pi / 2.0);
    if (!(units == units)) return 0;
    return static_cast<std::int16_t>(std::clamp(units, -32768.0, 32767.0));
}

void drop_target_facing(WalkInput& in) {
    in.target_facing.reset();
    in.target_facing_hold = 0.0;
}

}  // namespace

double normalize_angle(double radians) {
    // `fmod` keeps the sign of its input and stays under one turn, so a single addition is enough:
    // -π/2 becomes 3π/2.
    double a = std::fmod(radians, kTurn);
    if (a < 0.0) a += kTurn;
    return a;
}

double wrap_angle(double radians) {
    // Shifting by half a turn before and after moves the cut to ±π: 3π/2 becomes -π/2, and π
    // itself becomes -π.
    double a = std::fmod(radians + std::numbers::pi, kTurn);
    if (a < 0.0) a += kTurn;
    return a - std::numbers::pi;
}

const Binding* plain_binding(const settings::BindingList& bindings, std::uint8_t control) {
    return modified_binding(bindings, control, 0);
}

float best_matching_value(const std::map<std::uint8_t, float>& pressed, const settings::BindingList& bindings,
                          std::uint32_t action) {
    bool found = false;
    float best = 0.0f;
    for (const auto& [control, value] : pressed) {
        // Holding Caps Lock down is not walking; `input_command` takes its effect from the lock
        // state or the toggle instead.
        if (action == action::kMoveSlow && control == kCapsLock) continue;
        const target::Action* a = action_of(plain_binding(bindings, control));
        // A NaN taken as the first value would stay, because comparing anything with it is false.
        if (a == nullptr || a->action != action || std::isnan(value)) continue;
        best = found ? std::max(best, value) : value;
        found = true;
    }
    return best;
}

WalkInput WalkInput::with_bindings(settings::BindingList bindings) {
    WalkInput input;
    input.bindings = std::move(bindings);
    return input;
}

std::uint8_t WalkInput::modifier_state() const {
    std::uint8_t mask = 0;
    for (const auto& [control, value] : pressed) {
        if (!(value > 0.0f)) continue;
        const Binding* b = plain_binding(bindings, control);
        if (b == nullptr) continue;
        const auto* m = std::get_if<target::Modifier>(&b->target);
        // The range keeps the shift inside the eight bits of the mask; modifier 3 sets bit value
        // 4.
        if (m != nullptr && m->modifier >= 1 && m->modifier <= 8) {
            mask = static_cast<std::uint8_t>(mask | (1u << (m->modifier - 1)));
        }
    }
    return mask;
}

// Looks at the modifiers held now, not at the binding a press already went to. If R goes down
// before Shift, this reports the Shift row while `set_control` still treats R as its plain action.
EffectiveAction WalkInput::effective_action(std::uint8_t control) const {
    const std::uint8_t mask = modifier_state();
    const Binding* b = mask != 0 ? modified_binding(bindings, control, mask) : nullptr;
    if (b == nullptr) b = plain_binding(bindings, control);
    if (b == nullptr) return {};
    if (const auto* a = std::get_if<target::Action>(&b->target)) return {true, a->action};
    if (const auto* m = std::get_if<target::Macro>(&b->target)) return {false, m->macro_id};
    return {};
}

bool WalkInput::is_action_control(std::uint8_t control) const {
    const target::Action* a = action_of(plain_binding(bindings, control));
    return a != nullptr && a->action >= 1 && a->action <= 254;
}

bool WalkInput::is_macro_or_modifier_control(std::uint8_t control) const {
    const Binding* b = plain_binding(bindings, control);
    return b != nullptr && !std::holds_alternative<target::Action>(b->target);
}

namespace {

// Acts on one binding for control `c` with value `v`; `record` keeps the value in `pressed`
// where the binding is one that is held.
void act(WalkInput& in, const Binding& binding, std::uint8_t c, float v, bool record) {
    // Has to be read before any branch below writes `pressed`, or a repeat could not be told from
    // a new press.
    const bool fresh = v > 0.0f && !held_down(in.pressed, c);
    if (std::holds_alternative<target::Modifier>(binding.target)) {
        in.pressed[c] = v;
        return;
    }
    if (const auto* m = std::get_if<target::Macro>(&binding.target)) {
        if (fresh) in.macro_queue.push_back(QueuedMacro{m->macro_id, in.modifier_state()});
        if (record) in.pressed[c] = v;
        return;
    }
    const std::uint32_t id = std::get<target::Action>(binding.target).action;
    switch (id) {
        case action::kCameraDistance:
            in.camera_distance = std::clamp(in.camera_distance + v, kNearestCamera, kFarthestCamera);
            // Camera axes return before the recording at the end: their values are deltas, and a
            // kept one would look like a held control.
            return;
        case action::kCameraPitch: {
            double d = static_cast<double>(v) * static_cast<double>(in.camera_sensitivity);
            if (in.invert_pitch) d = -d;
            in.camera_pitch = std::clamp(in.camera_pitch + d, -kPitchLimit, kPitchLimit);
            return;
        }
        case action::kCameraYaw: {
            const double d = static_cast<double>(v) * static_cast<double>(in.camera_sensitivity);
            // A zero delta must not reach the resets below, or an axis at rest would cancel the
            // facing.
            if (d == 0.0 || !std::isfinite(d)) return;
            in.camera_yaw = normalize_angle(in.camera_yaw - d);
            // Turning the camera takes over the steering: the character heads where the camera
            // looks and gives up any separate facing.
            in.move_heading = in.camera_yaw;
            in.facing.reset();
            drop_target_facing(in);
            return;
        }
        default:
            break;
    }
    if (fresh) {
        switch (id) {
            case action::kJump: in.jump_request = true; break;
            case action::kFly: in.fly_request = true; break;
            case action::kUse: in.use_request = true; break;
            case action::kHarvest: in.harvest_request = true; break;
            case action::kMount: in.mount_request = true; break;
            case action::kRoll:
                // Stops at the maximum, since wrapping to 0 would lose every waiting roll.
                if (in.roll_presses != std::numeric_limits<std::uint32_t>::max()) ++in.roll_presses;
                break;
            case action::kAutoRun: in.auto_run = !in.auto_run; break;
            case action::kMoveSlow:
                if (c == kCapsLock && in.caps_lock_state == kCapsLockUnknown) in.walk_toggle = !in.walk_toggle;
                break;
            default: break;
        }
    }
    // The clamp also turns a negative value into 0, so it reads as not held.
    if (record) in.pressed[c] = std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

// A press stays with one binding until its release. `modified_presses` marks those that went to a
// modifier row; the others run through the plain row.
void WalkInput::set_control(std::uint8_t c, float v) {
    if (!std::isfinite(v)) return;
    const Binding* base = plain_binding(bindings, c);
    if (!(v > 0.0f)) {
        // The plain binding never saw this press, so it must not see the release either.
        if (modified_presses.erase(c) != 0) return;
        // Negative camera deltas also arrive here, which is how an axis turns the other way.
        if (base != nullptr) act(*this, *base, c, v, true);
        return;
    }
    if (modified_presses.contains(c)) return;
    const std::uint8_t mask = modifier_state();
    const Binding* eff = mask != 0 ? modified_binding(bindings, c, mask) : nullptr;
    if (eff == nullptr) eff = base;
    if (eff == nullptr) return;
    // Covers both no modifier row and one with the same target, so that the value is still
    // recorded as held.
    if (base != nullptr && eff->target == base->target) {
        act(*this, *base, c, v, true);
    } else if (base != nullptr && held_down(pressed, c)) {
        // The control went down under its plain binding, and a modifier pressed later must not
        // split that press.
        act(*this, *base, c, v, true);
    } else {
        modified_presses.insert(c);
        act(*this, *eff, c, v, false);
    }
}

// A control still physically down loses its entry, so its next repeat counts as a fresh press.
// `modified_presses` is left alone, so repeats of those stay ignored until release.
void WalkInput::release_action_controls() {
    std::erase_if(pressed, [&](const auto& entry) {
        const Binding* b = plain_binding(bindings, entry.first);
        return b == nullptr || std::holds_alternative<target::Action>(b->target);
    });
    jump_request = false;
    roll_presses = 0;
    both_buttons_run = false;
    auto_walk_heading.reset();
    fly_request = false;
    use_request = false;
    harvest_request = false;
    mount_request = false;
}

void WalkInput::clear() {
    pressed.clear();
    modified_presses.clear();
    macro_queue.clear();
    release_action_controls();
}

void WalkInput::advance(bool bearing_known, double bearing, double dt) {
    // A negative or NaN time step counts as no time.
    const double step_time = dt > 0.0 ? dt : 0.0;
    if (forward_axis > 0 && bearing_known) {
        // The angle of travel from `move_heading`, positive to the left: equal forward and left
        // axes give π/4. Travel more than a quarter turn from the bearing drops the target.
        const double g = std::atan2(static_cast<double>(strafe_axis), static_cast<double>(forward_axis));
        const double dir = normalize_angle(g + move_heading);
        if (std::fabs(wrap_angle(bearing - dir)) > std::numbers::pi / 2.0) drop_target_facing(*this);
    }
    if (!bearing_known) drop_target_facing(*this);
    // Tested before the hold is reduced, so the frame in which it runs out still takes the new
    // bearing. Afterwards the last bearing remains the goal.
    if (bearing_known && target_facing_hold > 0.0 && target_facing) target_facing = bearing;
    target_facing_hold = std::max(target_facing_hold - step_time, 0.0);

    if (!facing) return;
    const double goal = target_facing ? *target_facing : move_heading;
    const double diff = wrap_angle(goal - *facing);
    const double step = kTurnRate * step_time;
    if (step >= std::fabs(diff)) {
        // With a target this lands exactly on its bearing; without one it empties `facing`, and
        // the character faces `move_heading` again.
        facing = target_facing;
    } else {
        facing = normalize_angle(*facing + std::copysign(step, diff));
    }
}

bool WalkInput::has_movement_input() const {
    if (both_buttons_run || auto_run) return true;
    for (const auto& [control, value] : pressed) {
        if (!(value > 0.0f)) continue;
        const target::Action* a = action_of(plain_binding(bindings, control));
        // Relies on the six movement ids, 21 to 26, being consecutive.
        if (a != nullptr && a->action >= action::kMoveForward && a->action <= action::kMoveDown) return true;
    }
    return false;
}

InputCommand WalkInput::input_command() {
    const auto value = [&](std::uint32_t a) { return static_cast<double>(best_matching_value(pressed, bindings, a)); };

    const target::Action* caps = action_of(plain_binding(bindings, kCapsLock));
    const bool walk_state =
        caps_lock_state != kCapsLockUnknown ? caps_lock_state == kCapsLockOn : walk_toggle;
    const double s = (caps != nullptr && caps->action == action::kMoveSlow && walk_state) || value(action::kMoveSlow) > 0.0
                         ? 0.5
                         : 1.0;
    const bool moving = has_movement_input();
    const double back = value(action::kMoveBackward);
    const double raw_forward = (value(action::kMoveForward) - back) * 127.0 * s;
    // Must come before the branch below, so that back ends auto-run in this very command.
    if (back > 0.0) auto_run = false;

    std::int8_t forward = 0;
    if (both_buttons_run || auto_run) {
        forward = axis_byte(s * 127.0);
    } else if (moving || !auto_walk_heading) {
        forward = axis_byte(raw_forward);
    } else {
        move_heading = normalize_angle(*auto_walk_heading);
        facing.reset();
        drop_target_facing(*this);
        forward = axis_byte(s * 127.0);
    }
    std::int8_t strafe = axis_byte((value(action::kMoveLeft) - value(action::kMoveRight)) * 127.0 * s);
    // Stored before the rotation below, because `advance` measures them from `move_heading`, not
    // from `facing`.
    forward_axis = forward;
    strafe_axis = strafe;

    InputCommand command;
    if (facing) {
        const double d = move_heading - *facing;
        command.heading = heading_units(*facing);
        // Copies, because `forward` is overwritten before `strafe` is computed. With
        // `move_heading` a quarter turn ahead of `facing`, forward 127 becomes strafe 127 and
        // forward 0.
        const double f = forward;
        const double st = strafe;
        forward = axis_byte(std::cos(d) * f - std::sin(d) * st);
        strafe = axis_byte(std::sin(d) * f + std::cos(d) * st);
    } else {
        command.heading = heading_units(move_heading);
    }
    command.forward = forward;
    command.side = strafe;
    command.roll = roll_presses != 0;
    // One press is spent per command, so two quick presses roll in two successive commands.
    if (roll_presses != 0) --roll_presses;
    command.pitch = pitch_units(camera_pitch);
    command.vertical = axis_byte(s * (value(action::kMoveUp) - value(action::kMoveDown)) * 127.0);
    command.jump = std::exchange(jump_request, false);
    return command;
}

}  // namespace qm::walk
