#pragma once

// The walk's side of the host link: numbering and queuing a settings request for the session
// thread to send, and naming the connection's state for the loading screen.

#include <string_view>

#include "qm_client/walk/walk.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::host {

// Numbers the request from the walk's counter (the first is 1), queues it on the link and
// keeps its reply slot among the walk's requests in flight.
void send_request(walk::Walk& walk, const settings_sync::Operation& operation);

// The strings-table key of the walk's connection state.
std::string_view status_key(const walk::Walk& walk);

}  // namespace qm::host
