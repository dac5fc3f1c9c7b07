// The frame recorder: one world picture in the order of its phases, one command encoder and
// one submission. Phases that need a loaded continent (character builds, draw lists, tile and
// part preparation, the shadow passes and the scene's draws) join as the continent arrives.

#include <chrono>
#include <span>

#include "qm_core/result.hpp"
#include "qm_render/world/cascades.hpp"
#include "qm_render/world/light.hpp"
#include "qm_render/world/post_pass.hpp"
#include "qm_render/world/preset.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::world {

namespace {

float milliseconds_since(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return static_cast<float>((static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9) *
                              1000.0);
}

std::optional<gpu::RenderPassTimestampWrites> section_stamps(std::optional<gpu_timer::GpuTimer>& timer) {
    if (!timer) return std::nullopt;
    const auto pair = timer->begin_section();
    if (!pair) return std::nullopt;
    return gpu::RenderPassTimestampWrites{timer->query_set(), pair->begin, pair->end};
}

// The main pass's targets: colour cleared to the fog colour (the post pass takes it out
// again where a sample saw sky), depth to 0, the far end of reversed depth.
void record_scene_pass(const gpu::CommandEncoder& encoder, const SceneTargets& targets, const Vec3& fog,
                       const std::optional<gpu::RenderPassTimestampWrites>& stamps) {
    auto pass = encoder.begin_render_pass(
        {.label = "scene",
         .color_attachments = {{.view = targets.samples.view,
                                .resolve_target = targets.colour.view,
                                .load_op = gpu::LoadOp::clear,
                                .store_op = gpu::StoreOp::discard,
                                .clear_value = {fog[0], fog[1], fog[2], 1.0}}},
         .depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{.view = targets.depth.view,
                                                                           .depth_load_op = gpu::LoadOp::clear,
                                                                           .depth_store_op = gpu::StoreOp::store,
                                                                           .depth_clear_value = 0.0f},
         .timestamp_writes = stamps});
    // Without a loaded continent the pass only clears its targets.
    pass.end();
}

}  // namespace

FrameBlocks WorldRenderer::frame_blocks(const CameraView& camera, const RenderOptions& options) const {
    const RenderPreset preset = render_preset(options);
    FrameBlocks blocks;
    blocks.view = frame_view(camera, options, targets_.internal_width, targets_.internal_height);
    for (const CascadeFit& fit : fit_cascades(camera, blocks.view.aspect, blocks.view.light.direction, preset))
        blocks.cascades.push_back(fit.matrix);
    UniformInputs inputs;
    inputs.view = camera;
    inputs.light = blocks.view.light;
    inputs.cascades = blocks.cascades;
    inputs.internal_width = targets_.internal_width;
    inputs.internal_height = targets_.internal_height;
    inputs.output_width = width_;
    inputs.output_height = height_;
    inputs.light_grid_origin = light_grid_origin(camera.eye);
    inputs.sliders = sliders_;
    inputs.readout = readout_;
    blocks.frame = pack_frame(inputs, options, preset);
    blocks.post = pack_post(inputs, options, preset);
    return blocks;
}

std::expected<FrameReport, std::string> WorldRenderer::record_frame(const CameraView& camera,
                                                                    const RenderOptions& options,
                                                                    const FrameTarget& target) {
    const auto start = std::chrono::steady_clock::now();
    check(target.format == output_format_, "a world frame's target has the renderer's output format");
    FrameReport report;

    if (timer_) timer_->collect();

    if (options.high_quality != high_quality_) {
        const bool before = high_quality_;
        high_quality_ = options.high_quality;
        auto rebuilt = rebuild_targets();
        if (!rebuilt) {
            high_quality_ = before;
            return std::unexpected(rebuilt.error());
        }
    }
    report.bytes.resident = targets_.estimated_bytes;
    report.builds_taken = 0;

    const FrameBlocks blocks = frame_blocks(camera, options);
    queue_.write_buffer(buffers_.frame, 0, std::as_bytes(std::span(blocks.frame)));
    // The light grid is written whole every frame; with no lights gathered every cell is empty.
    static const std::array<std::byte, kLightGridBytes> kEmptyGrid{};
    queue_.write_buffer(buffers_.light_grid, 0, kEmptyGrid);
    queue_.write_buffer(buffers_.post, 0, std::as_bytes(std::span(blocks.post)));

    gpu::CommandEncoder encoder = device_.create_command_encoder({"world frame"});
    record_scene_pass(encoder, targets_, blocks.view.light.fog_colour, section_stamps(timer_));
    record_post_pass(encoder, post_pipeline_, targets_.post, target, section_stamps(timer_), report.counters);
    if (timer_) timer_->resolve(encoder);
    queue_.submit(encoder.finish());

    if (timer_) {
        last_timed_frame_ = timer_->start_readback();
        report.gpu_total_ms = timer_->latest_total_ms();
        report.gpu_span_ms = timer_->latest_span_ms();
        report.section_ms = timer_->latest_section_ms();
    }
    report.cpu_ms = milliseconds_since(start);
    return report;
}

}  // namespace qm::world
