#pragma once

// The world's shader entry points compiled to SPIR-V when the program was built, from the very
// texts the program embeds (`world_shader_modules` and `character_module`, assembled by
// qm_render/spirv_tool). Defined in the generated library qm_render_spirv, which the program
// links; the world renderer takes them through `WorldBuild::prebuilt`.

#include <span>

#include "qm_render/gpu/shader.hpp"

namespace qm::world {

std::span<const gpu::PrebuiltEntry> prebuilt_world_spirv();

}  // namespace qm::world
