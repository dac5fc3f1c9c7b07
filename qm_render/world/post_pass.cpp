/*
 * Records the step that turns the finished scene into the picture: it opens a pass on the target's
 * view, draws one triangle and closes the pass. The scene comes in only through the bind group, so
 * the passes that fill its textures have to be recorded before this one. Submitting the encoder is
 * left to the caller.
 */
#include "qm_render/world/post_pass.hpp"

#include "qm_render/world/renderer.hpp"

namespace qm::world {

void record_post_pass(const gpu::CommandEncoder& encoder, const gpu::RenderPipeline& pipeline,
                      const gpu::BindGroup& post_group, const FrameTarget& target,
                      const std::optional<gpu::RenderPassTimestampWrites>& stamps, FrameCounters& counters) {
    // The triangle covers every pixel, so the clear colour shows nowhere once it is drawn.
    auto pass = encoder.begin_render_pass({.label = "post",
                                           .color_attachments = {{.view = target.view,
                                                                  .load_op = gpu::LoadOp::clear,
                                                                  .store_op = gpu::StoreOp::store,
                                                                  .clear_value = {0, 0, 0, 1}}},
                                           .timestamp_writes = stamps});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, post_group);
    // No vertex buffer is bound; the vertex shader has to make the three corners from the vertex
    // index.
    pass.draw(3, 1);
    pass.end();
    counters.main_draws += 1;
    counters.post_draws += 1;
}

}  // namespace qm::world
