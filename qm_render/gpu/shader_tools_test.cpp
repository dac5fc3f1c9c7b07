// test-labels: gpu
#include "qm_render/gpu/testing/shader_tools.hpp"

#include <gtest/gtest.h>

#include "qm_render/front/shader.hpp"
#include "qm_render/gpu/testing/test_shaders.hpp"

namespace qm::gpu {
namespace {

// Every GLSL text the GPU layer's users embed is listed here, so that CI checks it with
// glslangValidator and spirv-val as well as with the linked compiler.
std::vector<ShaderModuleDescriptor> embedded_shaders() {
    return {testing::triangle_shader(), testing::sampled_quad_shader(), testing::depth_compare_shader(),
            testing::layered_index_shader(), front::front_shader()};
}

TEST(EmbeddedShaders, PassTheReferenceValidators) {
    for (const auto& shader : embedded_shaders()) {
        SCOPED_TRACE(shader.label);
        auto checked = testing::validate_with_tools(shader);
        EXPECT_TRUE(checked.has_value()) << checked.error();
        for (const auto& entry : shader.entry_points) {
            auto compiled = compile_glsl(shader.label, shader.glsl, entry.stage, entry.name);
            EXPECT_TRUE(compiled.has_value()) << compiled.error();
        }
    }
}

TEST(EmbeddedShaders, ReferenceValidatorsNameABrokenShader) {
    ShaderModuleDescriptor broken = testing::triangle_shader();
    broken.label = "Broken on purpose";
    broken.glsl += "\n#ifdef QM_ENTRY_fs_triangle\nvoid helper() { undefined_name = 1; }\n#endif\n";
    auto checked = testing::validate_with_tools(broken);
    ASSERT_FALSE(checked.has_value());
    EXPECT_NE(checked.error().find("shader \"Broken on purpose\" entry fs_triangle: glslangValidator"),
              std::string::npos)
        << checked.error();
    EXPECT_NE(checked.error().find("undefined_name"), std::string::npos) << checked.error();
}

}  // namespace
}  // namespace qm::gpu
