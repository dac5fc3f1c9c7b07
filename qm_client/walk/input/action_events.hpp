#pragma once

// The walk frame's use of what the HUD queued: a press of the centre pill interacts, a press of
// an action-bar slot fires the slot's macro or uses what the combat sheet puts on it (the basic
// attack or an ability). Drained in order once a frame, after the panels' hand-off.

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

void drain_action_events(Walk& walk, WalkClock::time_point now);

}  // namespace qm::walk
