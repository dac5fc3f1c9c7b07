#pragma once

// The answers the live world's input asks of the play state, the HUD and picking, as the
// desktop gives them to the in-world dispatcher.

#include "qm_client/walk/desktop/world_input.hpp"

namespace qm::desktop {

// Fills the consumers that are still unset; those already given stay.
void fill_world_consumers(walk::WorldInputConsumers& consumers);

}  // namespace qm::desktop
