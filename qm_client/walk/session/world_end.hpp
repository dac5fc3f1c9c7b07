#pragma once

// The end of the connection to the world: the reason the world client gives becomes the
// Stopped that ends the session, with the strings-table key the front shows.

#include <string>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_proto/wire/hello.hpp"

namespace qm::session {

// Writes the datagram counters, marks the session ended and gives the failure of the reason;
// an orderly close after the walk went away is none.
Outcome<void> handle_ended(Session& session, const world_client::event::Ended& ended);

// The refusal's debug form: its variant name, with its fields for Stamp and Full.
std::string to_string(const wire::WorldRefusal& refusal);

}  // namespace qm::session
