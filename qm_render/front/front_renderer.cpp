/*
 * Drives a front frame from surface acquisition to presentation and moves the window surface
 * between this renderer and a world slot. A presented frame collects older GPU timings, acquires
 * an image, builds the frame from the shared draw state, records it, submits, arms the timer,
 * feeds the pacing rule and then presents. The pacing rule's latch goes into the next build
 * context, so slow frames change how later ones are built. config_ holds the current size and
 * format, and resizing or taking the surface back must keep it in step with the depth target. The
 * surface is optional: without it drawing still works, but presenting fails.
 */
#include "qm_render/front/front_renderer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "qm_core/result.hpp"
#include "qm_render/front/cosmos.hpp"

namespace qm::front {

namespace {

// Both limits are strict: a frame of exactly 12.0 ms is not slow, and frame 60 is not yet judged.
// Frame 61 is the first that can count, so the earliest possible latch is on frame 180.
constexpr double kSlowFrameMs = 12.0;
constexpr std::uint64_t kFramesBeforeSlow = 60;
constexpr std::uint32_t kSlowFramesToLatch = 120;

// Both results view string literals, so their data() ends in a null character, as the %s in the
// start-up log line needs.
std::string_view yes_no(bool value) { return value ? "true" : "false"; }

}  // namespace

// The list must not be empty, because the fallback reads its first element. Order decides among
// several sRGB formats: the earliest wins.
gpu::TextureFormat preferred_surface_format(std::span<const gpu::TextureFormat> formats) {
    for (gpu::TextureFormat format : formats)
        if (gpu::format_info(format).srgb) return format;
    return formats.front();
}

// A non-empty error means failure and must be tested before draw, which is false for failures and
// skipped frames alike. An outcome matched by no returning case ends as kSurfaceInvalid.
AcquireStep acquire_step(gpu::SurfaceStatus outcome) {
    using gpu::SurfaceStatus;
    switch (outcome) {
        case SurfaceStatus::success: return {.draw = true};
        case SurfaceStatus::suboptimal: return {.draw = true, .reconfigure_after = true};
        case SurfaceStatus::timeout: return {.status = "timeout"};
        case SurfaceStatus::occluded: return {.status = "occluded"};
        case SurfaceStatus::outdated: return {.reconfigure_now = true, .status = "outdated"};
        case SurfaceStatus::lost: return {.error = kSurfaceLost};
        case SurfaceStatus::validation_error: break;
    }
    return {.error = kSurfaceInvalid};
}

void apply_slow_frame_rule(FramePacing& pacing, bool& latched, bool fallback_allowed, double cpu_ms,
                           std::optional<double> gpu_ms) {
    ++pacing.presented_frames;
    // Warm-up frames leave before the streak is touched, so slow start-up frames add nothing to
    // it.
    if (pacing.presented_frames <= kFramesBeforeSlow) return;
    // Without a collected GPU sample the CPU time alone decides.
    const bool slow = cpu_ms > kSlowFrameMs || (gpu_ms && *gpu_ms > kSlowFrameMs);
    if (!slow) {
        // One fast frame discards the whole run: after 119 slow frames and a fast one, another 120
        // are needed. An existing latch stays set.
        pacing.slow_frame_streak = 0;
        return;
    }
    // The count stops at its maximum; wrapping to zero would drop it below the latch threshold.
    if (pacing.slow_frame_streak < UINT32_MAX) ++pacing.slow_frame_streak;
    // The streak keeps growing while the fallback is off, so after it is allowed again a single
    // further slow frame can latch at once.
    if (pacing.slow_frame_streak >= kSlowFramesToLatch && fallback_allowed) latched = true;
}

gpu::InstanceDescriptor instance_descriptor() { return gpu::InstanceDescriptor::from_env(); }

std::expected<FrontRenderer, std::string> create_front_renderer(std::uint32_t width, std::uint32_t height) {
    auto instance = gpu::Instance::create(instance_descriptor());
    if (!instance) return std::unexpected("front adapter: " + instance.error());
    // Passing no surface selects the headless branch of create.
    return FrontRenderer::create(*instance, std::nullopt, width, height);
}

std::expected<FrontRenderer, std::string> FrontRenderer::create(const gpu::Instance& instance,
                                                                std::optional<gpu::Surface> surface,
                                                                std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return std::unexpected(std::string(kSizeZero));
    gpu::RequestAdapterOptions options;
    if (surface) {
        options.power_preference = gpu::PowerPreference::high_performance;
        // The options point into the local surface, so the adapter must be requested before the
        // surface is moved into create_resources.
        options.compatible_surface = &*surface;
    }
    auto adapter = instance.request_adapter(options);
    if (!adapter) return std::unexpected("front adapter: " + adapter.error());
    auto device = adapter->request_device(front_device_descriptor(*adapter));
    if (!device) return std::unexpected("front device: " + device.error());

    // The lower bound of 1 keeps a reported limit of zero from reaching the clamp.
    const std::uint32_t limit = std::max<std::uint32_t>(device->limits().max_texture_dimension_2d, 1);
    const auto [w, h] = gpu::clamp_to_device(width, height, limit);
    gpu::SurfaceConfiguration config;
    if (surface) {
        auto made = surface->default_configuration(*adapter, w, h);
        if (!made) return std::unexpected(std::string(kCannotPresent));
        config = *made;
        config.format = preferred_surface_format(surface->capabilities(*adapter).formats);
        config.present_mode = gpu::PresentMode::fifo;
        auto configured = surface->configure(*device, config);
        if (!configured) return std::unexpected(std::string(kCannotPresent));
    } else {
        // No surface is configured from this; it still supplies the size that resize compares
        // against and the description the offscreen target is made from.
        config.usage = gpu::TextureUsage::render_attachment;
        config.format = gpu::TextureFormat::rgba8unorm_srgb;
        config.width = w;
        config.height = h;
        config.present_mode = gpu::PresentMode::fifo;
        config.desired_maximum_frame_latency = 2;
        config.alpha_mode = gpu::CompositeAlphaMode::automatic;
    }

    const gpu::AdapterInfo info = adapter->info();
    std::string adapter_text = info.name + " (" + info.backend + ")";
    // Used only in the log line below; it does not affect whether frames are timed.
    const bool encoder_timestamps = device->has_feature(gpu::Features::timestamp_query_inside_encoders);
    gpu::Queue queue = device->queue();
    QM_TRY_BIND(FrontRenderer renderer, create_resources(std::move(surface), *device, std::move(queue), config,
                                                          std::move(adapter_text), info.name));
    const bool timer = renderer.timer_.has_value();
    // Timestamps inside a pass let record mark the end of the backdrop; without them only the
    // whole pass is timed.
    const bool backdrop = timer && renderer.timer_->inside_pass;
    std::fprintf(stderr,
                 "Quillmoor front renderer: adapter=%s; backend=%s; GPU timestamps=%s; backdrop timestamps=%s; "
                 "encoder timestamps=%s; max texture dimension=%u\n",
                 info.name.c_str(), info.backend.c_str(), yes_no(timer).data(), yes_no(backdrop).data(),
                 yes_no(encoder_timestamps).data(), limit);
    return renderer;
}

void FrontRenderer::reconfigure_surface() {
    // A configuration the surface refuses shows on the next acquisition as a validation
    // failure, which present_frame reports.
    if (surface_) (void)surface_->configure(device_, config_);
}

void FrontRenderer::resize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    const auto [w, h] = gpu::clamp_to_device(width, height, device_.limits().max_texture_dimension_2d);
    // The comparison uses the clamped size, so a request that clamps to the current size rebuilds
    // nothing.
    if (w == config_.width && h == config_.height) return;
    gpu::SurfaceConfiguration resized = config_;
    resized.width = w;
    resized.height = h;
    // Every new target is made into a local first. If one fails, the early return leaves config_,
    // the depth target and the offscreen target still matching each other.
    auto depth = create_local_tile_depth(device_, w, h);
    if (!depth) return;
    std::optional<TargetTexture> offscreen;
    if (!surface_ && offscreen_) {
        auto made = create_offscreen_front_target(device_, resized);
        if (!made) return;
        offscreen = std::move(*made);
    }
    // Must be stored before reconfigure_surface, which reads config_.
    config_ = resized;
    local_tile_depth_ = std::move(*depth);
    if (surface_) reconfigure_surface();
    else if (offscreen) offscreen_ = std::move(offscreen);
}

void FrontRenderer::set_auto_fallback(bool allowed) {
    auto_fallback_ = allowed;
    // Only the latch is cleared; the streak in pacing_ keeps its value.
    if (!allowed) status_.single_pass_latched = false;
}

void FrontRenderer::finish_frame_timing(double cpu_ms) {
    status_.cpu_ms = cpu_ms;
    // The GPU time passed here belongs to an earlier frame, since this frame's timer is armed only
    // after its submission.
    apply_slow_frame_rule(pacing_, status_.single_pass_latched, auto_fallback_, cpu_ms, status_.gpu_ms);
}

namespace {

double milliseconds_between(std::chrono::steady_clock::time_point t0, std::chrono::steady_clock::time_point t1) {
    if (t1 < t0) return 0.0;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

std::expected<bool, std::string> FrontRenderer::present_frame(const FrontFrame& frame) {
    // Cleared on each call so that an old sample is not judged again by the slow-frame rule when
    // nothing new has been collected.
    status_.gpu_ms.reset();
    status_.backdrop_gpu_ms.reset();
    collect_gpu_time();
    if (!surface_) return std::unexpected(std::string(kHeadlessPresent));

    const gpu::SurfaceTexture acquired = surface_->get_current_texture();
    const AcquireStep step = acquire_step(acquired.status);
    if (!step.error.empty()) return std::unexpected(std::string(step.error));
    if (!step.draw) {
        status_.surface_status = step.status;
        // A frame skipped here never reaches finish_frame_timing, so it neither extends nor breaks
        // a slow streak.
        if (step.reconfigure_now) reconfigure_surface();
        return false;
    }

    // The clock starts after acquisition and stops before present, so time spent waiting in either
    // call does not count as a slow frame.
    const auto t0 = std::chrono::steady_clock::now();
    const gpu::TextureView view = acquired.texture->create_view();
    const gpu::CommandEncoder encoder = device_.create_command_encoder({"Front frame"});
    // A failed drawing leaves the image acquired; the next acquisition returns it.
    QM_TRY_BIND(const bool timed, draw_frame(frame, view, encoder, true));
    queue_.submit(encoder.finish());
    if (timed) arm_gpu_time(true, frame.backdrop_only);
    finish_frame_timing(milliseconds_between(t0, std::chrono::steady_clock::now()));

    surface_->present();
    status_.surface_status = "presented";
    // Waits until the acquired image has been presented, because that image belongs to the old
    // configuration.
    if (step.reconfigure_after) reconfigure_surface();
    return true;
}

BuildContext FrontRenderer::build_context() {
    BuildContext context;
    context.single_pass_latched = status_.single_pass_latched;
    // The context borrows the atlas, and its backdrop callback captures this renderer, so it must
    // be used up before the renderer is moved or destroyed. The atlas must exist.
    context.atlas = &*atlas_;
    context.pixel_width = config_.width;
    if (globe_) context.globe_location = std::array<double, 3>{globe_->place.place.latitude,
                                                               globe_->place.place.longitude, globe_->place.radius};
    // Called after the frame has advanced the backdrop state.
    context.backdrop = [this](const FrontFrame& copy, bool single_pass) {
        return cosmos::backdrop(copy, draw_, single_pass);
    };
    return context;
}

std::array<float, 3> FrontRenderer::globe_anchor(const FrontFrame& frame) const {
    return cosmos::globe_anchor(frame, draw_);
}

std::array<float, 12> FrontRenderer::cosmos_uniforms(const FrontFrame& frame) const {
    return cosmos::uniforms(frame, draw_);
}

std::expected<bool, std::string> FrontRenderer::draw_frame(const FrontFrame& frame, const gpu::TextureView& target,
                                                           const gpu::CommandEncoder& encoder, bool measure) {
    QM_TRY_BIND(const FrameBuild build, build_frame(draw_, frame, build_context()));
    status_.single_pass = build.single_pass;
    // Runs after build_frame, which may change draw_, and uses the frame held by the build rather
    // than the caller's, so the globe matches what is recorded.
    if (build.live_sky) update_globe_frames(build.frame);
    return record(build, target, encoder, measure);
}

std::expected<bool, std::string> FrontRenderer::record(const FrameBuild& build, const gpu::TextureView& target,
                                                       const gpu::CommandEncoder& encoder, bool measure) {
    queue_.write_buffer(uniforms_, 0, std::as_bytes(std::span(&build.uniforms, 1)));
    // The instance buffer is sized for kMaxInstances; a count equal to it still fits, and one more
    // fails before any instance is written.
    if (build.instances.size() > kMaxInstances) return std::unexpected(std::string(kCapacityExceeded));
    if (!build.instances.empty()) queue_.write_buffer(instances_, 0, std::as_bytes(std::span(build.instances)));
    // The image is uploaded only when it has changed. A row takes kAtlasSide bytes for kAtlasSide
    // texels, so one byte per texel.
    if (atlas_->dirty()) {
        queue_.write_texture({.texture = glyph_atlas_, .origin = {0, 0, 0}}, std::as_bytes(atlas_->image()),
                             {.offset = 0, .bytes_per_row = kAtlasSide, .rows_per_image = kAtlasSide},
                             {kAtlasSide, kAtlasSide, 1});
        atlas_->mark_uploaded();
    }

    // The loading screen's tile, in its own pass under the front pass.
    const bool local_drawn = build.frame.scene == 4 && local_tile_;
    if (local_drawn) record_local_tile(build.frame, target, encoder);

    // The timestamps cover only the front pass, so a frame with a separate tile pass goes untimed.
    // A timer still busy with an earlier sample is left alone.
    const bool timed = measure && timer_ && timer_->idle() && !local_drawn;
    gpu::RenderPassDescriptor pass_descriptor;
    pass_descriptor.label = build.single_pass ? "Single-pass front screen" : "Full front screen";
    // Loading is required once the tile pass has drawn, as a clear would erase the tile.
    pass_descriptor.color_attachments.push_back({.view = target,
                                                 .load_op = build.load_target || local_drawn ? gpu::LoadOp::load : gpu::LoadOp::clear,
                                                 .store_op = gpu::StoreOp::store,
                                                 .clear_value = {0.0, 0.0, 0.0, 1.0}});
    // The pass writes the first and last queries. With a count of 3 these are 0 and 2, leaving 1
    // for the end of the backdrop.
    if (timed) pass_descriptor.timestamp_writes = gpu::RenderPassTimestampWrites{timer_->queries, 0u, timer_->count() - 1};

    gpu::RenderPassEncoder pass = encoder.begin_render_pass(pass_descriptor);
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, bind_group_);
    pass.set_vertex_buffer(0, instances_);
    const auto draw_range = [&](std::size_t first, std::size_t end) {
        // The range is half-open: 2 to 40 draws 38 instances starting at 2. The test also keeps
        // the unsigned subtraction from wrapping.
        if (end > first)
            pass.draw(6, static_cast<std::uint32_t>(end - first), 0, static_cast<std::uint32_t>(first));
    };
    const std::uint32_t target_width = target.texture().width();
    const std::uint32_t target_height = target.texture().height();
    const Point viewport{build.uniforms.viewport[0], build.uniforms.viewport[1]};
    // The interface between the clip runs draws over the whole target; a run draws inside its
    // scissor, or not at all when its clip leaves no pixel.
    const auto draw_interface = [&](std::size_t first, std::size_t end) {
        // Runs must come in ascending order, since this cursor only moves forward. For 10 to 50
        // with a run at 20 to 30, it draws 10 to 20 freely, 20 to 30 clipped, then 30 to 50
        // freely.
        std::size_t at = first;
        for (const ClipRun& run : build.clips) {
            const std::size_t from = std::max(run.first, at);
            const std::size_t to = std::min(run.end, end);
            if (to <= from) continue;
            draw_range(at, from);
            if (const auto box = clip_scissor(run.clip, viewport, target_width, target_height)) {
                pass.set_scissor_rect(box->x, box->y, box->width, box->height);
                draw_range(from, to);
                // The scissor persists within the pass, so it is widened again before unclipped
                // instances follow.
                pass.set_scissor_rect(0, 0, target_width, target_height);
            }
            // Advances even when the clip left no pixel; otherwise the hidden run would be drawn
            // unclipped by the next range.
            at = to;
        }
        draw_range(at, end);
    };
    // Clamped so that neither the backdrop nor the interface range can start or end past the
    // instances.
    const std::size_t backdrop = std::min(build.backdrop_count, build.instances.size());
    // With a backdrop of 7, a live background draws 0 to 2, the globe, then 2 to 7. Without it, 0
    // to 1 and 2 to 7 are drawn, so instance 1 is left out.
    if (build.live_sky) {
        // The background of the live sky, then (over it) the rest of the backdrop; without
        // the live background the field keeps what the target held.
        draw_range(0, std::min<std::size_t>(build.live_backdrop ? 2 : 1, backdrop));
        if (build.live_backdrop && globe_) {
            pass.set_pipeline(globe_->pipeline);
            for (std::size_t i = 0; i < globe_->bodies.size(); ++i) {
                const gpu::GpuMesh& body = globe_->bodies[i];
                // Bind groups run parallel to bodies, so the two lists must keep the same order.
                pass.set_bind_group(0, globe_->bind_groups[i]);
                pass.set_vertex_buffer(0, body.vertex_buffer);
                pass.set_index_buffer(body.index_buffer, gpu::IndexFormat::uint32);
                pass.draw_indexed(body.index_count, 1, 0, 0, 0);
            }
            // The bodies replaced the pipeline, bind group and vertex buffer; all three must be
            // restored before more instances are drawn.
            pass.set_pipeline(pipeline_);
            pass.set_bind_group(0, bind_group_);
            pass.set_vertex_buffer(0, instances_);
        }
        draw_range(2, backdrop);
    } else {
        draw_range(0, backdrop);
    }
    if (timed && timer_->inside_pass) pass.write_timestamp(timer_->queries, 1);
    if (!build.backdrop_only) draw_interface(backdrop, build.instances.size());
    pass.end();
    return timed;
}

bool FrontRenderer::lend_surface_to_world(
    SurfaceSlot& world, std::array<std::uint32_t, 2> scene_target_size,
    const std::function<void(std::uint32_t, std::uint32_t)>& rebuild_scene_targets) {
    if (!surface_) return false;
    world.surface = std::move(surface_);
    // Moving from an optional leaves it engaged, so the reset is what makes has_surface report
    // false. Until the surface returns, present_frame fails.
    surface_.reset();
    world.config = config_;
    if (scene_target_size[0] != config_.width || scene_target_size[1] != config_.height)
        if (rebuild_scene_targets) rebuild_scene_targets(config_.width, config_.height);
    return true;
}

std::optional<std::array<std::uint32_t, 2>> FrontRenderer::take_back_surface(SurfaceSlot& world) {
    // The configuration marks a loan. Without one, any surface in the slot is released and this
    // renderer stays unchanged.
    if (!world.config) {
        world.surface.reset();
        return std::nullopt;
    }
    const gpu::SurfaceConfiguration config = *world.config;
    if (config.width != config_.width || config.height != config_.height) {
        // A depth target the device cannot make keeps the old one; the local tile preview
        // then draws at the old size.
        if (auto depth = create_local_tile_depth(device_, config.width, config.height))
            local_tile_depth_ = std::move(*depth);
    }
    config_ = config;
    surface_ = std::move(world.surface);
    world.surface.reset();
    // Emptying the slot makes a second call return nothing instead of replacing the surface just
    // taken back.
    world.config.reset();
    return std::array<std::uint32_t, 2>{config_.width, config_.height};
}

}  // namespace qm::front
