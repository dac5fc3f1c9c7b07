// The frame recorder: one world picture in the order of its phases, one command encoder and
// one submission. Without a loaded continent the frame is the cleared scene under the post
// pass's sky.

#include <chrono>
#include <span>

#include "qm_core/result.hpp"
#include "qm_render/world/arcs.hpp"
#include "qm_render/world/cascades.hpp"
#include "qm_render/world/character_draws.hpp"
#include "qm_render/world/draw_lists.hpp"
#include "qm_render/world/main_pass.hpp"
#include "qm_render/world/light.hpp"
#include "qm_render/world/local_lights.hpp"
#include "qm_render/world/post_pass.hpp"
#include "qm_render/world/preset.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/shadow_pass.hpp"

namespace qm::world {

namespace {

// Joins whole seconds and leftover nanoseconds in double and narrows to float only at the end. For
// 1 s and 500,000,000 ns this is (1 + 0.5) * 1000, or 1500 ms.
float milliseconds_since(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return static_cast<float>((static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9) *
                              1000.0);
}

// Gives one render pass its begin and end timestamp slots. Without a timer, or when begin_section
// hands out no pair, the result is empty and the pass is recorded untimed. Each call asks for a
// new section, so call it once per pass.
std::optional<gpu::RenderPassTimestampWrites> section_stamps(std::optional<gpu_timer::GpuTimer>& timer) {
    if (!timer) return std::nullopt;
    const auto pair = timer->begin_section();
    if (!pair) return std::nullopt;
    return gpu::RenderPassTimestampWrites{timer->query_set(), pair->begin, pair->end};
}

// The first place of the continent's planet, the grass tint and the window border code
// come from the loaded continent.
void continent_inputs(const gpu::ContinentGpu* continent, UniformInputs& inputs) {
    // Returning here leaves the placement, tint and border at the defaults of UniformInputs; each
    // of the three also keeps its default when its own list is empty.
    if (!continent || !continent->resources) return;
    const scene::Scene& scene = continent->scene;
    if (scene.planet && !scene.planet->places.empty()) inputs.placement = scene.planet->places.front();
    const auto& tufts = scene.library.tufts;
    if (!tufts.empty() && !tufts.front().tuft_bytes_first.empty())
        inputs.grass_tint = tufts.front().tuft_bytes_first.front();
    // The renderer's chosen border is the first shared texture.
    constexpr std::uint32_t kBorder = 0;
    // The code packs a layer and a remainder by 4, offset by 1 so that layer 0 gives 1 and not 0.
    // With shared_first_layer 5 and kBorder 0 it is 1 + 4 * 5 + 0, or 21.
    if (kBorder < scene.library.textures.size())
        inputs.window_border = static_cast<float>(1 + 4 * (continent->resources->shared_first_layer + kBorder) + kBorder % 4);
}

// Uploads the vertices into a new buffer and returns it with the vertex count for the draw. An
// empty list gives no buffer at all, so callers must handle the empty result.
std::optional<std::pair<gpu::Buffer, std::uint32_t>> coloured_buffer(const gpu::Device& device, const char* label,
                                                                     const std::vector<ColouredVertex>& vertices) {
    if (vertices.empty()) return std::nullopt;
    auto buffer = device.create_buffer_init({label, std::as_bytes(std::span(vertices)), gpu::BufferUsage::vertex});
    // The message is built inside a lambda so that error() is read only when the creation failed.
    check(buffer.has_value(), [&] { return std::string(label) + ": " + buffer.error(); });
    return std::pair{*buffer, static_cast<std::uint32_t>(vertices.size())};
}

}  // namespace

// Packs with an empty SceneUniforms, so no tiles or local lights are included. The placement, tint
// and border still come from the loaded continent, because pack_blocks reads that itself.
FrameBlocks WorldRenderer::frame_blocks(const CameraView& camera, const RenderOptions& options) const {
    return pack_blocks(camera, options, {});
}

// Computes the view first, because the cascades are fitted with its aspect and light direction,
// then gathers everything into one UniformInputs from which both the frame and the post block are
// packed. It writes no GPU buffer; record_frame uploads the result.
FrameBlocks WorldRenderer::pack_blocks(const CameraView& camera, const RenderOptions& options,
                                       const SceneUniforms& scene) const {
    const RenderPreset preset = render_preset(options);
    FrameBlocks blocks;
    blocks.view = frame_view(camera, options, targets_.internal_width, targets_.internal_height);
    // The matrices keep the order of the fits. record_frame later picks each cascade's tiles with
    // these same matrices, so the uniforms and the shadow tile lists agree.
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
    continent_inputs(continent_.get(), inputs);
    // The pointer is null when no continent is drawn, and the tile list then stays empty.
    if (scene.tiles) inputs.tiles.assign(scene.tiles->begin(), scene.tiles->end());
    inputs.window = scene.window;
    inputs.water = scene.water.water;
    inputs.water_deep = scene.water.deep;
    inputs.water_shallow = scene.water.shallow;
    if (scene.lights) {
        inputs.glows = scene.lights->glows;
        inputs.glow_spheres = scene.lights->glow_spheres;
    }
    blocks.frame = pack_frame(inputs, options, preset);
    blocks.post = pack_post(inputs, options, preset);
    return blocks;
}

// Takes finished character builds into the cache, then evicts, then counts bytes. Evicting after
// the intake applies the entry limit to the sets that have just arrived, and counting last leaves
// evicted sets out of the totals.
void WorldRenderer::take_character_builds(gpu::ContinentGpu& continent, const RenderPreset& preset,
                                          FrameReport& report) {
    // The cache works with the continent's frame number, which record_frame has already raised for
    // this frame. It is set before the intake and the eviction so that both see the current value.
    character_cache_.frame = continent.frame_count;
    const CacheBounds bounds = cache_bounds(!preset.standard);
    const std::vector<character::Body> no_bodies;
    // The empty list is a named local so that the reference can bind to either list without a
    // copy.
    const std::vector<character::Body>& bodies = continent.scene.bodies ? *continent.scene.bodies : no_bodies;
    const BuildUpload upload = [&](const gear::CharacterMesh& mesh) {
        return gear::upload_character_buffers(device_, queue_, layouts_.character_texture, mesh,
                                              character_cache_.texture_switch);
    };
    // A failed build is asked again later; meanwhile the character keeps what it showed.
    const Intake intake = character_cache_.take_builds(continent.build_link.results, bounds.builds_per_frame, bodies,
                                                       upload, std::chrono::steady_clock::now());
    character_cache_.evict(bounds.entries);
    report.builds_taken = intake.taken;
    report.build_failures = intake.failures;
    const CharacterByteTotals totals = byte_totals(character_cache_, continent.default_bodies,
                                                   continent.resources->texture_bytes, targets_.estimated_bytes);
    // Replaces the whole byte record, including the resident figure that record_frame set from the
    // targets alone.
    report.bytes = {totals.resident, totals.texels, totals.buffer_bytes_b, totals.buffer_bytes_a};
}

// Prepares everything on the CPU first: draw lists, lights and characters, then the uniform blocks
// that depend on them. After the uploads it records the far forest gather, the shadow, main and
// post passes, and submits. The error return comes from a failed target rebuild, before anything
// of the frame is recorded.
std::expected<FrameReport, std::string> WorldRenderer::record_frame(const CameraView& camera,
                                                                    const RenderOptions& options,
                                                                    const FrameTarget& target) {
    const auto start = std::chrono::steady_clock::now();
    // A pipeline's colour format is fixed when it is made, so the post pipeline cannot draw into a
    // target of another format.
    check(target.format == output_format_, "a world frame's target has the renderer's output format");
    FrameReport report;

    if (timer_) timer_->collect();

    // Targets are rebuilt only when the quality changes. The member is set first because
    // rebuild_targets takes no argument, and put back on failure so that the next frame with the
    // same options sees the difference and tries again.
    if (options.high_quality != high_quality_) {
        const bool before = high_quality_;
        high_quality_ = options.high_quality;
        auto rebuilt = rebuild_targets();
        if (!rebuilt) {
            high_quality_ = before;
            return std::unexpected(rebuilt.error());
        }
    }
    const RenderPreset preset = render_preset(options);
    // Null also when a continent is present but has no resources, so the steps below need to test
    // only this pointer.
    gpu::ContinentGpu* continent = continent_ && continent_->resources ? continent_.get() : nullptr;
    report.bytes.resident = targets_.estimated_bytes;
    report.builds_taken = 0;
    if (continent) {
        // Raised before the builds are taken, because the character cache copies this number.
        ++continent->frame_count;
        take_character_builds(*continent, preset, report);
    }

    // The view decides what the draw lists take; the frame block then carries what they found.
    const FrameView view = frame_view(camera, options, targets_.internal_width, targets_.internal_height);
    DrawListsOut lists;
    std::vector<MovingPartDraw> moving;
    UnderWater water;
    if (continent) {
        const CascadeSplits splits = cascade_splits(preset);
        build_draw_lists(*continent, device_, camera.eye, options, preset, view.frustum,
                         std::span(splits.far.data(), splits.count), lists);
        report.counters.tiles_built = lists.scene_build.tiles_built;
        report.counters.scene_build_ms = lists.scene_build.scene_build_ms;
        report.counters.plants = lists.plants;
        report.counters.far_cell_draws = lists.far.cell_draws;
        report.counters.far_forest_bytes = lists.far.bytes;
        report.counters.slowest_far_build_ms = lists.far.slowest_build_ms;
        // Needs the visible list and the tiles that build_draw_lists has just filled, as do the
        // part switching and the lights further down.
        moving = moving_parts_list(*continent, lists.visible, overrides_, options.hide_objects, lists.tiles);
        switch_parts(*continent, lists.tiles, options, queue_, report.counters.parts_by_level);
        water = under_water(continent->scene, camera.eye, options.season);
    }
    // Runs without a continent too, with a null scene and no tiles, because the grid is uploaded
    // every frame. Its origin comes from the same eye and function as the one in the frame block;
    // if the two differed, the shader would look up lights in the wrong cells.
    const LightFrame lights =
        frame_lights(continent ? &continent->scene : nullptr, lists.tiles, light_grid_origin(camera.eye));
    CharacterFrame characters;
    if (continent && continent->scene.bodies) {
        // The bones are bound as one storage buffer, so the device's largest storage binding is
        // passed along as their limit.
        const CharacterViewInputs character_view{.camera = camera.eye,
                                                 .frustum = view.frustum,
                                                 .view_proj = view.matrix,
                                                 .fov_y = camera.fov_y,
                                                 .near = camera.near,
                                                 .animation_seconds = options.animation_seconds,
                                                 .full_detail = options.characters_at_lod0,
                                                 .bone_bytes_limit = device_.limits().max_storage_buffer_binding_size};
        characters = prepare_characters(character_cache_, characters_, *continent, character_view,
                                        report.counters.characters);
        // A bind group keeps referring to the buffer it was made with. When write_growing returns
        // true the group is made again over the current buffer; otherwise the passes would go on
        // reading the old one.
        if (write_growing(device_, buffers_.character_bones, std::as_bytes(std::span(characters.bones)))) {
            buffers_.character_bones_group = device_.create_bind_group(
                {"character bones", layouts_.character_bones, {{0, gpu::BufferBinding{buffers_.character_bones}}}});
        }
    }
    // Packed only now because the block carries the tiles, water, glows and character window found
    // above. The view inside it is computed from the same camera, options and target size as the
    // one used for culling.
    const FrameBlocks blocks =
        pack_blocks(camera, options, {continent ? &lists.tiles : nullptr, water, &lights, characters.window});
    // Queue writes take effect before a command buffer submitted after them, so the passes
    // recorded below read this frame's values.
    queue_.write_buffer(buffers_.frame, 0, std::as_bytes(std::span(blocks.frame)));
    // The lights only when there are any; the grid whole every frame.
    if (!lights.lights.empty()) queue_.write_buffer(buffers_.lights, 0, lights.lights);
    queue_.write_buffer(buffers_.light_grid, 0, std::as_bytes(std::span(lights.grid)));
    queue_.write_buffer(buffers_.post, 0, std::as_bytes(std::span(blocks.post)));
    // The frame's instance records; the buffer grows to hold them and is written only when
    // there are any.
    write_growing(device_, buffers_.instances, lists.instance_bytes);
    report.instance_bytes = lists.instance_bytes.size() + characters.bones.size();
    report.uniform_bytes = blocks.frame.size() + lights.lights.size() + sizeof(lights.grid) + blocks.post.size();

    // The pointers lead to the renderer's own buffers, pipelines and cache, so none of these may
    // be replaced before record_main_pass returns. The instance and bone buffers have already
    // grown by this point.
    MainPassInputs main{.continent = continent,
                        .pipelines = &scene_pipelines_,
                        .visible = lists.visible,
                        .moving = moving,
                        .foliage = lists.main_draws,
                        .instances = &buffers_.instances,
                        .characters = {.pipelines = character_pipelines_ ? &*character_pipelines_ : nullptr,
                                       .bones = &buffers_.character_bones_group,
                                       .cache = &character_cache_,
                                       .defaults = continent ? &continent->default_bodies : nullptr,
                                       .entries = characters.entries},
                        .window_open = characters.window[2] > 0.0f,
                        .planet_zoom = options.planet_zoom,
                        .hide_objects = options.hide_objects};
    if (continent) {
        // Both buffers are made anew each frame, because their vertices are computed from the
        // current eye position. An empty vertex list leaves the field without a buffer.
        main.ground_arcs = coloured_buffer(device_, "ground arcs", ground_arc_vertices(ground_arcs_, timed_arcs_, camera.eye));
        main.solids = coloured_buffer(device_, "solids", solid_vertices(world_triangles_, camera.eye, options.high_quality));
    }

    gpu::CommandEncoder encoder = device_.create_command_encoder({"world frame"});
    // Each tile's picked far forest slots, gathered before any pass reads them.
    std::vector<FarDraw> far_draws;
    if (continent) gather_far_forest(device_, encoder, continent->tiles, lists.far_picks, far_draws);
    // Assigned after the gather, so that the main pass gets the filled list.
    main.far_forest = far_draws;
    // The characters cast into each cascade whose band holds their distance.
    ShadowCharacters shadow_characters;
    // One distance per entry in the same order, because the draw callback uses the index it is
    // given to find the entry.
    for (const CharacterEntry& entry : characters.entries) shadow_characters.distances.push_back(entry.distance);
    // The callbacks capture locals by reference and must not outlive this call. They are handed on
    // only when there is a continent and at least one character entry, which lets draw use the
    // continent without a test.
    shadow_characters.begin = [&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(character_pipelines_->shadow);
        pass.set_bind_group(2, buffers_.character_bones_group);
    };
    // Draws entry i with its mesh set, starting at its own first bone slot, and returns the index
    // count to the shadow pass.
    shadow_characters.draw = [&](gpu::RenderPassEncoder& pass, std::size_t i) {
        const CharacterEntry& entry = characters.entries[i];
        const gear::CharacterGpu& set = character_set(character_cache_, continent->default_bodies, entry);
        draw_character(pass, set, entry.first_slot);
        return set.index_count;
    };
    // No continent, no shadow pass.
    if (continent) {
        const std::vector<std::vector<std::uint32_t>> cascade_lists =
            cascade_tile_lists(*continent, lists.tiles, blocks.cascades, lists.visible, options.planet_zoom);
        const ShadowPassInputs shadows{.continent = continent,
                                       .pipelines = &scene_pipelines_,
                                       .cascade_layout = &layouts_.shadow_cascade,
                                       .cascade_index = &buffers_.cascade_index,
                                       .tiles = cascade_lists,
                                       .foliage = lists.cascade_draws,
                                       .moving = moving,
                                       .instances = &buffers_.instances,
                                       .splits = cascade_splits(preset),
                                       .characters = characters.entries.empty() ? nullptr : &shadow_characters,
                                       .shadow_strength = blocks.view.light.shadow_strength,
                                       .hide_objects = options.hide_objects};
        // The stamps are passed as a callable so that the shadow code can ask for a separate pair
        // for each pass it records; the main and post passes below take one pair each.
        record_shadow_passes(device_, encoder, targets_, [&] { return section_stamps(timer_); }, shadows,
                             report.counters);
    }
    // Recorded after the shadow passes, whose maps it reads, and before the post pass, which turns
    // the scene into the final picture. Both run without a continent as well.
    record_main_pass(encoder, targets_, blocks.view.light.fog_colour, section_stamps(timer_), main, report.counters);
    record_post_pass(encoder, post_pipeline_, targets_.post, target, section_stamps(timer_), report.counters);
    // Has to follow the last timed pass and come before finish, since only timestamps already
    // written can be resolved.
    if (timer_) timer_->resolve(encoder);
    queue_.submit(encoder.finish());

    if (timer_) {
        // Started after the submit, because a buffer being mapped for reading cannot be used by a
        // command buffer that is submitted.
        last_timed_frame_ = timer_->start_readback();
        report.gpu_total_ms = timer_->latest_total_ms();
        report.gpu_span_ms = timer_->latest_span_ms();
        report.section_ms = timer_->latest_section_ms();
    }
    // Covers everything since the top of the function, including a target rebuild, tile building
    // and the submit itself.
    report.cpu_ms = milliseconds_since(start);
    return report;
}

}  // namespace qm::world
