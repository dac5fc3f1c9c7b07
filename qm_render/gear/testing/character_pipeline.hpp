#pragma once

// Test support: a pipeline that draws a character GPU record the way the character pipelines
// read it (the 36-byte vertices, the instance block's expression and bone matrices, the index
// texture and the colours in both modes), unlit, into an offscreen sRGB target.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qm_render/gear/upload.hpp"
#include "qm_render/gpu/gpu.hpp"

namespace qm::gear::testing {

// Group 0 the instance block (read-only storage), group 1 the "character texture" layout.
gpu::ShaderModuleDescriptor character_test_shader();

struct CharacterTestPipeline {
    gpu::BindGroupLayout instance_layout;
    gpu::BindGroupLayout texture_layout;
    gpu::RenderPipeline pipeline;
};

std::expected<CharacterTestPipeline, std::string> make_character_test_pipeline(const gpu::Device& device);

// Draws the record with `instance` (one block of character::write_instance) into a side x side
// target cleared to blue; gives its pixels, RGBA rows top to bottom.
std::vector<std::uint8_t> draw_character(const gpu::Device& device, const CharacterTestPipeline& pipeline,
                                         const CharacterGpu& record, std::span<const std::uint8_t> instance,
                                         std::uint32_t side);

}  // namespace qm::gear::testing
