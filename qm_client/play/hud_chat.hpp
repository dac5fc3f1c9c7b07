#pragma once

// Whether the HUD's chat box holds the pointer, for the in-world input dispatcher.

#include "qm_client/play/play.hpp"

namespace qm::hud_chat {

// The play state while it is typing into a panel field, or while its shown chat box, as
// last drawn, lies under the play state's pointer; otherwise none.
const play::Play* pointer_over_chat(const play::Play* play);

}  // namespace qm::hud_chat
