// test-labels: character_draw gpu
// The character module and its three pipelines: what each kind culls, tests, writes and
// blends, and that the module passes the reference validators.
#include "qm_render/world/character_pipelines.hpp"

#include <gtest/gtest.h>

#include "qm_render/gpu/pipeline_cache.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/shader_tools.hpp"
#include "qm_render/world/shader_text.hpp"

namespace qm::world {
namespace {

// Compares the start of the module text with the world text, then runs the whole module through
// the shader tools.
TEST(CharacterModule, IsTheWorldTextAndTheCharacterPieceAndPassesTheValidators) {
    const gpu::ShaderModuleDescriptor module = character_module();
    EXPECT_EQ(module.label, "character");
    EXPECT_TRUE(module.glsl.starts_with(world_shader_text()));
    auto checked = gpu::testing::validate_with_tools(module);
    // The error is streamed only when the expectation fails, so a successful result is never asked
    // for one.
    EXPECT_TRUE(checked.has_value()) << checked.error();
}

class CharacterPipelinesTest : public gpu::testing::GpuTest {};

// Checks each kind's descriptor field by field, then has a real device build it, which also
// catches combinations of states that the device refuses.
TEST_F(CharacterPipelinesTest, EachKindCullsTestsAndBlendsItsOwnWay) {
    const WorldLayouts layouts = create_world_layouts(device());
    auto module = device().create_shader_module(character_module());
    ASSERT_TRUE(module.has_value()) << module.error();
    using K = CharacterPipelineKind;
    struct Want {
        K kind;
        const char* label;
        gpu::CullMode cull;
        gpu::FrontFace front;
        gpu::CompareFunction compare;
        bool writes;
        std::uint32_t samples;
        bool colour;
    };
    // The expected values are written out by hand instead of taken from the builder. The loop asks
    // for 4 samples every time, so the shadow row's 1 shows that its count ignores the request.
    const Want wants[] = {
        {K::lit, "character", gpu::CullMode::back, gpu::FrontFace::cw, gpu::CompareFunction::greater_equal, true, 4, true},
        {K::shadow, "character shadow", gpu::CullMode::back, gpu::FrontFace::ccw, gpu::CompareFunction::less_equal, true,
         1, false},
        {K::outline, "character outline", gpu::CullMode::front, gpu::FrontFace::cw,
         gpu::CompareFunction::greater_equal, false, 4, true},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.label);
        const gpu::RenderPipelineDescriptor d =
            character_pipeline_descriptor(device(), layouts, *module, w.kind, kSceneColourFormat, 4);
        EXPECT_EQ(d.label, w.label);
        EXPECT_EQ(d.primitive.cull_mode, w.cull);
        EXPECT_EQ(d.primitive.front_face, w.front);
        // An assertion, not an expectation, because the lines after it dereference the optional.
        ASSERT_TRUE(d.depth_stencil.has_value());
        EXPECT_EQ(d.depth_stencil->format, gpu::TextureFormat::depth32float);
        EXPECT_EQ(d.depth_stencil->depth_compare, w.compare);
        EXPECT_EQ(d.depth_stencil->depth_write_enabled, w.writes);
        // The builder sets a bias for the shadow kind only; the other two must keep the default of
        // 0.
        EXPECT_EQ(d.depth_stencil->depth_bias, w.kind == K::shadow ? 2 : 0);
        EXPECT_EQ(d.multisample.count, w.samples);
        EXPECT_EQ(d.fragment.has_value(), w.colour);
        EXPECT_EQ(d.vertex.buffers.size(), 1u);
        // Pins the size of one character vertex at 36 bytes in a single buffer, so a change of the
        // vertex layout shows up here.
        EXPECT_EQ(d.vertex.buffers.at(0).array_stride, 36u);
        if (w.kind == K::outline) {
            // Checks the two colour factors that make the outline multiply what is behind it.
            ASSERT_TRUE(d.fragment->targets.at(0).blend.has_value());
            EXPECT_EQ(d.fragment->targets[0].blend->color.src_factor, gpu::BlendFactor::dst);
            EXPECT_EQ(d.fragment->targets[0].blend->color.dst_factor, gpu::BlendFactor::zero);
        } else if (w.colour) {
            // The lit kind must overwrite its target, so it carries no blend state at all.
            EXPECT_FALSE(d.fragment->targets.at(0).blend.has_value());
        }
        EXPECT_TRUE(device().create_render_pipeline(d).has_value());
    }
    // The people figures make the lit and outline kinds again for their own target.
    EXPECT_TRUE(create_character_pipelines(device(), layouts, *module, K::outline, gpu::TextureFormat::bgra8unorm_srgb, 1)
                    .has_value());
    const auto world_three = world_character_pipeline_descriptors(device(), layouts, *module);
    ASSERT_EQ(world_three.size(), 3u);
    // Builds the world's three in one call, with their scene format and sample count, and nothing
    // else in the other lists.
    EXPECT_TRUE(gpu::create_modules_and_pipelines(device(), {}, {}, world_three, {}).has_value());
}

}  // namespace
}  // namespace qm::world
