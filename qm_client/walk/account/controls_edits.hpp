#pragma once

// The controls sheet's opening and its edits, taken once a frame while the sheet is open: its
// key capture counts down, saved bindings and camera values become settings sections of the
// account copy, and a close drops the sheet.

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// Nothing while the sheet is closed, and its clock starts over when it opens again.
void tick_controls(Walk& walk, WalkClock::time_point now);

// Opens the controls sheet over the world (the in-world menu's Controls entry): the sheet set
// aside for the walk menu when there is one, else a new one for the walk's bindings and camera
// values. Held input is let go. Nothing without the play state.
void open_controls(Walk& walk);

}  // namespace qm::walk
