#pragma once

// The controls sheet's edits, taken once a frame while the sheet is open: its key capture
// counts down, saved bindings and camera values become settings sections of the account
// copy, and a close drops the sheet.

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// Nothing while the sheet is closed, and its clock starts over when it opens again.
void tick_controls(Walk& walk, WalkClock::time_point now);

}  // namespace qm::walk
