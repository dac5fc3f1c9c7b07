#pragma once

// The walk frame's litter kicks for the world renderer: every kick effect the walk keeps, in
// the order the renderer applies them, and the litter clock of the latest state sample.

#include <cstdint>
#include <optional>
#include <vector>

#include "qm_client/walk/frame/state.hpp"
#include "qm_render/kicks/kicks.hpp"
#include "qm_render/scene/continent_gpu.hpp"

namespace qm::walk {

// The confirmed effects, then the predicted ones, sorted stably by their kick's tick from
// `world_tick` (wrapping), equal ticks by kicker.
std::vector<kicks::WalkKick> kick_records(const FrameState& f, std::uint32_t world_tick);

// The latest state sample's litter epoch and wind; none before the first sample.
std::optional<gpu::LitterClock> litter_clock(const FrameState& f);

}  // namespace qm::walk
