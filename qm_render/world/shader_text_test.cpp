// test-labels: world_frame gpu
#include "qm_render/world/shader_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <span>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/shader_tools.hpp"
#include "qm_render/world/pipelines.hpp"
#include "qm_render/world/uniforms.hpp"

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

// The check piece goes where a real module puts its own piece, so the shared text is tested
// without depending on any of them. One vertex entry reads the frame's view matrix and tiles, the
// other the cascade number of the shadow pass, and the fragment entry reads the lights and the
// shadow map.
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
    // The labels are collected before the check module is appended, so this compares only the
    // renderer's own modules and their order of creation.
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
    // Finding the piece in one unbroken run shows that the frost text holds it unchanged; a copy
    // that differed by one character would fail here.
    EXPECT_NE(frost_piece().find(loom_cloud_piece()), std::string::npos);
    // The post text must end with the same shared piece followed by the glow. Together with the
    // check above, this keeps the pattern on the ground and the pattern in the post pass from
    // drifting apart.
    EXPECT_TRUE(ends_with(post, std::string(loom_cloud_piece()) + std::string(post_loom_piece())));
    for (const auto& module : {terrain_module(), foliage_module(), world_module()})
        EXPECT_TRUE(module.glsl.starts_with(world)) << module.label;
    EXPECT_TRUE(world.starts_with(std::string(prelude_piece()) + std::string(spherical_view_piece())));
    EXPECT_TRUE(post.starts_with(std::string(post_sky_piece()) + std::string(post_zoom_piece())));
    // Each piece starts on a line of its own.
    for (std::string_view piece : {spherical_view_piece(), loom_cloud_piece(), post_zoom_piece(), post_loom_piece()}) {
        // The prelude and the post sky piece are not in this list because they open their texts
        // and have nothing before them to be separated from.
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
    // Pixel steps of 97.3 and 41.1 spread the 32 x 32 samples over about 3,000 m by 1,300 m. Red
    // holds the pattern at a point, green the pattern one period further along x, blue the pattern
    // one period back along the other axis, and alpha the cloud light under a sky whose cover is
    // 0.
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
    // The validators see the text before the device does, so a mistake in it stops the test with
    // their message and not with a failed pipeline.
    auto checked = gpu::testing::validate_with_tools(descriptor);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    auto module = device().create_shader_module(descriptor);
    ASSERT_TRUE(module.has_value()) << module.error();
    // The pipeline layout has no bind groups. That works only while the functions called here take
    // what they need as arguments and read no bound resource.
    auto pipeline = device().create_render_pipeline(
        {.label = "cloud check",
         .layout = device().create_pipeline_layout({"cloud check", {}}),
         .vertex = {*module, "vs_full", {}},
         .fragment = gpu::FragmentState{*module, "fs_clouds", {{gpu::TextureFormat::rgba32float}}}});
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error();
    constexpr std::uint32_t kSide = 32;
    // A float target keeps the values as computed. With 8 bits a channel, a step of about 0.004
    // would be coarser than the tolerance of 0.002 used below.
    auto target = device().create_texture({.label = "cloud values",
                                           .size = {kSide, kSide, 1},
                                           .format = gpu::TextureFormat::rgba32float,
                                           .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    ASSERT_TRUE(target.has_value());
    auto encoder = device().create_command_encoder({"cloud check"});
    {
        // The pass has no explicit end call; it is over when this scope closes, which has to come
        // before the encoder is finished.
        auto pass = encoder.begin_render_pass({.label = "cloud check", .color_attachments = {{.view = target->create_view()}}});
        pass.set_pipeline(*pipeline);
        // No vertex buffer is needed: the indices 0, 1 and 2 give the corners (-1, -1), (3, -1)
        // and (-1, 3), one triangle that covers the whole target.
        pass.draw(3);
    }
    queue().submit(encoder.finish());
    const auto bytes = gpu::testing::read_texture(device(), *target);
    // Four floats make 16 bytes a pixel, and the rows are expected without padding, so 32 x 32
    // pixels give 16,384 bytes.
    ASSERT_EQ(bytes.size(), std::size_t{kSide} * kSide * 16);
    // The range starts inverted, so the first value read sets both ends as far as it lies between
    // 0 and 1.
    float lowest = 1.0f, highest = 0.0f;
    for (std::size_t i = 0; i < std::size_t{kSide} * kSide; ++i) {
        float v[4];
        for (int c = 0; c < 4; ++c) {
            std::uint32_t bits = 0;
            // The bytes arrive lowest first and are put together into the 32 bits of a float, so
            // the result does not depend on the byte order of the machine running the test.
            for (int b = 0; b < 4; ++b) bits |= std::uint32_t{bytes[16 * i + 4 * c + b]} << (8 * b);
            v[c] = std::bit_cast<float>(bits);
        }
        // The shifted points are different floats, so the pattern may differ slightly. The light
        // under an empty sky has no such excuse and must be exactly 1.
        EXPECT_NEAR(v[1], v[0], 2e-3f) << i;
        EXPECT_NEAR(v[2], v[0], 2e-3f) << i;
        EXPECT_EQ(v[3], 1.0f) << i;
        lowest = std::min(lowest, v[0]);
        highest = std::max(highest, v[0]);
    }
    // A pattern of one constant value would pass every repeat check above, so the samples must
    // also spread over more than 0.2.
    EXPECT_GT(highest - lowest, 0.2f) << "the pattern varies";
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
}

// A GLSL constant array of vec4s, every number written with a decimal point.
std::string glsl_vec4_array(std::string_view name, const std::vector<std::array<float, 4>>& inputs) {
    // The element count goes into the declaration, so `inputs` must not be empty: GLSL has no
    // arrays of size zero.
    std::string cases = "const vec4 " + std::string(name) + "[" + std::to_string(inputs.size()) + "] = vec4[](";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (i != 0) cases += ", ";
        cases += "vec4(";
        for (int k = 0; k < 4; ++k) {
            if (k != 0) cases += ", ";
            char number[48];
            // Nine significant digits are enough for a float to come back unchanged when the
            // shader compiler reads the text.
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(inputs[i][k]));
            cases += number;
            // A number such as 100 prints without a point and would be an integer literal, so it
            // becomes 100.0. A number with an exponent, such as 1e-10, is already a float literal
            // and stays as it is. The input has to be finite, since infinity prints as a word.
            if (std::string_view(number).find_first_of(".e") == std::string_view::npos) cases += ".0";
        }
        cases += ")";
    }
    cases += ");\n";
    return cases;
}

std::vector<std::array<float, 4>> rgba32f_texels(const std::vector<std::uint8_t>& bytes, std::size_t width) {
    std::vector<std::array<float, 4>> out(width);
    // The result has `width` texels whatever arrives. If the bytes end early, the loop stops
    // before reading past them and the remaining texels stay zero.
    for (std::size_t i = 0; i < width && 16 * i + 16 <= bytes.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            std::uint32_t bits = 0;
            for (int b = 0; b < 4; ++b) bits |= std::uint32_t{bytes[16 * i + 4 * c + b]} << (8 * b);
            out[i][c] = std::bit_cast<float>(bits);
        }
    }
    return out;
}

// Values of a shared function, one pixel a case: `cases` is a GLSL array of vec4 inputs and
// `body` sets `colour` from `c`, the pixel's case.
class SharedFunctionTable : public gpu::testing::GpuTest {
protected:
    // Writes the inputs into the shader as constants, draws one row with a pixel for each case and
    // reads the colours back. On a failed setup it records the failure and returns an empty list,
    // so callers must check the size before they index it.
    std::vector<std::array<float, 4>> run(const std::vector<std::array<float, 4>>& inputs, std::string_view body) {
        const std::string cases = glsl_vec4_array("CASES", inputs);
        // The centre of pixel 0 is at x = 0.5 and that of pixel 1 at 1.5, so cutting off the
        // fraction gives the case number. The array stands before the function that reads it and
        // inside the fragment entry's guard.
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
        // As the layout has no bind groups, `body` may call only functions that work from their
        // arguments. Functions that read the frame block need the WorldFunctionTable fixture.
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
        return rgba32f_texels(bytes, width);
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
    // The three inputs are the best light, the second light and the sun. The result follows two
    // ramps: best / sun from 100 to 200 and best / second from 1.2 to 1.8. Their midpoints, 150
    // and 1.5, give 0.5. No case has both ramps part way, so a wrong value points to one of them.
    std::vector<std::array<float, 4>> inputs;
    for (const Case& c : cases) inputs.push_back({c.best, c.second, c.sun, 0.0f});
    const auto values = run(inputs, "colour = vec4(loom_shown(c.x, c.y, c.z), 0.0, 0.0, 1.0);");
    ASSERT_EQ(values.size(), inputs.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(values[i][0], cases[i].shown, 1e-3f);
    }
}


// Values of world functions that read the frame block and the main pass's bindings: a pipeline
// with the world's own layouts, one frame block a case, each case drawn into its own pixel.
// `a` and `b` reach the body as vec4s of the same names.
using Vec4f = std::array<float, 4>;

// Rows of the frame block, 16 bytes each, in the order of the shader's declaration.
namespace frame_row {
// These numbers must follow the shader's declaration; a row inserted there shifts the ones behind
// it. Three cascade matrices of four rows each fill rows 4 to 15, which is why the sun stands at
// 16.
constexpr std::size_t cascades = 4, sun = 16, sun_colour = 17, shade_colour = 18, season = 21, splits = 22,
                      grid = 24, misc = 25, window = 26, screen = 27, clouds = 28, globe = 29, globe_day = 34,
                      globe_low = 35;
}
namespace post_row {
// The post block has an order of its own, so a row number from one namespace means something else
// in the other block.
constexpr std::size_t loom = 19, orbit = 26, glows = 33, glow_rects = 65;
}

struct FrameCase {
    const char* what;
    Vec4f a{}, b{};
    // Rows that are not named stay zero, except for the cascades of the frame block, which start
    // as identities. Rows are written in list order, so a later entry for the same row wins.
    std::vector<std::pair<std::size_t, Vec4f>> rows;  // frame rows set for this case
    // The zero default serves the cases in which nothing is to be drawn.
    Vec4f expected{};
};

// The main pass's lights and light grid, shared by every case of a table.
struct TableLights {
    // A light takes two rows: its position relative to the camera with its radius in w, then its
    // colour with its kind in w. The default of one zero row only keeps the buffer from being
    // empty.
    std::vector<Vec4f> lights{{0.0f, 0.0f, 0.0f, 0.0f}};
    // The grid starts with a pair for each cell, the position of its list and the length of that
    // list, and the lists of light numbers follow. A zero pair means an empty cell.
    std::vector<std::uint32_t> grid{0, 0, 0, 0};
};

// The frame group's palette, object sizes and sheet of a table; by default a one-colour palette
// and one 1 x 1 object texture of index 0 on palette page 0.
struct TableTextures {
    std::uint32_t palette_width = 1, palette_rows = 1;
    std::vector<std::uint8_t> palette{64, 128, 191, 255};  // rgba8 rows
    // Each object has four words: its width and height in texels come first, and the last
    // describes its sheet.
    std::vector<std::uint32_t> object_sizes{1, 1, 0, 0};
    std::uint32_t sheet_side = 1;
    // The number of entries sets the number of mip levels. Each entry must hold the texels of its
    // level, whose side is halved each time: 16, 4 and 1 bytes for a side of 4.
    std::vector<std::vector<std::uint8_t>> sheet_levels{{0}};  // level 0 first
};

class WorldFunctionTable : public gpu::testing::GpuTest {
protected:
    static constexpr float kShadowDepth = 0.5f;  // what every cascade layer holds

    template <class T>
    gpu::Buffer storage(const char* label, const std::vector<T>& data) {
        // The vector's memory is uploaded as raw bytes, so the element type must have the layout
        // the shader reads: four floats for lights and block rows, 32-bit words for grids and
        // sizes.
        auto buffer = device().create_buffer_init(
            {label, std::as_bytes(std::span(data)), gpu::BufferUsage::storage | gpu::BufferUsage::copy_dst});
        EXPECT_TRUE(buffer.has_value());
        return *buffer;
    }

    // The size of `value` is also used as the length of a row, so it must be exactly one texel:
    // one byte for r8uint, four for rgba8unorm.
    gpu::Texture texel(const char* label, gpu::TextureFormat format, std::span<const std::byte> value) {
        auto texture = device().create_texture({.label = label,
                                                .size = {1, 1, 1},
                                                .format = format,
                                                .usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
        EXPECT_TRUE(texture.has_value());
        queue().write_texture({.texture = *texture}, value,
                              {.offset = 0, .bytes_per_row = static_cast<std::uint32_t>(value.size()), .rows_per_image = 1},
                              {1, 1, 1});
        return *texture;
    }

    // Case i in pixel 2i, with its own group 0 and the shared group 1 when there is one. A
    // 2 x 2 quad then holds one case only, so screen derivatives see no other case's inputs.
    static constexpr std::uint32_t kStride = 2;
    std::vector<Vec4f> draw(const gpu::RenderPipeline& pipeline, const std::vector<gpu::BindGroup>& per_case,
                            const gpu::BindGroup* shared) {
        const auto cases = static_cast<std::uint32_t>(per_case.size());
        // Only the even pixels are drawn. The odd ones between them are a gap that keeps two cases
        // out of the same 2 x 2 quad.
        const std::uint32_t width = kStride * cases;
        auto target = device().create_texture({.label = "frame function values",
                                               .size = {width, 1, 1},
                                               .format = gpu::TextureFormat::rgba32float,
                                               .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
        EXPECT_TRUE(target.has_value());
        if (!target) return {};
        auto encoder = device().create_command_encoder({"frame function table"});
        {
            auto pass = encoder.begin_render_pass(
                {.label = "frame function table", .color_attachments = {{.view = target->create_view()}}});
            pass.set_pipeline(pipeline);
            // Group 1 is set once because the pipeline stays the same through the loop, so the
            // group stays bound for each of the draws.
            if (shared != nullptr) pass.set_bind_group(1, *shared);
            for (std::uint32_t i = 0; i < cases; ++i) {
                // The viewport shrinks the full-screen triangle to one pixel, and the scissor cuts
                // off what reaches beyond it. The fragment coordinate still counts from the
                // target's edge: case 3 is drawn at x = 6.5, and the shader divides 6 by 2 to find
                // it again.
                pass.set_viewport(static_cast<float>(kStride * i), 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
                pass.set_scissor_rect(kStride * i, 0, 1, 1);
                pass.set_bind_group(0, per_case[i]);
                pass.draw(3);
            }
        }
        queue().submit(encoder.finish());
        const auto texels = rgba32f_texels(gpu::testing::read_texture(device(), *target), width);
        std::vector<Vec4f> values;
        // The gap pixels are dropped here, so value i belongs to case i again.
        for (std::uint32_t i = 0; i < cases; ++i) values.push_back(texels[kStride * i]);
        return values;
    }

    // The full-screen triangle and the body, after `text`.
    static gpu::ShaderModuleDescriptor table_module(std::string text, const std::vector<FrameCase>& cases,
                                                    std::string_view body) {
        // The two inputs of a case lie side by side, so case i reads entries 2i and 2i + 1. The
        // shader text below relies on this order.
        std::vector<Vec4f> inputs;
        for (const FrameCase& c : cases) {
            inputs.push_back(c.a);
            inputs.push_back(c.b);
        }
        // The entry points go after the whole shared text, so the body can call its functions. The
        // number of pixels between cases is written in from kStride, which keeps the shader in
        // step with the drawing loop.
        text += "\n#ifdef QM_ENTRY_vs_full\nvoid vs_full() {\n"
                "    vec2 p = vec2(float((gl_VertexIndex * 2) & 2), float(gl_VertexIndex & 2));\n"
                "    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);\n}\n#endif\n"
                "#ifdef QM_ENTRY_fs_table\nlayout(location = 0) out vec4 colour;\n" +
                glsl_vec4_array("CASES", inputs) +
                "void fs_table() {\n    int i = int(gl_FragCoord.x) / " + std::to_string(kStride) + ";\n"
                "    vec4 a = CASES[2 * i];\n    vec4 b = CASES[2 * i + 1];\n    " +
                std::string(body) + "\n}\n#endif\n";
        return {"frame function table", std::move(text),
                {{"vs_full", gpu::ShaderStage::vertex}, {"fs_table", gpu::ShaderStage::fragment}}};
    }

    // Failures are recorded here and passed on as an empty optional, so the callers only have to
    // stop. The layout comes from the caller because the world text and the post text bind
    // different groups.
    std::optional<gpu::RenderPipeline> table_pipeline(const gpu::ShaderModuleDescriptor& descriptor,
                                                      const gpu::PipelineLayout& layout) {
        auto module = device().create_shader_module(descriptor);
        EXPECT_TRUE(module.has_value()) << (module ? "" : module.error());
        if (!module) return std::nullopt;
        auto pipeline = device().create_render_pipeline(
            {.label = "frame function table",
             .layout = layout,
             .vertex = {*module, "vs_full", {}},
             .fragment = gpu::FragmentState{*module, "fs_table", {{gpu::TextureFormat::rgba32float}}}});
        EXPECT_TRUE(pipeline.has_value()) << (pipeline ? "" : pipeline.error());
        if (!pipeline) return std::nullopt;
        return *pipeline;
    }

    // Builds what the main pass would bind, with a separate frame block for each case, and returns
    // one value for each case in order. An empty list means that a step of the setup failed and
    // has already been reported.
    std::vector<Vec4f> run(const std::vector<FrameCase>& cases, std::string_view body, const TableLights& table,
                           const TableTextures& textures) {
        // The layouts come from the world renderer's own functions, so the shared text is tested
        // against the bindings it meets in use.
        const WorldLayouts layouts = create_world_layouts(device());
        const WorldPipelineLayouts pipeline_layouts = create_world_pipeline_layouts(device(), layouts);
        const auto pipeline = table_pipeline(table_module(world_shader_text(), cases, body), pipeline_layouts.main);
        if (!pipeline) return {};

        // Group 0 beside the frame block.
        auto palette = device().create_texture({.label = "table palette",
                                                .size = {textures.palette_width, textures.palette_rows, 1},
                                                .format = gpu::TextureFormat::rgba8unorm,
                                                .usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
        EXPECT_TRUE(palette.has_value());
        if (!palette) return {};
        // The palette must hold 4 x width x rows bytes, as its rows are uploaded without padding.
        queue().write_texture({.texture = *palette}, std::as_bytes(std::span(textures.palette)),
                              {.offset = 0, .bytes_per_row = 4 * textures.palette_width, .rows_per_image = textures.palette_rows},
                              {textures.palette_width, textures.palette_rows, 1});
        const std::byte zero[1]{};
        // One texel of index 0 serves both layer bindings, 2 and 3.
        const gpu::Texture layer = texel("table layer", gpu::TextureFormat::r8uint, zero);
        // The texture has a single layer, but the binding expects an array, so the view has to say
        // so.
        const gpu::TextureView layers =
            layer.create_view({.label = "table layer", .dimension = gpu::TextureViewDimension::d2_array});
        const auto levels = static_cast<std::uint32_t>(textures.sheet_levels.size());
        auto sheet = device().create_texture({.label = "table sheet",
                                              .size = {textures.sheet_side, textures.sheet_side, 1},
                                              .mip_level_count = levels,
                                              .format = gpu::TextureFormat::r8uint,
                                              .usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
        EXPECT_TRUE(sheet.has_value());
        if (!sheet) return {};
        for (std::uint32_t level = 0; level < levels; ++level) {
            // The side halves with each level and stops at 1, so 4 gives 4, 2 and 1.
            const std::uint32_t side = std::max(textures.sheet_side >> level, 1u);
            queue().write_texture({.texture = *sheet, .mip_level = level},
                                  std::as_bytes(std::span(textures.sheet_levels[level])),
                                  {.offset = 0, .bytes_per_row = side, .rows_per_image = side}, {side, side, 1});
        }
        const gpu::TextureView sheets =
            sheet->create_view({.label = "table sheet", .dimension = gpu::TextureViewDimension::d2_array});
        const gpu::Buffer sizes = storage("table object sizes", textures.object_sizes);

        // Group 1: three cascade layers cleared to one depth, and the table's lights.
        auto shadow = device().create_texture(
            {.label = "table cascades",
             .size = {2, 2, 3},
             .format = kDepthFormat,
             .usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::render_attachment});
        EXPECT_TRUE(shadow.has_value());
        if (!shadow) return {};
        auto clear = device().create_command_encoder({"table cascades"});
        for (std::uint32_t layer_index = 0; layer_index < 3; ++layer_index) {
            // Nothing is drawn in these passes; the clear at their start is the whole effect. A
            // depth attachment covers one layer, so each cascade needs a view and a pass of its
            // own.
            auto pass = clear.begin_render_pass(
                {.label = "table cascade",
                 .depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{
                     .view = shadow->create_view({.label = "table cascade",
                                                  .dimension = gpu::TextureViewDimension::d2,
                                                  .base_array_layer = layer_index,
                                                  .array_layer_count = 1}),
                     .depth_clear_value = kShadowDepth}});
        }
        // This is submitted before the table's own draw, so the cascades already hold their depth
        // when the shader compares against it.
        queue().submit(clear.finish());
        // The shadow map is bound through a view of all three layers, while the clearing used one
        // layer at a time. The binding numbers must match the main pass's layout.
        const gpu::BindGroup main_pass = device().create_bind_group(
            {"table main pass",
             layouts.main_pass,
             {{1, shadow->create_view({.label = "table cascades", .dimension = gpu::TextureViewDimension::d2_array})},
              {2, create_shadow_sampler(device())},
              {3, gpu::BufferBinding{storage("table lights", table.lights)}},
              {4, gpu::BufferBinding{storage("table light grid", table.grid)}}}});

        std::vector<gpu::BindGroup> frames;
        for (const FrameCase& c : cases) {
            std::vector<float> block(kFrameBlockSize / 4, 0.0f);
            // Sets the diagonals of the three cascade matrices. For cascade 1 and k = 2 the row is
            // 4 + 4 + 2 = 10 and the float 4 x 10 + 2 = 42. With an identity, a test point is its
            // own position in the cascade; a zero matrix would give w = 0.
            for (std::size_t m = 0; m < 3; ++m)
                for (std::size_t k = 0; k < 4; ++k) block[4 * (frame_row::cascades + 4 * m + k) + k] = 1.0f;
            // The rows of the case are written last, so a case can replace any default, even a
            // cascade.
            for (const auto& [row, value] : c.rows)
                for (std::size_t k = 0; k < 4; ++k) block[4 * row + k] = value[k];
            // Each case gets a buffer of its own. All draws run in one submission, so a single
            // buffer rewritten between them could not hold a different block for each.
            auto buffer = device().create_buffer_init(
                {"table frame", std::as_bytes(std::span(block)), gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
            EXPECT_TRUE(buffer.has_value());
            if (!buffer) return {};
            frames.push_back(device().create_bind_group({"table frame",
                                                         layouts.frame,
                                                         {{0, gpu::BufferBinding{*buffer}},
                                                          {1, palette->create_view()},
                                                          {2, layers},
                                                          {3, layers},
                                                          {4, gpu::BufferBinding{sizes}},
                                                          {5, sheets}}}));
        }

        return draw(*pipeline, frames, &main_pass);
    }

    // The same over the post block: each case's rows are post rows.
    std::vector<Vec4f> run_post(const std::vector<FrameCase>& cases, std::string_view body, const TableLights& table) {
        const WorldLayouts layouts = create_world_layouts(device());
        const WorldPipelineLayouts pipeline_layouts = create_world_pipeline_layouts(device(), layouts);
        // The body is compiled after the post text, so it can call the post functions, not those
        // that only the world text has.
        const auto pipeline = table_pipeline(table_module(post_shader_text(), cases, body), pipeline_layouts.post);
        if (!pipeline) return {};
        const std::byte black[4]{};
        const gpu::Texture scene = texel("table scene", gpu::TextureFormat::rgba8unorm, black);
        // The depth texture has the scene's sample count because the post pass binds the depth of
        // the multisampled scene.
        auto depth = device().create_texture(
            {.label = "table depth",
             .size = {1, 1, 1},
             .sample_count = kSceneSamples,
             .format = kDepthFormat,
             .usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::render_attachment});
        EXPECT_TRUE(depth.has_value());
        if (!depth) return {};
        const gpu::Buffer lights = storage("table lights", table.lights);
        const gpu::Buffer grid = storage("table light grid", table.grid);
        std::vector<gpu::BindGroup> groups;
        for (const FrameCase& c : cases) {
            // One element is one row of 16 bytes, so the row numbers of `post_row` index it
            // directly.
            std::vector<Vec4f> block(kPostBlockSize / 16, Vec4f{});
            for (const auto& [row, value] : c.rows) block[row] = value;
            // The post block is bound as a storage buffer, whereas the frame block above is a
            // uniform buffer.
            groups.push_back(device().create_bind_group({"table post",
                                                         layouts.post,
                                                         {{0, gpu::BufferBinding{storage("table post", block)}},
                                                          {1, scene.create_view()},
                                                          {2, depth->create_view()},
                                                          {3, gpu::BufferBinding{lights}},
                                                          {4, gpu::BufferBinding{grid}}}}));
        }
        // The post layout has everything in group 0, so there is no shared group to pass.
        return draw(*pipeline, groups, nullptr);
    }

    void expect_post_table(const std::vector<FrameCase>& cases, std::string_view body, float tolerance,
                           const TableLights& table = {}) {
        expect_values(run_post(cases, body, table), cases, tolerance);
    }

    void expect_table(const std::vector<FrameCase>& cases, std::string_view body, float tolerance,
                      const TableLights& table = {}, const TableTextures& textures = {}) {
        expect_values(run(cases, body, table, textures), cases, tolerance);
    }

    static void expect_values(const std::vector<Vec4f>& values, const std::vector<FrameCase>& cases, float tolerance) {
        // A setup that failed returns an empty list, and the assertion leaves the function before
        // that list is indexed.
        ASSERT_EQ(values.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            // All four components are compared, so a body must also set the ones it does not use
            // to the expected value, mostly zero.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(values[i][k], cases[i].expected[k], tolerance) << "component " << k;
        }
    }
};

TEST_F(WorldFunctionTable, BendKeepsDistanceAlongTheGroundAndHeight) {
    using frame_row::globe;
    constexpr float r = 1000.0f;
    constexpr float quarter = r * 1.57079633f;
    // The globe row holds the planet's radius and the camera's height; a radius of 0 leaves the
    // world flat. The centre lies at y = -(radius + height). In the last case the point is 1000 +
    // 10 - 10 = 1000 from the centre, and a quarter turn puts it at x = 1000, y = -1010. The angle
    // comes from the distance along the ground, so the 10 m of the case before lengthen only the
    // arm, to 1010.
    const std::vector<FrameCase> cases = {
        {"zoom off: the flat world", {quarter, 3.0f, 0.0f, 0.0f}, {}, {}, {quarter, 3.0f, 0.0f, 0.0f}},
        {"under the camera", {0.0f, 5.0f, 0.0f, 0.0f}, {}, {{globe, {r, 0.0f, 0.0f, 0.0f}}}, {0.0f, 5.0f, 0.0f, 0.0f}},
        {"a quarter round the planet", {quarter, 0.0f, 0.0f, 0.0f}, {}, {{globe, {r, 0.0f, 0.0f, 0.0f}}},
         {r, -r, 0.0f, 0.0f}},
        {"a quarter round, 10 m up", {0.0f, 10.0f, quarter, 0.0f}, {}, {{globe, {r, 0.0f, 0.0f, 0.0f}}},
         {0.0f, -r, r + 10.0f, 0.0f}},
        {"the camera's height counts", {quarter, -10.0f, 0.0f, 0.0f}, {}, {{globe, {r, 10.0f, 0.0f, 0.0f}}},
         {r, -10.0f - r, 0.0f, 0.0f}},
    };
    expect_table(cases, "colour = vec4(bend(a.xyz), 0.0);", 0.05f);
}

TEST_F(WorldFunctionTable, BendOnAPlanetSizedGlobeDropsNearPointsWithoutLosingThem) {
    // 100 m from the camera on a 6,400 km planet the ground falls d^2 / 2r = 0.78 mm, far below
    // the float step of 1 - cos(theta).
    using frame_row::globe;
    const std::vector<FrameCase> cases = {
        {"100 m away", {100.0f, 0.0f, 0.0f, 0.0f}, {}, {{globe, {6.4e6f, 0.0f, 0.0f, 0.0f}}},
         {100.0f, -100.0f * 100.0f / (2.0f * 6.4e6f), 0.0f, 0.0f}},
        {"1 m away, 2 m up", {0.0f, 2.0f, 1.0f, 0.0f}, {}, {{globe, {6.4e6f, 0.0f, 0.0f, 0.0f}}},
         {0.0f, 2.0f, 1.0f, 0.0f}},
    };
    // The tolerance is about a fortieth of the expected drop of 7.8e-4, so a bend that lost the
    // drop to rounding would fail the first case. At 1 m the drop is below the tolerance, and that
    // case only shows that the height survives.
    expect_table(cases, "colour = vec4(bend(a.xyz), 0.0);", 2e-5f);
}

TEST_F(WorldFunctionTable, GroundUpPointsAwayFromThePlanetsCentre) {
    using frame_row::globe;
    constexpr float r = 1000.0f;
    // The result is the direction from the planet's centre to the point. With the camera 50 m up
    // the centre lies at y = -1050, so the point (0, -1050, 1000) is level with it and its up
    // direction is +z. Without a radius the answer is +y wherever the point is.
    const std::vector<FrameCase> cases = {
        {"zoom off", {500.0f, -200.0f, 0.0f, 0.0f}, {}, {}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {"under the camera", {0.0f, 0.0f, 0.0f, 0.0f}, {}, {{globe, {r, 0.0f, 0.0f, 0.0f}}}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {"a quarter round", {r, -r, 0.0f, 0.0f}, {}, {{globe, {r, 0.0f, 0.0f, 0.0f}}}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"the camera's height lifts the centre", {0.0f, -r - 50.0f, r, 0.0f}, {}, {{globe, {r, 50.0f, 0.0f, 0.0f}}},
         {0.0f, 0.0f, 1.0f, 0.0f}},
    };
    expect_table(cases, "colour = vec4(ground_up(a.xyz), 0.0);", 1e-4f);
}

TEST_F(WorldFunctionTable, ShadowAtUsesOnlyTheCascadesInUseAndLightsWhatLiesOutside) {
    // Every cascade is the identity and holds depth 0.5: a point at depth 0.8 lies behind the
    // caster, one at 0.3 before it.
    using frame_row::splits, frame_row::sun;
    const Vec4f full_sun{0.0f, 1.0f, 0.0f, 1.0f};
    // The first three numbers of `splits` are the far distances of the cascades and the fourth is
    // how many are in use. The point at 0.8 passes a first split of 0.5 and falls into the second
    // cascade, but with only one in use it counts as lit. The sun's w is the shadow's strength, so
    // 0.25 leaves 1 - 0.25 = 0.75 of the light. In the soft case every sample meets the same
    // stored depth, so the result is still 0.
    const std::vector<FrameCase> cases = {
        {"behind the caster", {0.0f, 0.0f, 0.8f, 0.0f}, {}, {{splits, {5.0f, 10.0f, 20.0f, 3.0f}}, {sun, full_sun}},
         {0.0f, 0.0f, 0.0f, 0.0f}},
        {"before the caster", {0.0f, 0.0f, 0.3f, 0.0f}, {}, {{splits, {5.0f, 10.0f, 20.0f, 3.0f}}, {sun, full_sun}},
         {1.0f, 0.0f, 0.0f, 0.0f}},
        {"in the second cascade", {0.0f, 0.0f, 0.8f, 0.0f}, {}, {{splits, {0.5f, 10.0f, 20.0f, 2.0f}}, {sun, full_sun}},
         {0.0f, 0.0f, 0.0f, 0.0f}},
        {"beyond the last split in use", {0.0f, 0.0f, 0.8f, 0.0f}, {},
         {{splits, {0.5f, 10.0f, 20.0f, 1.0f}}, {sun, full_sun}}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"beyond every split", {0.0f, 0.0f, 0.8f, 0.0f}, {}, {{splits, {0.2f, 0.4f, 0.6f, 3.0f}}, {sun, full_sun}},
         {1.0f, 0.0f, 0.0f, 0.0f}},
        {"no cascades at all", {0.0f, 0.0f, 0.8f, 0.0f}, {}, {{splits, {5.0f, 10.0f, 20.0f, 0.0f}}, {sun, full_sun}},
         {1.0f, 0.0f, 0.0f, 0.0f}},
        {"off the cascade's side", {1.5f, 0.0f, 0.8f, 0.0f}, {}, {{splits, {5.0f, 10.0f, 20.0f, 3.0f}}, {sun, full_sun}},
         {1.0f, 0.0f, 0.0f, 0.0f}},
        {"past the cascade's far plane", {0.0f, 0.0f, 1.2f, 0.0f}, {},
         {{splits, {5.0f, 10.0f, 20.0f, 3.0f}}, {sun, full_sun}}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"a weak sun casts a weak shadow", {0.0f, 0.0f, 0.8f, 0.0f}, {},
         {{splits, {5.0f, 10.0f, 20.0f, 3.0f}}, {sun, {0.0f, 1.0f, 0.0f, 0.25f}}}, {0.75f, 0.0f, 0.0f, 0.0f}},
        {"soft shadows filter the same caster", {0.0f, 0.0f, 0.8f, 0.0f}, {},
         {{splits, {5.0f, 10.0f, 20.0f, 3.0f}}, {sun, full_sun}, {frame_row::globe_day, {0.0f, 0.0f, 0.0f, 0.2f}}},
         {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    expect_table(cases, "colour = vec4(shadow_at(a.xyz, vec3(0.0)), 0.0, 0.0, 0.0);", 1e-3f);
}

TEST_F(WorldFunctionTable, LocalLightsStepByFacingAndReach) {
    // One 32 m cell round the camera holding light 0: white, at the origin, 10 m radius.
    TableLights table;
    table.lights = {{0.0f, 0.0f, 0.0f, 10.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    // Cell 0 has its list at entry 2 with a length of 1, and entry 2 names light 0.
    table.grid = {2, 1, 0};
    using frame_row::grid;
    // The light is at the origin and the points lie on the negative z axis, so a surface that
    // faces it has its normal along +z.
    const Vec4f facing{0.0f, 0.0f, 1.0f, 0.0f};
    // A cell row holds the grid's corner in x and z, the size of a cell and the number of cells a
    // side. By default the origin is in the middle of the one cell.
    auto c = [&](const char* what, Vec4f rel, Vec4f normal, float lit, Vec4f cell = {-16.0f, -16.0f, 32.0f, 1.0f}) {
        return FrameCase{what, rel, normal, {{grid, cell}}, {lit, lit, lit, 0.0f}};
    };
    // Facing and reach each give a step of 1, 0.5 or 0, and the result is their product: side on
    // and past half the radius gives 0.5 x 0.5 = 0.25. The borders belong to the weaker side, so 5
    // m already gives 0.5 and 10 m gives 0. With the corner moved to x = 4 the point lies outside
    // the grid, and with 0 cells there is no grid at all.
    const std::vector<FrameCase> cases = {
        c("near and facing", {0.0f, 0.0f, -2.0f, 0.0f}, facing, 1.0f),
        c("past half the radius", {0.0f, 0.0f, -7.0f, 0.0f}, facing, 0.5f),
        c("at half the radius: the outer band", {0.0f, 0.0f, -5.0f, 0.0f}, facing, 0.5f),
        c("at the radius", {0.0f, 0.0f, -10.0f, 0.0f}, facing, 0.0f),
        c("beyond the radius", {0.0f, 0.0f, -12.0f, 0.0f}, facing, 0.0f),
        c("side on", {0.0f, 0.0f, -2.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.5f),
        c("half facing (0.3)", {0.0f, 0.0f, -2.0f, 0.0f}, {0.9539392f, 0.0f, 0.3f, 0.0f}, 0.5f),
        c("turned away", {0.0f, 0.0f, -2.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 0.0f),
        c("side on past half the radius", {0.0f, 0.0f, -7.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.25f),
        c("outside the grid", {0.0f, 0.0f, -2.0f, 0.0f}, facing, 0.0f, {4.0f, -16.0f, 32.0f, 1.0f}),
        c("no grid", {0.0f, 0.0f, -2.0f, 0.0f}, facing, 0.0f, {-16.0f, -16.0f, 32.0f, 0.0f}),
    };
    expect_table(cases, "colour = vec4(local_light(a.xyz, b.xyz), 0.0);", 1e-4f, table);
}

TEST_F(WorldFunctionTable, CelBandsTheSunAndTheGlobesLowLightLeavesTheBase) {
    // base (0.2, 0.4, 0.6); the sun straight above, colour 2; shade colour 0.1 at strength 1.
    using frame_row::sun, frame_row::sun_colour, frame_row::shade_colour, frame_row::globe_low, frame_row::globe_day;
    const Vec4f base{0.2f, 0.4f, 0.6f, 0.0f};
    const std::vector<std::pair<std::size_t, Vec4f>> day = {
        {sun, {0.0f, 1.0f, 0.0f, 1.0f}}, {sun_colour, {2.0f, 2.0f, 2.0f, 1.0f}}, {shade_colour, {0.1f, 0.1f, 0.1f, 0.0f}}};
    // Copies the daylight rows before adding to them, so one case's changes do not reach the next.
    auto with = [&](std::vector<std::pair<std::size_t, Vec4f>> extra) {
        auto rows = day;
        rows.insert(rows.end(), extra.begin(), extra.end());
        return rows;
    };
    // The shaded band mixes 70 % of the sunlit colour at 0.55 with 30 % of the shade colour. For
    // red this is 0.7 x 0.2 x 2 x 0.55 + 0.3 x 0.1 = 0.184.
    auto dark = [&](int k) { return 0.7f * base[k] * 2.0f * 0.55f + 0.3f * 0.1f; };
    const Vec4f shade{dark(0), dark(1), dark(2), 0.0f};
    const float lean = 0.9165151f;  // normal.y 0.4 with this x
    // The w of the first input is the cast shadow, 1 for lit and 0 for shaded, and full shadow
    // gives the same colour as a surface turned away. Facing the sun gives base x 2, and a
    // normal.y of 0.4 gives the middle band, 0.78 of that. A low globe light of 1 returns the base
    // untouched, while 0.5 still gives the bands. Softening the bands must not change the two
    // ends.
    const std::vector<FrameCase> cases = {
        {"facing the sun", {0.0f, 1.0f, 0.0f, 1.0f}, {}, day, {0.4f, 0.8f, 1.2f, 0.0f}},
        {"leaning from it", {lean, 0.4f, 0.0f, 1.0f}, {}, day, {0.312f, 0.624f, 0.936f, 0.0f}},
        {"turned away", {0.0f, -1.0f, 0.0f, 1.0f}, {}, day, shade},
        {"in a cast shadow", {0.0f, 1.0f, 0.0f, 0.0f}, {}, day, shade},
        {"low globe light: the base", {0.0f, 1.0f, 0.0f, 1.0f}, {}, with({{globe_low, {0.0f, 0.0f, 0.0f, 1.0f}}}), base},
        {"low globe light in shadow: still the base", {0.0f, -1.0f, 0.0f, 0.0f}, {},
         with({{globe_low, {0.0f, 0.0f, 0.0f, 1.0f}}}), base},
        {"globe low at one half: banded", {0.0f, 1.0f, 0.0f, 1.0f}, {}, with({{globe_low, {0.0f, 0.0f, 0.0f, 0.5f}}}),
         {0.4f, 0.8f, 1.2f, 0.0f}},
        {"soft bands, facing", {0.0f, 1.0f, 0.0f, 1.0f}, {}, with({{globe_day, {0.0f, 0.0f, 0.0f, 0.2f}}}),
         {0.4f, 0.8f, 1.2f, 0.0f}},
        {"soft bands, turned away", {0.0f, -1.0f, 0.0f, 1.0f}, {}, with({{globe_day, {0.0f, 0.0f, 0.0f, 0.2f}}}),
         shade},
    };
    // No lights are passed, so the table's empty grid adds no local light and the result is that
    // of the sun alone.
    expect_table(cases, "colour = vec4(cel(vec3(0.2, 0.4, 0.6), a.xyz, vec3(0.0, 0.0, -3.0), a.w), 0.0);", 1e-4f);
}

TEST_F(WorldFunctionTable, TheWindowOpensOnlyInFrontOfTheCharacter) {
    // A 100 x 100 picture; the window at the centre, radius 0.5, the character at depth 0.3;
    // style 0 makes the edge 0.46 along the x axis, the border 0.05 wide beyond it.
    using frame_row::window, frame_row::screen;
    const Vec4f picture{100.0f, 100.0f, 1.0f, 0.01f};
    // The shape holds the window's centre, its radius and the depth of the character.
    auto c = [&](const char* what, Vec4f pixel, float at, Vec4f shape = {0.0f, 0.0f, 0.5f, 0.3f}) {
        return FrameCase{what, pixel, {}, {{window, shape}, {screen, picture}}, {at, 0.0f, 0.0f, 0.0f}};
    };
    // The result is 2 inside, 1 on the border and 0 elsewhere. Pixel 72 is (72 - 50) / 50 = 0.44
    // from the centre, inside the edge at 0.46; pixel 74 is at 0.48, on the border that ends at
    // 0.51; pixel 90 is at 0.8. The depth must be greater than the character's, so an equal depth
    // stays closed. With the centre moved to 0.8, pixel 50 is outside.
    const std::vector<FrameCase> cases = {
        c("at the centre", {50.0f, 50.0f, 0.5f, 1.0f}, 2.0f),
        c("inside the edge", {72.0f, 50.0f, 0.5f, 1.0f}, 2.0f),
        c("on the border", {74.0f, 50.0f, 0.5f, 1.0f}, 1.0f),
        c("outside", {90.0f, 50.0f, 0.5f, 1.0f}, 0.0f),
        c("behind the character", {50.0f, 50.0f, 0.2f, 1.0f}, 0.0f),
        c("at the character's depth", {50.0f, 50.0f, 0.3f, 1.0f}, 0.0f),
        c("closed", {50.0f, 50.0f, 0.5f, 1.0f}, 0.0f, {0.0f, 0.0f, 0.0f, 0.3f}),
        c("moved off the centre", {50.0f, 50.0f, 0.5f, 1.0f}, 0.0f, {0.8f, 0.0f, 0.5f, 0.3f}),
    };
    expect_table(cases, "colour = vec4(float(window_at(a)), 0.0, 0.0, 0.0);", 1e-6f);
}

TEST_F(WorldFunctionTable, TheWindowBorderWithoutACodeDimsTheColourUnder) {
    // With a border code the object texture's palette colour is drawn: the table's palette
    // holds (64, 128, 191) / 255.
    using frame_row::misc, frame_row::screen;
    const Vec4f fallback{1.0f, 0.5f, 0.2f, 0.0f};
    const Vec4f picture{100.0f, 100.0f, 1.0f, 0.01f};
    // The border code is the second number of `misc` and counts from 1. Below that the colour
    // underneath is used at 0.3 of its strength: (1, 0.5, 0.2) becomes (0.3, 0.15, 0.06). The
    // value 0.99 makes sure that a code is not rounded up.
    const std::vector<FrameCase> cases = {
        {"no border code", fallback, {74.0f, 50.0f, 0.5f, 1.0f}, {{screen, picture}}, {0.3f, 0.15f, 0.06f, 0.0f}},
        {"a code just below 1", fallback, {74.0f, 50.0f, 0.5f, 1.0f},
         {{screen, picture}, {misc, {0.0f, 0.99f, 0.0f, 0.0f}}}, {0.3f, 0.15f, 0.06f, 0.0f}},
        {"border code 1", fallback, {74.0f, 50.0f, 0.5f, 1.0f}, {{screen, picture}, {misc, {0.0f, 1.0f, 0.0f, 0.0f}}},
         {64.0f / 255.0f, 128.0f / 255.0f, 191.0f / 255.0f, 0.0f}},
    };
    // The second input is the pixel, the first the colour underneath, so the arguments are passed
    // in reverse.
    expect_table(cases, "colour = vec4(window_border(b, a.rgb), 0.0);", 1e-4f);
}


TEST_F(WorldFunctionTable, TheLoomLiesOnLevelFloorsWithinItsReachAtNight) {
    // White lights at the origin with a 10 m light radius in a 2 x 2 grid of 32 m cells: the
    // fire (light 0) alone in cell 0, a lantern (light 1) alone in cell 1, the fire and an
    // equal rival fire (light 2) in cell 2. Moving the grid's corner puts the points in another
    // cell. A faint sun and a full moon. Points lie on a honeycomb edge, 0.84 of a cell out from
    // the centre of the k-th cell along x, so the lines are drawn there whatever the ornaments.
    TableLights table;
    table.lights = {{0.0f, 0.0f, 0.0f, 10.0f}, {1.0f, 1.0f, 1.0f, 0.0f},  // fire, kind 0
                    {0.0f, 0.0f, 0.0f, 10.0f}, {1.0f, 1.0f, 1.0f, 1.0f},  // lantern, kind 1
                    {0.0f, 0.0f, 0.0f, 10.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    // The first eight numbers are four pairs. Cell 0 has one light at entry 8, cell 1 one at entry
    // 9, cell 2 two at entries 10 and 11, and cell 3 none. Entries 8 to 11 name the lights 0, 1, 0
    // and 2.
    table.grid = {8, 1, 9, 1, 10, 2, 12, 0, 0, 1, 0, 2};
    using frame_row::grid, frame_row::misc;
    // The third number is the sun's light and the fourth the moon's, where a negative value turns
    // the Loom off.
    const Vec4f night{0.0f, 0.0f, 1e-4f, 1.0f};
    // With the corner at x = -48 a point near the origin is (0 + 48) / 32 = 1.5 cells along x, in
    // cell 1. The next corner does the same along z and leads to the second row, cell 2.
    const Vec4f lantern_cell{-48.0f, -16.0f, 32.0f, 2.0f};
    const Vec4f rival_cell{-16.0f, -48.0f, 32.0f, 2.0f};
    constexpr float kCell = 0.55f, kReach = 0.6f * 10.0f;
    // For k = 5 the point is (8.66 + 0.84) x 0.55 = 5.2 m out, inside the reach of 6 m but in its
    // fade. For k = 6 it is 6.2 m out and beyond the reach.
    auto on_edge = [&](int k) { return Vec4f{(1.7320508f * static_cast<float>(k) + 0.84f) * kCell, 0.0f, 0.0f, 0.0f}; };
    // Amber to magenta over the reach, faded over its last 35 %, 0.6 bright under a full moon.
    auto drawn = [&](int k) {
        // The expected colour is worked out here on its own rather than read from the shader.
        // `reach` runs from 0 at the fire to 1 at the edge. The smoothstep goes from 1 down to
        // 0.65, so up to 0.65 the fade is 1: at k = 0 the reach is 0.08 and nothing is lost.
        const float reach = on_edge(k)[0] / kReach;
        const float t = std::clamp((reach - 1.0f) / (0.65f - 1.0f), 0.0f, 1.0f);
        const float fade = t * t * (3.0f - 2.0f * t);
        const Vec4f amber{1.0f, 0.55f, 0.12f, 0.0f}, magenta{0.95f, 0.15f, 0.75f, 0.0f};
        Vec4f colour{};
        for (int i = 0; i < 3; ++i) colour[i] = (amber[i] + (magenta[i] - amber[i]) * reach) * fade * 0.6f;
        return colour;
    };
    const Vec4f level{0.0f, 1.0f, 0.0f, 0.0f};
    auto c = [&](const char* what, int k, Vec4f normal, Vec4f expected, Vec4f light = {0.0f, 0.0f, 1e-4f, 1.0f},
                 Vec4f cell = {-16.0f, -16.0f, 32.0f, 2.0f}) {
        return FrameCase{what, on_edge(k), normal, {{grid, cell}, {misc, light}}, expected};
    };
    // Each dark case breaks one condition and keeps the rest of the first case, so a failure names
    // the condition. The slope limit includes normal.y 0.5 and leaves out 0.49. In daylight the
    // fire cannot be 100 times brighter than a sun of 1.
    const std::vector<FrameCase> cases = {
        c("a level floor by the fire", 0, level, drawn(0)),
        c("a floor sloping to normal.y 0.5", 0, {0.8660254f, 0.5f, 0.0f, 0.0f}, drawn(0)),
        c("a floor steeper than normal.y 0.5", 0, {0.8717798f, 0.49f, 0.0f, 0.0f}, {}),
        c("the Loom off", 0, level, {}, {0.0f, 0.0f, 1e-4f, -1.0f}),
        c("outside the light grid", 0, level, {}, night, {4.0f, -16.0f, 32.0f, 2.0f}),
        c("a lantern's floor", 0, level, {}, night, lantern_cell),
        c("two equal fires", 0, level, {}, night, rival_cell),
        c("in daylight", 0, level, {}, {0.0f, 0.0f, 1.0f, 1.0f}),
        c("in the reach's fade", 5, level, drawn(5)),
        c("beyond the reach", 6, level, {}),
    };
    // These two lines test the expected values themselves: red is about 0.18 at k = 5 and 0.60 at
    // k = 0. If the point left the fade, that case would no longer test it.
    EXPECT_GT(drawn(5)[0], 0.1f);
    EXPECT_LT(drawn(5)[0], 0.5f * drawn(0)[0]);
    expect_table(cases, "colour = vec4(loom(a.xyz, b.xyz), 0.0);", 1e-3f, table);
}


TEST_F(WorldFunctionTable, SpaceSkyThinsTheSkyWithTheOrbitOnly) {
    // Directions picked clear of stars: the body returns the star there to show it.
    using post_row::orbit;
    const Vec4f sky{0.3f, 0.5f, 0.8f, 0.0f};
    const Vec4f space{0.004f, 0.005f, 0.012f, 0.0f};
    const Vec4f up{0.1f, 1.0f, 0.2f, 0.0f};
    // The first number of `orbit` is the share of space in the sky, and a value below zero counts
    // as 0. Half way up, the result is the mean of the two colours. In space the ground direction
    // is as dark as the rest.
    const std::vector<FrameCase> cases = {
        {"zoom off", up, sky, {}, sky},
        {"an orbit below zero", up, sky, {{orbit, {-0.5f, 0.0f, 0.0f, 0.0f}}}, sky},
        {"half way up", up, sky, {{orbit, {0.5f, 0.0f, 0.0f, 0.0f}}},
         {0.5f * (sky[0] + space[0]), 0.5f * (sky[1] + space[1]), 0.5f * (sky[2] + space[2]), 0.0f}},
        {"in space", up, sky, {{orbit, {1.0f, 0.0f, 0.0f, 0.0f}}}, space},
        {"in space, looking down", {0.3f, -1.0f, -0.4f, 0.0f}, sky, {{orbit, {1.0f, 0.0f, 0.0f, 0.0f}}}, space},
    };
    // The star's value goes into alpha, where 0 is expected, so a direction that meets a star
    // shows up there and not only as an odd colour.
    expect_post_table(cases, "vec3 d = normalize(a.xyz);\n    colour = vec4(space_sky(d, b.rgb), star(d));", 1e-5f);
}

TEST_F(WorldFunctionTable, ALanternGlobeStaysDrawnWithTheLoomOff) {
    // A lantern (kind 1) 2 m ahead, its glow's box over the pixel, no mist round it.
    TableLights table;
    // The first row puts the light 2 m ahead along -z. The second gives its colour and, as the
    // last number, kind 1 for a lantern.
    table.lights = {{0.0f, 0.0f, -2.0f, 5.0f}, {1.0f, 0.5f, 0.25f, 1.0f}};
    using post_row::loom, post_row::glow_rects;
    const Vec4f box{0.0f, 0.0f, 100.0f, 100.0f};
    // The first input is the pixel, the second the ray with the distance of the surface behind it
    // in w. The state holds the number of glows, the sun's light and the moon's, where -1 turns
    // the Loom off; most cases use that.
    auto c = [&](const char* what, Vec4f pixel, Vec4f ray, Vec4f expected, Vec4f state = {1.0f, 1e-4f, -1.0f, 0.0f}) {
        return FrameCase{what, pixel, ray, {{loom, state}, {glow_rects, box}}, expected};
    };
    const Vec4f centre{50.0f, 50.0f, 0.0f, 0.0f};
    const Vec4f ahead{0.0f, 0.0f, -1.0f, 100.0f};
    // The glass is the light's colour (1, 0.5, 0.25) times 0.9 where the ray meets the globe head
    // on, and times 0.7 at the rim.
    const Vec4f facing{0.9f, 0.45f, 0.225f, 1.0f};
    // The rim ray passes about 0.14 m from the globe's centre and still meets it, while the ray
    // beside it passes about 0.9 m away. A surface at 1 m hides the globe at 2 m. With the Loom
    // on, a sun of 1 outshines the lantern, so the plain glass must come back unchanged.
    const std::vector<FrameCase> cases = {
        c("the Loom off: the globe's glass", centre, ahead, facing),
        c("the Loom off: the globe's rim", centre, {0.14f, 0.0f, -2.0f, 100.0f}, {0.7f, 0.35f, 0.175f, 1.0f}),
        c("the Loom off: beside the globe", centre, {1.0f, 0.0f, -2.0f, 100.0f}, {}),
        c("a pixel outside the glow's box", {150.0f, 50.0f, 0.0f, 0.0f}, ahead, {}),
        c("a surface before the globe", centre, {0.0f, 0.0f, -1.0f, 1.0f}, {}),
        c("no glows", centre, ahead, {}, {0.0f, 1e-4f, -1.0f, 0.0f}),
        c("the Loom on in daylight: plain glass", centre, ahead, facing, {1.0f, 1.0f, 1.0f, 0.0f}),
    };
    expect_post_table(cases, "colour = loom_glow(a.xy, normalize(b.xyz), b.w);", 1e-4f, table);
}


TEST_F(WorldFunctionTable, ASmoothSheetFadesToItsMeanColourOnlyAtItsLastLevel) {
    // A 4 x 4 sheet with two smaller copies: level 0 holds index 1 (red), level 1 index 2
    // (green), level 2 index 3 (blue). Object 0 is the smooth sheet, object 1 the same sheet
    // crisp; their mean colours (palette row 20) are white and grey. The footprint is the
    // texels of level 0 a pixel covers.
    TableTextures textures;
    textures.palette_width = 4;
    textures.palette_rows = 21;
    // Four columns by 21 rows of four bytes, so that row 20 exists. The column in that row is the
    // object's number, which gives each object its own mean colour.
    textures.palette.assign(4 * 4 * 21, 0);
    auto set = [&](std::uint32_t column, std::uint32_t row, std::array<std::uint8_t, 3> rgb) {
        for (std::uint32_t k = 0; k < 3; ++k) textures.palette[4 * (row * 4 + column) + k] = rgb[k];
        textures.palette[4 * (row * 4 + column) + 3] = 255;
    };
    set(1, 0, {255, 0, 0});
    set(2, 0, {0, 255, 0});
    set(3, 0, {0, 0, 255});
    set(0, 20, {255, 255, 255});
    set(1, 20, {51, 51, 51});
    constexpr std::uint32_t kSheet = 2u | (2u << 4);
    // The two objects differ only in the lowest bit of the last word, which makes the first one
    // smooth. A difference between their results can come from nothing else but that bit and their
    // mean colours.
    textures.object_sizes = {4, 4, 0, kSheet | 1u, 4, 4, 0, kSheet};
    textures.sheet_side = 4;
    textures.sheet_levels = {std::vector<std::uint8_t>(16, 1), std::vector<std::uint8_t>(4, 2), {3}};
    // smoothstep(0.6, 1.6, footprint / 4) at the last level.
    auto faded = [](float footprint) {
        // For a footprint of 3.2 the ramp is at 0.8 - 0.6 = 0.2, which gives 0.2 x 0.2 x 2.6 =
        // 0.104. Red and green rise from 0 by that share while blue stays 1, the way from blue to
        // white.
        const float t = std::clamp((footprint / 4.0f - 0.6f) / 1.0f, 0.0f, 1.0f);
        const float f = t * t * (3.0f - 2.0f * t);
        return Vec4f{f, f, 1.0f, 0.0f};
    };
    auto c = [](const char* what, float object, float footprint, Vec4f expected) {
        // The sheet is 4 texels wide, so a step of footprint / 4 in texture coordinates for each
        // pixel crosses `footprint` texels.
        return FrameCase{what, {object, footprint / 4.0f, 0.0f, 0.0f}, {}, {}, expected};
    };
    // The pure colours show which level was read: red for level 0, green for level 1, blue for
    // level 2. At 2.9 the ramp itself would already be above 0, yet the colour must be plain
    // green, since the fade belongs to the last level only. The crisp object stays blue at the
    // same footprint of 16 that turns the smooth one white.
    const std::vector<FrameCase> cases = {
        c("sharper than a texel a pixel", 0, 0.5f, {1.0f, 0.0f, 0.0f, 0.0f}),
        c("two texels a pixel: the first copy", 0, 2.0f, {0.0f, 1.0f, 0.0f, 0.0f}),
        c("just under the last copy: no fade", 0, 2.9f, {0.0f, 1.0f, 0.0f, 0.0f}),
        c("into the last copy", 0, 3.2f, faded(3.2f)),
        c("four texels a pixel", 0, 4.0f, faded(4.0f)),
        c("far past the last copy: the mean colour", 0, 16.0f, {1.0f, 1.0f, 1.0f, 0.0f}),
        c("a crisp sheet keeps its last copy", 1, 16.0f, {0.0f, 0.0f, 1.0f, 0.0f}),
    };
    // Guards the two part-way cases: the fade is about 0.10 at 3.2 and 0.35 at 4, so both are
    // clearly neither plain blue nor white.
    EXPECT_GT(faded(3.2f)[0], 0.05f);
    EXPECT_LT(faded(4.0f)[0], 0.5f);
    // The texture coordinate is made from the fragment coordinate so that the screen derivatives
    // give the wanted footprint. This depends on the gap between cases, because a neighbour with
    // another step in the same quad would change the derivative.
    expect_table(cases,
                 "vec2 uv = vec2(0.3, 0.7) + gl_FragCoord.xy * a.y;\n"
                 "    colour = vec4(object_colour(uint(a.x), uv), 0.0);",
                 2e-3f, {}, textures);
}

}  // namespace
}  // namespace qm::world
