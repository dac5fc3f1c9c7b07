#pragma once

// The frame's main scene pass. The "scene" pass draws the lit world into the four-sample
// targets, resolving into the scene colour: terrain, far tiles' overview ground,
// the globe in the planet zoom, static then moving parts, ground arcs, solids, and water
// blended over everything.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "qm_render/camera/camera.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/character_draws.hpp"
#include "qm_render/world/draw_lists.hpp"
#include "qm_render/world/far_forest.hpp"
#include "qm_render/world/foliage_draws.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/scene_pipelines.hpp"
#include "qm_render/world/scene_prep.hpp"
#include "qm_render/world/targets.hpp"

namespace qm::world {

struct TerrainDraw {
    bool drawn = false;
    std::uint32_t index_count = 0;
};
// One tile's ground: its coarse list of this frame's level when it has indices, else the full
// list. A tile without terrain draws nothing.
TerrainDraw draw_terrain_tile(gpu::RenderPassEncoder& pass, const gpu::TileGpu& tile, std::uint32_t index);

// A run of a tile's shown "parts" indices, drawn plainly or through the see-through window.
struct PartsRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool window = false;
    friend bool operator==(const PartsRun&, const PartsRun&) = default;
};
// The runs of a tile's shown static parts when the camera cuts some of them away: each cut
// part through the window, the parts between them plainly (no empty plain runs).
std::vector<PartsRun> window_runs(const formats::ClientTile& client, const gpu::PartSwitching* switching,
                                  TileKey key, const std::set<camera::CutKey>& cut);

// Whether the cut-away set names a part of this tile.
bool cuts_part_of(const std::set<camera::CutKey>& cut, TileKey key);

// One batch of trees, grass or litter: the mesh its key names, the batch's instances from
// `instance_buffer`. The caller sets the pipeline.
void draw_foliage_batch(gpu::RenderPassEncoder& pass, const gpu::ContinentResources& resources, const FoliageDraw& batch,
                        const gpu::Buffer& instance_buffer);

struct MainPassInputs {
    const gpu::ContinentGpu* continent = nullptr;  // none: the pass only clears
    const ScenePipelines* pipelines = nullptr;
    std::span<const TileDraw> visible;
    std::span<const MovingPartDraw> moving;
    std::optional<std::pair<gpu::Buffer, std::uint32_t>> ground_arcs;  // buffer and vertex count
    std::optional<std::pair<gpu::Buffer, std::uint32_t>> solids;
    std::span<const FarDraw> far_forest;
    std::span<const FoliageDraw> foliage;
    const gpu::Buffer* instances = nullptr;  // the frame's instance records
    CharacterDrawInputs characters;
    bool window_open = false;
    bool planet_zoom = false;
    bool hide_objects = false;
};

void record_main_pass(const gpu::CommandEncoder& encoder, const SceneTargets& targets, const Vec3& fog,
                      const std::optional<gpu::RenderPassTimestampWrites>& stamps, const MainPassInputs& in,
                      FrameCounters& counters);

}  // namespace qm::world
