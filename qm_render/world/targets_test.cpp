// test-labels: world_frame gpu
#include "qm_render/world/targets.hpp"

#include <gtest/gtest.h>

#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::world {
namespace {

// Builds the world targets on the fixture's device and compares their sizes, formats, sample
// counts and usages with expected values. The first test makes the layouts, then the buffers and
// the shadow sampler that the targets are created with, and builds a new set for each row of a
// table. The second makes the people depth, which needs just the device and a size. The class adds
// nothing to its base but the suite's name.
class SceneTargetsOnDevice : public gpu::testing::GpuTest {};

TEST_F(SceneTargetsOnDevice, TexturesFollowTheQualityAndTheOutputSize) {
    const WorldLayouts layouts = create_world_layouts(device());
    auto buffers = create_world_buffers(device(), layouts);
    ASSERT_TRUE(buffers.has_value()) << buffers.error();
    const gpu::Sampler sampler = create_shadow_sampler(device());
    struct Case {
        bool high;
        std::uint32_t width, height;
        std::uint32_t internal_width, internal_height, side, layers;
        std::uint64_t bytes;
    };
    // The first row's bytes are 2 x 1024 x 1024 x 4 = 8,388,608 for the cascades plus 1920 x 1080
    // x 36 = 74,649,600 for the internal pixels. In the last row 1 x 5000 shrinks by 1080 / 5000,
    // which would take the width to 0.216; it has to stay at 1.
    const Case cases[] = {
        {false, 2560, 1440, 1920, 1080, 1024, 2, 83'038'208},
        {true, 2560, 1440, 2560, 1440, 2048, 3, 3ull * 2048 * 2048 * 4 + 2560ull * 1440 * 36},
        {false, 1, 5000, 1, 1080, 1024, 2, 2ull * 1024 * 1024 * 4 + 1080ull * 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.high ? " high" : " standard"));
        auto targets = create_scene_targets(device(), layouts, c.high, c.width, c.height, buffers->post,
                                            buffers->lights, buffers->light_grid, sampler);
        ASSERT_TRUE(targets.has_value()) << targets.error();
        EXPECT_EQ(targets->internal_width, c.internal_width);
        EXPECT_EQ(targets->internal_height, c.internal_height);
        EXPECT_EQ(targets->estimated_bytes, c.bytes);
        // Ends the test on a mismatch, since layer 0 is indexed next. Its texture is the whole
        // array, so the extent's depth is the layer count.
        ASSERT_EQ(targets->cascade_layers.size(), c.layers);
        const gpu::Texture& cascades = targets->cascade_layers[0].texture;
        EXPECT_EQ(cascades.label(), "shadow cascades");
        EXPECT_EQ(cascades.size(), (gpu::Extent3d{c.side, c.side, c.layers}));
        EXPECT_EQ(cascades.format(), gpu::TextureFormat::depth32float);
        for (const TargetTexture* t : {&targets->colour, &targets->samples, &targets->depth}) {
            EXPECT_EQ(t->texture.size(), (gpu::Extent3d{c.internal_width, c.internal_height, 1})) << t->descriptor.label;
        }
        EXPECT_EQ(targets->colour.descriptor.sample_count, 1u);
        EXPECT_EQ(targets->samples.descriptor.sample_count, 4u);
        EXPECT_EQ(targets->depth.descriptor.sample_count, 4u);
        EXPECT_EQ(targets->depth.descriptor.format, gpu::TextureFormat::depth32float);
        // The post pass reads this depth directly; the four-sample colour reaches it through the
        // resolve, so it must not be bindable.
        EXPECT_TRUE(gpu::has(targets->depth.descriptor.usage, gpu::TextureUsage::texture_binding));
        EXPECT_FALSE(gpu::has(targets->samples.descriptor.usage, gpu::TextureUsage::texture_binding));
    }
}

TEST_F(SceneTargetsOnDevice, PeopleDepthIsASingleSampledDepthAttachment) {
    auto depth = create_people_depth(device(), 300, 200);
    ASSERT_TRUE(depth.has_value()) << depth.error();
    EXPECT_EQ(depth->texture.label(), "people depth");
    EXPECT_EQ(depth->texture.size(), (gpu::Extent3d{300, 200, 1}));
    EXPECT_EQ(depth->descriptor.format, gpu::TextureFormat::depth32float);
    EXPECT_EQ(depth->descriptor.sample_count, 1u);
    EXPECT_EQ(depth->descriptor.usage, gpu::TextureUsage::render_attachment);
}

}  // namespace
}  // namespace qm::world
