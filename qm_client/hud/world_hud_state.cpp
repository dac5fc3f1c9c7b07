/*
 * Builds a HUD state from the built-in walk bindings, leaving other fields at their defaults.
 */
#include "qm_client/hud/world_hud_state.hpp"

#include "qm_client/settings/builtin_bindings.hpp"

namespace qm::world_hud {

WorldHudState walk_bindings() {
    return WorldHudState{bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableStop)};
}

}  // namespace qm::world_hud
