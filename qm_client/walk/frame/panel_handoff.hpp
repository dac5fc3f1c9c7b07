#pragma once

// The panels' hand-off to the session thread, once a walk frame: what the play state queued
// for the world moves into the host link under one lock, so the session thread sees all of a
// frame's requests or none, in the order the panels queued them.

#include <expected>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// The touch hold and the give-up of an unanswered deletion request first; then, under the lock,
// the market's replies (a shrine learning plays its gesture), the townsfolk requests (kept
// only inside the world) and every outgoing
// command and every pending play action, each in order and unchanged, to the back of the host
// link's queues, leaving the play state's queues empty. The characters panel's leave request
// ends the frame with "main_menu" once the queues have moved. Without a play state nothing
// happens.
std::expected<void, Stopped> hand_off_panels(Walk& walk, WalkClock::time_point now);

}  // namespace qm::walk
