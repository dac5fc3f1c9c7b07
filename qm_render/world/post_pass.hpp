#pragma once

// The last pass of a world frame: one full-screen triangle that reads the resolved scene
// colour and the four-sample depth at the internal size and writes the picture the player
// sees at the output size.

#include <optional>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/world/frame_target.hpp"

namespace qm::world {

struct FrameCounters;

// Records the pass "post" into the encoder; the draw counts once as a main and a post draw.
void record_post_pass(const gpu::CommandEncoder& encoder, const gpu::RenderPipeline& pipeline,
                      const gpu::BindGroup& post_group, const FrameTarget& target,
                      const std::optional<gpu::RenderPassTimestampWrites>& stamps, FrameCounters& counters);

}  // namespace qm::world
