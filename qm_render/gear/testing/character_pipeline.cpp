/*
 * Draws one uploaded character record offscreen and reads its pixels back, so that tests can judge
 * buffers and textures by the picture they give. make_character_test_pipeline compiles the shader
 * and builds the layouts and the pipeline. draw_character then binds the instance block as group 0
 * and the record's texture group as group 1, and issues a single indexed draw. A pipeline that
 * can't be built comes back as an error string, while a buffer or target that can't be created
 * fails the running test and gives an empty pixel list.
 */
#include "qm_render/gear/testing/character_pipeline.hpp"

#include <gtest/gtest.h>

#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/lib/upload.hpp"

namespace qm::gear::testing {

// The vertex stage blends four bone matrices by weight and takes the result as the clip position;
// there is no camera matrix, so the bones must carry the whole transform. In the fragment stage
// `expression` selects the colours: 0 rest, 1 blink, 2 talk. An index texture one texel wide is
// what marks direct mode. There, with side 64 and expression 2, texel (3, 5) is fetched from (3,
// 133), as 5 + 2 * 64 = 133.
gpu::ShaderModuleDescriptor character_test_shader() {
    return {"Test character",
            R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 0, std430) readonly buffer Instance {
    vec4 tint;
    float expression;
    float reserved[11];
    mat4 bones[];
} instance;
layout(set = 1, binding = 0) uniform utexture2D skin_texture;
layout(set = 1, binding = 1) uniform texture2D skin_palette;

#ifdef QM_ENTRY_vs_character
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in vec4 hull;
layout(location = 3) in uvec4 bones;
layout(location = 4) in vec4 weights;
layout(location = 5) in uvec4 material;
layout(location = 6) in vec2 uv;
layout(location = 0) out vec2 skin_uv;
void vs_character() {
    mat4 skin = instance.bones[bones.x] * weights.x + instance.bones[bones.y] * weights.y +
                instance.bones[bones.z] * weights.z + instance.bones[bones.w] * weights.w;
    gl_Position = skin * vec4(position, 1.0);
    skin_uv = uv;
}
#endif

#ifdef QM_ENTRY_fs_character
layout(location = 0) in vec2 skin_uv;
layout(location = 0) out vec4 colour;
void fs_character() {
    int row = int(instance.expression);
    ivec2 index_size = textureSize(skin_texture, 0);
    if (index_size.x == 1) {
        // Direct: block `row` of the colours holds that expression's whole picture.
        int side = textureSize(skin_palette, 0).x;
        ivec2 texel = clamp(ivec2(skin_uv * float(side)), ivec2(0), ivec2(side - 1));
        colour = texelFetch(skin_palette, texel + ivec2(0, row * side), 0);
    } else {
        ivec2 texel = clamp(ivec2(skin_uv * vec2(index_size)), ivec2(0), index_size - 1);
        uint index = texelFetch(skin_texture, texel, 0).r;
        colour = texelFetch(skin_palette, ivec2(int(index), row), 0);
    }
}
#endif
)",
            {{"vs_character", gpu::ShaderStage::vertex}, {"fs_character", gpu::ShaderStage::fragment}}};
}

std::expected<CharacterTestPipeline, std::string> make_character_test_pipeline(const gpu::Device& device) {
    auto module = device.create_shader_module(character_test_shader());
    if (!module) return std::unexpected(module.error());
    // Visible to both stages: the vertex stage reads the bones, the fragment stage the expression.
    auto instance_layout = device.create_bind_group_layout(
        {"character instance",
         {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment,
           gpu::BufferBindingLayout{gpu::BufferBindingType::read_only_storage}}}});
    // Handed on in the result, since upload_character_buffers needs a layout of this shape to
    // build the record's group 1.
    auto texture_layout = device.create_bind_group_layout(character_texture_layout_descriptor());
    // The attribute locations 0 to 6 of character_vertex_layout have to agree in number and type
    // with the inputs declared in the shader, including the ones it leaves unread.
    auto pipeline = device.create_render_pipeline(
        {.label = "test character",
         .layout = device.create_pipeline_layout({"test character", {instance_layout, texture_layout}}),
         .vertex = {*module, "vs_character", {character_vertex_layout()}},
         .fragment = gpu::FragmentState{*module, "fs_character", {{gpu::TextureFormat::rgba8unorm_srgb}}}});
    if (!pipeline) return std::unexpected(pipeline.error());
    return CharacterTestPipeline{std::move(instance_layout), std::move(texture_layout), std::move(*pipeline)};
}

std::vector<std::uint8_t> draw_character(const gpu::Device& device, const CharacterTestPipeline& pipeline,
                                         const CharacterGpu& record, std::span<const std::uint8_t> instance,
                                         std::uint32_t side) {
    auto block = gpu::buffer_with_contents(device, "character instance", gpu::BufferUsage::storage, instance);
    EXPECT_TRUE(block.has_value());
    // EXPECT_TRUE records the failure and carries on, so this return is what keeps the empty
    // result from being dereferenced below.
    if (!block) return {};
    auto group = device.create_bind_group({"character instance", pipeline.instance_layout, {{0, gpu::BufferBinding{*block}}}});
    // copy_src is there for the read-back at the end; render_attachment alone would only allow
    // drawing.
    auto target = device.create_texture({.label = "character target",
                                         .size = {side, side, 1},
                                         .format = gpu::TextureFormat::rgba8unorm_srgb,
                                         .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    EXPECT_TRUE(target.has_value());
    if (!target) return {};
    auto encoder = device.create_command_encoder({"character frame"});
    {
        // The pass has a scope of its own, so it is gone before encoder.finish() is called.
        auto pass = encoder.begin_render_pass(
            {.label = "character pass",
             .color_attachments = {{.view = target->create_view(), .clear_value = {0, 0, 1, 1}}}});
        pass.set_pipeline(pipeline.pipeline);
        pass.set_bind_group(0, group);
        pass.set_bind_group(1, record.texture);
        pass.set_vertex_buffer(0, record.vertices);
        // The format has to match the 16-bit indices that the record was uploaded with.
        pass.set_index_buffer(record.indices, gpu::IndexFormat::uint16);
        pass.draw_indexed(record.index_count);
    }
    device.queue().submit(encoder.finish());
    // Read only after the submit, when the draw has been queued ahead of it.
    return gpu::testing::read_texture(device, *target);
}

}  // namespace qm::gear::testing
