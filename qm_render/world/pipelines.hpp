#pragma once

// The fixed GPU objects of the world picture: the six bind group layouts, the three pipeline
// layouts, the vertex layouts, the per-frame buffers, the "shadow" comparison sampler and the
// world pipelines. Every state of a world pipeline follows from two facts: whether it has a
// fragment entry (main pass) or not (shadow pass), and whether it is blended.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/gpu/texture.hpp"

namespace qm::world {

// Colour and depth formats and the sample count of the main pass.
inline constexpr gpu::TextureFormat kSceneColourFormat = gpu::TextureFormat::rgba8unorm_srgb;
inline constexpr gpu::TextureFormat kDepthFormat = gpu::TextureFormat::depth32float;
inline constexpr std::uint32_t kSceneSamples = 4;

struct WorldLayouts {
    gpu::BindGroupLayout frame;
    gpu::BindGroupLayout shadow_cascade;
    gpu::BindGroupLayout main_pass;  // starts at binding 1: binding 0 of group 1 is the shadow passes'
    gpu::BindGroupLayout post;
    gpu::BindGroupLayout character_bones;
    gpu::BindGroupLayout character_texture;
};

WorldLayouts create_world_layouts(const gpu::Device& device);

struct WorldPipelineLayouts {
    gpu::PipelineLayout main;    // "frame", "main pass"
    gpu::PipelineLayout shadow;  // "frame", "shadow cascade"
    gpu::PipelineLayout post;    // "post"
};

WorldPipelineLayouts create_world_pipeline_layouts(const gpu::Device& device, const WorldLayouts& layouts);

enum class VertexKind : std::uint8_t {
    terrain,     // TerrainVertex, 28 bytes
    foliage,     // FoliageVertex, 32 bytes
    instance,    // Instance, 40 bytes, stepped per instance
    small,       // SmallVertex, 16 bytes
    far,         // FarVertex, 20 bytes
    part,        // PartVertex, 36 bytes
    water,       // WaterVertex, 28 bytes
    coloured,    // ColouredVertex, 28 bytes
    overview,    // OverviewVertex, 24 bytes
};

gpu::VertexBufferLayout vertex_layout(VertexKind kind);

struct WorldPipelineDesc {
    std::vector<gpu::VertexBufferLayout> buffers;
    std::string label;
    gpu::ShaderModule module;
    std::string vertex_entry;
    std::optional<std::string> fragment_entry;  // none for a shadow pipeline
    bool blended = false;
};

// The whole descriptor of a world pipeline: a main-pass pipeline when it has a fragment entry
// (four samples, reversed depth, one sRGB colour target), else a shadow pipeline (one sample,
// ordinary depth with a bias, no colour target).
gpu::RenderPipelineDescriptor world_pipeline_descriptor(const WorldPipelineLayouts& layouts,
                                                        const WorldPipelineDesc& desc);

std::expected<gpu::RenderPipeline, std::string> create_world_pipeline(const gpu::Device& device,
                                                                      const WorldPipelineLayouts& layouts,
                                                                      const WorldPipelineDesc& desc);

// The full-screen post pipeline drawing into the output format.
gpu::RenderPipelineDescriptor post_pipeline_descriptor(const WorldPipelineLayouts& layouts,
                                                       const gpu::ShaderModule& module,
                                                       gpu::TextureFormat output_format);

inline constexpr std::uint64_t kLightsBytes = 32'768;
inline constexpr std::uint64_t kLightGridBytes = 18'432;
inline constexpr std::uint64_t kInstancesBytes = 1'048'576;
inline constexpr std::uint64_t kCharacterBonesBytes = 65'536;

struct WorldBuffers {
    gpu::Buffer frame;
    gpu::Buffer cascade_index;
    gpu::Buffer post;
    gpu::Buffer lights;
    gpu::Buffer light_grid;
    gpu::Buffer instances;
    gpu::Buffer character_bones;
    gpu::BindGroup character_bones_group;
};

// The buffers, the "character bones" bind group, and the cascade index block written once.
std::expected<WorldBuffers, std::string> create_world_buffers(const gpu::Device& device,
                                                              const WorldLayouts& layouts);

// Clamp to edge, linear filtering, comparison less-or-equal.
gpu::Sampler create_shadow_sampler(const gpu::Device& device);

}  // namespace qm::world
