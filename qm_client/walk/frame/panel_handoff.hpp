#pragma once

// The panels' hand-off to the session thread, once a walk frame: what the play state queued
// for the world moves into the host link under one lock, so the session thread sees all of a
// frame's requests or none, in the order the panels queued them.

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// Every outgoing command, then every pending play action, each in order and unchanged, to the
// back of the host link's queues; the play state's queues are left empty. Without a play state
// nothing moves.
void hand_off_panels(Walk& walk);

}  // namespace qm::walk
