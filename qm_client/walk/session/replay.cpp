/*
 * Predicts the own character again from the server's last accepted state and reports where it
 * stands. A replay steps the unanswered inputs on a copy of that state, stores how far the result
 * lies from the old position, and may turn the jump into a display offset that fades out. The
 * report adds the faded offset to the true position, so it has to follow the replay whose distance
 * and offset it reads; a late change runs both in that order. The session carries everything
 * between these steps.
 */
#include "qm_client/walk/session/replay.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>

#include "qm_client/walk/session/dynamic_state.hpp"
#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_move/queries.hpp"

namespace qm::session {
namespace {

namespace we = walk::world_event;

float distance(const Position& a, const Position& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float length(const Position& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The display offset shrunk by its decay up to `tick`.
Position decayed_offset(const DisplayCorrection& d, std::uint32_t tick) {
    const float l = length(d.offset);
    // Written as a negation so that a NaN length ends here too, besides the zero that would divide
    // below.
    if (!(l > 0.0f)) return Position{};
    // The signed difference is negative before the decay starts, even across the tick wrap, and
    // the clamp to 0 then keeps the offset whole.
    const auto since = static_cast<std::int32_t>(tick - d.decay_start_tick);
    const float ticks = static_cast<float>(std::max<std::int32_t>(since, 0));
    // An offset of 0.3 decaying by 0.25 has 0.05 left after one tick, a factor of 1/6, and nothing
    // after two.
    const float factor = std::max(0.0f, l - ticks * d.decay_per_tick) / l;
    return Position{d.offset.x * factor, d.offset.y * factor, d.offset.z * factor};
}

// The direction of a correction as a heading, 65536 to a turn.
std::uint16_t heading_of(float dx, float dz) {
    // The factor is 65536 / (2 * pi). Straight along +x gives 0, along +z 16384, and along -z
    // -16384, which the wrap below turns into 49152.
    double h = std::round(std::atan2(static_cast<double>(dz), static_cast<double>(dx)) * 10430.378);
    h = std::fmod(h, 65536.0);
    if (h < 0.0) h += 65536.0;
    return static_cast<std::uint16_t>(std::clamp(h, 0.0, 65535.0));
}

void take_display_correction(Session& s, const Position& old_position, const Position& new_position) {
    const ServerRoll& roll = s.server_roll;
    if (!roll.recorded || !(s.correction_distance > 0.05f)) return;
    // Accepts corrections up to 40 ticks past the roll's end: a roll of 8 ticks from tick 100
    // allows up to 148. A predicted tick before the roll wraps to a huge unsigned difference and
    // is refused.
    if (s.predicted_tick - roll.tick > std::uint32_t{roll.roll.duration_ticks} + 40) return;
    const float frames = static_cast<float>(std::max<std::uint32_t>(roll.roll.duration_ticks, 1));
    const float glide = roll.roll.distance / frames;
    DisplayCorrection& d = s.display_correction;
    // Has to be read before the fields below are overwritten, since it depends on the old offset,
    // start and pace.
    const Position decayed = decayed_offset(d, s.predicted_tick);
    // A new glide sets its start and heading; a correction during a running glide keeps the first
    // ones.
    if (decayed.x == 0.0f && decayed.y == 0.0f && decayed.z == 0.0f) {
        d.restart_tick = s.predicted_tick;
        d.heading = heading_of(new_position.x - old_position.x, new_position.z - old_position.z);
    }
    // Old shown place minus new position, so adding the offset to the new position gives the same
    // place. Moving from x 100 to 100.3 with no offset left gives -0.3.
    d.offset = Position{old_position.x + decayed.x - new_position.x, old_position.y + decayed.y - new_position.y,
                        old_position.z + decayed.z - new_position.z};
    d.decay_start_tick = roll.tick + roll.roll.duration_ticks;
    // The floor makes the offset run out even for a roll of zero distance, and keeps the division
    // in `display_roll` off zero.
    d.decay_per_tick = std::max(glide, 0.01f);
}

we::DisplayRoll display_roll(const Session& s, float offset_length) {
    if (!s.server_roll.recorded || !s.server_mover || !s.own_state) return {};
    const DisplayCorrection& d = s.display_correction;
    std::uint32_t start = s.server_roll.tick;
    std::uint32_t end = s.server_roll.tick + s.server_roll.roll.duration_ticks;
    std::uint16_t heading = s.own_state->roll.direction;
    // The offset belongs to this roll only if its decay starts where the roll ends. The roll shown
    // then runs on until the glide is over.
    if (offset_length > 0.0f && d.decay_start_tick == end) {
        // Uses the undecayed length, so the end stays put while the offset shrinks: 0.3 at 0.25 a
        // tick adds 2 ticks, moving an end of 108 to 110.
        const double glide_ticks = std::ceil(static_cast<double>(offset_length) / d.decay_per_tick);
        std::uint32_t extra = 0;
        // Casting a double beyond the 32-bit range is undefined, so it is capped first.
        if (glide_ticks >= 4294967295.0) {
            extra = std::numeric_limits<std::uint32_t>::max();
        } else if (glide_ticks > 0.0) {
            extra = static_cast<std::uint32_t>(glide_ticks);
        }
        end = end > std::numeric_limits<std::uint32_t>::max() - extra ? std::numeric_limits<std::uint32_t>::max()
                                                                      : end + extra;
        start = d.restart_tick;
        heading = d.heading;
    }
    const auto age = static_cast<std::int32_t>(s.predicted_tick - start);
    const auto span = static_cast<std::int32_t>(end - start);
    const std::uint8_t duration = s.server_mover->roll.duration_ticks;
    if (!(age >= 0 && age < span && span > 0 && duration > 0)) return {};
    // Scales the remaining share to the mover's duration. At tick 106 of a span from 104 to 110,
    // with a duration of 8, two thirds remain: 5.33, rounded up to 6.
    const double left = std::ceil((1.0 - static_cast<double>(age) / span) * duration);
    auto ticks = static_cast<std::uint8_t>(std::clamp(left, 0.0, 255.0));
    if (ticks == 0) ticks = 1;
    ticks = std::min(ticks, duration);
    return we::DisplayRoll{true, heading, ticks};
}

}  // namespace

Outcome<void> replay_inputs(Session& s) {
    if (!s.authoritative_state) return {};
    // Works on a copy, so an error on the way out leaves `own_state` alone, though predictions
    // already stepped have been overwritten.
    MoveState state = *s.authoritative_state;
    if (s.world && s.tuning) {
        // Undoes world changes predicted ahead of the server; otherwise the first replayed tick
        // would meet a door as a later tick left it.
        QM_TRY_VOID(restore_acknowledged(s));
        // The ticks come in order and were mostly predicted before: each one's entry is
        // looked for where the one before ended.
        auto& predicted_states = s.predicted_states.entries();
        auto next = predicted_states.begin();
        for (const InputEntry& input : s.input_history) {
            InputCommand command = input.command;
            QM_TRY_VOID(predict_tick_in_place(s, state, input.tick, command, false));
            // The key counts from the session's first tick, which keeps the entries in order when
            // the tick number wraps.
            const std::uint32_t key = s.predicted_states.offset(input.tick);
            if (next != predicted_states.end() && next->first == key) {
                next->second = state;
                ++next;
            } else {
                // The place hinted at is where the key belongs; one past the new entry is where
                // the next tick is expected.
                next = std::next(predicted_states.insert_or_assign(next, key, state));
            }
        }
    }
    if (s.own_state) {
        const Position old_position = s.own_state->position;
        // Must be set before the call below, which reads it to decide whether to glide.
        s.correction_distance = distance(old_position, state.position);
        take_display_correction(s, old_position, state.position);
    }
    s.own_state = state;
    return {};
}

Outcome<void> late_change(Session& s, bool changed) {
    if (!changed) return {};
    ++s.late_changes;
    // Runs before the line and the count, as both use the distance it stores.
    QM_TRY_VOID(replay_inputs(s));
    write_line("m4_late_change tick=" + std::to_string(s.authoritative_tick) + " predicted_tick=" +
               std::to_string(s.predicted_tick) + " correction_m=" + fixed(s.correction_distance, 3));
    if (s.correction_distance > 0.05f) ++s.late_change_corrections_over_5cm;
    return report_own_state(s);
}

Outcome<void> report_own_state(Session& s) {
    if (!s.own_state) return {};
    const MoveState& own = *s.own_state;
    we::OwnMovement report;
    report.state = own;
    report.at = std::chrono::steady_clock::now();
    report.own_character = s.own_character;
    report.unanswered_inputs = s.input_history.size();
    report.compared = s.compared;
    report.float_drift = s.float_drift;
    report.corrections_from_late_input = s.corrections_from_late_input;
    report.corrections_over_5cm = s.corrections_over_5cm;
    report.authoritative_tick = s.authoritative_tick;
    report.predicted_tick = s.predicted_tick;
    // The signed test keeps the subtraction below from wrapping when the first input is still
    // unanswered. With a first input at 101 and the base at 102, two steps are acknowledged.
    if (s.first_input && static_cast<std::int32_t>(*s.first_input - s.authoritative_tick) <= 0) {
        report.acknowledged_steps = std::min(s.authoritative_tick - *s.first_input + 1, s.steps_taken);
    }
    report.server_stand_in_inputs = s.server_stand_in_inputs;
    report.steps_taken = s.steps_taken;
    report.correction_distance = s.correction_distance;
    report.time_scale = s.time_scale;
    const std::uint16_t* mount = s.mount_codes.at_or_before(s.predicted_tick);
    report.mount_code = mount != nullptr ? *mount : 0;

    const Position offset = decayed_offset(s.display_correction, s.predicted_tick);
    report.shown = Position{own.position.x + offset.x, own.position.y + offset.y, own.position.z + offset.z};
    report.roll = display_roll(s, length(s.display_correction.offset));

    if (s.world) {
        MoverBody probe;
        probe.height = 1.8f;
        probe.step_height = 0.8f;
        // Samples the ground on a circle of radius 0.8 around the body in sixteenths of a turn; k
        // = 4 lies towards +z.
        for (std::size_t k = 0; k < report.ground.size(); ++k) {
            const double a = static_cast<double>(k) * 2.0 * std::numbers::pi / 16.0;
            const Position at{own.position.x + static_cast<float>(0.8 * std::cos(a)), own.position.y,
                              own.position.z + static_cast<float>(0.8 * std::sin(a))};
            const auto ground = move::ground_below(*s.world, at, probe);
            // Ground missing or more than 0.8 above or below the feet leaves the entry at its
            // initial value.
            if (ground && std::fabs(ground->height - own.position.y) <= 0.8f) {
                report.ground[k] = ground->height - own.position.y;
            }
        }
    }
    return send_event(s.events, std::move(report));
}

}  // namespace qm::session
