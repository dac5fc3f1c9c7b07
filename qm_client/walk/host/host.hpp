#pragma once

// qm_client/walk/host holds the host link between the walk and the session thread, and the walk's
// side of it.
//
// The walk's side of the host link: numbering and queuing a settings request for the session
// thread to send, letting go of held input, and naming the connection's state for the
// loading screen.

#include <string_view>

#include "qm_client/walk/walk.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::host {

// Numbers the request from the walk's counter (the first is 1), queues it on the link and
// keeps its reply slot among the walk's requests in flight.
void send_request(walk::Walk& walk, const settings_sync::Operation& operation, std::uint32_t save = 0);

// Lets go of everything the player holds, in the walk and in the link's held input. The
// presses already counted for the session (rolls, the mount) are dropped too while input is
// blocked, so that a press that skips the entry does nothing else.
void release_input(walk::Walk& walk, walk::WalkClock::time_point now);
inline void release_input(walk::Walk& walk) { release_input(walk, walk::WalkClock::now()); }

// The strings-table key of the walk's connection state.
std::string_view status_key(const walk::Walk& walk);

}  // namespace qm::host
