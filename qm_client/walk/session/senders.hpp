#pragma once

// The session's two peers: the walk, through its event channel, and the world network
// thread, through the command channel; and an offline session's answer to its own inputs.

#include <cstdint>
#include <optional>
#include <string_view>

#include "qm_client/walk/receive/world_event.hpp"
#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_core/move_state.hpp"
#include "qm_net/world_client/messages.hpp"

namespace qm::session {

inline constexpr std::string_view kClientWindowClosed = "client window closed";

// Fails with kClientWindowClosed when the walk is gone.
Outcome<void> send_event(const walk::WorldEventSender& events, walk::WorldEvent event);

// Tells the walk that the sequence step `macro` has in flight will get no answer, so that the
// macro goes on as after a refusal.
Outcome<void> give_up_macro_step(const walk::WorldEventSender& events, std::uint32_t macro);

// A closed channel (an offline walk, or a network thread that has ended) drops the command.
void send_command(const CommandSender& commands, world_client::WorldCommand command);

// Puts on the session's own inbox the snapshot a server would send for the state at tick n;
// without a loopback (every online session) it does nothing.
void acknowledge_offline(const std::optional<NetworkEventSender>& loopback, std::uint32_t tick,
                         const MoveState& state);

}  // namespace qm::session
