// test-labels: world_frame gpu
#include "qm_render/world/shader_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

// Values of a shared function, one pixel a case: `cases` is a GLSL array of vec4 inputs and
// `body` sets `colour` from `c`, the pixel's case.
class SharedFunctionTable : public gpu::testing::GpuTest {
protected:
    std::vector<std::array<float, 4>> run(const std::vector<std::array<float, 4>>& inputs, std::string_view body) {
        std::string cases = "const vec4 CASES[" + std::to_string(inputs.size()) + "] = vec4[](";
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (i != 0) cases += ", ";
            cases += "vec4(";
            for (int k = 0; k < 4; ++k) {
                if (k != 0) cases += ", ";
                char number[48];
                std::snprintf(number, sizeof number, "%.9g", static_cast<double>(inputs[i][k]));
                cases += number;
                if (std::string_view(number).find_first_of(".e") == std::string_view::npos) cases += ".0";
            }
            cases += ")";
        }
        cases += ");\n";
        const std::string piece = "\n#ifdef QM_ENTRY_vs_full\nvoid vs_full() {\n"
                                  "    vec2 p = vec2(float((gl_VertexIndex * 2) & 2), float(gl_VertexIndex & 2));\n"
                                  "    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);\n}\n#endif\n"
                                  "#ifdef QM_ENTRY_fs_table\nlayout(location = 0) out vec4 colour;\n" +
                                  cases + "void fs_table() {\n    vec4 c = CASES[int(gl_FragCoord.x)];\n    " +
                                  std::string(body) + "\n}\n#endif\n";
        gpu::ShaderModuleDescriptor descriptor{"function table", world_shader_text() + piece,
                                               {{"vs_full", gpu::ShaderStage::vertex},
                                                {"fs_table", gpu::ShaderStage::fragment}}};
        auto module = device().create_shader_module(descriptor);
        EXPECT_TRUE(module.has_value()) << (module ? "" : module.error());
        if (!module) return {};
        auto pipeline = device().create_render_pipeline(
            {.label = "function table",
             .layout = device().create_pipeline_layout({"function table", {}}),
             .vertex = {*module, "vs_full", {}},
             .fragment = gpu::FragmentState{*module, "fs_table", {{gpu::TextureFormat::rgba32float}}}});
        EXPECT_TRUE(pipeline.has_value());
        if (!pipeline) return {};
        const auto width = static_cast<std::uint32_t>(inputs.size());
        auto target = device().create_texture({.label = "function values",
                                               .size = {width, 1, 1},
                                               .format = gpu::TextureFormat::rgba32float,
                                               .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
        EXPECT_TRUE(target.has_value());
        if (!target) return {};
        auto encoder = device().create_command_encoder({"function table"});
        {
            auto pass = encoder.begin_render_pass(
                {.label = "function table", .color_attachments = {{.view = target->create_view()}}});
            pass.set_pipeline(*pipeline);
            pass.draw(3);
        }
        queue().submit(encoder.finish());
        const auto bytes = gpu::testing::read_texture(device(), *target);
        std::vector<std::array<float, 4>> out(width);
        for (std::size_t i = 0; i < width && 16 * i + 16 <= bytes.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                std::uint32_t bits = 0;
                for (int b = 0; b < 4; ++b) bits |= std::uint32_t{bytes[16 * i + 4 * c + b]} << (8 * b);
                out[i][c] = std::bit_cast<float>(bits);
            }
        }
        return out;
    }
};

TEST_F(SharedFunctionTable, TheLoomShowsWhereAFireOutshinesTheSunAndItsRival) {
    struct Case {
        const char* what;
        float best, second, sun;
        float shown;
    };
    // A fire's light is 0.02 of full day at its centre: 100 times the sun is best = 100 x sun.
    const Case cases[] = {
        {"below 100 times the sun", 99.0f, 0.0f, 1.0f, 0.0f},
        {"exactly 100 times the sun", 100.0f, 0.0f, 1.0f, 0.0f},
        {"150 times: half way", 150.0f, 0.0f, 1.0f, 0.5f},
        {"200 times the sun", 200.0f, 0.0f, 1.0f, 1.0f},
        {"no sun at all", 1.0f, 0.0f, 0.0f, 1.0f},
        {"two equal lights", 400.0f, 400.0f, 1.0f, 0.0f},
        {"a rival at 1 / 1.2", 400.0f, 400.0f / 1.2f, 1.0f, 0.0f},
        {"a rival at 1 / 1.5: half way", 400.0f, 400.0f / 1.5f, 1.0f, 0.5f},
        {"a rival at 1 / 1.8", 400.0f, 400.0f / 1.8f, 1.0f, 1.0f},
    };
    std::vector<std::array<float, 4>> inputs;
    for (const Case& c : cases) inputs.push_back({c.best, c.second, c.sun, 0.0f});
    const auto values = run(inputs, "colour = vec4(loom_shown(c.x, c.y, c.z), 0.0, 0.0, 1.0);");
    ASSERT_EQ(values.size(), inputs.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(values[i][0], cases[i].shown, 1e-3f);
    }
}

}  // namespace
}  // namespace qm::world
