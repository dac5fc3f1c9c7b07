/*
 * Drives a scenario's list of acts, one call per movement step, and turns the act in hand into an
 * input command. scenario_command snapshots the body's state, updates the platform tracking, then
 * runs acts until one of them needs a command or the list ends. Progress lives in the session's
 * scenario_state: act index, ticks in the act, start position, heading and roll data, so acts
 * depend on what earlier ones left there. Check acts compare the body with the server's mover data
 * and end the run with an error on a mismatch. A separate function produces the walk-and-jump
 * input from the step counter.
 */
#include "qm_client/walk/script/run.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_core/result.hpp"

namespace qm::script {
namespace {

using session::Outcome;
using session::Session;
using session::fail;
namespace cmd = world_client::command;

// Wire id of the action that press_use sends, so it has to agree with the receiver's numbering.
inline constexpr std::uint32_t kActionUse = 33;
// Limit for one act, not for the whole script; at 60 ticks a second it is reached after 14400
// ticks.
inline constexpr float kStallSeconds = 240.0f;
// Roll scripts must start here, within 0.1 on each axis. The checks below build on it: y 12 is the
// height they expect to fall from, down to ground at y 0.
inline constexpr Position kTowerSpawn{128.0f, 12.0f, 128.0f};
// An x coordinate. A roll stopped by the wall must end at this value plus mover.body[0].
inline constexpr float kWallFace = 121.6f;
// "keyboard_w" and "keyboard_space", moving forward and jumping in the built-in walk bindings.
inline constexpr std::uint8_t kForwardControl = 9;
inline constexpr std::uint8_t kJumpControl = 13;

// What the act in hand asks of this call's command.
struct Asked {
    float forward = 0.0f;
    float vertical = 0.0f;
    bool roll = false;
};

// These names must match the table of built-in scenarios; they switch on the wait for firm ground
// and the spawn check in scenario_command.
bool is_roll_script(std::string_view name) { return name == "roll" || name == "roll_landing"; }

float horizontal(const Position& from, const Position& to) {
    const float dx = to.x - from.x;
    const float dz = to.z - from.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Counts plain ticks and leaves time_scale out, so act durations do not stretch with it: 24 ticks
// at 60 Hz are 0.4 seconds at any scale.
float seconds_in(std::uint32_t ticks, std::uint32_t tick_hz) {
    return static_cast<float>(ticks) / static_cast<float>(tick_hz);
}

std::string shortest(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("NaN");
}

std::string position_text(const Position& p, int decimals) {
    return "(" + session::fixed(p.x, decimals) + "," + session::fixed(p.y, decimals) + "," +
           session::fixed(p.z, decimals) + ")";
}

std::string platform_text(const std::optional<std::uint64_t>& platform) {
    return platform ? "Some(" + std::to_string(*platform) + ")" : std::string("None");
}

bool rolling(const MoveState& own) { return own.roll.ticks_left != 0; }
bool falling(const MoveState& own) { return !own.grounded && own.mode == MoveMode::Fall; }

// Maps an angle to 65536 units a turn, wrapping first: a quarter turn gives about 16384, and minus
// a quarter turn about 49152. A tiny negative angle can round up to a full turn when kTurn is
// added, giving 65536, so the clamp keeps the result within 16 bits. NaN passes through the clamp
// and has to be caught before the integer conversion.
std::uint16_t heading_units(double radians) {
    constexpr double kTurn = 2.0 * std::numbers::pi;
    double h = std::fmod(radians, kTurn);
    if (h < 0.0) h += kTurn;
    const double units = std::clamp(h * 65536.0 / kTurn, 0.0, 65535.0);
    return std::isnan(units) ? 0 : static_cast<std::uint16_t>(units);
}

// Scales to 127 and truncates toward zero: 1 gives 127, -1 gives -127 and 0.5 gives 63. Truncation
// means a partial push is never stronger than asked for, which kMoveTo benefits from as it closes
// in.
std::int8_t axis(float value) {
    const float scaled = std::clamp(value * 127.0f, -128.0f, 127.0f);
    return std::isnan(scaled) ? 0 : static_cast<std::int8_t>(scaled);
}

// The tracked platform: the one underfoot, else the nearest horizontally (the first of equals).
const MovingPlatform* tracked_platform(const Session& s, const MoveState& own) {
    const auto& platforms = s.world->platforms.platforms;
    if (own.platform) {
        for (const MovingPlatform& p : platforms) {
            if (p.id == *own.platform) return &p;
        }
    }
    const MovingPlatform* nearest = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const MovingPlatform& p : platforms) {
        const float d = horizontal(own.position, p.current.position);
        if (nearest == nullptr || d < best) {
            nearest = &p;
            best = d;
        }
    }
    return nearest;
}

// Counts the calls the tracked platform stands still; true when it moved since it was last seen.
bool track_platform(Session& s, const MoveState& own) {
    const MovingPlatform* tracked = tracked_platform(s, own);
    if (tracked == nullptr) return false;
    ScenarioState& st = s.scenario_state;
    const Position& at = tracked->current.position;
    const PlatformSeen now{at.x, at.y, at.z};
    const auto [seen, added] = st.platforms_seen.try_emplace(tracked->id, now);
    if (added || seen->second == now) {
        ++st.still_ticks;
        return false;
    }
    seen->second = now;
    // Stays set after the platform stops, until kBoard or kWaitForDeparture clears it on its first
    // tick.
    st.platform_moving = true;
    st.still_ticks = 0;
    return true;
}

// The press goes out as its own command, stamped with the predicted tick, beside the movement
// command of the same call. If no press number can be had, the error returns before anything is
// sent.
Outcome<void> press_use(Session& s) {
    QM_TRY_BIND(const std::uint32_t press, session::next_press(s));
    session::send_command(s.commands,
                          cmd::Press{wire::ActionPress{kActionUse, press, wire::press_target::None{}, s.predicted_tick}});
    return {};
}

void write_checkpoint(const Session& s, std::string_view label, const MoveState& own) {
    const ScenarioState& st = s.scenario_state;
    const Position from{own.position.x - st.start.x, own.position.y - st.start.y, own.position.z - st.start.z};
    // still_ticks is 0 right after a call that saw movement, so this reports movement in the
    // current call, not at some earlier time.
    const bool moving = !s.world->platforms.platforms.empty() && st.still_ticks == 0;
    session::write_line("m3c_script name=" + s.scenario->name + " step=" + std::string(label) +
                        " tick=" + std::to_string(s.predicted_tick) + " position=" + position_text(own.position, 3) +
                        " from_start=" + position_text(from, 3) + " mode=" + strings::move_mode_name(own.mode) +
                        " grounded=" + std::string(session::flag_text(own.grounded)) +
                        " platform=" + platform_text(own.platform) +
                        " platform_moving=" + std::string(session::flag_text(moving)));
}

Outcome<void> roll_check(const Session& s, std::string_view label, const MoveState& own) {
    const ScenarioState& st = s.scenario_state;
    if (!st.mover) return fail(kRollNeedsMover);
    const Mover& mover = *st.mover;
    const float d = horizontal(st.roll_start, own.position);
    const float distance = mover.roll.distance;
    // The cooldown must still be at its full value, so this check has to run on the first call
    // after the roll ends, before the countdown takes a tick off.
    if (own.roll.cooldown_left != mover.roll.cooldown_ticks) return fail(kNoCooldown);
    if (label == "level" || label == "landing") {
        // Comparisons here are written as a negated "less than" so that a NaN distance or position
        // counts as a failure.
        if (!own.grounded || !(std::fabs(d - distance) < 0.02f)) return fail(std::string(kRollDistance) + shortest(d));
    } else if (label == "wall") {
        const float face = kWallFace + mover.body[0];
        if (!own.grounded || !(std::fabs(own.position.x - face) < 0.02f) || !(d < distance)) return fail(kWallMissed);
    } else if (label == "edge") {
        // The roll must have been cut short with the body already falling, yet less than a metre
        // below the tower top at 12.
        if (!(d < distance) || !falling(own) || !(own.position.y > 11.0f)) return fail(kEdgeMissed);
    }
    session::write_line("m3c_roll name=" + s.scenario->name + " case=" + std::string(label) +
                        " tick=" + std::to_string(s.predicted_tick) + " distance_m=" + session::fixed(d, 6) +
                        " configured_distance_m=" + session::fixed(distance, 6) +
                        " position=" + position_text(own.position, 6) +
                        " cooldown_left=" + std::to_string(own.roll.cooldown_left) +
                        " mode=" + strings::move_mode_name(own.mode));
    return {};
}

// Judges a roll pressed during the cooldown, on the call right after the press. The press must
// have changed nothing: with 30 ticks left at the press, 29 must be left now, and the position
// must be exactly the same. A value of 0 before the press fails too, since there was then no
// cooldown to reject it.
Outcome<void> cooldown_check(const Session& s, const MoveState& own) {
    const ScenarioState& st = s.scenario_state;
    const std::uint8_t before = st.roll_at_press.cooldown_left;
    if (before == 0 || rolling(own) || own.roll.cooldown_left != before - 1 || own.position != st.roll_start) {
        return fail(kCooldownMoved);
    }
    session::write_line("m3c_roll name=" + s.scenario->name + " case=cooldown_rejected tick=" +
                        std::to_string(s.predicted_tick) + " before=" + std::to_string(before) +
                        " after=" + std::to_string(own.roll.cooldown_left));
    return {};
}

// The landing act: nothing while falling (a roll pressed the tick before the ground with
// flag 1), the check once grounded; true when done.
Outcome<bool> landing(Session& s, const ScenarioAct& a, const MoveState& own, Asked& asked) {
    ScenarioState& st = s.scenario_state;
    if (!st.mover) return fail(kRollNeedsMover);
    const Mover& mover = *st.mover;
    const float step = s.time_scale / static_cast<float>(s.tick_hz);
    if (!own.grounded) {
        if (!falling(own) || !(own.position.y < 12.1f)) return fail(kLeftTower);
        // Predicts the speed after the coming tick. The value saved on the last airborne call is
        // the one reported as landing speed.
        const float next_speed = own.vertical_speed - mover.body[6] * step;
        st.landing_speed = -next_speed;
        // Presses on the call whose step is predicted to reach y 0. With next_speed at -15 and a
        // step of 1/60 second the body drops 0.25, so the press comes once y is 0.25 or less. It
        // is made in the air, hence the need for a roll buffer and a finished cooldown.
        if (a.flag == 1 && !st.landing_roll_pressed && own.position.y + next_speed * step <= 0.0f) {
            if (own.roll.cooldown_left != 0 || mover.roll.buffer_ticks == 0) return fail(kLandingRollUnavailable);
            st.landing_roll_pressed = true;
            asked.roll = true;
        }
        return false;
    }
    if (!(std::fabs(own.position.y) < 0.02f) || rolling(own) != (a.flag == 1)) return fail(kBadLanding);
    if (a.flag == 1 && !st.landing_roll_pressed) return fail(kLandingRollMissing);
    session::write_line("m3c_roll name=" + s.scenario->name + " case=fall_landing tick=" +
                        std::to_string(s.predicted_tick) + " rolled=" + std::string(session::flag_text(a.flag == 1)) +
                        " fall_height_m=12 landing_speed=" + session::fixed(st.landing_speed, 6) +
                        " position=" + position_text(own.position, 6) +
                        " roll_ticks=" + std::to_string(own.roll.ticks_left));
    // The following "landing" roll check measures its distance from this touchdown point.
    st.roll_start = own.position;
    return true;
}

// Done uses up no step, so the next act runs in the same call. Command stays in the act and steps;
// CommandAndDone steps and moves on to the next act. Branches that return Done leave asked
// untouched, so a finished act's movement does not leak into the next.
enum class Ran { Done, Command, CommandAndDone };

// One act for this call.
Outcome<Ran> run_act(Session& s, const ScenarioAct& a, const MoveState& own, bool platform_moved, Asked& asked) {
    ScenarioState& st = s.scenario_state;
    const float elapsed = seconds_in(st.act_ticks, s.tick_hz);
    const bool first_tick = st.act_ticks == 0;
    switch (a.kind) {
        case act::kWalk:
            // Tested before the push is set: 0.4 seconds at 60 Hz gives exactly 24 commands, and
            // the next call goes straight on to the following act.
            if (elapsed >= a.a) return Ran::Done;
            asked.forward = a.b;
            return Ran::Command;
        case act::kVertical:
            if (elapsed >= a.a) return Ran::Done;
            asked.vertical = a.b;
            return Ran::Command;
        case act::kWait:
            return elapsed >= a.a ? Ran::Done : Ran::Command;
        case act::kFace:
            // The point is an offset from the script's start, not from the body, so offsets 0, 0
            // face back to the start. Angle 0 looks along +x and a quarter turn along +z.
            st.heading = std::atan2(static_cast<double>(st.start.z + a.b - own.position.z),
                                    static_cast<double>(st.start.x + a.a - own.position.x));
            return Ran::Done;
        case act::kUse:
            QM_TRY_VOID(press_use(s));
            return Ran::CommandAndDone;
        case act::kFlyToggle:
            session::toggle_free_flight(s);
            return Ran::CommandAndDone;
        case act::kRoll:
            if (!st.mover) return fail(kRollNeedsMover);
            if (st.mover->roll.duration_ticks == 0 || !(st.mover->roll.distance > 0.0f)) return fail(kRollDisabled);
            // Saved before the step so that the roll and cooldown checks can compare against the
            // moment of the press.
            st.roll_start = own.position;
            st.roll_at_press = own.roll;
            asked.roll = true;
            return Ran::CommandAndDone;
        case act::kRollCheck:
            if (rolling(own)) return Ran::Command;
            QM_TRY_VOID(roll_check(s, a.label, own));
            return Ran::Done;
        case act::kCooldownCheck:
            QM_TRY_VOID(cooldown_check(s, own));
            return Ran::Done;
        case act::kWaitForRoll:
            return !rolling(own) && own.roll.cooldown_left == 0 ? Ran::Done : Ran::Command;
        case act::kMoveTo: {
            if (!st.mover) return fail(kRollNeedsMover);
            const Position target{st.start.x + a.a, own.position.y, st.start.z + a.b};
            st.heading = std::atan2(static_cast<double>(target.z - own.position.z),
                                    static_cast<double>(target.x - own.position.x));
            const float d = horizontal(own.position, target);
            if (d < 0.02f) return Ran::Done;
            // Distance a full push covers in one tick. The push shrinks on the last stretch to
            // avoid overshooting: with 0.1 a tick and 0.05 left, forward is 0.5.
            const float per_tick = st.mover->speeds[0] * (s.time_scale / static_cast<float>(s.tick_hz));
            asked.forward = std::min(std::max(d / per_tick, 0.0f), 1.0f);
            return Ran::Command;
        }
        case act::kWalkOff:
            if (falling(own)) return Ran::Done;
            asked.forward = 1.0f;
            return Ran::Command;
        case act::kLanding: {
            QM_TRY_BIND(const bool done, landing(s, a, own, asked));
            return done ? Ran::Done : Ran::Command;
        }
        case act::kBoard: {
            // Forgets earlier movement: the platform must be seen moving during this act and then
            // stand for two calls, so a full stop lies ahead rather than one about to end.
            if (first_tick) st.platform_moving = false;
            const MovingPlatform* p = tracked_platform(s, own);
            if (p != nullptr && st.platform_moving && st.still_ticks >= 2 &&
                horizontal(own.position, p->current.position) < 9.0f &&
                std::fabs(p->current.position.y - own.position.y) < 1.5f) {
                return Ran::Done;
            }
            return Ran::Command;
        }
        case act::kRide: {
            const float dx = own.position.x - st.act_start.x;
            const float dy = own.position.y - st.act_start.y;
            const float dz = own.position.z - st.act_start.z;
            const float moved = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The distance from where the act began tells the far stop from the one it left, where
            // the platform also stands still.
            return own.platform && st.still_ticks >= 10 && moved >= a.a ? Ran::Done : Ran::Command;
        }
        case act::kWaitForDeparture:
            if (first_tick) {
                st.platform_moving = false;
                st.platform_stopped_once = false;
            } else if (platform_moved && st.platform_stopped_once) {
                return Ran::Done;
            }
            if (st.still_ticks >= 2) st.platform_stopped_once = true;
            return Ran::Command;
        case act::kTurn:
            // Radians, added without wrapping; heading_units wraps the sum later.
            st.heading += a.a;
            return Ran::Done;
        case act::kArrive:
            return horizontal(own.position, st.start) < a.a ? Ran::Done : Ran::Command;
        case act::kLabel:
            write_checkpoint(s, a.label, own);
            return Ran::Done;
        default:
            // No built-in script holds another kind; it gives an idle command until it stalls.
            return Ran::Command;
    }
}

InputCommand command_of(const ScenarioState& st, const Asked& asked) {
    InputCommand c;
    c.heading = heading_units(st.heading);
    c.pitch = 0;
    c.forward = axis(asked.forward);
    c.vertical = axis(asked.vertical);
    c.roll = asked.roll;
    return c;
}

}  // namespace

Outcome<std::optional<InputCommand>> scenario_command(Session& s) {
    if (!s.own_state) return fail(session::kMovementBeforeWorldEntry);
    const MoveState own = *s.own_state;
    ScenarioState& st = s.scenario_state;
    const Scenario& scenario = *s.scenario;
    st.mover = s.server_mover;

    if (!st.started) {
        st.heading = s.scripted_input ? s.scripted_input->camera_yaw : 0.0;
        // Roll scripts idle until the body stands in walk mode, so that the start position is
        // taken on firm ground.
        if (is_roll_script(scenario.name) && !(own.grounded && own.mode == MoveMode::Walk)) {
            return command_of(st, Asked{});
        }
        st.started = true;
        st.start = own.position;
    }
    if (is_roll_script(scenario.name) &&
        !(std::fabs(st.start.x - kTowerSpawn.x) <= 0.1f && std::fabs(st.start.y - kTowerSpawn.y) <= 0.1f &&
          std::fabs(st.start.z - kTowerSpawn.z) <= 0.1f)) {
        return fail(kRollNeedsSpawn);
    }
    // Runs before the acts, which read the counters it updates; the tests ahead of it keep it from
    // running without a world.
    const bool platform_moved = s.world && !s.world->platforms.platforms.empty() && track_platform(s, own);

    Asked asked;
    bool command = false;
    // Several acts can finish within one call, so a label and the walk after it share a tick.
    while (st.act_index < scenario.count && !command) {
        if (st.act_ticks == 0) st.act_start = own.position;
        if (seconds_in(st.act_ticks, s.tick_hz) >= kStallSeconds) {
            return fail("script " + scenario.name + " stalled in act " + std::to_string(st.act_index));
        }
        QM_TRY_BIND(const Ran ran, run_act(s, scenario.acts[st.act_index], own, platform_moved, asked));
        if (ran == Ran::Command) {
            ++st.act_ticks;
            command = true;
        } else {
            ++st.act_index;
            st.act_ticks = 0;
            command = ran == Ran::CommandAndDone;
        }
    }
    if (!command) {
        // The list is finished. With scripted input in use, the end event goes out once for a
        // given step count, so repeated calls without a step in between stay silent. The count is
        // stored before sending, so a failed send is not repeated for it.
        if (!s.scripted_input || s.scripted_step_count == s.steps_taken) return std::optional<InputCommand>{};
        s.scripted_step_count = s.steps_taken;
        QM_TRY_VOID(session::send_event(s.events, walk::world_event::ScriptedRunEnded{s.steps_taken}));
        return std::optional<InputCommand>{};
    }
    return command_of(st, asked);
}

InputCommand scripted_command(Session& s) {
    walk::WalkInput& input = *s.scripted_input;
    // The rhythm is three seconds long, with the jump a third of a second in: at 60 Hz on steps
    // 20, 200, 380 and so on. The minimum of 1 keeps a beat at very low rates, and the zero test
    // below avoids a modulo by zero.
    const std::uint64_t rhythm = 3 * std::uint64_t{s.tick_hz};
    const std::uint64_t beat = std::max<std::uint64_t>(1, s.tick_hz / 3);
    input.set_control(kForwardControl, 1.0f);
    // Written on every call, so the jump is let go on the step after the beat.
    input.set_control(kJumpControl, rhythm != 0 && s.steps_taken % rhythm == beat ? 1.0f : 0.0f);
    return input.input_command();
}

}  // namespace qm::script
