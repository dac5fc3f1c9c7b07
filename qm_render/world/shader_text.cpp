#include "qm_render/world/shader_text.hpp"

namespace qm::world {

namespace internal {
// Embedded by the build (cmake/embed.cmake) from qm_render/world/shaders/.
std::string_view stored_prelude();
std::string_view stored_spherical_view();
std::string_view stored_frost();
std::string_view stored_loom_cloud();
std::string_view stored_post_sky();
std::string_view stored_post_zoom();
}  // namespace internal

std::string_view prelude_piece() { return internal::stored_prelude(); }
std::string_view spherical_view_piece() { return internal::stored_spherical_view(); }
std::string_view loom_cloud_piece() { return internal::stored_loom_cloud(); }
std::string_view post_sky_piece() { return internal::stored_post_sky(); }
std::string_view post_zoom_piece() { return internal::stored_post_zoom(); }

std::string frost_piece() {
    std::string text(internal::stored_frost());
    text += loom_cloud_piece();
    return text;
}

std::string world_shader_text() {
    std::string text(prelude_piece());
    text += spherical_view_piece();
    text += frost_piece();
    return text;
}

std::string post_shader_text() {
    std::string text;
    for (std::string_view piece : {post_sky_piece(), post_zoom_piece(), loom_cloud_piece()}) text += piece;
    return text;
}

gpu::ShaderModuleDescriptor post_module() {
    return {"post", post_shader_text(),
            {{"vs_post", gpu::ShaderStage::vertex}, {"fs_post", gpu::ShaderStage::fragment}}};
}

std::vector<gpu::ShaderModuleDescriptor> world_shader_modules() { return {post_module()}; }

}  // namespace qm::world
