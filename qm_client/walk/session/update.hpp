#pragma once

// The first step of every pass of the session thread: everything in the inbox is handled in
// arrival order, most of it passed on to the walk as world events.

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"

namespace qm::session {

// Never waits. The first failure ends the call; what is still in the inbox stays there. Last,
// the continent loader's answer is taken when it has come.
Outcome<void> update(Session& session);

// One inbox message.
Outcome<void> handle_message(Session& session, NetworkEvent message);

}  // namespace qm::session
