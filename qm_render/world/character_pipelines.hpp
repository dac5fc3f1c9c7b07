#pragma once

// The three ways a character is drawn, each one pipeline over the "character" module: lit in
// the main pass, into the shadow cascades, and as the outline that darkens what lies behind
// its rim.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/world/pipelines.hpp"

namespace qm::world {

enum class CharacterPipelineKind : std::uint8_t {
    lit = 0,      // "character"
    shadow = 1,   // "character shadow"
    outline = 2,  // "character outline"
};

// The world shader text followed by the character piece.
gpu::ShaderModuleDescriptor character_module();

// The kind's descriptor, with its own "character" pipeline layout over the frame, the kind's
// group 1, "character bones" and "character texture".
gpu::RenderPipelineDescriptor character_pipeline_descriptor(const gpu::Device& device, const WorldLayouts& layouts,
                                                            const gpu::ShaderModule& module,
                                                            CharacterPipelineKind kind,
                                                            gpu::TextureFormat colour_format, std::uint32_t samples);

std::expected<gpu::RenderPipeline, std::string> create_character_pipelines(const gpu::Device& device,
                                                                           const WorldLayouts& layouts,
                                                                           const gpu::ShaderModule& module,
                                                                           CharacterPipelineKind kind,
                                                                           gpu::TextureFormat colour_format,
                                                                           std::uint32_t samples);

struct CharacterPipelines {
    gpu::RenderPipeline lit;
    gpu::RenderPipeline shadow;
    gpu::RenderPipeline outline;
};

// The descriptors of the world renderer's three, lit, shadow and outline: the scene colour
// format and its four samples.
std::vector<gpu::RenderPipelineDescriptor> world_character_pipeline_descriptors(const gpu::Device& device,
                                                                                const WorldLayouts& layouts,
                                                                                const gpu::ShaderModule& module);

}  // namespace qm::world
