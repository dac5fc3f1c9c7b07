// test-labels: gpu
#include "qm_render/gpu/pipeline.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/test_shaders.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

// Side of the square targets. at() uses it as the row length, so it fits only pixels read back
// from 64 by 64 textures.
constexpr std::uint32_t kSize = 64;

struct Pixel {
    std::uint8_t r, g, b, a;
};

// Rows are tightly packed from the top, four bytes a pixel: (4, 59) is pixel 59 * 64 + 4 = 3780,
// so its red byte is at 15120. The range is not checked here, so the tests assert the size of the
// picture before they call it.
Pixel at(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * kSize + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

// SetUp() makes what the draws share: shader module, tint bind group and vertex buffer. Winding
// and culling stay out of it and come in through pipeline(), so one test can draw the same three
// corners under several primitive states with draw().
class TrianglePipeline : public GpuTest {
protected:
    void SetUp() override {
        // The base set-up comes first because device() and queue() are used from here on.
        GpuTest::SetUp();
        auto module = device().create_shader_module(testing::triangle_shader());
        // A failed ASSERT returns from SetUp() and gtest then skips the test body, so the
        // optionals below are never read empty by a test.
        ASSERT_TRUE(module.has_value()) << module.error();
        module_ = *module;
        layout_ = device().create_bind_group_layout(
            {"tint", {{0, ShaderStage::fragment, BufferBindingLayout{BufferBindingType::uniform}}}});
        // Sixteen bytes are the four floats of the colour. copy_dst is there for the write_buffer
        // call that fills it.
        auto tint = device().create_buffer({"tint", 16, BufferUsage::uniform | BufferUsage::copy_dst});
        ASSERT_TRUE(tint.has_value());
        // The channels are 0 or 1 on purpose: sRGB encoding maps 0 to 0 and 1 to 255 exactly, so
        // the tests can compare bytes without a tolerance even though the target is an sRGB
        // format.
        const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        queue().write_buffer(*tint, 0, std::as_bytes(std::span(colour)));
        group_ = device().create_bind_group({"tint", *layout_, {{0, BufferBinding{*tint}}}});
        // Counter-clockwise in WebGPU's y-up clip space: the lower left half of the target.
        const float corners[6] = {-1, -1, 1, -1, -1, 1};
        // Three corners of two floats, 24 bytes. The stride of 8 in pipeline() has to match this
        // packing.
        auto vertices = device().create_buffer({"triangle", sizeof corners, BufferUsage::vertex | BufferUsage::copy_dst});
        ASSERT_TRUE(vertices.has_value());
        queue().write_buffer(*vertices, 0, std::as_bytes(std::span(corners)));
        vertices_ = *vertices;
    }

    // Hands the error back instead of asserting, as ASSERT macros work only in functions that
    // return void; the test asserts and prints it. The colour format here must stay equal to that
    // of the target made in draw(), since a pipeline is built for one set of attachment formats.
    std::expected<RenderPipeline, std::string> pipeline(FrontFace front, CullMode cull) {
        return device().create_render_pipeline(
            {.label = "triangle",
             .layout = device().create_pipeline_layout({"triangle", {*layout_}}),
             .vertex = {*module_, "vs_triangle", {{8, VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}}}}},
             .primitive = {.front_face = front, .cull_mode = cull},
             .fragment = FragmentState{*module_, "fs_triangle", {{TextureFormat::rgba8unorm_srgb}}}});
    }

    // Clears a fresh target to blue, draws the three vertices and reads the picture back. Blue has
    // no red and the tint has no blue, so either channel alone tells a drawn pixel from an
    // untouched one.
    std::vector<std::uint8_t> draw(const RenderPipeline& pipeline) {
        auto target = device().create_texture({.label = "offscreen target",
                                               .size = {kSize, kSize, 1},
                                               .format = TextureFormat::rgba8unorm_srgb,
                                               .usage = TextureUsage::render_attachment | TextureUsage::copy_src});
        // EXPECT rather than ASSERT, because this function returns a value.
        EXPECT_TRUE(target.has_value());
        auto encoder = device().create_command_encoder({"triangle frame"});
        {
            // The block ends the life of the pass before encoder.finish() is called below.
            auto pass = encoder.begin_render_pass(
                {.label = "triangle pass",
                 .color_attachments = {{.view = target->create_view(), .clear_value = {0, 0, 1, 1}}}});
            pass.set_pipeline(pipeline);
            // Slot 0 is the only group in the pipeline layout built by pipeline().
            pass.set_bind_group(0, *group_);
            pass.set_vertex_buffer(0, *vertices_);
            pass.draw(3);
        }
        queue().submit(encoder.finish());
        return testing::read_texture(device(), *target);
    }

    // Optional because they are filled by SetUp() and not by a constructor.
    std::optional<ShaderModule> module_;
    std::optional<BindGroupLayout> layout_;
    std::optional<BindGroup> group_;
    std::optional<Buffer> vertices_;
};

// The cases pin down the y direction and the winding together. Were clip space y-down, the same
// corners would run clockwise, and each of the last three cases would give the opposite result.
TEST_F(TrianglePipeline, DrawsWithWebGpuClipSpaceAndWinding) {
    struct Case {
        const char* name;
        FrontFace front;
        CullMode cull;
        bool drawn;
    };
    // The first case shows that the geometry lands where expected whatever its winding. In the
    // last one clockwise is the front, so the counter-clockwise triangle shows its back and is
    // culled.
    const Case cases[] = {
        {"no culling", FrontFace::ccw, CullMode::none, true},
        {"counter-clockwise front kept", FrontFace::ccw, CullMode::back, true},
        {"counter-clockwise front culled", FrontFace::ccw, CullMode::front, false},
        {"clockwise front, back culled", FrontFace::cw, CullMode::back, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Winding and culling are fixed when a pipeline is created, so each case needs its own.
        auto p = pipeline(c.front, c.cull);
        ASSERT_TRUE(p.has_value()) << p.error();
        auto pixels = draw(*p);
        // Guards the unchecked indexing in at(). A failure here ends the whole test, not just this
        // case.
        ASSERT_EQ(pixels.size(), kSize * kSize * 4);
        // y up: the triangle covers the bottom left of the picture, whose rows come last.
        const Pixel inside = at(pixels, 4, 59);
        // In clip space the covered half is x + y < 0, which in picture coordinates means the row
        // is greater than the column. Pixel (4, 59) has its centre at clip (-0.86, -0.86), well
        // inside; (59, 4) is its mirror at (0.86, 0.86), well outside.
        const Pixel outside = at(pixels, 59, 4);
        EXPECT_EQ(outside.r, 0);
        EXPECT_EQ(outside.b, 255);
        // When the triangle is culled the pass still clears, so the inside pixel must show the
        // blue clear colour and not merely lack red.
        if (c.drawn) {
            EXPECT_EQ(inside.r, 255);
            EXPECT_EQ(inside.b, 0);
        } else {
            EXPECT_EQ(inside.r, 0);
            EXPECT_EQ(inside.b, 255);
        }
        // Either side of the diagonal x + y = 63.
        EXPECT_EQ(at(pixels, 30, 36).r, c.drawn ? 255 : 0);
        // Column 36 is greater than row 30, so this pixel keeps the clear colour in every case,
        // drawn or culled.
        EXPECT_EQ(at(pixels, 36, 30).r, 0);
        // Holds for culled cases too: the clear colour and the tint both have an alpha of 1.
        EXPECT_EQ(inside.a, 255);
    }
}

// Breaks one statement of a working shader and checks that the error leads back to it by label,
// entry point and line.
TEST_F(GpuTest, ShaderErrorsNameTheLabelEntryAndLine) {
    ShaderModuleDescriptor broken = testing::triangle_shader();
    broken.label = "Broken tint";
    const std::string marker = "colour = tint.colour;";
    // If the marker is no longer in the shader text, find() gives npos and replace() throws, so
    // the test fails here instead of compiling an unbroken shader. The replacement has no line
    // break, which keeps the line numbers below it unchanged.
    broken.glsl.replace(broken.glsl.find(marker), marker.size(), "colour = tint.missing;");
    auto module = device().create_shader_module(broken);
    ASSERT_FALSE(module.has_value());
    // The fragment body sits on line 16 of the embedded text.
    EXPECT_NE(module.error().find("shader \"Broken tint\" fragment entry fs_triangle, line 16:"), std::string::npos)
        << module.error();
    // The unknown member's name must survive into the message too, not just the place of the
    // error.
    EXPECT_NE(module.error().find("missing"), std::string::npos) << module.error();
}

// Creates the same shader text twice under different labels. The first creation must compile both
// entry points and the second must reuse both; if the label were part of the cache key, the counts
// would be 4 compiled and 0 reused.
TEST_F(GpuTest, CompiledShadersAreCachedByText) {
    // Only differences are compared, so whatever the device's counters held before the test does
    // not matter.
    const ShaderCacheStats before = shader_cache_stats(device());
    ASSERT_TRUE(device().create_shader_module(testing::triangle_shader()).has_value());
    ShaderModuleDescriptor same = testing::triangle_shader();
    same.label = "Same text, other label";
    ASSERT_TRUE(device().create_shader_module(same).has_value());
    const ShaderCacheStats after = shader_cache_stats(device());
    EXPECT_EQ(after.compiled - before.compiled, 2u);  // two entry points, once each
    EXPECT_EQ(after.reused - before.reused, 2u);
}

TEST(ShaderSource, EntryDefinitionsFollowTheVersionLine) {
    const std::string text = "// header\n#version 450\nvoid fs_a() {}\n";
    EXPECT_EQ(entry_point_source(text, ShaderStage::fragment, "fs_a"),
              "// header\n#version 450\n#define QM_FRAGMENT 1\n#define QM_ENTRY_fs_a 1\n#define fs_a main\n#line 3\n"
              "void fs_a() {}\n");
}

// An uploaded picture is sampled in a later pass: the layer moves it from copy to read.
TEST_F(GpuTest, SampledTextureReachesTheFragmentShader) {
    // Needs both usages: copy_dst for the upload and texture_binding for the sampling.
    auto picture = device().create_texture({.label = "picture",
                                            .size = {2, 2, 1},
                                            .format = TextureFormat::rgba8unorm,
                                            .usage = TextureUsage::texture_binding | TextureUsage::copy_dst});
    ASSERT_TRUE(picture.has_value());
    // Top row red then green, bottom row blue then white. The four colours differ, so a flipped or
    // transposed picture fails the checks below.
    const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    queue().write_texture({.texture = *picture}, std::as_bytes(std::span(texels)), {}, {2, 2, 1});
    auto module = device().create_shader_module(testing::sampled_quad_shader());
    ASSERT_TRUE(module.has_value()) << module.error();
    auto layout = device().create_bind_group_layout(
        {"picture", {{0, ShaderStage::fragment, TextureBindingLayout{}}, {1, ShaderStage::fragment, SamplerBindingLayout{}}}});
    auto sampler = device().create_sampler({.label = "nearest"});
    // The binding numbers 0 and 1 must agree with those in the layout above, texture first and
    // sampler second.
    auto group = device().create_bind_group({"picture", layout, {{0, picture->create_view()}, {1, sampler}}});
    // No vertex buffer layouts: vs_quad has to produce its six vertices on its own, and draw(6)
    // below binds no buffer. The fragment format must match the quad target.
    auto p = device().create_render_pipeline(
        {.label = "quad",
         .layout = device().create_pipeline_layout({"quad", {layout}}),
         .vertex = {*module, "vs_quad", {}},
         .fragment = FragmentState{*module, "fs_quad", {{TextureFormat::rgba8unorm}}}});
    ASSERT_TRUE(p.has_value()) << p.error();
    auto target = device().create_texture({.label = "quad target",
                                           .size = {kSize, kSize, 1},
                                           .format = TextureFormat::rgba8unorm,
                                           .usage = TextureUsage::render_attachment | TextureUsage::copy_src});
    auto encoder = device().create_command_encoder({"quad"});
    {
        auto pass = encoder.begin_render_pass({.label = "quad", .color_attachments = {{.view = target->create_view()}}});
        pass.set_pipeline(*p);
        pass.set_bind_group(0, group);
        pass.draw(6);
    }
    queue().submit(encoder.finish());
    auto pixels = testing::read_texture(device(), *target);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4);
    // Texel rows run top to bottom, like the picture's rows.
    EXPECT_EQ(at(pixels, 8, 8).r, 255);
    // Each texel covers 32 by 32 pixels of the target. Column 56 falls in the second texel column
    // and row 8 in the first texel row, which is green.
    EXPECT_EQ(at(pixels, 56, 8).g, 255);
    EXPECT_EQ(at(pixels, 8, 56).b, 255);
    // White is checked by red and green together; neither the red nor the green texel has both.
    EXPECT_EQ(at(pixels, 56, 56).r, 255);
    EXPECT_EQ(at(pixels, 56, 56).g, 255);
}

// A depth target is drawn, then read through a comparison sampler that asks for linear
// filtering, which the driver cannot do on depth: the layer samples nearest instead.
TEST_F(GpuTest, DepthIsComparedThroughASampler) {
    // First an attachment, so that the pass can clear it, then a sampled texture, hence the two
    // usages.
    auto depth = device().create_texture({.label = "depth",
                                          .size = {kSize, kSize, 1},
                                          .format = TextureFormat::depth32float,
                                          .usage = TextureUsage::render_attachment | TextureUsage::texture_binding});
    auto target = device().create_texture({.label = "compare target",
                                           .size = {kSize, kSize, 1},
                                           .format = TextureFormat::rgba8unorm,
                                           .usage = TextureUsage::render_attachment | TextureUsage::copy_src});
    ASSERT_TRUE(depth && target);
    auto module = device().create_shader_module(testing::depth_compare_shader());
    ASSERT_TRUE(module.has_value()) << module.error();
    auto layout = device().create_bind_group_layout(
        {"depth", {{0, ShaderStage::fragment, TextureBindingLayout{TextureSampleType::depth}},
                   {1, ShaderStage::fragment, SamplerBindingLayout{SamplerBindingType::comparison}}}});
    // greater_equal passes when the reference value is at least the stored depth. The comparison
    // yields 1 for a pass, which the checks read as 255 in the red channel.
    auto sampler = device().create_sampler({.label = "shadow",
                                            .mag_filter = FilterMode::linear,
                                            .min_filter = FilterMode::linear,
                                            .compare = CompareFunction::greater_equal});
    auto group = device().create_bind_group({"depth", layout, {{0, depth->create_view()}, {1, sampler}}});
    auto p = device().create_render_pipeline(
        {.label = "compare",
         .layout = device().create_pipeline_layout({"compare", {layout}}),
         .vertex = {*module, "vs_full", {}},
         .fragment = FragmentState{*module, "fs_compare", {{TextureFormat::rgba8unorm}}}});
    ASSERT_TRUE(p.has_value()) << p.error();

    // Both passes go into one encoder on purpose: the depth texture has to change from attachment
    // to readable layout between them, inside a single command buffer.
    auto encoder = device().create_command_encoder({"depth then compare"});
    {
        // No draw is needed here. The clear alone gives the depth texture the same 0.25
        // everywhere.
        auto pass = encoder.begin_render_pass(
            {.label = "depth clear",
             .depth_stencil_attachment = RenderPassDepthStencilAttachment{.view = depth->create_view(),
                                                                          .depth_clear_value = 0.25f}});
    }
    {
        auto pass = encoder.begin_render_pass({.label = "compare", .color_attachments = {{.view = target->create_view()}}});
        pass.set_pipeline(*p);
        pass.set_bind_group(0, group);
        // Three vertices with no buffer bound; vs_full must place them over the pixels checked
        // below.
        pass.draw(3);
    }
    queue().submit(encoder.finish());
    auto pixels = testing::read_texture(device(), *target);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4);
    EXPECT_EQ(at(pixels, 10, 10).r, 255);  // 0.5 >= 0.25
    EXPECT_EQ(at(pixels, 50, 40).r, 255);
}

// The world pass's tools together: a four-sample target resolved into a single-sampled one,
// instanced indexed draws from a first instance, an unsigned texture array read by texel
// loads, and a uniform block chosen by a dynamic offset.
TEST_F(GpuTest, MultisampledInstancedDrawReadsALayerChosenByDynamicOffset) {
    auto module = device().create_shader_module(testing::layered_index_shader());
    ASSERT_TRUE(module.has_value()) << module.error();
    auto indices = device().create_texture({.label = "indices",
                                            .size = {1, 1, 3},
                                            .format = TextureFormat::r8uint,
                                            .usage = TextureUsage::texture_binding | TextureUsage::copy_dst});
    ASSERT_TRUE(indices.has_value());
    // One texel for each layer, all values different, so the red byte of a drawn pixel names the
    // layer that was read.
    const std::uint8_t layers[3] = {10, 20, 200};
    queue().write_texture({.texture = *indices}, std::as_bytes(std::span(layers)), {}, {1, 1, 3});

    // Two blocks, 256 bytes apart, because 256 is WebGPU's default minimum alignment for uniform
    // buffer offsets. Each block uses only its first 16 bytes.
    auto pick = device().create_buffer({"pick", 512, BufferUsage::uniform | BufferUsage::copy_dst});
    ASSERT_TRUE(pick.has_value());
    // The first word is the layer to read: layer 0 for the first block, layer 2 for the second.
    const std::uint32_t blocks[2][4] = {{0, 0, 0, 0}, {2, 0, 0, 0}};
    queue().write_buffer(*pick, 0, std::as_bytes(std::span(blocks[0])));
    queue().write_buffer(*pick, 256, std::as_bytes(std::span(blocks[1])));

    // The uniform entry is declared with a dynamic offset and a binding size of 16, so each
    // set_bind_group call for this layout has to supply one offset.
    auto layout = device().create_bind_group_layout(
        {"layered", {{0, ShaderStage::fragment, BufferBindingLayout{BufferBindingType::uniform, true, 16}},
                     {1, ShaderStage::fragment,
                      TextureBindingLayout{TextureSampleType::uint, TextureViewDimension::d2_array}}}});
    // The binding covers 16 bytes from offset 0. The dynamic offset is added to that at bind time,
    // so 256 selects bytes 256 to 271.
    auto group = device().create_bind_group(
        {"layered", layout, {{0, BufferBinding{*pick, 0, 16}}, {1, indices->create_view()}}});

    // A square of side 0.5 around the origin, placed by its instance.
    const float square[8] = {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f};
    // Two triangles that share the diagonal from corner 0 to corner 2, both counter-clockwise.
    const std::uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
    const float offsets[6] = {-0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f};  // top left, top right, bottom right
    auto vertices = device().create_buffer({"square", sizeof square, BufferUsage::vertex | BufferUsage::copy_dst});
    // Six 16-bit indices take 12 bytes; the draw must then name IndexFormat::uint16.
    auto index_buffer = device().create_buffer({"square indices", 12, BufferUsage::index | BufferUsage::copy_dst});
    auto instances = device().create_buffer({"offsets", sizeof offsets, BufferUsage::vertex | BufferUsage::copy_dst});
    ASSERT_TRUE(vertices && index_buffer && instances);
    queue().write_buffer(*vertices, 0, std::as_bytes(std::span(square)));
    queue().write_buffer(*index_buffer, 0, std::as_bytes(std::span(corners)));
    queue().write_buffer(*instances, 0, std::as_bytes(std::span(offsets)));

    // The second vertex layout advances once per instance, so the four corners of a square get the
    // same offset. The sample count of 4 must equal that of the colour attachment.
    auto p = device().create_render_pipeline(
        {.label = "layered squares",
         .layout = device().create_pipeline_layout({"layered", {layout}}),
         .vertex = {*module, "vs_square",
                    {{8, VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}}},
                     {8, VertexStepMode::instance, {{VertexFormat::float32x2, 0, 1}}}}},
         .multisample = {.count = 4},
         .fragment = FragmentState{*module, "fs_index", {{TextureFormat::rgba8unorm}}}});
    ASSERT_TRUE(p.has_value()) << p.error();

    // Never copied or sampled, so render_attachment is its only usage; the picture is read from
    // the resolved texture.
    auto samples = device().create_texture({.label = "samples", .size = {kSize, kSize, 1}, .sample_count = 4,
                                            .format = TextureFormat::rgba8unorm,
                                            .usage = TextureUsage::render_attachment});
    auto resolved = device().create_texture({.label = "resolved", .size = {kSize, kSize, 1},
                                             .format = TextureFormat::rgba8unorm,
                                             .usage = TextureUsage::render_attachment | TextureUsage::copy_src});
    ASSERT_TRUE(samples && resolved) << (samples ? resolved.error() : samples.error());
    auto encoder = device().create_command_encoder({"layered"});
    {
        // Discarding the samples does not lose the picture: the resolve into the single-sampled
        // target still takes place at the end of the pass.
        auto pass = encoder.begin_render_pass({.label = "layered",
                                               .color_attachments = {{.view = samples->create_view(),
                                                                      .resolve_target = resolved->create_view(),
                                                                      .store_op = StoreOp::discard}}});
        pass.set_pipeline(*p);
        // One offset for the one dynamic binding in the group.
        const std::uint32_t second_block[] = {256};
        pass.set_bind_group(0, group, second_block);
        pass.set_vertex_buffer(0, *vertices);
        pass.set_vertex_buffer(1, *instances);
        pass.set_index_buffer(*index_buffer, IndexFormat::uint16);
        // The arguments are index count, instance count, first index, base vertex and first
        // instance.
        pass.draw_indexed(6, 2, 0, 0, 1);  // instances 1 and 2 only
    }
    queue().submit(encoder.finish());
    auto pixels = testing::read_texture(device(), *resolved);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4);
    // An offset of (-0.5, 0.5) puts the centre at pixel ((-0.5 + 1) * 32, (1 - 0.5) * 32) = (16,
    // 16), and a side of 0.5 spans 16 pixels. The other offsets centre on (48, 16) and (48, 48) in
    // the same way.
    EXPECT_EQ(at(pixels, 16, 16).r, 0) << "instance 0 was not drawn";
    // Had the dynamic offset been ignored, layer 0 would give 10 here.
    EXPECT_EQ(at(pixels, 48, 16).r, 200) << "instance 1, top right, reads layer 2";
    EXPECT_EQ(at(pixels, 48, 48).r, 200) << "instance 2, bottom right";
    // No offset points at the bottom left, so this pixel stays empty.
    EXPECT_EQ(at(pixels, 16, 48).r, 0);
    EXPECT_EQ(at(pixels, 48, 16).a, 255);
}

}  // namespace
}  // namespace qm::gpu
