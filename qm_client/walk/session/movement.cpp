/*
 * Predicts the own character one tick at a time. step_movement chooses a command, from a catch-up
 * step, a scenario, the script or the host link, and has predict_tick run it against the current
 * world. It then stores the state and the command under the same tick number before sending the
 * command. Own state, collision world and server mover must be there first, or the step fails.
 */
#include "qm_client/walk/session/movement.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/walk/script/run.hpp"
#include "qm_client/walk/session/dynamic_state.hpp"
#include "qm_client/walk/session/flight.hpp"
#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/loader.hpp"
#include "qm_client/walk/session/replay.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/step_tuning.hpp"
#include "qm_core/tiles.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/session_queries.hpp"
#include "qm_move/step.hpp"
#include "qm_move/tables.hpp"

namespace qm::session {
namespace {

namespace cmd = world_client::command;
namespace we = walk::world_event;

inline constexpr std::uint32_t kActionUse = 33;
inline constexpr std::uint32_t kActionMount = 54;

// The switches are one bit each in 64-bit words: slot 70 is bit 6 of word 1. An id without a slot
// counts as not switched off.
bool is_switched_off(const CollisionWorld& world, std::uint64_t id) {
    const auto slot = world.dynamic.slot_of(id);
    if (!slot) return false;
    return ((world.dynamic.on[*slot / 64] >> (*slot % 64)) & 1u) == 0;
}

// Hundredths of a metre, rounded down, saturating; NaN gives 0.
std::int64_t centimetres(float metres) {
    const double v = std::floor(static_cast<double>(metres) * 100.0);
    if (std::isnan(v)) return 0;
    // This bound is 2^63, one more than the largest int64, which a double cannot hold exactly.
    // Values at or beyond it must not reach the cast, where they would be undefined.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::optional<std::pair<TileKey, std::uint16_t>> ground_cell_of(const Position& p) {
    return tiles::tile_of_position(centimetres(p.x), centimetres(p.z));
}

// Whether the player asks to climb: a climb surface ahead and the input towards it.
bool climb_intent(const CollisionWorld& world, const MoveState& own, const InputCommand& c, const MoverBody& body) {
    if (c.jump) return false;
    if (own.mode == MoveMode::Climb) return true;
    const ClimbContact surface = move::probe_surface(world, own.position, body);
    if (surface.found == 0) return false;
    if (c.vertical != 0) return true;
    if (!own.grounded) return c.forward != 0;
    if (c.forward <= 0) return false;
    // A surface whose top is less than a step height above the feet does not count as a climb from
    // the ground. Written as a negation, the test also turns down a NaN.
    if (!(surface.top - own.position.y >= body.step_height)) return false;
    const float dx = surface.point.x - own.position.x;
    const float dz = surface.point.z - own.position.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // Standing exactly at the contact point gives no direction and would divide by zero below.
    if (!(d > 0.0f)) return false;
    const auto h = move::heading_table()[c.heading];
    // The cosine between heading and surface must exceed 0.5, so the character faces it within 60
    // degrees. With heading 0, a surface at dx 3, dz 4 gives 3 / 5 = 0.6 and passes, while dx 2,
    // dz 4 gives 0.45 and does not.
    return (dx * h.cos + dz * h.sin) / d > 0.5f;
}

struct HeldInput {
    InputCommand command;
    bool mount = false;
    bool use = false;
};

// The link's held input for one step; the presses it carries leave with this step only.
HeldInput take_held_input(Session& s) {
    HeldInput out;
    auto link = s.host_link->lock();
    // A catch-up step keeps only the heading and moves nowhere by itself. It returns before the
    // presses are read, so they stay in the link for the next ordinary step.
    if (s.catch_up_steps > 0) {
        --s.catch_up_steps;
        out.command.heading = link->input.heading;
        return out;
    }
    InputCommand& c = out.command;
    c = link->input;
    c.jump = link->sticky_flags != 0;
    link->sticky_flags = 0;
    c.roll = link->press_count != 0;
    // Presses are counted, and one is used per step: three waiting presses ask for a roll on three
    // steps in a row.
    if (link->press_count != 0) --link->press_count;
    if (link->flight_switch != 0) {
        link->flight_switch = 0;
        toggle_free_flight(s);
    }
    out.mount = std::exchange(link->one_shot, 0) != 0;
    out.use = std::exchange(link->toggle, 0) != 0;
    return out;
}

Outcome<void> send_action(Session& s, std::uint32_t action) {
    QM_TRY_BIND(const std::uint32_t press, next_press(s));
    // Carries the last predicted tick, not the one about to be stepped, since predicted_tick moves
    // on only at the end of step_movement.
    send_command(s.commands, cmd::Press{wire::ActionPress{action, press, wire::press_target::None{}, s.predicted_tick}});
    return {};
}

// Gives up the unanswered inputs and goes on from the last authoritative state, if there is one.
// History and predicted states are cleared together because they belong to the same ticks. The
// recovering flag then travels with the inputs that are sent.
void overflow_restart(Session& s) {
    s.input_history.clear();
    s.predicted_states.clear();
    s.recovering = true;
    if (s.authoritative_state) {
        s.own_state = s.authoritative_state;
        // The signed difference picks the later tick even across the wrap of the 32-bit counter: 2
        // against 4294967294 gives 4, so 2 is the later one.
        s.predicted_tick = static_cast<std::int32_t>(s.own_state_tick - s.authoritative_tick) > 0 ? s.own_state_tick
                                                                                                 : s.authoritative_tick;
    } else {
        s.predicted_tick = s.own_state_tick;
    }
    ++s.resync_count;
    write_line("walk resync count=" + std::to_string(s.resync_count) + " from_tick=" +
               std::to_string(s.predicted_tick) + " after_unanswered_inputs=" + std::to_string(3 * std::uint64_t{s.tick_hz}));
}

// Needs a loaded world, which step_movement has checked. An empty under_feet equals no id, so then
// no member is marked.
we::DynamicView dynamic_view(const Session& s, const std::optional<std::uint64_t>& under_feet) {
    const CollisionWorld& world = *s.world;
    we::DynamicView view;
    view.members.reserve(s.switch_members.size());
    for (const SwitchMember& m : s.switch_members) {
        view.members.push_back({m.id, m.position.x, m.position.y, m.position.z, is_switched_off(world, m.id),
                                under_feet == m.id});
    }
    std::size_t off = 0;
    for (const std::uint64_t id : s.switch_ids) off += is_switched_off(world, id) ? 1 : 0;
    view.off.reserve(off);
    for (const std::uint64_t id : s.switch_ids) {
        if (is_switched_off(world, id)) view.off.push_back(id);
    }
    view.platforms.reserve(world.platforms.platforms.size());
    for (const MovingPlatform& p : world.platforms.platforms) {
        const Position& at = p.current.position;
        view.platforms.push_back({p.id, at.x, at.y, at.z, p.current.heading});
    }
    return view;
}

Outcome<void> report_ground_cell(Session& s, const Position& from, const Position& to, std::uint32_t n) {
    const auto cell = ground_cell_of(to);
    // Only a change of cell is reported. Coming from a position without a cell counts as a change;
    // arriving at one does not.
    if (!cell || cell == ground_cell_of(from)) return {};
    const float dx = to.x - from.x;
    const float dz = to.z - from.z;
    const auto direction = tiles::kick_direction(dx, dz);
    // The top bit of the id is masked out, so an id of 0 with or without that bit is not reported.
    if (!direction || (s.own_character & ~(std::uint64_t{1} << 63)) == 0) return {};
    // Seconds of game time in one tick: a scale of 1 at 20 ticks a second gives 0.05.
    const float step = s.time_scale / static_cast<float>(s.tick_hz);
    return send_event(s.events, we::GroundCell{s.own_character, n, cell->first.x, cell->first.z, cell->second,
                                               tiles::kick_speed(dx, dz, step), *direction});
}

}  // namespace

void toggle_free_flight(Session& s) {
    // Free flight is for offline sessions, whose own character has no world id.
    const bool may_fly_free = s.loopback.has_value() || static_cast<std::int64_t>(s.own_character) <= 0;
    // Switching off works in any session; only switching on asks for permission.
    s.free_flight = s.free_flight ? false : may_fly_free;
}

// Writes the new state into state, and the flags and roll it settled on into command. A fresh
// command has its climb and free flight flags worked out here. Otherwise they stay as passed in,
// so a recorded tick keeps its earlier decision, unless a mount clears them.
Outcome<void> predict_tick_in_place(Session& s, MoveState& state, std::uint32_t n, InputCommand& command, bool fresh) {
    // Comes first because the queries and the step below read the world as it stands at tick n.
    QM_TRY_VOID(advance_world(s, n));
    const CollisionWorld& world = *s.world;
    const StepRate rate = step_rate(s);
    // Without a mount log entry no tick has a mount change or a mount tuning.
    const bool mounts = !s.mount_codes.empty();
    const std::optional<MoverBody> new_body =
        mounts ? check_mount_change(s.mount_codes, s.mounts, n, s.server_mover, state, world) : std::nullopt;
    const std::optional<MoveTuning> mount =
        mounts ? mount_tuning(s.mount_codes, s.mounts, n, rate) : std::nullopt;

    if (mount) {
        command.flag_a = false;
        command.flag_b = false;
    } else if (fresh) {
        QM_TRY_BIND(const Mover mover, require_mover(s.server_mover, kMovementBeforeServerParameters));
        command.flag_a = climb_intent(world, state, command, body_of(mover));
        command.flag_b = s.free_flight;
    }
    const Rider* rider = s.riders.empty() ? nullptr : flight::own_flight(s);
    if (mount || new_body || (rider != nullptr && flight::flying_at(s, n))) {
        // Done before own_tuning is asked, which looks at the roll ticks left in state.
        QM_TRY_VOID(cancel_roll(state, s.server_mover));
        command.roll = false;
    }
    // Without a speed entry or a recorded roll the own tuning is the session's.
    OwnTuning own;
    if (!s.speed_by_tick.empty() || s.server_roll.recorded) {
        own = own_tuning(s.speed_by_tick, s.server_roll, s.server_mover, n, rate, state.roll.ticks_left != 0);
    }
    if (own.tuning && own.roll_blocked) command.roll = false;

    if (rider != nullptr && s.server_mover) {
        // A ride state replaces the whole step, so a ridden tick neither moves by the command nor
        // needs a tuning. Without one the tick goes on as an ordinary step.
        if (auto ride = flight::ride_state(*rider, n, s.tick_hz, world, *s.server_mover, state)) {
            state = *ride;
            return {};
        }
    }
    // The mount's tuning goes before the character's own, and that before the session's. The
    // pointer may refer to the locals above and is valid only within this call.
    const MoveTuning* tuning = mount ? &*mount : own.tuning ? &*own.tuning : s.tuning ? &*s.tuning : nullptr;
    if (tuning == nullptr) return fail(kMovementBeforeServerParameters);
    if (!new_body) {
        state = move::step(world, state, command, *tuning).state;
        return {};
    }
    // Taken after the roll was cancelled, so going back to it keeps that change.
    const MoveState from = state;
    state = move::step(world, from, command, *tuning).state;
    // The tick that changes the body also checks that the new one fits where the step ends. If it
    // overlaps the world, the movement of this tick is given up.
    if (move::overlaps(world, state.position, new_body->radius, new_body->height)) state = from;
    return {};
}

// Works on copies, so a failed prediction leaves the caller's state and command as they were.
Outcome<PredictedTick> predict_tick(Session& s, MoveState from, std::uint32_t n, InputCommand command, bool fresh) {
    QM_TRY_VOID(predict_tick_in_place(s, from, n, command, fresh));
    return PredictedTick{from, command};
}

Outcome<void> step_movement(Session& s) {
    if (s.scripted_input && s.steps_taken >= s.scripted_step_count) return {};
    // Checked before this step adds its input, so the history holds at most three seconds of them:
    // 60 at 20 ticks a second.
    if (s.input_history.size() >= 3 * std::uint64_t{s.tick_hz}) overflow_restart(s);

    // A scenario or the scripted input stands in for the held input, never for a catch-up step.
    HeldInput held;
    if (s.catch_up_steps == 0 && s.scenario) {
        QM_TRY_BIND(const std::optional<InputCommand> scripted, script::scenario_command(s));
        // A scenario without a command for now skips the step: no tick is used and nothing is
        // sent.
        if (!scripted) return {};
        held.command = *scripted;
    } else if (s.catch_up_steps == 0 && s.scripted_input) {
        held.command = script::scripted_command(s);
    } else {
        held = take_held_input(s);
    }
    // Numbered and sent outside the host link's lock, in the order the link held them.
    if (held.mount) QM_TRY_VOID(send_action(s, kActionMount));
    // The presses have already left the link, so they go out before the checks that can end the
    // step.
    if (held.use) QM_TRY_VOID(send_action(s, kActionUse));

    if (!s.own_state) return fail(kMovementBeforeWorldEntry);
    if (!s.world) return fail(kMovementBeforeCollisionLoad);
    if (!s.server_mover) return fail(kMovementBeforeServerParameters);

    // Stored in the session only once prediction and events have succeeded; until then
    // predicted_tick still names the previous step.
    const std::uint32_t n = s.predicted_tick + 1;
    const MoveState from = *s.own_state;
    QM_TRY_BIND(const PredictedTick predicted, predict_tick(s, from, n, held.command, true));
    const MoveState& next = predicted.state;
    // Free flight ends by itself as soon as a step leaves the character in another mode.
    if (next.mode != MoveMode::Fly) s.free_flight = false;

    const std::optional<std::uint64_t> under_feet =
        move::touched_switch(*s.world, next.position, body_of(*s.server_mover), 1.5f);
    we::DynamicView view = dynamic_view(s, under_feet);
    if (next.mode == MoveMode::Walk && next.grounded) {
        QM_TRY_VOID(report_ground_cell(s, from.position, next.position, n));
    }
    QM_TRY_VOID(send_event(s.events, std::move(view)));

    s.predicted_states.insert_or_assign(n, next);
    // Keeps the command as the prediction settled it, not as it was held, so that the record and
    // the input sent below agree on flags and roll.
    s.input_history.push_back({n, predicted.command});
    s.own_state = next;
    s.predicted_tick = n;
    if (!s.first_input) s.first_input = n;
    ++s.steps_taken;

    send_command(s.commands, cmd::Input{n, predicted.command, s.recovering});
    acknowledge_offline(s.loopback, n, next);
    // Asked on every step, which costs little: the request is dropped while a load runs or when
    // the tile is already loaded. One dropped at a tile border is made again on the next step.
    spawn_loader_at(s, next.position);
    return report_own_state(s);
}

}  // namespace qm::session
