/*
 * Builds the world renderer's GPU objects and carries a frame from an acquired window image to its
 * presentation. Construction compiles the shaders and makes the pipelines in one batch, then the
 * buffers and, from them, the scene targets. Afterwards callers set the walk's state and ask for a
 * frame; the continent has to be installed first, since kicks and the cut-away set are stored in
 * it and dropped without one. Both kinds of frame start at the surface slot: an empty slot or a
 * passing surface state skips the frame, while a lost surface or a failed step ends it with a
 * reason.
 */
#include "qm_render/world/renderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "qm_core/resident.hpp"
#include "qm_core/result.hpp"
#include "qm_render/character/workers.hpp"
#include "qm_render/world/shader_text.hpp"

namespace qm::world {

std::array<float, 2> light_grid_origin(const DVec3& eye) {
    // The corner snaps to whole 32 m cells of the world and lies eight cells below the camera's
    // own cell, so the camera is always in cell 8 of 16. At p = 100 the cell is 3, the corner (3 -
    // 8) * 32 = -160, and the result -260. floor keeps this right below zero: p = -10 is in cell
    // -1 and gives -288 + 10 = -278. The subtraction is done in double and only the small
    // difference is narrowed, so precision holds far from the origin.
    const auto corner = [](double p) { return static_cast<float>((std::floor(p / 32.0) - 8.0) * 32.0 - p); };
    // Only x and z are used; the grid takes no account of the eye's height.
    return {corner(eye[0]), corner(eye[2])};
}

// Takes over finished parts and makes nothing itself. The surface slot starts empty and no
// continent is loaded; the character pipelines and build times are also left unset here, and
// create_world_pipelines fills them in as a friend.
WorldRenderer::WorldRenderer(gpu::Device device, gpu::Queue queue, gpu::TextureFormat format, std::uint32_t width,
                             std::uint32_t height, bool high_quality, WorldLayouts layouts,
                             WorldPipelineLayouts pipeline_layouts, ScenePipelines scene_pipelines,
                             gpu::RenderPipeline post_pipeline, WorldBuffers buffers, gpu::Sampler shadow_sampler,
                             SceneTargets targets, std::optional<gpu_timer::GpuTimer> timer)
    : device_(std::move(device)),
      queue_(std::move(queue)),
      output_format_(format),
      width_(width),
      height_(height),
      high_quality_(high_quality),
      layouts_(std::move(layouts)),
      pipeline_layouts_(std::move(pipeline_layouts)),
      scene_pipelines_(std::move(scene_pipelines)),
      post_pipeline_(std::move(post_pipeline)),
      buffers_(std::move(buffers)),
      shadow_sampler_(std::move(shadow_sampler)),
      targets_(std::move(targets)),
      timer_(std::move(timer)) {}

// Each fallible step returns its error at once, before a renderer exists, and the objects made so
// far go with their locals. The order matters: layouts before pipelines, buffers before the
// targets that use them.
std::expected<WorldRenderer, std::string> create_world_pipelines(const gpu::Device& device, const gpu::Queue& queue,
                                                                 gpu::TextureFormat output_format, std::uint32_t width,
                                                                 std::uint32_t height, bool high_quality,
                                                                 const WorldBuild& build) {
    using Clock = std::chrono::steady_clock;
    const auto ms_since = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    const auto start = Clock::now();
    // Zero workers is raised to 1, because the calling thread counts as one of them.
    const gpu::BatchOptions batch{std::max(build.workers, 1u), build.cache, build.prebuilt};
    WorldLayouts layouts = create_world_layouts(device);
    // The post module first: its pipeline is the longest for the driver to make, so it starts
    // as soon as its two entry points are compiled while the rest go on beside it.
    const std::vector<gpu::ShaderModuleDescriptor> texts = {post_module(), terrain_module(), foliage_module(),
                                                            world_module(), character_module()};
    // The modules stand in the order of the texts, so the indices below must change together with
    // that list. They are still pending here; the batch call further down compiles them.
    const std::vector<gpu::ShaderModule> modules = gpu::pending_shader_modules(texts);
    const gpu::ShaderModule& post_shader = modules[0];
    const gpu::ShaderModule& terrain_shader = modules[1];
    const gpu::ShaderModule& foliage_shader = modules[2];
    const gpu::ShaderModule& world_shader = modules[3];
    const gpu::ShaderModule& character_shader = modules[4];
    WorldPipelineLayouts pipeline_layouts = create_world_pipeline_layouts(device, layouts);
    // Scene pipelines, then the three character pipelines, then post: the order of creation.
    std::vector<gpu::RenderPipelineDescriptor> descriptors =
        scene_pipeline_descriptors(pipeline_layouts, terrain_shader, foliage_shader, world_shader);
    // The descriptors are moved out of the returned list, which lives until the loop ends.
    for (gpu::RenderPipelineDescriptor& d : world_character_pipeline_descriptors(device, layouts, character_shader))
        descriptors.push_back(std::move(d));
    // Post has to stay last, since the finished pipeline is picked out below with back().
    descriptors.push_back(post_pipeline_descriptor(pipeline_layouts, post_shader, output_format));
    gpu::BatchTimes times;
    auto made = gpu::create_modules_and_pipelines(device, texts, modules, descriptors, batch, &times);
    if (!made) return std::unexpected(made.error());
    // A view into the vector held by made, which must therefore outlive every use of the span.
    const std::span<const gpu::RenderPipeline> pipelines(*made);
    auto buffers = create_world_buffers(device, layouts);
    if (!buffers) return std::unexpected(buffers.error());
    gpu::Sampler sampler = create_shadow_sampler(device);
    // The targets are given the post, light and light grid buffers, so this comes before the
    // buffers are moved into the renderer.
    auto targets = create_scene_targets(device, layouts, high_quality, width, height, buffers->post, buffers->lights,
                                        buffers->light_grid, sampler);
    if (!targets) return std::unexpected(targets.error());
    std::optional<gpu_timer::GpuTimer> timer;
    // Without timestamp queries the renderer simply has no timer. With them, a timer that can't be
    // made fails the whole construction.
    if (device.has_feature(gpu::Features::timestamp_query)) {
        auto timed = gpu_timer::GpuTimer::create(device);
        if (!timed) return std::unexpected(timed.error());
        timer = std::move(*timed);
    }
    // With n scene pipelines, entries n to n + 2 are the character pipelines and n + 3 is post,
    // matching the order in which the descriptors were pushed.
    const auto characters = pipelines.subspan(kScenePipelineCount, 3);
    WorldRenderer renderer(device, queue, output_format, width, height, high_quality, std::move(layouts),
                           std::move(pipeline_layouts), scene_pipelines_of(pipelines.first(kScenePipelineCount)),
                           pipelines.back(), std::move(*buffers), sampler, std::move(*targets), std::move(timer));
    renderer.character_pipelines_ = CharacterPipelines{characters[0], characters[1], characters[2]};
    // The first figure is wall time since the start and so includes buffers, targets and timer;
    // the other two are the batch's own sums over its threads and can together exceed it.
    renderer.pipeline_times_ = {ms_since(start), times.shader_ms, times.driver_ms};
    return renderer;
}

std::expected<WorldRenderer, std::string> create_world_renderer(const gpu::Device& device,
                                                                gpu::TextureFormat surface_format, std::uint32_t width,
                                                                std::uint32_t height, bool high_quality,
                                                                const WorldBuild& build) {
    // A zero side, as from a minimised window, becomes 1 so that the targets have a valid size.
    return create_world_pipelines(device, device.queue(), surface_format, std::max(width, 1u), std::max(height, 1u),
                                  high_quality, build);
}

void WorldRenderer::update_kicks(std::uint32_t tick, std::uint32_t rate,
                                 const std::map<std::uint64_t, std::uint32_t>& walkers,
                                 std::span<const kicks::WalkKick> list, std::uint64_t own_id,
                                 std::optional<gpu::LitterClock> litter_clock) {
    // Nothing is kept for later: a continent installed after this call has no kicks until the next
    // one.
    if (!continent_) return;
    gpu::ContinentGpu& continent = *continent_;
    continent.kick_clock = gpu::KickClock{tick, rate};
    // The period must begin before the list is applied to the same tiles.
    continent.litter_kicks.begin(continent.scene.tiles, tick, rate, {});
    const auto own = walkers.find(own_id);
    // With tick 900 and own_id at 880 in walkers, the own kicks are rebuilt at 880; if own_id is
    // missing, at 900.
    const std::uint32_t own_tick = own == walkers.end() ? tick : own->second;
    continent.litter_kicks.apply_kick_list(continent.scene.tiles, list, own_id, own_tick);
    continent.kick_list.assign(list.begin(), list.end());
    continent.walker_ticks = walkers;
    continent.litter_clock = litter_clock;
}

// Uses the size fields as they stand, so callers set width_ and height_ first. The new targets are
// made in full before the old ones are replaced, so a failure leaves the old ones in place.
// Buffers and sampler are reused.
std::expected<void, std::string> WorldRenderer::rebuild_targets() {
    auto targets = create_scene_targets(device_, layouts_, high_quality_, width_, height_, buffers_.post,
                                        buffers_.lights, buffers_.light_grid, shadow_sampler_);
    if (!targets) return std::unexpected(targets.error());
    targets_ = std::move(*targets);
    return {};
}

void WorldRenderer::receive_surface(std::unique_ptr<WindowSurface> surface, const gpu::SurfaceConfiguration& config) {
    // The configuration is only stored, not applied; resize and an outdated acquisition apply it
    // later.
    slot_ = Window{std::move(surface), config};
    if (config.width != width_ || config.height != height_) {
        width_ = std::max(config.width, 1u);
        height_ = std::max(config.height, 1u);
        auto rebuilt = rebuild_targets();
        // Sizes come clamped to the device; what fails here is running out of memory.
        check(rebuilt.has_value(), [&] { return "world scene targets: " + rebuilt.error(); });
    }
}

std::optional<Window> WorldRenderer::release_surface() {
    auto* window = std::get_if<Window>(&slot_);
    if (!window) return std::nullopt;
    Window out = std::move(*window);
    // Moving out does not change which alternative the slot holds, so without this acquire would
    // still find a window there and use its moved-out surface.
    slot_ = Empty{};
    return out;
}

gpu::WorldGpuContext WorldRenderer::gpu_context() const {
    return {device_, queue_, layouts_.frame, layouts_.character_texture, buffers_.frame};
}

void WorldRenderer::install_continent(gpu::ContinentGpu continent) {
    // Taken out first, so that the assignment below does not destroy the old continent on this
    // thread. The character cache is swapped for an empty one at the same time, because its builds
    // belong to the old continent.
    auto old = std::move(continent_);
    CharacterGpuCache old_cache = std::exchange(character_cache_, CharacterGpuCache{});
    continent_ = std::make_unique<gpu::ContinentGpu>(std::move(continent));
    // The GPU layer keeps what submitted work still uses alive on its own, so the old
    // continent's objects and its cached characters can go on any thread.
    if (old) {
        // The cache is cleared by hand inside the callback: the lambda's own copy would otherwise
        // be destroyed only after the freed memory had been given back.
        workers::spawn_continent_drop(std::move(old), [cache = std::move(old_cache)]() mutable {
            cache = {};
            // The old continent was the largest thing the process held; without this the
            // allocator keeps its pages and the process stays at the swap's peak.
            resident::give_back_freed_memory();
        });
    }
}

void WorldRenderer::set_characters(std::span<const character::CharacterDraw> characters) {
    characters_.assign(characters.begin(), characters.end());
}

void WorldRenderer::set_tile_overrides(const camera::CameraState& camera) {
    // The set lives in the continent, so it must be set again after a new one is installed.
    if (!continent_) return;
    continent_->cut_set = camera.cut_set;
}

void WorldRenderer::set_hidden_and_moved_parts(std::span<const std::uint64_t> hidden,
                                               const std::map<std::uint64_t, DVec3>& moved) {
    // Building a set drops duplicate ids; an empty span shows all parts again.
    overrides_.hidden = std::set<std::uint64_t>(hidden.begin(), hidden.end());
    overrides_.moved = moved;
}

void WorldRenderer::set_ground_arcs(std::span<const GroundArc> arcs) { ground_arcs_.assign(arcs.begin(), arcs.end()); }

void WorldRenderer::set_timed_arcs(std::span<const ArcTriangle> triangles) {
    timed_arcs_.assign(triangles.begin(), triangles.end());
}

void WorldRenderer::set_world_triangles(std::span<const WorldTriangle> triangles) {
    world_triangles_.assign(triangles.begin(), triangles.end());
}

void WorldRenderer::resize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    // The interface renderer clamps its own size by the same rule.
    const auto [w, h] = gpu::clamp_to_device(width, height, device_.limits().max_texture_dimension_2d);
    // Compared after clamping, so repeated events, or two oversized requests that clamp to the
    // same size, do not rebuild the targets.
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    // The targets follow the new size even when no surface is held.
    if (auto* window = std::get_if<Window>(&slot_)) {
        window->config.width = w;
        window->config.height = h;
        // A surface that refuses the size gives no image at the next acquisition, and that
        // frame reports it.
        (void)window->surface->configure(device_, window->config);
    }
    auto rebuilt = rebuild_targets();
    check(rebuilt.has_value(), [&] { return "world scene targets: " + rebuilt.error(); });
}

std::variant<WorldRenderer::Acquired, WorldRenderer::Skip, Failed> WorldRenderer::acquire() {
    auto* window = std::get_if<Window>(&slot_);
    // No window is not an error: world_frame reports it as skipped and front_only_frame as false.
    if (!window) return Skip{};
    gpu::SurfaceTexture current = window->surface->acquire();
    switch (current.status) {
        case gpu::SurfaceStatus::success:
        case gpu::SurfaceStatus::suboptimal:
            // Suboptimal still draws; the surface is not reconfigured for it.
            check(current.texture.has_value(), "an acquired surface image comes with its texture");
            return Acquired{FrameTarget::of(*current.texture)};
        case gpu::SurfaceStatus::timeout:
        case gpu::SurfaceStatus::occluded: queue_.submit(std::span<gpu::CommandBuffer>{}); return Skip{};
        // The surface is configured again from the stored configuration, but this frame is given
        // up; the next acquisition tries the renewed surface.
        case gpu::SurfaceStatus::outdated:
            (void)window->surface->configure(device_, window->config);
            queue_.submit(std::span<gpu::CommandBuffer>{});
            return Skip{};
        // The slot keeps its window here; only release_surface or receive_surface changes that.
        case gpu::SurfaceStatus::lost: return Failed{std::string(kSurfaceLost)};
        case gpu::SurfaceStatus::validation_error: return Failed{std::string(kSurfaceValidationFailed)};
    }
    // Every case above returns, so only a status outside those listed gets here.
    fail_invariant("unknown surface status");
}

void WorldRenderer::present() {
    if (auto* window = std::get_if<Window>(&slot_)) window->surface->present();
}

std::expected<void, std::string> WorldRenderer::draw_overlay(Overlay& overlay, std::size_t frame, FramePart part,
                                                             const FrameTarget& target) {
    // Each call has its own encoder, so a failed draw submits nothing, and the people can be drawn
    // between two parts of the same interface frame.
    gpu::CommandEncoder encoder = device_.create_command_encoder({"World item panel"});
    auto drawn = overlay.draw_frame(frame, part, target, encoder);
    if (!drawn) return drawn;
    queue_.submit(encoder.finish());
    return {};
}

FrameOutcome WorldRenderer::world_frame(const CameraView& camera, const RenderOptions& options, Overlay* overlay) {
    auto acquired = acquire();
    if (std::holds_alternative<Skip>(acquired)) return Skipped{};
    if (auto* failed = std::get_if<Failed>(&acquired)) return *failed;
    const FrameTarget target = std::get<Acquired>(acquired).target;
    // A failure from here on leaves the image unpresented; the next acquisition returns it
    // and the post pass overwrites it whole.
    auto report = record_frame(camera, options, target);
    if (!report) return Failed{report.error()};
    if (overlay) {
        overlay->resize(width_, height_);
        for (std::size_t i = 0; i < overlay->frame_count(); ++i) {
            auto drawn = draw_overlay(*overlay, i, FramePart::whole, target);
            if (!drawn) return Failed{drawn.error()};
            // People go on top of their own interface frame but under the next one: frame 0,
            // people 0, frame 1, people 1.
            overlay->draw_people(*this, i, target);
        }
    }
    present();
    return Drawn{*report};
}

std::expected<bool, std::string> WorldRenderer::front_only_frame(Overlay& overlay) {
    // Only a poll gives back the command buffers and staging memory of finished submissions.
    // A world frame's timer polls; a page frame records no world, so without this every
    // page frame's submissions would be kept for as long as the page is shown. A poll that
    // does not wait fails only on a broken device.
    const auto polled = device_.poll(gpu::PollType::poll());
    // The poll stands before the acquisition, so skipped frames also give finished work back.
    check(polled.has_value(), "world renderer: the device poll failed");
    auto acquired = acquire();
    if (std::holds_alternative<Skip>(acquired)) return false;
    if (auto* failed = std::get_if<Failed>(&acquired)) return std::unexpected(failed->reason);
    const FrameTarget target = std::get<Acquired>(acquired).target;
    overlay.resize(width_, height_);
    for (std::size_t i = 0; i < overlay.frame_count(); ++i) {
        // An item panel must cover the people, so such a frame is split: the rest, then the
        // people, then the panel. Without a panel the frame is drawn whole and the people come
        // last.
        if (overlay.has_item_panel(i)) {
            auto drawn = draw_overlay(overlay, i, FramePart::without_item_panel, target);
            if (!drawn) return std::unexpected(drawn.error());
            overlay.draw_people(*this, i, target);
            drawn = draw_overlay(overlay, i, FramePart::item_panel, target);
            if (!drawn) return std::unexpected(drawn.error());
        } else {
            auto drawn = draw_overlay(overlay, i, FramePart::whole, target);
            if (!drawn) return std::unexpected(drawn.error());
            overlay.draw_people(*this, i, target);
        }
    }
    // Reached only when every part was drawn; an error above returns without presenting.
    present();
    return true;
}

}  // namespace qm::world
