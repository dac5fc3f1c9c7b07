// test-labels: world_frame gpu
#include "qm_render/world/shader_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/shader_tools.hpp"

namespace qm::world {
namespace {

bool ends_with(const std::string& text, std::string_view tail) { return text.ends_with(tail); }

// Entry points over the world shader text that use the shared declarations and functions
// from both passes' layouts, so that the text is compiled and checked whole.
constexpr std::string_view kCheckPiece = R"(
#ifdef QM_ENTRY_vs_check
layout(location = 0) in vec3 position;
layout(location = 0) out vec3 rel;
void vs_check() {
    rel = bend(position + frame.tiles[gl_InstanceIndex].xyz);
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_vs_check_shadow
layout(location = 0) in vec3 position;
void vs_check_shadow() {
    gl_Position = frame.cascades[cascade.x] * vec4(bend(position), 1.0);
}
#endif

#ifdef QM_ENTRY_fs_check
layout(location = 0) in vec3 rel;
layout(location = 0) out vec4 colour;
void fs_check() {
    vec3 up = ground_up(rel);
    vec3 c = frost_tint(vec3(0.5), frame.season.w, 0.5) + overview_frost(up);
    float light = cloud_light(rel, frame.sun.xyz, frame.clouds);
    vec3 pick = loom_pick(rel, frame.grid);
    uint which = uint(pick.z);
    float packed = lights[2u * which + 1u].w;
    bool on = loom_kind(packed) == 0u && loom_lines(rel.xz / LOOM_CELL, loom_seed(packed), frame.misc.w, 1.0);
    float shown = loom_shown(pick.x, pick.y, frame.misc.z) * (loom_ornate(loom_cell(loom_sphere(up)), 1.0, 0.5) ? 1.0 : 0.5);
    float lit = texture(sampler2DArrayShadow(shadow_map, shadow_sampler), vec4(0.5, 0.5, 0.0, 0.5));
    vec4 cloud = cloud_colour(normalize(rel), frame.clouds, frame.sun.xyz, frame.sun.xyz, frame.fog_colour.rgb, 0.0);
    colour = vec4(c * light * lit + (on ? loom_colour(shown) : cloud.rgb) * SNOW, 1.0);
}
#endif
)";

gpu::ShaderModuleDescriptor world_check_module() {
    return {"world text check", world_shader_text() + std::string(kCheckPiece),
            {{"vs_check", gpu::ShaderStage::vertex},
             {"vs_check_shadow", gpu::ShaderStage::vertex},
             {"fs_check", gpu::ShaderStage::fragment}}};
}

TEST(WorldShaderText, EveryModuleAndTheSharedTextPassTheReferenceValidators) {
    std::vector<gpu::ShaderModuleDescriptor> modules = world_shader_modules();
    std::vector<std::string> labels;
    for (const auto& module : modules) labels.push_back(module.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"terrain", "foliage", "world", "post"}));
    modules.push_back(world_check_module());
    for (const auto& module : modules) {
        SCOPED_TRACE(module.label);
        auto checked = gpu::testing::validate_with_tools(module);
        EXPECT_TRUE(checked.has_value()) << checked.error();
    }
}

TEST(WorldShaderText, SceneAndPostShareTheVeryLoomAndCloudText) {
    const std::string world = world_shader_text();
    const std::string post = post_shader_text();
    // The world text holds it right after the frost functions; what reads its constants follows.
    EXPECT_TRUE(world.ends_with(frost_piece()));
    EXPECT_NE(frost_piece().find(loom_cloud_piece()), std::string::npos);
    EXPECT_TRUE(ends_with(post, std::string(loom_cloud_piece()) + std::string(post_loom_piece())));
    for (const auto& module : {terrain_module(), foliage_module(), world_module()})
        EXPECT_TRUE(module.glsl.starts_with(world)) << module.label;
    EXPECT_TRUE(world.starts_with(std::string(prelude_piece()) + std::string(spherical_view_piece())));
    EXPECT_TRUE(post.starts_with(std::string(post_sky_piece()) + std::string(post_zoom_piece())));
    // Each piece starts on a line of its own.
    for (std::string_view piece : {spherical_view_piece(), loom_cloud_piece(), post_zoom_piece(), post_loom_piece()}) {
        EXPECT_EQ(piece.front(), '\n');
    }
    for (std::string_view piece : {prelude_piece(), spherical_view_piece(), loom_cloud_piece(), post_sky_piece(),
                                   post_zoom_piece(), post_loom_piece()}) {
        EXPECT_EQ(piece.back(), '\n');
    }
}

// The cloud functions of the shared text on the GPU: the pattern repeats every 8192 m, and
// a sky without cover lets all the light through.
class SharedFunctions : public gpu::testing::GpuTest {};

TEST_F(SharedFunctions, CloudPatternRepeatsEveryPeriodAndNoCoverCastsNoShadow) {
    const std::string piece = R"(
#ifdef QM_ENTRY_vs_full
void vs_full() {
    vec2 p = vec2(float((gl_VertexIndex * 2) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
#endif
#ifdef QM_ENTRY_fs_clouds
layout(location = 0) out vec4 colour;
void fs_clouds() {
    vec2 p = vec2(gl_FragCoord.x * 97.3 - 3000.0, gl_FragCoord.y * 41.1 + 17.0);
    vec4 cover = vec4(0.0, 1500.0, 0.0, 0.7);
    colour = vec4(cloud_pattern(p, cover, 1.0), cloud_pattern(p + vec2(CLOUD_PERIOD, 0.0), cover, 1.0),
                  cloud_pattern(p + vec2(0.0, -CLOUD_PERIOD), cover, 1.0),
                  cloud_light(vec3(p.x, 0.0, p.y), vec3(0.0, 1.0, 0.0), vec4(0.0, 1500.0, 0.0, 0.0)));
}
#endif
)";
    gpu::ShaderModuleDescriptor descriptor{"cloud check", world_shader_text() + piece,
                                           {{"vs_full", gpu::ShaderStage::vertex},
                                            {"fs_clouds", gpu::ShaderStage::fragment}}};
    auto checked = gpu::testing::validate_with_tools(descriptor);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    auto module = device().create_shader_module(descriptor);
    ASSERT_TRUE(module.has_value()) << module.error();
    auto pipeline = device().create_render_pipeline(
        {.label = "cloud check",
         .layout = device().create_pipeline_layout({"cloud check", {}}),
         .vertex = {*module, "vs_full", {}},
         .fragment = gpu::FragmentState{*module, "fs_clouds", {{gpu::TextureFormat::rgba32float}}}});
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error();
    constexpr std::uint32_t kSide = 32;
    auto target = device().create_texture({.label = "cloud values",
                                           .size = {kSide, kSide, 1},
                                           .format = gpu::TextureFormat::rgba32float,
                                           .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    ASSERT_TRUE(target.has_value());
    auto encoder = device().create_command_encoder({"cloud check"});
    {
        auto pass = encoder.begin_render_pass({.label = "cloud check", .color_attachments = {{.view = target->create_view()}}});
        pass.set_pipeline(*pipeline);
        pass.draw(3);
    }
    queue().submit(encoder.finish());
    const auto bytes = gpu::testing::read_texture(device(), *target);
    ASSERT_EQ(bytes.size(), std::size_t{kSide} * kSide * 16);
    float lowest = 1.0f, highest = 0.0f;
    for (std::size_t i = 0; i < std::size_t{kSide} * kSide; ++i) {
        float v[4];
        for (int c = 0; c < 4; ++c) {
            std::uint32_t bits = 0;
            for (int b = 0; b < 4; ++b) bits |= std::uint32_t{bytes[16 * i + 4 * c + b]} << (8 * b);
            v[c] = std::bit_cast<float>(bits);
        }
        EXPECT_NEAR(v[1], v[0], 2e-3f) << i;
        EXPECT_NEAR(v[2], v[0], 2e-3f) << i;
        EXPECT_EQ(v[3], 1.0f) << i;
        lowest = std::min(lowest, v[0]);
        highest = std::max(highest, v[0]);
    }
    EXPECT_GT(highest - lowest, 0.2f) << "the pattern varies";
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
}

}  // namespace
}  // namespace qm::world
