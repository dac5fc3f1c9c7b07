#pragma once

// The tuning of one predicted tick. A mount, a combat speed modifier and a roll the server
// recorded with other parameters each change it, at exactly the tick the server uses; a mount
// or dismount takes effect only where its body fits.

#include <cstdint>
#include <optional>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_client/walk/session/tick_map.hpp"
#include "qm_core/move_state.hpp"
#include "qm_core/mover_body.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"
#include "qm_proto/play/movement_records.hpp"

namespace qm::session {

inline constexpr std::string_view kMissingMover = "missing mover";

// What one tick lasts: the step is time_scale / tick_hz seconds.
struct StepRate {
    std::uint32_t tick_hz = 0;
    float time_scale = 1.0f;
};

inline StepRate step_rate(const Session& s) { return StepRate{s.tick_hz, s.time_scale}; }

// The tuning of the mount in effect at tick n; none on foot or for a mount the table lacks
// or cannot move with.
std::optional<MoveTuning> mount_tuning(const TickMap<std::uint16_t>& mount_codes, const formats::MountTable& mounts,
                                       std::uint32_t n, StepRate rate);

struct OwnTuning {
    std::optional<MoveTuning> tuning;  // none: the session's tuning applies unchanged
    bool roll_blocked = false;         // a roll press must not count
};

// The own character's tuning at tick n under the speed modifier in effect and, while the own
// state rolls, the roll the server recorded.
OwnTuning own_tuning(const TickMap<SpeedEntry>& speed_by_tick, const ServerRoll& server_roll,
                     const std::optional<Mover>& server_mover, std::uint32_t n, StepRate rate, bool rolling);

// The new body of a mount or dismount at exactly tick n, when it fits; one that cannot happen
// (mounting while falling, climbing or flying, or a body in the way) is dropped from the log.
std::optional<MoverBody> check_mount_change(TickMap<std::uint16_t>& mount_codes, const formats::MountTable& mounts,
                                            std::uint32_t n, const std::optional<Mover>& server_mover,
                                            const MoveState& own, const CollisionWorld& world);

Outcome<Mover> require_mover(const std::optional<Mover>& server_mover, std::string_view text);

// Ends a roll under way: mounted, riding, or with a new body a character cannot roll on.
Outcome<void> cancel_roll(MoveState& state, const std::optional<Mover>& server_mover);

MoverBody body_of(const Mover& mover);

}  // namespace qm::session
