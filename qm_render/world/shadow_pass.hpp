#pragma once

// The depth passes of the key light's cascades: one "shadow" pass per layer of "shadow
// cascades", each cleared to the far depth and, while the light casts shadows, drawn with the
// terrain, the parts and the plants of its tile list (and the characters of its set) from the
// light's side.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/cascades.hpp"
#include "qm_render/world/draw_lists.hpp"
#include "qm_render/world/foliage_draws.hpp"
#include "qm_render/world/pipelines.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/scene_pipelines.hpp"
#include "qm_render/world/scene_prep.hpp"
#include "qm_render/world/targets.hpp"

namespace qm::world {

// The tile records each cascade draws: with the planet zoom the main pass's near tiles for
// every cascade, else the tiles whose boxes (slot origin, the tile's vertical range) meet the
// cascade's volume.
std::vector<std::vector<std::uint32_t>> cascade_tile_lists(const gpu::ContinentGpu& continent,
                                                           const TileTable& slots,
                                                           std::span<const Mat4> light_matrices,
                                                           std::span<const TileDraw> visible,
                                                           bool planet_zoom);

// The characters' share of the shadow passes: the camera distance of each character draw
// entry of the frame, and how one entry is drawn. `begin` sets the "character shadow" pipeline
// and the bones; `draw` records one entry and returns its index count. No distances, no draws.
struct ShadowCharacters {
    std::vector<float> distances;
    std::function<void(gpu::RenderPassEncoder&)> begin;
    std::function<std::uint32_t(gpu::RenderPassEncoder&, std::size_t entry)> draw;
};

// The entries of `distances` that cast into cascade `c`, in entry order.
std::vector<std::size_t> cascade_character_set(const CascadeSplits& splits, std::uint64_t c,
                                               std::span<const float> distances);

struct ShadowPassInputs {
    const gpu::ContinentGpu* continent = nullptr;
    const ScenePipelines* pipelines = nullptr;
    const gpu::BindGroupLayout* cascade_layout = nullptr;  // "shadow cascade"
    const gpu::Buffer* cascade_index = nullptr;
    std::span<const std::vector<std::uint32_t>> tiles;  // per cascade
    std::span<const std::vector<FoliageDraw>> foliage;  // per cascade; may be shorter
    std::span<const MovingPartDraw> moving;
    const gpu::Buffer* instances = nullptr;  // the frame's instance records
    CascadeSplits splits;
    const ShadowCharacters* characters = nullptr;
    float shadow_strength = 0.0f;
    bool hide_objects = false;
};

// One "shadow" pass per cascade layer, in cascade order; each takes the next timer section.
void record_shadow_passes(
    const gpu::Device& device, const gpu::CommandEncoder& encoder, const SceneTargets& targets,
    const std::function<std::optional<gpu::RenderPassTimestampWrites>()>& stamps,
    const ShadowPassInputs& in, FrameCounters& counters);

}  // namespace qm::world
