// test-labels: world_frame gpu
#include "qm_render/world/pipelines.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/world/shader_text.hpp"
#include "qm_render/world/targets.hpp"

namespace qm::world {
namespace {

// Entry points over the world shader text: terrain-like vertices placed by their tile slot,
// drawn lit in the main pass and as depth into a cascade.
constexpr std::string_view kPiece = R"(
#ifdef QM_ENTRY_vs_main
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 0) out vec3 rel;
void vs_main() {
    rel = bend(position + frame.tiles[gl_InstanceIndex].xyz);
    gl_Position = vec4(rel.xy, 0.5 + 0.0 * normal.x, 1.0);
}
#endif
#ifdef QM_ENTRY_vs_shadow
layout(location = 0) in vec3 position;
void vs_shadow() {
    gl_Position = frame.cascades[cascade.x] * vec4(position, 1.0);
}
#endif
#ifdef QM_ENTRY_fs_main
layout(location = 0) in vec3 rel;
layout(location = 0) out vec4 colour;
void fs_main() {
    float lit = texture(sampler2DArrayShadow(shadow_map, shadow_sampler), vec4(0.5, 0.5, 0.0, 0.5));
    colour = vec4(texelFetch(palette, ivec2(0, 0), 0).rgb * lit + lights[0].rgb * float(light_grid[0]), 0.5);
}
#endif
)";

class WorldPipelines : public gpu::testing::GpuTest {};

// Each case sets three inputs (fragment entry, blend flag and, through them, the vertex entry) and
// lists what the descriptor has to hold for them. The shadow case is recognised by its missing
// fragment entry alone; no separate flag says that a pipeline draws into a cascade.
TEST_F(WorldPipelines, DescriptorsFollowFromTheFragmentEntryAndTheBlendFlag) {
    const WorldLayouts layouts = create_world_layouts(device());
    const WorldPipelineLayouts pipeline_layouts = create_world_pipeline_layouts(device(), layouts);
    // kPiece uses frame, cascade, lights and the shadow map without declaring them, so the world
    // text has to come first in the string. The guards in kPiece keep the entries apart, since
    // vs_main and fs_main both declare `rel`, once as an output and once as an input.
    auto module = device().create_shader_module({"pipeline check", world_shader_text() + std::string(kPiece),
                                                 {{"vs_main", gpu::ShaderStage::vertex},
                                                  {"vs_shadow", gpu::ShaderStage::vertex},
                                                  {"fs_main", gpu::ShaderStage::fragment}}});
    // The rest of the test dereferences the module, so a failed compile has to end the test here
    // with the shader error.
    ASSERT_TRUE(module.has_value()) << module.error();
    // The members name, fragment and blended go into the pipeline description; the others are the
    // expected state.
    struct Case {
        const char* name;
        std::optional<std::string> fragment;
        bool blended;
        gpu::CompareFunction compare;
        bool depth_write;
        std::uint32_t samples;
        bool blend;
        std::int32_t bias;
        float slope;
    };
    // The main pass keeps the greater depth, so nearer surfaces have larger values there, while a
    // cascade keeps the smaller one. Blended surfaces are still tested against depth but leave it
    // unwritten, so that they do not hide what is drawn after them. Only the shadow case carries a
    // depth bias and draws with one sample.
    const Case cases[] = {
        {"main pass", "fs_main", false, gpu::CompareFunction::greater_equal, true, 4, false, 0, 0.0f},
        {"blended", "fs_main", true, gpu::CompareFunction::greater_equal, false, 4, true, 0, 0.0f},
        {"shadow", std::nullopt, false, gpu::CompareFunction::less_equal, true, 1, false, 2, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vertex entry follows the fragment entry: with no fragment stage the description
        // takes vs_shadow, which writes a position and no varyings.
        const WorldPipelineDesc desc{{vertex_layout(VertexKind::terrain)},
                                     c.name,
                                     *module,
                                     c.fragment ? "vs_main" : "vs_shadow",
                                     c.fragment,
                                     c.blended};
        const gpu::RenderPipelineDescriptor d = world_pipeline_descriptor(pipeline_layouts, desc);
        // The two layouts are told apart by their state, which shows which one the descriptor
        // took.
        EXPECT_EQ(d.layout.state(), (c.fragment ? pipeline_layouts.main : pipeline_layouts.shadow).state());
        EXPECT_EQ(d.primitive.front_face, gpu::FrontFace::cw);
        EXPECT_EQ(d.primitive.cull_mode, gpu::CullMode::none);
        // The checks below reach through the optional, so an absent depth state has to stop the
        // test.
        ASSERT_TRUE(d.depth_stencil.has_value());
        EXPECT_EQ(d.depth_stencil->format, gpu::TextureFormat::depth32float);
        EXPECT_EQ(d.depth_stencil->depth_compare, c.compare);
        EXPECT_EQ(d.depth_stencil->depth_write_enabled, c.depth_write);
        EXPECT_EQ(d.depth_stencil->depth_bias, c.bias);
        EXPECT_EQ(d.depth_stencil->depth_bias_slope_scale, c.slope);
        // depth32float has no stencil plane, so both masks are expected to be zero.
        EXPECT_EQ(d.depth_stencil->stencil_read_mask, 0u);
        EXPECT_EQ(d.depth_stencil->stencil_write_mask, 0u);
        EXPECT_EQ(d.multisample.count, c.samples);
        EXPECT_EQ(d.fragment.has_value(), c.fragment.has_value());
        // The shadow case has no colour target to look at; its check ends with the missing
        // fragment state above.
        if (d.fragment) {
            ASSERT_EQ(d.fragment->targets.size(), 1u);
            EXPECT_EQ(d.fragment->targets[0].format, gpu::TextureFormat::rgba8unorm_srgb);
            EXPECT_EQ(d.fragment->targets[0].blend.has_value(), c.blend);
        }
        // Comparing fields does not show that the device takes the combination, so each
        // description is also made into a real pipeline, including its match with the shader's
        // inputs.
        auto pipeline = create_world_pipeline(device(), pipeline_layouts, desc);
        EXPECT_TRUE(pipeline.has_value()) << pipeline.error();
    }
}

// A main-pass and a shadow pipeline made from the layouts bind and draw with the bind groups
// the scene targets and the continent make over them.
TEST_F(WorldPipelines, MainAndShadowPipelinesDrawWithTheirLayouts) {
    const WorldLayouts layouts = create_world_layouts(device());
    const WorldPipelineLayouts pipeline_layouts = create_world_pipeline_layouts(device(), layouts);
    // The same three entries serve both pipelines below: main pairs vs_main with fs_main, and
    // shadow uses vs_shadow alone.
    auto module = device().create_shader_module({"pipeline check", world_shader_text() + std::string(kPiece),
                                                 {{"vs_main", gpu::ShaderStage::vertex},
                                                  {"vs_shadow", gpu::ShaderStage::vertex},
                                                  {"fs_main", gpu::ShaderStage::fragment}}});
    ASSERT_TRUE(module.has_value()) << module.error();
    auto main = create_world_pipeline(device(), pipeline_layouts,
                                      {{vertex_layout(VertexKind::terrain)}, "check", *module, "vs_main", "fs_main", false});
    auto shadow = create_world_pipeline(device(), pipeline_layouts,
                                        {{vertex_layout(VertexKind::terrain)}, "check shadow", *module, "vs_shadow",
                                         std::nullopt, false});
    ASSERT_TRUE(main.has_value()) << main.error();
    ASSERT_TRUE(shadow.has_value()) << shadow.error();
    // These buffers back every group used below: post, lights and light grid go into the scene
    // targets, the frame block and the cascade index into the groups made by hand.
    auto buffers = create_world_buffers(device(), layouts);
    ASSERT_TRUE(buffers.has_value()) << buffers.error();
    const gpu::Sampler sampler = create_shadow_sampler(device());
    // The targets bring the colour, sample and depth textures, one view for each cascade layer,
    // and the main pass's own bind group, all made over the same layouts as the pipelines.
    auto targets = create_scene_targets(device(), layouts, false, 64, 64, buffers->post, buffers->lights,
                                        buffers->light_grid, sampler);
    ASSERT_TRUE(targets.has_value()) << targets.error();

    // The continent's "frame" group, with one texel of each texture.
    const auto texture = [&](const char* label, gpu::TextureFormat format) {
        // The lambda returns a value, so it checks with EXPECT: an ASSERT expands to a plain
        // return and compiles only in a function returning void.
        auto t = device().create_texture({.label = label, .size = {1, 1, 1}, .format = format,
                                          .usage = gpu::TextureUsage::texture_binding});
        EXPECT_TRUE(t.has_value());
        return *t;
    };
    const gpu::Texture palette = texture("palette", gpu::TextureFormat::rgba8unorm_srgb);
    const gpu::Texture layers = texture("layers", gpu::TextureFormat::r8uint);
    // The layer textures have a single layer, so the view names the array dimension outright.
    const gpu::TextureViewDescriptor array{.dimension = gpu::TextureViewDimension::d2_array};
    auto sizes = device().create_buffer({"object sizes", 16, gpu::BufferUsage::storage});
    ASSERT_TRUE(sizes.has_value());
    // Bindings 2, 3 and 5 all view the one `layers` texture. Its contents do not matter here; the
    // group only has to fit the layout with the right kinds of resource.
    const gpu::BindGroup frame = device().create_bind_group({"frame",
                                                             layouts.frame,
                                                             {{0, gpu::BufferBinding{buffers->frame}},
                                                              {1, palette.create_view()},
                                                              {2, layers.create_view(array)},
                                                              {3, layers.create_view(array)},
                                                              {4, gpu::BufferBinding{*sizes}},
                                                              {5, layers.create_view(array)}}});
    // The binding covers 16 bytes from offset 0. The draw loop moves this window with a dynamic
    // offset, so one group serves all the cascades.
    const gpu::BindGroup cascade = device().create_bind_group(
        {"shadow cascade", layouts.shadow_cascade, {{0, gpu::BufferBinding{buffers->cascade_index, 0, 16}}}});
    // Four floats a vertex, of which the fourth is filler. The corners (-1, -1), (3, -1) and (-1,
    // 3) make one triangle that covers the whole clip square from -1 to 1.
    const float triangle[] = {-1, -1, 0, 0, 3, -1, 0, 0, -1, 3, 0, 0};
    auto vertices = device().create_buffer({"check vertices", 28 * 3, gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
    ASSERT_TRUE(vertices.has_value());
    // The vector starts as zeros, so the 16 bytes after each position, where the normal and the
    // other terrain attributes lie, stay zero.
    std::vector<std::byte> bytes(28 * 3);
    // Copies three floats into each 28-byte vertex: vertex 1 takes floats 4 to 6, which are 3, -1
    // and 0, to byte 28.
    for (int v = 0; v < 3; ++v) std::memcpy(bytes.data() + 28 * v, triangle + 4 * v, 12);
    queue().write_buffer(*vertices, 0, bytes);

    auto encoder = device().create_command_encoder({"pipeline check"});
    for (std::uint32_t c = 0; c < targets->cascade_layers.size(); ++c) {
        // The clear depth of 1 is the farthest value under the shadow pipeline's less_equal test,
        // so the first surface drawn can pass.
        auto pass = encoder.begin_render_pass(
            {.label = "shadow",
             .depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{
                 .view = targets->cascade_layers[c].view, .depth_clear_value = 1.0f}});
        pass.set_pipeline(*shadow);
        pass.set_bind_group(0, frame);
        // The cascade indices lie 256 bytes apart, the usual alignment for dynamic uniform
        // offsets: cascade 2 reads bytes 512 to 527.
        const std::uint32_t offset = 256 * c;
        pass.set_bind_group(1, cascade, std::span(&offset, 1));
        pass.set_vertex_buffer(0, *vertices);
        pass.draw(3);
    }
    {
        // The braces end the pass before the encoder is finished. The main pipeline draws with
        // four samples, so the pass renders into the sample texture and resolves into the colour
        // texture.
        auto pass = encoder.begin_render_pass(
            {.label = "scene",
             .color_attachments = {{.view = targets->samples.view, .resolve_target = targets->colour.view}},
             .depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{.view = targets->depth.view}});
        pass.set_pipeline(*main);
        pass.set_bind_group(0, frame);
        pass.set_bind_group(1, targets->main_pass);
        pass.set_vertex_buffer(0, *vertices);
        pass.draw(3);
    }
    queue().submit(encoder.finish());
    // No pixels are compared. The test asks that both kinds of pass can be recorded, submitted and
    // completed within ten seconds.
    ASSERT_TRUE(device().poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value());
}

// The strides are written out here as numbers, so a change to a vertex struct has to be repeated
// in this table on purpose.
TEST(VertexLayouts, AttributesLieInsideTheirStrideInOrder) {
    const std::pair<VertexKind, std::uint64_t> kinds[] = {
        {VertexKind::terrain, 28}, {VertexKind::foliage, 32}, {VertexKind::instance, 40},
        {VertexKind::small, 16},   {VertexKind::far, 20},     {VertexKind::part, 36},
        {VertexKind::water, 28},   {VertexKind::coloured, 28}, {VertexKind::overview, 24},
    };
    for (const auto& [kind, stride] : kinds) {
        SCOPED_TRACE(stride);
        const gpu::VertexBufferLayout layout = vertex_layout(kind);
        EXPECT_EQ(layout.array_stride, stride);
        // Instance records advance once per instance, and all the other kinds once per vertex.
        EXPECT_EQ(layout.step_mode == gpu::VertexStepMode::instance, kind == VertexKind::instance);
        std::uint64_t end = 0;
        for (const auto& a : layout.attributes) {
            // Each attribute has to begin where the one before it ended, starting at 0, which
            // checks both the order and the absence of gaps.
            EXPECT_EQ(a.offset, end) << "packed without gaps";
            end = a.offset + gpu::vertex_format_size(a.format);
        }
        // Only the tail may be unused: the attributes may end before the stride, but not past it.
        EXPECT_LE(end, stride);
    }
}

}  // namespace
}  // namespace qm::world
