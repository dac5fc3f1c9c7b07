#pragma once

// The review's sample HUD content: one fixed state dense enough to fill every HUD part, and
// the named changes (a scene key and a value) that put one part into one special state.

#include <string_view>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/hud/world_hud_state.hpp"

namespace qm::review {

// The sample state for the metrics' input kind and chat flags (open, glance, pinned); the
// rest of the metrics is not read.
world_hud::WorldHudState sample_scene(const hud_layout::HudMetrics& metrics);

// Applies one (key, value) pair; a pair not in the vocabulary changes nothing. Matching is
// exact and case-sensitive.
void apply_scene_value(world_hud::WorldHudState& state, std::string_view key, std::string_view value);

}  // namespace qm::review
