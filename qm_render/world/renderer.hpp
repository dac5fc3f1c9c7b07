#pragma once

// The world renderer: runs on the interface renderer's device and queue, borrows the window
// surface while a world is live, and records one world picture a walk frame (uploads, shadow
// cascades, the multisampled main pass and the post pass) in one submission.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qm_render/camera/camera.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/pack_loader.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/pipeline_cache.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/gpu_timer/gpu_timer.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/cell_plants.hpp"
#include "qm_render/world/character_cache.hpp"
#include "qm_render/world/character_pipelines.hpp"
#include "qm_render/world/character_poses.hpp"
#include "qm_render/world/figures_state.hpp"
#include "qm_render/world/frame_inputs.hpp"
#include "qm_render/world/frame_target.hpp"
#include "qm_render/world/light.hpp"
#include "qm_render/world/local_lights.hpp"
#include "qm_render/world/overlay.hpp"
#include "qm_render/world/pipelines.hpp"
#include "qm_render/world/preset.hpp"
#include "qm_render/world/render_options.hpp"
#include "qm_render/world/scene_pipelines.hpp"
#include "qm_render/world/scene_prep.hpp"
#include "qm_render/world/surface_slot.hpp"
#include "qm_render/world/targets.hpp"
#include "qm_render/world/uniforms.hpp"

namespace qm::world {

inline constexpr std::string_view kSurfaceLost = "the surface was lost";
inline constexpr std::string_view kSurfaceValidationFailed = "surface validation failed";

// Where the making of the world's pipelines went, in milliseconds: the whole construction,
// and the shader compile and the driver's pipeline creation within it, each summed over the
// threads that did it (one after another, the two add up to nearly the whole).
struct PipelineTimes {
    double pipelines_ms = 0.0;
    double shader_ms = 0.0;
    double driver_ms = 0.0;
};

// A few threads: the nineteen pipelines are a handful of long driver compiles, and the walk's
// continent loader builds the ground on other cores meanwhile.
inline constexpr unsigned kWorldBuildWorkers = 4;

// How the world's shaders and pipelines are made.
struct WorldBuild {
    // Threads, the calling one among them; 1 makes everything one after another on it.
    unsigned workers = kWorldBuildWorkers;
    // The driver's cache the pipelines are made through; none without.
    const gpu::PipelineCache* cache = nullptr;
    // The world's entry points compiled when the program was built; the rest are compiled here.
    std::span<const gpu::PrebuiltEntry> prebuilt = {};
};

// The work of a frame, each counter filled by the phase that does that work.
struct FrameCounters {
    std::uint32_t main_draws = 0;
    std::uint64_t main_triangles = 0;
    std::uint32_t post_draws = 0;
    std::uint64_t terrain_triangles = 0;
    std::uint32_t parts_draws = 0;
    std::uint64_t parts_triangles = 0;
    std::uint32_t far_forest_draws = 0;
    std::uint64_t far_forest_triangles = 0;
    std::uint64_t plant_triangles = 0;
    std::uint64_t character_triangles = 0;
    std::uint32_t solids_triangles = 0;
    std::uint32_t shadow_draws = 0;
    std::uint64_t shadow_triangles = 0;
    std::uint32_t parts_shadow_draws = 0;
    std::uint64_t parts_shadow_triangles = 0;
    std::uint32_t character_shadow_draws = 0;
    std::uint64_t character_shadow_triangles = 0;
    std::array<std::uint32_t, 3> parts_by_level{};  // switched parts shown at levels 0 to 2
    std::uint32_t tiles_built = 0;                  // by the scene mesh build this frame
    float scene_build_ms = 0.0f;
    PlantCounters plants;  // instances and cells of the draw lists
    std::uint32_t far_cell_draws = 0;
    std::uint64_t far_forest_bytes = 0;  // of the cells drawn far
    float slowest_far_build_ms = 0.0f;
    CharacterCounters characters;
    friend bool operator==(const FrameCounters&, const FrameCounters&) = default;
};

struct GpuBytes {
    std::uint64_t resident = 0;  // scene targets, continent and cached characters
    std::uint64_t texels = 0;
    std::uint64_t buffer_bytes_b = 0;
    std::uint64_t buffer_bytes_a = 0;
    friend bool operator==(const GpuBytes&, const GpuBytes&) = default;
};

struct FrameReport {
    std::optional<float> gpu_total_ms;  // of the latest collected GPU timing
    std::optional<float> gpu_span_ms;
    FrameCounters counters;
    GpuBytes bytes;
    std::array<float, gpu_timer::kSections> section_ms{};
    std::uint32_t builds_taken = 0;
    // One trace line per character build that failed this frame; a failed build is never asked
    // for again, so each is told once.
    std::vector<std::string> build_failures;
    float cpu_ms = 0.0f;  // of record_frame
    // What the frame writes to the GPU's buffers each time: its instance records (plants,
    // litter and the characters' bones) and its uniform blocks (frame, post, lights and grid).
    std::uint64_t instance_bytes = 0;
    std::uint64_t uniform_bytes = 0;
};

struct Skipped {};
struct Drawn {
    FrameReport report;
};
struct Failed {
    std::string reason;
};
using FrameOutcome = std::variant<Skipped, Drawn, Failed>;

// The camera-relative corner (x, z) of the 16 x 16 light grid of 32 m cells round the camera.
std::array<float, 2> light_grid_origin(const DVec3& eye);

// The uniform blocks of one frame as the recorder writes them.
struct FrameBlocks {
    FrameView view;
    std::vector<Mat4> cascades;
    std::vector<std::uint8_t> frame;  // the "frame" block, 15,952 bytes
    std::vector<std::uint8_t> post;   // the "post" block, 1,552 bytes
};

class WorldRenderer {
public:
    WorldRenderer(WorldRenderer&&) = default;
    WorldRenderer& operator=(WorldRenderer&&) = default;

    const gpu::Device& device() const { return device_; }
    const gpu::Queue& queue() const { return queue_; }
    gpu::TextureFormat output_format() const { return output_format_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    bool high_quality() const { return high_quality_; }
    const SceneTargets& targets() const { return targets_; }
    const WorldLayouts& layouts() const { return layouts_; }
    const WorldPipelineLayouts& pipeline_layouts() const { return pipeline_layouts_; }
    const WorldBuffers& buffers() const { return buffers_; }
    const gpu::Sampler& shadow_sampler() const { return shadow_sampler_; }
    const gpu::RenderPipeline& post_pipeline() const { return post_pipeline_; }
    const ScenePipelines& scene_pipelines() const { return scene_pipelines_; }
    // What the continent build shares with the renderer: device, queue, the "frame" and
    // "character texture" layouts and the "frame" uniform buffer.
    gpu::WorldGpuContext gpu_context() const;
    const std::optional<gpu_timer::GpuTimer>& timer() const { return timer_; }
    std::optional<std::uint64_t> last_timed_frame() const { return last_timed_frame_; }

    const SurfaceSlot& surface_slot() const { return slot_; }
    // The interface renderer lends its surface: any surface held before is dropped; a size
    // different from the output size becomes the output size and rebuilds the targets.
    void receive_surface(std::unique_ptr<WindowSurface> surface, const gpu::SurfaceConfiguration& config);
    // Gives the surface and its configuration back and leaves the slot empty.
    std::optional<Window> release_surface();

    // Each replaces its list whole with a copy of the given entries.
    void set_ground_arcs(std::span<const GroundArc> arcs);
    void set_timed_arcs(std::span<const ArcTriangle> triangles);
    void set_world_triangles(std::span<const WorldTriangle> triangles);
    const std::vector<GroundArc>& ground_arcs() const { return ground_arcs_; }
    const std::vector<ArcTriangle>& timed_arcs() const { return timed_arcs_; }
    const std::vector<WorldTriangle>& world_triangles() const { return world_triangles_; }
    // The frame's characters, replaced whole; no field is read here.
    void set_characters(std::span<const character::CharacterDraw> characters);
    const std::vector<character::CharacterDraw>& characters() const { return characters_; }
    // The loaded continent's geared builds; emptied with each new continent.
    const CharacterGpuCache& character_cache() const { return character_cache_; }
    const std::optional<CharacterPipelines>& character_pipelines() const { return character_pipelines_; }
    // The milliseconds its shaders and pipelines took to make, once: later calls give zeros,
    // since a continent after the first finds them made.
    PipelineTimes take_pipeline_times() { return std::exchange(pipeline_times_, PipelineTimes{}); }
    // The shadow-and-light group (group 1 of the character shader) of the present targets.
    const gpu::BindGroup& shadow_and_light() const { return targets_.main_pass; }

    // The character pack loader's slot, handed over by the shell when it makes the world
    // renderer; the people figures poll it until it delivers or closes.
    void receive_people_packs(character::PackSlot slot) { people_packs_ = std::move(slot); }
    character::PackSlot& people_packs() { return people_packs_; }
    const character::PackSlot& people_packs() const { return people_packs_; }
    // The people figures' state: none until the first frame with figures after the packs came.
    std::optional<FiguresState>& figures() { return figures_; }
    const std::optional<FiguresState>& figures() const { return figures_; }

    // The loaded continent, none until one is installed. Installing the next one releases the
    // old one on a short-lived thread, so the main thread does not wait for its objects.
    void install_continent(gpu::ContinentGpu continent);
    const gpu::ContinentGpu* continent() const { return continent_.get(); }
    gpu::ContinentGpu* continent() { return continent_.get(); }
    // The walk's kicks for this frame: starts the kick period at `tick` (`rate` ticks a second),
    // rebuilds the walk's own kicks at its own walker's tick (the kick tick when `walkers` has
    // none for it) and keeps the list, the walkers' ticks and the litter clock for the frame.
    // Nothing while no continent is loaded.
    void update_kicks(std::uint32_t tick, std::uint32_t rate, const std::map<std::uint64_t, std::uint32_t>& walkers,
                      std::span<const kicks::WalkKick> list, std::uint64_t own_id,
                      std::optional<gpu::LitterClock> litter_clock = std::nullopt);
    // The camera's cut-away set for the main pass; nothing while no continent is loaded.
    void set_tile_overrides(const camera::CameraState& camera);
    // The walk's hidden part ids and moved part positions, replaced whole.
    void set_hidden_and_moved_parts(std::span<const std::uint64_t> hidden, const std::map<std::uint64_t, DVec3>& moved);
    const PartOverrides& part_overrides() const { return overrides_; }

    // The viewer's sliders and readout shown by the post pass; hidden and off at the start.
    void set_sliders(const ViewerSliders& sliders) { sliders_ = sliders; }
    void set_readout(const Readout& readout) { readout_ = readout; }

    // Ignores a zero side; clamps to the device's largest 2-D texture; on a new size
    // reconfigures a lent surface and rebuilds the targets.
    void resize(std::uint32_t width, std::uint32_t height);

    // Draws one part of an interface frame into the target in its own submission.
    std::expected<void, std::string> draw_overlay(Overlay& overlay, std::size_t frame, FramePart part,
                                                  const FrameTarget& target);

    // Acquire, record, draw the overlay, present.
    FrameOutcome world_frame(const CameraView& camera, const RenderOptions& options, Overlay* overlay);
    // Interface frames into the window without a world picture: presented (true) or skipped.
    std::expected<bool, std::string> front_only_frame(Overlay& overlay);
    // The frame's view, light and uniform blocks for a camera and options at the renderer's
    // present sizes.
    FrameBlocks frame_blocks(const CameraView& camera, const RenderOptions& options) const;
    // Records and submits the world picture into any target of the output size.
    std::expected<FrameReport, std::string> record_frame(const CameraView& camera, const RenderOptions& options,
                                                         const FrameTarget& target);

private:
    friend std::expected<WorldRenderer, std::string> create_world_pipelines(const gpu::Device&, const gpu::Queue&,
                                                                            gpu::TextureFormat, std::uint32_t,
                                                                            std::uint32_t, bool, const WorldBuild&);
    WorldRenderer(gpu::Device device, gpu::Queue queue, gpu::TextureFormat format, std::uint32_t width,
                  std::uint32_t height, bool high_quality, WorldLayouts layouts, WorldPipelineLayouts pipeline_layouts,
                  ScenePipelines scene_pipelines, gpu::RenderPipeline post_pipeline, WorldBuffers buffers,
                  gpu::Sampler shadow_sampler, SceneTargets targets, std::optional<gpu_timer::GpuTimer> timer);

    // What the continent adds to the frame block.
    struct SceneUniforms {
        const TileTable* tiles = nullptr;
        UnderWater water;
        const LightFrame* lights = nullptr;  // the glows
        Vec4 window{};
    };
    FrameBlocks pack_blocks(const CameraView& camera, const RenderOptions& options, const SceneUniforms& scene) const;

    struct Acquired {
        FrameTarget target;
    };
    struct Skip {};
    std::variant<Acquired, Skip, Failed> acquire();
    std::expected<void, std::string> rebuild_targets();
    // Finished builds in, cache bound kept, the frame's GPU byte totals.
    void take_character_builds(gpu::ContinentGpu& continent, const RenderPreset& preset, FrameReport& report);
    void present();

    gpu::Device device_;
    gpu::Queue queue_;
    SurfaceSlot slot_;
    gpu::TextureFormat output_format_;
    std::uint32_t width_ = 1;
    std::uint32_t height_ = 1;
    bool high_quality_ = false;
    WorldLayouts layouts_;
    WorldPipelineLayouts pipeline_layouts_;
    ScenePipelines scene_pipelines_;
    gpu::RenderPipeline post_pipeline_;
    WorldBuffers buffers_;
    gpu::Sampler shadow_sampler_;
    SceneTargets targets_;
    std::optional<gpu_timer::GpuTimer> timer_;
    std::optional<std::uint64_t> last_timed_frame_;
    std::vector<GroundArc> ground_arcs_;
    std::vector<ArcTriangle> timed_arcs_;
    std::vector<WorldTriangle> world_triangles_;
    ViewerSliders sliders_;
    Readout readout_;
    std::unique_ptr<gpu::ContinentGpu> continent_;
    PartOverrides overrides_;
    std::vector<character::CharacterDraw> characters_;
    CharacterGpuCache character_cache_;
    std::optional<CharacterPipelines> character_pipelines_;
    PipelineTimes pipeline_times_;
    character::PackSlot people_packs_;
    std::optional<FiguresState> figures_;
};

// Every fixed object of the world picture on the given device: layouts, shader modules,
// pipelines, buffers, the "shadow" sampler, the scene targets of that size and, when the
// device has timestamp queries, the GPU timer. Width and height arrive at least 1. Fails with
// the GPU layer's text.
// The shader modules are compiled and the pipelines made side by side, each pipeline as soon
// as its modules are compiled; all are finished before the buffers and targets are made.
std::expected<WorldRenderer, std::string> create_world_pipelines(const gpu::Device& device, const gpu::Queue& queue,
                                                                 gpu::TextureFormat output_format, std::uint32_t width,
                                                                 std::uint32_t height, bool high_quality,
                                                                 const WorldBuild& build = {});

// The world renderer of an interface renderer's device, surface format and size (a zero side
// becomes 1), with an empty surface slot.
std::expected<WorldRenderer, std::string> create_world_renderer(const gpu::Device& device,
                                                                gpu::TextureFormat surface_format, std::uint32_t width,
                                                                std::uint32_t height, bool high_quality,
                                                                const WorldBuild& build = {});

}  // namespace qm::world
