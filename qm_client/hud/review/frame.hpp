#pragma once

// One review picture: the sample state measured, laid out and drawn over a plain backdrop
// for a device case's metrics, as the walk draws its HUD over the world.

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/world_hud_state.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::review {

// The metrics measured with the state's texts (what the walk's compose step measures).
hud_layout::HudMetrics measured(const hud_layout::HudMetrics& metrics, const world_hud::WorldHudState& state);

// The frame of one picture; on return `metrics` holds the measured record.
front::FrontFrame scene_frame(hud_layout::HudMetrics& metrics, bool day, const world_hud::WorldHudState& state);

}  // namespace qm::review
