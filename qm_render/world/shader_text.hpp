#pragma once

// The world's shader texts, stored in the program as pieces and joined once when a world
// renderer is made. Each module is the world shader text (or the post pieces) followed by
// the piece that holds its entry points; nothing is written into the texts but the pieces.

#include <string>
#include <string_view>
#include <vector>

#include "qm_render/gpu/shader.hpp"

namespace qm::world {

// The stored pieces. The frost piece ends with the Loom-and-cloud text, the very text of the
// post module's Loom piece, so that the scene and the post pass compute the same pattern.
std::string_view prelude_piece();
std::string_view spherical_view_piece();
std::string_view loom_cloud_piece();
// The frost functions, then the Loom-and-cloud text, then what reads the Loom's constants
// (the Loom on the ground and the globe).
std::string frost_piece();
std::string_view post_sky_piece();
std::string_view post_zoom_piece();
std::string_view post_loom_piece();  // the Loom's glow, after the shared Loom text
// The entry points of the "terrain" and "world" modules.
std::string_view terrain_piece();
// Trees, grass and litter, and the far forest.
std::string_view foliage_piece();
std::string_view parts_piece();

// Prelude, spherical view, frost piece: what every world and character module starts with.
std::string world_shader_text();
// The world edge, fog and sky piece, then the planet-zoom piece, then the Loom piece.
std::string post_shader_text();

// The modules a world renderer makes, in their order of creation, each with its label and
// entry points. The terrain, foliage, world and character modules join this list with their
// entry pieces.
std::vector<gpu::ShaderModuleDescriptor> world_shader_modules();

// The "post" module alone, and the "terrain" and "world" modules.
gpu::ShaderModuleDescriptor post_module();
gpu::ShaderModuleDescriptor terrain_module();
gpu::ShaderModuleDescriptor foliage_module();
gpu::ShaderModuleDescriptor world_module();

}  // namespace qm::world
