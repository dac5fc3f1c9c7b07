#pragma once

// The in-world menu's Macros: the walk's macros as the macro editor lists them, and opening
// the editor over the world.

#include <vector>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::menu {

// Every macro of the walk's account copy whose record decodes, in ascending id order, as the
// changes still waiting on this device make it: a waiting write shows its record, marked, a
// waiting delete hides the macro, and a new macro not yet numbered is listed by the number
// the device gives it. Records that do not decode are left out.
std::vector<macro_editor::MacroListEntry> macro_list(const walk::Walk& walk);

// Opens the macro editor: the one set aside for the same character as it was, else a new one
// on `macro_list`. It takes the held keys' captions, the flight points and the action bar, lets
// go of held input and closes the controls sheet. Nothing without the play state.
void open_macro_editor(walk::Walk& walk);

}  // namespace qm::menu
