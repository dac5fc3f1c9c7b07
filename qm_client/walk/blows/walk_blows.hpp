#pragma once

// The walk's share of the combat presentation: what arrived from the world goes into the
// presentation's queue, and the walk's characters, bodies, sounds and play state are what it
// reads and steers.

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::blows {

// Once a walk frame, after the receive step and the panels.
void present_blows(walk::Walk& walk, Instant now);

}  // namespace qm::blows
