/*
 * Builds the layouts, pipeline descriptors, buffers and sampler that the world is drawn with. The
 * bind group layouts come first: the pipeline layouts are made from them, and so is the bind group
 * of the character bones. A pipeline descriptor then joins one pipeline layout with the caller's
 * shader entries and vertex buffers, which vertex_layout can describe. Nothing is kept here
 * between calls, so the caller holds the results and passes them on. Binding numbers, locations
 * and byte offsets must agree with the shaders and the vertex structs, and many results are filled
 * by position, so order matters throughout.
 */
#include "qm_render/world/pipelines.hpp"

#include <span>

#include "qm_core/result.hpp"
#include "qm_render/world/uniforms.hpp"

namespace qm::world {

namespace {

using gpu::BufferBindingLayout;
using gpu::BufferBindingType;
using gpu::SamplerBindingLayout;
using gpu::SamplerBindingType;
using gpu::ShaderStage;
using gpu::TextureBindingLayout;
using gpu::TextureSampleType;
using gpu::TextureViewDimension;
using gpu::VertexFormat;

constexpr ShaderStage kVertexAndFragment = ShaderStage::vertex | ShaderStage::fragment;

// With `dynamic`, the offset into the buffer is given when the group is set, so one group can
// serve several blocks of one buffer. Only the shadow cascade layout asks for it.
gpu::BindGroupLayoutEntry uniform(std::uint32_t binding, ShaderStage stage, bool dynamic = false) {
    return {binding, stage, BufferBindingLayout{BufferBindingType::uniform, dynamic}};
}
gpu::BindGroupLayoutEntry storage(std::uint32_t binding, ShaderStage stage) {
    return {binding, stage, BufferBindingLayout{BufferBindingType::read_only_storage}};
}
// Visible to the fragment stage alone; a vertex shader that read one of these textures would not
// fit the layout.
gpu::BindGroupLayoutEntry texture(std::uint32_t binding, TextureSampleType type, TextureViewDimension dimension,
                                  bool multisampled = false) {
    return {binding, ShaderStage::fragment, TextureBindingLayout{type, dimension, multisampled}};
}

}  // namespace

// The layouts fill WorldLayouts by position, and all its members have one type, so two swapped
// entries would still compile and only fail to fit later. Keep the order of the struct.
WorldLayouts create_world_layouts(const gpu::Device& device) {
    // The integer and unfilterable textures cannot go through a filtering sampler, and the only
    // sampler in these layouts is the comparison one for shadows. Shaders using these layouts
    // therefore have to read such textures by texel.
    const auto d2 = TextureViewDimension::d2;
    const auto array = TextureViewDimension::d2_array;
    const auto fragment = ShaderStage::fragment;
    return {
        device.create_bind_group_layout({"frame",
                                         {uniform(0, kVertexAndFragment),
                                          texture(1, TextureSampleType::unfilterable_float, d2),
                                          texture(2, TextureSampleType::uint, array),
                                          texture(3, TextureSampleType::uint, array), storage(4, fragment),
                                          texture(5, TextureSampleType::uint, array)}}),
        device.create_bind_group_layout({"shadow cascade", {uniform(0, ShaderStage::vertex, true)}}),
        device.create_bind_group_layout(
            {"main pass",
             {texture(1, TextureSampleType::depth, array),
              {2, fragment, SamplerBindingLayout{SamplerBindingType::comparison}}, storage(3, fragment),
              storage(4, fragment)}}),
        // The post block is read as a storage buffer: the software driver recompiles a shader
        // whose branches test uniform-buffer values at every draw and never frees what it
        // made, which cost megabytes a frame with the post shader.
        device.create_bind_group_layout({"post",
                                         {storage(0, fragment), texture(1, TextureSampleType::unfilterable_float, d2),
                                          texture(2, TextureSampleType::depth, d2, true), storage(3, fragment),
                                          storage(4, fragment)}}),
        device.create_bind_group_layout({"character bones", {storage(0, ShaderStage::vertex)}}),
        device.create_bind_group_layout({"character texture",
                                         {texture(0, TextureSampleType::uint, d2),
                                          texture(1, TextureSampleType::unfilterable_float, d2)}}),
    };
}

// The place in each list is the group number in the shaders. "frame" is group 0 for both the main
// and the shadow pipelines, so one frame bind group fits both; group 1 is what differs. The post
// pipeline has its own block as group 0.
WorldPipelineLayouts create_world_pipeline_layouts(const gpu::Device& device, const WorldLayouts& layouts) {
    return {device.create_pipeline_layout({"main", {layouts.frame, layouts.main_pass}}),
            device.create_pipeline_layout({"shadow", {layouts.frame, layouts.shadow_cascade}}),
            device.create_pipeline_layout({"post", {layouts.post}})};
}

// Each layout is the stride, the step mode, then format, byte offset and shader location for each
// attribute. A change to a vertex struct must be made here too, since nothing in this function
// ties the numbers to the struct.
gpu::VertexBufferLayout vertex_layout(VertexKind kind) {
    using F = VertexFormat;
    const auto vertex = gpu::VertexStepMode::vertex;
    switch (kind) {
        case VertexKind::terrain:
            return {28, vertex, {{F::float32x3, 0, 0}, {F::snorm8x4, 12, 1}, {F::uint8x4, 16, 2}, {F::unorm8x4, 20, 3},
                                 {F::unorm8x4, 24, 4}}};
        case VertexKind::foliage:
            // The last attribute ends at byte 28 but the stride is 32: four bytes of each vertex
            // are not passed to the shader.
            return {32, vertex, {{F::float32x3, 0, 0}, {F::snorm8x4, 12, 1}, {F::float32x2, 16, 2}, {F::uint8x4, 24, 3}}};
        case VertexKind::instance:
            // Locations start at 5 so that this layout can stand beside a per-vertex one in the
            // same pipeline: terrain ends at location 4, foliage at 3. A new per-vertex attribute
            // at 5 or above would collide.
            return {40, gpu::VertexStepMode::instance,
                    {{F::float32x3, 0, 5}, {F::float32, 12, 6}, {F::float32, 16, 7}, {F::uint32, 20, 8},
                     {F::uint32, 24, 9}, {F::float32, 28, 10}, {F::float32, 32, 11}, {F::float32, 36, 12}}};
        case VertexKind::small: return {16, vertex, {{F::float32x3, 0, 0}, {F::uint8x4, 12, 1}}};
        case VertexKind::far: return {20, vertex, {{F::float32x3, 0, 0}, {F::snorm8x4, 12, 1}, {F::uint8x4, 16, 2}}};
        case VertexKind::part:
            // Uses location 5, which the instance layout also takes, so these two cannot share a
            // pipeline.
            return {36, vertex, {{F::float32x3, 0, 0}, {F::snorm8x4, 12, 1}, {F::float32x2, 16, 2}, {F::unorm8x4, 24, 3},
                                 {F::uint32, 28, 4}, {F::uint32, 32, 5}}};
        case VertexKind::water:
            return {28, vertex, {{F::float32x3, 0, 0}, {F::uint8x4, 12, 1}, {F::float32x2, 16, 2}, {F::float32, 24, 3}}};
        case VertexKind::coloured: return {28, vertex, {{F::float32x3, 0, 0}, {F::float32x4, 12, 1}}};
        case VertexKind::overview:
            return {24, vertex, {{F::float32x3, 0, 0}, {F::unorm8x4, 12, 1}, {F::unorm8x4, 16, 2}, {F::unorm8x4, 20, 3}}};
    }
    // Each enumerator returns above, so only a value cast from outside the enum gets here. Without
    // a default label, the compiler can warn when a new kind has no case.
    fail_invariant("unknown vertex kind");
}

gpu::RenderPipelineDescriptor world_pipeline_descriptor(const WorldPipelineLayouts& layouts,
                                                        const WorldPipelineDesc& desc) {
    // This one fact picks the layout, the depth state, the sample count and whether there is a
    // colour target.
    const bool main = desc.fragment_entry.has_value();
    gpu::DepthStencilState depth;
    depth.format = kDepthFormat;
    // Stencil is off: compare always, keep everywhere, masks 0.
    depth.stencil_read_mask = 0;
    depth.stencil_write_mask = 0;
    if (main) {
        // Reversed depth: near is 1. Blended surfaces neither write depth nor hide what follows.
        depth.depth_compare = gpu::CompareFunction::greater_equal;
        // With greater_equal, over a stored depth of 0.5 a fragment at 0.7 is nearer and passes,
        // and one at 0.3 fails. A blended surface is tested the same way but leaves 0.5 in place,
        // so something drawn later at 0.6 still shows.
        depth.depth_write_enabled = !desc.blended;
    } else {
        // Here smaller is nearer, so the positive bias pushes the stored depth away from the light
        // and keeps a surface from shadowing itself. The slope part grows with the tilt: a depth
        // slope of 0.01 adds 0.02. A clamp of 0 sets no limit. `blended` has no say in this
        // branch; depth is always written.
        depth.depth_compare = gpu::CompareFunction::less_equal;
        depth.depth_write_enabled = true;
        depth.depth_bias = 2;
        depth.depth_bias_slope_scale = 2.0f;
        depth.depth_bias_clamp = 0.0f;
    }
    gpu::RenderPipelineDescriptor d{
        .label = desc.label,
        .layout = main ? layouts.main : layouts.shadow,
        .vertex = {desc.module, desc.vertex_entry, desc.buffers},
        // Nothing is culled; the front face only decides `front_facing`, which lights both
        // sides of a leaf: corners running clockwise on screen are the front.
        .primitive = {.topology = gpu::PrimitiveTopology::triangle_list,
                      .front_face = gpu::FrontFace::cw,
                      .cull_mode = gpu::CullMode::none},
        .depth_stencil = depth,
        .multisample = {.count = main ? kSceneSamples : 1u},
    };
    // Without a fragment state the pipeline writes depth only, as a shadow pass needs. Vertex and
    // fragment entries come from the same module, and the dereference is sound because `main`
    // means the entry is there.
    if (main) {
        gpu::ColorTargetState target{.format = kSceneColourFormat};
        if (desc.blended) target.blend = gpu::BlendState::alpha_blending();
        d.fragment = gpu::FragmentState{desc.module, *desc.fragment_entry, {target}};
    }
    return d;
}

// Failure comes back as the device's own message, and no pipeline is given out.
std::expected<gpu::RenderPipeline, std::string> create_world_pipeline(const gpu::Device& device,
                                                                      const WorldPipelineLayouts& layouts,
                                                                      const WorldPipelineDesc& desc) {
    return device.create_render_pipeline(world_pipeline_descriptor(layouts, desc));
}

// No vertex buffer is bound, so "vs_post" has to make its corners without vertex attributes. There
// is no depth state and no blending, so each pixel covered is simply replaced. The output has one
// sample; the multisampled depth of the scene reaches the shader as a texture, through the post
// layout.
gpu::RenderPipelineDescriptor post_pipeline_descriptor(const WorldPipelineLayouts& layouts,
                                                       const gpu::ShaderModule& module,
                                                       gpu::TextureFormat output_format) {
    return {
        .label = "post",
        .layout = layouts.post,
        .vertex = {module, "vs_post", {}},
        .primitive = {.topology = gpu::PrimitiveTopology::triangle_list,
                      .front_face = gpu::FrontFace::ccw,
                      .cull_mode = gpu::CullMode::none},
        .multisample = {.count = 1},
        .fragment = gpu::FragmentState{module, "fs_post", {{.format = output_format}}},
    };
}

std::expected<WorldBuffers, std::string> create_world_buffers(const gpu::Device& device,
                                                              const WorldLayouts& layouts) {
    using U = gpu::BufferUsage;
    struct Want {
        const char* label;
        std::uint64_t size;
        U usage;
    };
    // The order is relied on below, where the buffers are picked by index: 1 is the cascade index
    // and 6 the character bones. Insert or move a row only together with those indices. The usages
    // must suit the layouts, which is why "post" is storage and not uniform, and copy_dst is what
    // lets the queue write into them.
    const Want wants[] = {
        {"frame", kFrameBlockSize, U::uniform | U::copy_dst},
        {"cascade index", kCascadeIndexBlockSize, U::uniform | U::copy_dst},
        {"post", kPostBlockSize, U::storage | U::copy_dst},
        {"lights", kLightsBytes, U::storage | U::copy_dst},
        {"light grid", kLightGridBytes, U::storage | U::copy_dst},
        {"instances", kInstancesBytes, U::vertex | U::copy_dst},
        {"character bones", kCharacterBonesBytes, U::storage | U::copy_dst},
    };
    std::vector<gpu::Buffer> made;
    for (const Want& w : wants) {
        auto buffer = device.create_buffer({w.label, w.size, w.usage});
        // The first failure ends the whole call with its reason, so a caller never gets a partly
        // filled WorldBuffers.
        if (!buffer) return std::unexpected(buffer.error());
        made.push_back(*buffer);
    }
    // The group refers to this very buffer, so a replaced bones buffer would need a new group.
    gpu::BindGroup bones = device.create_bind_group(
        {"character bones", layouts.character_bones, {{0, gpu::BufferBinding{made[6]}}}});
    // The only contents written here; the other buffers wait for later writes. Shadow passes
    // choose their part of this block by dynamic offset, so it need not be rewritten between
    // cascades.
    const auto block = cascade_index_block();
    device.queue().write_buffer(made[1], 0, std::as_bytes(std::span(block)));
    // Filled by position again: seven buffers of one type, in the order of the struct.
    return WorldBuffers{made[0], made[1], made[2], made[3], made[4], made[5], made[6], bones};
}

// With a comparison sampler, linear filtering blends the results of the comparisons, not the
// depths. For a reference of 0.5 against stored 0.4, 0.4, 0.6 and 0.6, less_equal passes for the
// last two, which gives 0.5 at equal weights: a soft shadow edge. The comparison goes the same way
// as the shadow pipelines' depth test, and both must change together.
gpu::Sampler create_shadow_sampler(const gpu::Device& device) {
    return device.create_sampler({.label = "shadow",
                                  .mag_filter = gpu::FilterMode::linear,
                                  .min_filter = gpu::FilterMode::linear,
                                  .mipmap_filter = gpu::FilterMode::nearest,
                                  .lod_min_clamp = 0.0f,
                                  .lod_max_clamp = 32.0f,
                                  .compare = gpu::CompareFunction::less_equal,
                                  .max_anisotropy = 1});
}

}  // namespace qm::world
