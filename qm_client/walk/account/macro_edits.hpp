#pragma once

// The macro editor's half of the frame's settings edits: once a frame while the editor is open
// it is handed the answers to its saves and the live data it shows, and its requests become
// macro writes and deletes of the account copy, the "action_bar" section, or its close.

#include "qm_client/walk/hud_input/screens.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// The frame's step; nothing while the editor is closed.
void run_macro_editor(Walk& walk);

// The reply the editor reads from a result: the answer when one came, else the local reason
// ("unavailable" for a request that ended without one).
settings_sync::Reply reply_of(const SyncResult& result);

// The HUD input's and the dispatcher's hooks for the editor (walk/hud_input/screens.hpp).
void install_macro_editor_hooks(hud_input::Screens& screens);

}  // namespace qm::walk
