/*
 * Joins the shader pieces stored in the program into whole module texts and pairs each text with
 * the names and stages of its entry points. The pieces come out as views, while a joined text is a
 * new string built on each call. The terrain, foliage and world modules start with the same world
 * text and add one piece of their own; the post module is built from the post pieces alone. The
 * Loom and cloud piece goes into both kinds, and the order of joining matters because GLSL reads
 * declarations from top to bottom.
 */
#include "qm_render/world/shader_text.hpp"

namespace qm::world {

namespace internal {
// Embedded by the build (cmake/embed.cmake) from qm_render/world/shaders/.
std::string_view stored_prelude();
std::string_view stored_spherical_view();
std::string_view stored_frost();
std::string_view stored_loom_cloud();
std::string_view stored_frost_tail();
std::string_view stored_terrain();
std::string_view stored_foliage();
std::string_view stored_parts();
std::string_view stored_post_sky();
std::string_view stored_post_zoom();
std::string_view stored_post_loom();
}  // namespace internal

std::string_view prelude_piece() { return internal::stored_prelude(); }
std::string_view spherical_view_piece() { return internal::stored_spherical_view(); }
std::string_view loom_cloud_piece() { return internal::stored_loom_cloud(); }
std::string_view post_sky_piece() { return internal::stored_post_sky(); }
std::string_view post_zoom_piece() { return internal::stored_post_zoom(); }
std::string_view post_loom_piece() { return internal::stored_post_loom(); }
std::string_view terrain_piece() { return internal::stored_terrain(); }
std::string_view foliage_piece() { return internal::stored_foliage(); }
std::string_view parts_piece() { return internal::stored_parts(); }

std::string frost_piece() {
    // The stored text is a view, so it is copied into a string before the other pieces are
    // appended.
    std::string text(internal::stored_frost());
    text += loom_cloud_piece();
    // GLSL declares before use: what reads the Loom's constants follows its text.
    text += internal::stored_frost_tail();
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
    // The shared Loom text stands directly before the Loom's glow, which builds on it.
    for (std::string_view piece : {post_sky_piece(), post_zoom_piece(), loom_cloud_piece(), post_loom_piece()})
        text += piece;
    return text;
}

// Each name must be an entry point of the joined text with the stage given here.
gpu::ShaderModuleDescriptor post_module() {
    return {"post", post_shader_text(),
            {{"vs_post", gpu::ShaderStage::vertex}, {"fs_post", gpu::ShaderStage::fragment}}};
}

gpu::ShaderModuleDescriptor terrain_module() {
    using gpu::ShaderStage;
    // The module's own piece goes last, so its entry points can use everything the world text
    // declares. The shadow vertex entry has no fragment entry of its own in this list.
    return {"terrain", world_shader_text() + std::string(terrain_piece()),
            {{"vs_terrain", ShaderStage::vertex},
             {"fs_terrain", ShaderStage::fragment},
             {"vs_terrain_shadow", ShaderStage::vertex}}};
}

gpu::ShaderModuleDescriptor foliage_module() {
    using gpu::ShaderStage;
    // Eight entry points share one text, so a change to the foliage piece reaches the near, small
    // and far plants and the shadows together.
    return {"foliage", world_shader_text() + std::string(foliage_piece()),
            {{"vs_foliage", ShaderStage::vertex},
             {"fs_foliage", ShaderStage::fragment},
             {"fs_foliage_window", ShaderStage::fragment},
             {"vs_foliage_shadow", ShaderStage::vertex},
             {"vs_small", ShaderStage::vertex},
             {"fs_small", ShaderStage::fragment},
             {"vs_far", ShaderStage::vertex},
             {"fs_far", ShaderStage::fragment}}};
}

gpu::ShaderModuleDescriptor world_module() {
    using gpu::ShaderStage;
    return {"world", world_shader_text() + std::string(parts_piece()),
            {{"vs_part", ShaderStage::vertex},
             {"fs_part", ShaderStage::fragment},
             {"fs_part_window", ShaderStage::fragment},
             {"vs_part_shadow", ShaderStage::vertex},
             {"vs_water", ShaderStage::vertex},
             {"fs_water", ShaderStage::fragment},
             {"vs_ground_arc", ShaderStage::vertex},
             {"fs_ground_arc", ShaderStage::fragment},
             {"vs_solid", ShaderStage::vertex},
             {"fs_solid", ShaderStage::fragment},
             {"vs_overview", ShaderStage::vertex},
             {"fs_overview", ShaderStage::fragment},
             {"vs_globe", ShaderStage::vertex},
             {"fs_globe", ShaderStage::fragment}}};
}

std::vector<gpu::ShaderModuleDescriptor> world_shader_modules() {
    // The order is part of the contract: terrain, foliage, world, post.
    return {terrain_module(), foliage_module(), world_module(), post_module()};
}

}  // namespace qm::world
