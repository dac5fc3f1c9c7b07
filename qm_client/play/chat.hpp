#pragma once

// The world's chat events applied to the play state.

#include "qm_client/play/play.hpp"
#include "qm_proto/wire/chat_frames.hpp"

namespace qm::play {

// One chat event, in arrival order: the answer to the pending line when its press matches,
// else a line of another player or a refusal of some other request.
void receive_chat_line(Play& play, wire::ChatEvent event);

}  // namespace qm::play
