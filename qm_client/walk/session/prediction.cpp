/*
 * Takes the server's word on the own character and brings the client's prediction in line with it.
 * A snapshot's state or digest is compared bit for bit with what was predicted for the same tick,
 * and the result is counted and traced. When a state can be adopted, it becomes the authoritative
 * one, world changes up to its tick are acknowledged, answered inputs and old predictions are
 * dropped, and the inputs still open are replayed on top. When none can, the session is marked as
 * recovering until a later snapshot brings one.
 */
#include "qm_client/walk/session/prediction.hpp"

#include <bit>
#include <cmath>
#include <string>

#include "qm_client/walk/session/dynamic_state.hpp"
#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/loader.hpp"
#include "qm_client/walk/session/replay.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_move/text.hpp"
#include "qm_move/trees.hpp"

namespace qm::session {
namespace {

namespace we = walk::world_event;

// Stricter than ==: 0.0 and -0.0 differ, while a NaN equals another with the same bits.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The third value is for a tick without a prediction, which must count neither for nor against the
// client.
enum class Comparison { match, mismatch, not_compared };

// The two fields are independent: a full state is adopted even after a mismatch or without a
// comparison. An empty adopt means the server's state is not known here.
struct Verdict {
    Comparison comparison = Comparison::not_compared;
    std::optional<MoveState> adopt;
};

// Decides what tick t says about the prediction and which state to go on from. A full state can be
// adopted in each case; a digest only confirms a prediction and cannot replace it.
Verdict compare(Session& s, const wire::OwnState& own, std::uint32_t t) {
    const MoveState* predicted = s.predicted_states.find(t);
    const std::uint16_t* logged = s.mount_codes.at_or_before(t);
    // The code is copied before the log is changed below, so the comparison uses the mount the
    // client predicted with. With nothing logged up to t it is 0.
    const std::uint16_t client_mount = logged != nullptr ? *logged : 0;
    return std::visit(Overloaded{
                          [](const wire::own_state::None&) { return Verdict{}; },
                          [&](const wire::own_state::Full& full) {
                              // The server's mount is logged at t so that the ticks replayed after
                              // t look up the right one.
                              if (full.mount_code != client_mount) s.mount_codes.insert_or_assign(t, full.mount_code);
                              Verdict v;
                              v.adopt = full.state;
                              if (predicted != nullptr) {
                                  const bool match = client_mount == full.mount_code && same_state(*predicted, full.state);
                                  v.comparison = match ? Comparison::match : Comparison::mismatch;
                              }
                              return v;
                          },
                          [&](const wire::own_state::Digest& digest) {
                              Verdict v;
                              if (predicted == nullptr) return v;
                              const bool match = replica::state_hash(*predicted, client_mount) == digest.digest;
                              v.comparison = match ? Comparison::match : Comparison::mismatch;
                              // A digest holds no state to take over, but a match shows that the
                              // client's own state is the server's. After a mismatch adopt stays
                              // empty.
                              if (match) v.adopt = *predicted;
                              return v;
                          },
                      },
                      own);
}

void count(Session& s, Comparison comparison, std::uint32_t t) {
    if (comparison == Comparison::not_compared) return;
    ++s.compared;
    // During a recovery the comparison is counted but a mismatch is not, as the prediction is
    // already known to be off.
    if (comparison != Comparison::mismatch || s.recovering) return;
    const bool late = s.stand_in_seen;
    ++(late ? s.corrections_from_late_input : s.float_drift);
    // The sum includes the mismatch just counted, so the first five are written out and later ones
    // are only counted.
    if (s.corrections_from_late_input + s.float_drift > 5) return;
    const MoveState* predicted = s.predicted_states.find(t);
    write_line("app prediction mismatch tick=" + std::to_string(t) +
               " cause=" + (late ? "input_arrived_late" : "same_inputs_different_result") +
               " predicted=" + (predicted != nullptr ? move::to_string(*predicted) : std::string("None")));
}

move::MoveCheck move_check_of(const wire::OwnState& own) {
    return std::visit(Overloaded{
                          [](const wire::own_state::None&) -> move::MoveCheck { return move::move_check::None{}; },
                          [](const wire::own_state::Digest& d) -> move::MoveCheck { return move::move_check::Hash{d.digest}; },
                          [](const wire::own_state::Full& f) -> move::MoveCheck {
                              return move::move_check::Full{move::as_state(f.state), f.mount_code};
                          },
                      },
                      own);
}

// While either side is rolling, what the server said against the roll the client predicted.
void trace_roll(const wire::OwnState& own, const MoveState* predicted, std::uint32_t t) {
    const auto* full = std::get_if<wire::own_state::Full>(&own);
    // A digest does not show whether the server is rolling, so with one the line is written only
    // if the prediction was rolling.
    const bool server_rolling = full != nullptr && full->state.roll.ticks_left != 0;
    const bool predicted_rolling = predicted != nullptr && predicted->roll.ticks_left != 0;
    if (!server_rolling && !predicted_rolling) return;
    write_line(roll_comparison_line(t, move_check_of(own),
                                    predicted != nullptr ? std::optional(predicted->roll) : std::nullopt));
}

// Notes a roll that the server reports and the client had predicted otherwise. A tick without a
// prediction proves nothing and is passed over.
void record_server_roll(Session& s, const MoveState& adopted, bool had_prediction, bool predicted_rolling,
                        std::uint32_t t) {
    if (adopted.roll.ticks_left == 0 || !had_prediction || predicted_rolling || !s.server_mover) return;
    const ServerRoll& r = s.server_roll;
    const auto since = static_cast<std::int32_t>(t - r.tick);
    // One roll shows up in several snapshots, and the first of them keeps its tick. With a
    // duration of 12 ticks, reports up to 52 ticks later count as the same roll.
    if (r.recorded && since >= 0 && since <= std::int32_t{r.roll.duration_ticks} + 40) return;
    s.server_roll = ServerRoll{true, t, s.server_mover->roll};
}

// The pending changes at or before t become the acknowledged state.
Outcome<void> acknowledge_world_changes(Session& s, std::uint32_t t) {
    // Pending changes are keyed by ticks since the origin, so t is converted before comparing.
    const std::uint32_t last = t - s.tick_origin;
    bool moved = false;
    // Keys are ordered by tick first, so the loop can stop at the first change later than t.
    while (!s.pending_switches.empty() && s.pending_switches.begin()->first.first <= last) {
        // The entry is copied out, as a reference into the map would dangle after the erase.
        const auto [key, on] = *s.pending_switches.begin();
        s.pending_switches.erase(s.pending_switches.begin());
        s.switch_states[key.second] = on ? 1 : 0;
        moved = true;
    }
    while (!s.pending_tree_stages.empty() && s.pending_tree_stages.begin()->first.first <= last) {
        const auto [key, stage] = *s.pending_tree_stages.begin();
        s.pending_tree_stages.erase(s.pending_tree_stages.begin());
        s.tree_stages[key.second] = stage;
        moved = true;
        // Without a world the stage is only recorded.
        if (s.world) {
            if (auto applied = dynamic::apply_tree_stage(*s.world, key.second, stage.species, stage.stage); !applied) {
                return fail(applied.error());
            }
        }
    }
    // The states are applied once after both loops, and not at all if nothing changed.
    if (moved) return apply_acknowledged_states(s);
    return {};
}

// Entries wholly in the past: lookups at or after t answer the same without them.
template <typename V>
void drop_superseded(TickMap<V>& map, std::uint32_t t) {
    // The last entry at or before t still holds at t and has to stay. With entries at 90, 100 and
    // 110 and t = 105, only 90 goes.
    auto& entries = map.entries();
    const auto after = entries.upper_bound(map.offset(t));
    if (after == entries.begin()) return;
    entries.erase(entries.begin(), std::prev(after));
}

}  // namespace

std::string roll_comparison_line(std::uint32_t tick, const move::MoveCheck& server,
                                 const std::optional<RollState>& predicted) {
    return "roll_comparison tick=" + std::to_string(tick) + " server=" + move::to_string(server) +
           " predicted=" + (predicted ? "Some(" + move::to_string(*predicted) + ")" : std::string("None"));
}

// A state that breaks one of these rules ends the adoption with an error before any of it is
// stored.
bool valid_movement_state(const MoveState& s) {
    const RollState& r = s.roll;
    if (r.direction != 0 && r.ticks_left == 0) return false;
    // A roll is running, cooling down or buffered, so at most one of the three timers may be set.
    const int timers = (r.ticks_left != 0) + (r.cooldown_left != 0) + (r.buffer_left != 0);
    if (timers > 1) return false;
    for (const float v : {s.position.x, s.position.y, s.position.z, s.vertical_speed, s.slide_velocity.x,
                          s.slide_velocity.z}) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Floats are compared by their bits because the movement step is deterministic: the same inputs
// must give the same state, and a small difference is already a drift.
bool same_state(const MoveState& a, const MoveState& b) {
    return same_bits(a.position.x, b.position.x) && same_bits(a.position.y, b.position.y) &&
           same_bits(a.position.z, b.position.z) && same_bits(a.vertical_speed, b.vertical_speed) &&
           same_bits(a.slide_velocity.x, b.slide_velocity.x) && same_bits(a.slide_velocity.z, b.slide_velocity.z) &&
           a.grounded == b.grounded && a.mode == b.mode && a.platform == b.platform && a.roll == b.roll;
}

// The order matters throughout: the comparison needs the old prediction, the event the old
// authoritative tick, and the replay a history already cut at t.
Outcome<void> take_own_state(Session& s, const wire::SnapshotUpdate& update) {
    const std::uint32_t t = update.tick;
    if (snapshot_skip(update) || std::holds_alternative<wire::own_state::None>(update.own_state)) return {};
    // A repeated or late snapshot is ignored. The signed difference survives the wrap: tick 5 is 7
    // ticks after 0xFFFFFFFE.
    if (s.authoritative_state && static_cast<std::int32_t>(t - s.authoritative_tick) <= 0) return {};

    s.own_state_tick = t;
    s.buffer_hint = snapshot_buffer_hint(update);
    s.new_own_state = true;
    if (snapshot_stand_in(update)) {
        s.stand_in_seen = true;
        if (s.first_input && static_cast<std::int32_t>(*s.first_input - t) <= 0) ++s.server_stand_in_inputs;
    }

    // The pointer is good only until the predictions up to t are erased further down, so its uses
    // come before that.
    const MoveState* predicted = s.predicted_states.find(t);
    const bool had_prediction = predicted != nullptr;
    const bool predicted_rolling = had_prediction && predicted->roll.ticks_left != 0;
    const Verdict verdict = compare(s, update.own_state, t);
    count(s, verdict.comparison, t);
    trace_roll(update.own_state, predicted, t);
    // Nothing is adopted, so the authoritative state, the history and the predictions stay as they
    // were for the next snapshot to settle.
    if (!verdict.adopt) {
        s.recovering = true;
        return {};
    }
    if (!valid_movement_state(*verdict.adopt)) return fail(kInvalidAuthoritativeMovementState);
    const bool mismatch = verdict.comparison == Comparison::mismatch;
    // The event carries the previous authoritative tick, so it has to go out before the next line
    // replaces it.
    if (mismatch || s.recovering) QM_TRY_VOID(send_event(s.events, we::Corrected{s.authoritative_tick}));

    s.authoritative_tick = t;
    s.authoritative_state = verdict.adopt;
    record_server_roll(s, *verdict.adopt, had_prediction, predicted_rolling, t);
    QM_TRY_VOID(acknowledge_world_changes(s, t));

    // The adopted state already contains the inputs up to t; left in the history, they would be
    // applied a second time.
    while (!s.input_history.empty() && static_cast<std::int32_t>(s.input_history.front().tick - t) <= 0) {
        s.input_history.pop_front();
    }
    s.predicted_states.erase_through(t);
    drop_superseded(s.mount_codes, t);
    drop_superseded(s.speed_by_tick, t);
    // If the server is ahead of the prediction, the prediction moves up to t, since no open input
    // leads there.
    if (static_cast<std::int32_t>(t - s.predicted_tick) > 0) s.predicted_tick = t;

    QM_TRY_VOID(replay_inputs(s));
    // Checked after the replay has rebuilt the own state, and for mismatches only, so the end of a
    // recovery is not counted as a correction.
    if (mismatch && s.correction_distance > 0.05f) ++s.corrections_over_5cm;
    // Both marks cover the time since the last adopted state, so they are cleared only when a new
    // one has been taken and replayed.
    s.recovering = false;
    s.stand_in_seen = false;
    if (s.world) s.ready = true;
    if (s.own_state) spawn_loader_at(s, s.own_state->position);
    return report_own_state(s);
}

}  // namespace qm::session
