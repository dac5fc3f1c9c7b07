#pragma once

// The state of the in-world HUD, as far as the bindings go: the walk table read afresh when
// the in-world panel state is made or restarts. The HUD's own parts join it when they come.

#include "qm_proto/settings/bindings.hpp"

namespace qm::world_hud {

struct WorldHudState {
    settings::BindingList bindings;  // the built-in walk table
};

// A table that does not read stops the program with "valid bundled walk bindings".
WorldHudState walk_bindings();

}  // namespace qm::world_hud
