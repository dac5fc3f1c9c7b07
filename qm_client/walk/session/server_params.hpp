#pragma once

// The world's pace as the server sets it: the tick rate and time scale of the hello and of
// newer snapshots, the movement tuning derived from them, and the platform path clock, which
// stays continuous across changes of the time scale.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_proto/wire/replica.hpp"

namespace qm::session {

inline constexpr std::string_view kUnsupportedTickRate = "unsupported world tick rate";
inline constexpr std::string_view kInvalidWorldTickRate = "invalid world tick rate";
inline constexpr std::string_view kInvalidWorldTimeScale = "invalid world time scale";
inline constexpr std::string_view kUnrepresentableWorldTickStep = "unrepresentable world tick step";

// Checks the tick rate and time scale and, with a server mover, rebuilds `tuning` from it.
// A failure leaves `tuning` as it was.
Outcome<void> check_server_mover(Session& session);

// The hello of a connection: writes the handshake line, takes the parameters, forgets what a
// fresh connection forgets and tells the walk the world is entered.
Outcome<void> handle_connected(Session& session, const world_client::event::Connected& connected);

// The first step of every snapshot: a newer one may change the time scale (the clock is
// rebased first); every one is reported to the walk with its receive time.
Outcome<void> take_snapshot_clock(Session& session, const wire::SnapshotUpdate& update,
                                  std::chrono::steady_clock::time_point received);

// Path time units (1/65536 of a path tick) one server tick adds at a time scale; at least 1.
std::uint64_t tick_increment(float time_scale);

// The platform path clock at a tick.
std::uint64_t platform_clock(const Session& session, std::uint32_t tick);

}  // namespace qm::session
