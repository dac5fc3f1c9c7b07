/*
 * Describes how characters are drawn by the GPU: one shader module, and one render pipeline for
 * each kind of pass. The kind alone decides the second bind group, depth state, entry points,
 * culling, sample count and blending. Both the function that creates a single pipeline and the one
 * that lists the world's three go through the same descriptor builder, so a change there reaches
 * every pipeline. The module has to be created from its descriptor first, because each pipeline
 * descriptor refers to it.
 */
#include "qm_render/world/character_pipelines.hpp"

#include "qm_render/gear/upload.hpp"
#include "qm_render/world/shader_text.hpp"

namespace qm::world {

namespace internal {
std::string_view stored_character();
}  // namespace internal

gpu::ShaderModuleDescriptor character_module() {
    using gpu::ShaderStage;
    // The entry point names are repeated as strings in the pipeline descriptor below, so renaming
    // one means changing both places.
    return {"character", world_shader_text() + std::string(internal::stored_character()),
            {{"vs_character", ShaderStage::vertex},
             {"fs_character", ShaderStage::fragment},
             {"vs_character_shadow", ShaderStage::vertex},
             {"vs_outline", ShaderStage::vertex},
             {"fs_outline", ShaderStage::fragment}}};
}

gpu::RenderPipelineDescriptor character_pipeline_descriptor(const gpu::Device& device, const WorldLayouts& layouts,
                                                            const gpu::ShaderModule& module,
                                                            CharacterPipelineKind kind,
                                                            gpu::TextureFormat colour_format, std::uint32_t samples) {
    const bool shadow = kind == CharacterPipelineKind::shadow;
    const bool outline = kind == CharacterPipelineKind::outline;
    // Only group 1 differs between kinds; the frame, bone and texture groups keep the same
    // positions in all three layouts.
    const gpu::BindGroupLayout& group1 = shadow ? layouts.shadow_cascade : layouts.main_pass;
    gpu::PipelineLayout layout = device.create_pipeline_layout(
        {"character", {layouts.frame, group1, layouts.character_bones, layouts.character_texture}});

    gpu::DepthStencilState depth;
    depth.format = kDepthFormat;
    depth.stencil_read_mask = 0;
    depth.stencil_write_mask = 0;
    if (shadow) {
        // Here smaller depth is nearer, the opposite of the main pass. The positive constant and
        // slope bias push the stored depth away from the light, which keeps a surface from
        // shadowing itself.
        depth.depth_compare = gpu::CompareFunction::less_equal;
        depth.depth_write_enabled = true;
        depth.depth_bias = 2;
        depth.depth_bias_slope_scale = 2.0f;
        depth.depth_bias_clamp = 0.0f;
    } else {
        // Reversed depth; the outline is tested but leaves the depth to the body.
        depth.depth_compare = gpu::CompareFunction::greater_equal;
        depth.depth_write_enabled = !outline;
    }
    // Both tables are indexed by the enum's value, so their order must stay lit, shadow, outline;
    // a new kind needs an entry in each.
    static constexpr const char* kLabels[] = {"character", "character shadow", "character outline"};
    static constexpr const char* kVertex[] = {"vs_character", "vs_character_shadow", "vs_outline"};
    gpu::RenderPipelineDescriptor d{
        .label = kLabels[static_cast<int>(kind)],
        .layout = layout,
        .vertex = {module, kVertex[static_cast<int>(kind)], {gear::character_vertex_layout()}},
        // Only the inside of the outline's pushed-out hull shows, as a rim round the body.
        .primitive = {.topology = gpu::PrimitiveTopology::triangle_list,
                      .front_face = shadow ? gpu::FrontFace::ccw : gpu::FrontFace::cw,
                      .cull_mode = outline ? gpu::CullMode::front : gpu::CullMode::back},
        .depth_stencil = depth,
        .multisample = {.count = shadow ? 1u : samples},
    };
    // The shadow kind gets no fragment stage and no colour target: it writes depth alone, and
    // colour_format is ignored for it, as is samples.
    if (!shadow) {
        // With factors dst and zero the result is source times destination: a source of 0.5 over
        // 0.8 leaves 0.4. Alpha is simply replaced by the source's.
        gpu::ColorTargetState target{.format = colour_format};
        // The outline's grey multiplies the colour behind it.
        if (outline)
            target.blend = gpu::BlendState{{gpu::BlendFactor::dst, gpu::BlendFactor::zero, gpu::BlendOperation::add},
                                           {gpu::BlendFactor::one, gpu::BlendFactor::zero, gpu::BlendOperation::add}};
        d.fragment = gpu::FragmentState{module, outline ? "fs_outline" : "fs_character", {target}};
    }
    return d;
}

std::expected<gpu::RenderPipeline, std::string> create_character_pipelines(const gpu::Device& device,
                                                                           const WorldLayouts& layouts,
                                                                           const gpu::ShaderModule& module,
                                                                           CharacterPipelineKind kind,
                                                                           gpu::TextureFormat colour_format,
                                                                           std::uint32_t samples) {
    // A failure comes back as the device's error string, passed on unchanged.
    return device.create_render_pipeline(
        character_pipeline_descriptor(device, layouts, module, kind, colour_format, samples));
}

std::vector<gpu::RenderPipelineDescriptor> world_character_pipeline_descriptors(const gpu::Device& device,
                                                                                const WorldLayouts& layouts,
                                                                                const gpu::ShaderModule& module) {
    std::vector<gpu::RenderPipelineDescriptor> descriptors;
    // The descriptors come out in the enum's order, so a kind's value is also its index in the
    // result.
    for (CharacterPipelineKind kind :
         {CharacterPipelineKind::lit, CharacterPipelineKind::shadow, CharacterPipelineKind::outline})
        descriptors.push_back(
            character_pipeline_descriptor(device, layouts, module, kind, kSceneColourFormat, kSceneSamples));
    return descriptors;
}

}  // namespace qm::world
