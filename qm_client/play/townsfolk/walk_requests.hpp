#pragma once

// What the walk asked of the townsfolk since the last frame (the talks, the chooser between
// the services at hand, the shrine, the end of a talk) and the townsfolk events the receive
// step queued, applied to the panel in order once a frame. The walk's sheet record then
// follows the panel: a panel that closed closes the sheet and stamps its closing.

#include <cstdint>

#include "qm_client/play/play.hpp"

namespace qm::townsfolk {

void take_walk_requests(play::Play& play, std::uint32_t after, TalkClock::time_point now);

}  // namespace qm::townsfolk
