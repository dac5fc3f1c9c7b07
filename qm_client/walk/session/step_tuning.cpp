/*
 * Works out how the own character moves at one tick, from logs of changes keyed by tick. The
 * tuning functions look up the latest entry at or before the tick, while check_mount_change acts
 * only on the tick that holds the change and may erase it. That erasure also steers mount_tuning,
 * which reads the same log. Every tuning is built by tuning_of, so mount and own tunings share one
 * step length.
 */
#include "qm_client/walk/session/step_tuning.hpp"

#include <cmath>

#include "qm_core/result.hpp"
#include "qm_move/queries.hpp"

namespace qm::session {
namespace {

std::optional<MoveTuning> tuning_of(const Mover& mover, StepRate rate) {
    // The rate came from the hello's u16 and the scale from a u16 over 4096.
    if (rate.tick_hz > 0xFFFF || !std::isfinite(rate.time_scale)) return std::nullopt;
    // The scale goes back to whole 1/4096 units for make_tuning: 1.0 becomes 4096, 0.5 becomes
    // 2048.
    const auto units = static_cast<std::uint16_t>(std::lround(rate.time_scale * 4096.0f));
    auto tuning = move::make_tuning(mover, static_cast<std::uint16_t>(rate.tick_hz), units);
    if (!tuning) return std::nullopt;
    return *tuning;
}

// The order must mirror the indexes in body_of, which reads the same nine values back.
std::array<float, 9> body_values(const MoverBody& b) {
    return {b.radius,           b.height,  b.step_height, b.snap_distance, b.steep_step_height,
            b.min_ground_upness, b.gravity, b.jump_speed,  b.swim_depth};
}

}  // namespace

MoverBody body_of(const Mover& m) {
    const auto& b = m.body;
    return MoverBody{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]};
}

std::optional<MoveTuning> mount_tuning(const TickMap<std::uint16_t>& mount_codes, const formats::MountTable& mounts,
                                       std::uint32_t n, StepRate rate) {
    // A mount lasts until the next entry, not for one tick. A dismount's 0 has no branch of its
    // own: it gives none by being absent from the table.
    const std::uint16_t* code = mount_codes.at_or_before(n);
    if (code == nullptr) return std::nullopt;
    const auto mount = mounts.find(*code);
    if (mount == mounts.end()) return std::nullopt;
    Mover mover;
    mover.body = body_values(mount->second.body);
    mover.speeds = mount->second.speeds;
    mover.may_fly = false;
    mover.roll = RollParameters{};  // no roll while mounted
    return tuning_of(mover, rate);
}

OwnTuning own_tuning(const TickMap<SpeedEntry>& speed_by_tick, const ServerRoll& server_roll,
                     const std::optional<Mover>& server_mover, std::uint32_t n, StepRate rate, bool rolling) {
    const SpeedEntry* entry = speed_by_tick.at_or_before(n);
    const SpeedEntry speed = entry != nullptr ? *entry : SpeedEntry{};
    // The signed difference keeps the order right when ticks wrap. With a roll at tick 200 lasting
    // 8 ticks, 201 to 208 pass the test below; 200 itself does not.
    const auto since_roll = static_cast<std::int32_t>(n - server_roll.tick);
    const bool roll_applies = server_roll.recorded && rolling && since_roll > 0 &&
                              since_roll <= static_cast<std::int32_t>(server_roll.roll.duration_ticks);
    // Nothing differs from the session's tuning, so none is built. A percentage above 100 counts
    // as 100.
    if (!roll_applies && speed.roll_allowed && speed.percentage >= 100) return {};
    const bool blocked = roll_applies || !speed.roll_allowed;
    // The block is reported even when no mover is there to build a tuning from.
    if (!server_mover) return OwnTuning{std::nullopt, blocked};
    const float g = speed.percentage < 100 ? static_cast<float>(speed.percentage) / 100.0f : 1.0f;
    Mover mover = *server_mover;
    // Index 1, the air speed, is left out of the scaling.
    mover.speeds[0] = mover.speeds[0] * g;
    for (std::size_t i = 2; i < mover.speeds.size(); ++i) mover.speeds[i] = mover.speeds[i] * g;
    auto tuning = tuning_of(mover, rate);
    // The recorded roll replaces the mover's own after the speeds are scaled, so a slowed roll
    // keeps both effects.
    if (tuning && roll_applies) tuning->roll = server_roll.roll;
    return OwnTuning{tuning, blocked};
}

std::optional<MoverBody> check_mount_change(TickMap<std::uint16_t>& mount_codes, const formats::MountTable& mounts,
                                            std::uint32_t n, const std::optional<Mover>& server_mover,
                                            const MoveState& own, const CollisionWorld& world) {
    // An exact lookup makes the change happen once: at the next tick the entry is in effect but no
    // longer new.
    const std::uint16_t* code = mount_codes.find(n);
    if (code == nullptr) return std::nullopt;
    std::optional<MoverBody> body;
    if (*code != 0) {
        const auto mount = mounts.find(*code);
        if (mount == mounts.end()) return std::nullopt;
        body = mount->second.body;
    } else {
        if (!server_mover) return std::nullopt;
        body = body_of(*server_mover);
    }
    // A dismount is allowed in any mode, but its body must still fit.
    const bool may_change = *code == 0 || own.mode == MoveMode::Walk || own.mode == MoveMode::Swim;
    if (may_change && !move::overlaps(world, own.position, body->radius, body->height)) return body;
    // With the entry gone, mount_tuning falls back to the code before it, so the tuning stays with
    // the body the character kept.
    mount_codes.erase(n);
    return std::nullopt;
}

Outcome<Mover> require_mover(const std::optional<Mover>& server_mover, std::string_view text) {
    if (!server_mover) return fail(text);
    return *server_mover;
}

Outcome<void> cancel_roll(MoveState& state, const std::optional<Mover>& server_mover) {
    // The mover is fetched first, so a failure leaves the state untouched.
    QM_TRY_BIND(const Mover mover, require_mover(server_mover, kMissingMover));
    // The cooldown starts only if a roll was under way; otherwise the one already running goes on.
    if (state.roll.ticks_left != 0) state.roll.cooldown_left = mover.roll.cooldown_ticks;
    state.roll.direction = 0;
    state.roll.ticks_left = 0;
    state.roll.buffer_left = 0;
    return {};
}

}  // namespace qm::session
