#pragma once

// The one shader of every two-dimensional shape: each 80-byte vector instance becomes a
// screen-aligned quad whose fragments evaluate the signed distance (or texture look-up) of
// the instance's kind. Inputs are sRGB with straight alpha; the output is linear light.

#include <string_view>

#include "qm_render/gpu/shader.hpp"

namespace qm::front {

inline constexpr std::string_view kFrontShaderLabel = "Front vectors and spectral cosmos";

// Entry points "vertex" and "fragment"; group 0 holds the frame uniforms (binding 0), the
// glyph atlas (1), the sampler of both textures (2) and the picture sheet (3).
gpu::ShaderModuleDescriptor front_shader();

}  // namespace qm::front
