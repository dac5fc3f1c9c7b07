#pragma once

#include <expected>
#include <string>

#include "qm_render/gpu/shader.hpp"

namespace qm::gpu::testing {

// Checks every entry point of a shader with the reference tools, apart from the compiler
// the program links: glslangValidator compiles the exact text the layer compiles, and
// spirv-val checks the result. A failure names the shader, its entry and the tool's output.
std::expected<void, std::string> validate_with_tools(const ShaderModuleDescriptor& shader);

}  // namespace qm::gpu::testing
