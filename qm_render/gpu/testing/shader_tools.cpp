/*
 * Writes each entry point's GLSL to a temporary file, compiles it with one external tool and
 * checks the resulting SPIR-V with another, stopping at the first failure.
 */
#include "qm_render/gpu/testing/shader_tools.hpp"

#include <fstream>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/gpu/testing/run_program.hpp"

namespace qm::gpu::testing {

std::expected<void, std::string> validate_with_tools(const ShaderModuleDescriptor& shader) {
    qm::testing::TempFolder folder;
    int index = 0;
    for (const auto& entry : shader.entry_points) {
        const bool vertex = entry.stage == ShaderStage::vertex;
        // The counter keeps names distinct, as in entry0.vert and entry1.frag, and the extension
        // tells glslangValidator the stage.
        const auto source = folder.path() / ("entry" + std::to_string(index++) + (vertex ? ".vert" : ".frag"));
        const auto binary = source.string() + ".spv";
        {
            // The inner scope closes the stream, which flushes the source to disk before the
            // compiler opens it.
            std::ofstream out(source, std::ios::binary);
            out << entry_point_source(shader.glsl, entry.stage, entry.name);
        }
        const std::string what = "shader \"" + shader.label + "\" entry " + entry.name;
        auto compiled = run_program({"glslangValidator", "--target-env", "vulkan1.3", "-V", source.string(), "-o", binary});
        // A tool that cannot be started has exit code -1, so it counts as a failure too.
        if (compiled.exit_code != 0) return std::unexpected(what + ": glslangValidator: " + compiled.output);
        auto valid = run_program({"spirv-val", "--target-env", "vulkan1.3", binary});
        if (valid.exit_code != 0) return std::unexpected(what + ": spirv-val: " + valid.output);
    }
    return {};
}

}  // namespace qm::gpu::testing
