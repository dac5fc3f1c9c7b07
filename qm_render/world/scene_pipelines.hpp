#pragma once

// The world pipelines of the ground, the parts, water, the overview and globe, solids and
// ground arcs, made once with the world renderer from the "terrain" and "world" modules.

#include <cstddef>
#include <span>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/world/pipelines.hpp"

namespace qm::world {

struct ScenePipelines {
    gpu::RenderPipeline terrain;
    gpu::RenderPipeline terrain_shadow;
    gpu::RenderPipeline parts;
    gpu::RenderPipeline cover_through_window;
    gpu::RenderPipeline parts_shadow;
    gpu::RenderPipeline water;
    gpu::RenderPipeline ground_arc;
    gpu::RenderPipeline solids;
    gpu::RenderPipeline overview;
    gpu::RenderPipeline globe;
    gpu::RenderPipeline foliage;
    gpu::RenderPipeline foliage_shadow;
    gpu::RenderPipeline grass_and_litter;
    gpu::RenderPipeline far_forest;
    gpu::RenderPipeline foliage_through_window;
};

inline constexpr std::size_t kScenePipelineCount = 15;

// The descriptors of the fifteen, in the order the world renderer makes them.
std::vector<gpu::RenderPipelineDescriptor> scene_pipeline_descriptors(const WorldPipelineLayouts& layouts,
                                                                      const gpu::ShaderModule& terrain,
                                                                      const gpu::ShaderModule& foliage,
                                                                      const gpu::ShaderModule& world);

// The pipelines made from those descriptors, in the same order, put in their places.
ScenePipelines scene_pipelines_of(std::span<const gpu::RenderPipeline> made);

}  // namespace qm::world
