// The interface's GPU objects: device request, buffers, textures, sampler, pipeline, bind
// group, timer objects and render targets; and the picture sheet's upload.

#include <cstddef>
#include <cstring>

#include "qm_core/result.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/front/shader.hpp"

namespace qm::front {

namespace {

// At most three timestamps of 8 bytes are resolved, so 24 bytes of this are used. The readback
// buffer is sized to the timestamps alone, and a copy between the two must be limited to that
// size.
constexpr std::uint32_t kResolveBytes = 256;

// Creates a texture with its view and records the descriptor's properties beside them. Copying
// from the descriptor, defaults included, keeps the record in agreement with what was requested.
std::expected<TargetTexture, std::string> make_target(const gpu::Device& device,
                                                      const gpu::TextureDescriptor& descriptor) {
    QM_TRY_BIND(gpu::Texture texture, device.create_texture(descriptor));
    TargetTexture target{texture, texture.create_view()};
    target.width = descriptor.size.width;
    target.height = descriptor.size.height;
    target.depth_or_layers = descriptor.size.depth_or_array_layers;
    target.mip_count = descriptor.mip_level_count;
    target.sample_count = descriptor.sample_count;
    target.dimension = descriptor.dimension;
    target.format = descriptor.format;
    target.usage = descriptor.usage;
    return target;
}

// Describes VectorInstance to the pipeline as five groups of four floats at offsets 0, 16, 32, 48
// and 64. Locations 0 to 4 are the shader's rect, color, secondary, style and uv, so reordering
// the struct's members without changing the shader would still compile but draw wrong shapes.
gpu::VertexBufferLayout instance_layout() {
    gpu::VertexBufferLayout layout;
    layout.array_stride = sizeof(VectorInstance);
    // The attributes advance once per instance; the shader makes the six corners itself from the
    // vertex index.
    layout.step_mode = gpu::VertexStepMode::instance;
    for (std::uint32_t i = 0; i < 5; ++i) layout.attributes.push_back({gpu::VertexFormat::float32x4, 16u * i, i});
    return layout;
}

}  // namespace

gpu::DeviceDescriptor front_device_descriptor(const gpu::Adapter& adapter) {
    using gpu::Features;
    gpu::DeviceDescriptor descriptor;
    descriptor.label = "Quillmoor front device";
    const Features offered = adapter.features();
    // Requesting a feature the adapter lacks makes device creation fail, so timing is asked for
    // only when offered. The two finer timestamp features are considered only once the basic one
    // is present.
    if (gpu::has(offered, Features::timestamp_query)) {
        descriptor.required_features = Features::timestamp_query;
        for (Features native : {Features::timestamp_query_inside_encoders, Features::timestamp_query_inside_passes})
            if (gpu::has(offered, native)) descriptor.required_features = descriptor.required_features | native;
    }
    const gpu::Limits own = adapter.limits();
    gpu::Limits& l = descriptor.required_limits;
    // Texture sizes follow the adapter, so targets may be as large as the hardware allows.
    l.max_texture_dimension_1d = own.max_texture_dimension_1d;
    l.max_texture_dimension_2d = own.max_texture_dimension_2d;
    l.max_texture_dimension_3d = own.max_texture_dimension_3d;
    l.max_texture_array_layers = own.max_texture_array_layers;
    // From here on the limits are fixed numbers, the same on each adapter. An adapter that cannot
    // meet one of them refuses the device request, so raising a value narrows the hardware this
    // runs on.
    l.max_bind_groups = 4;
    l.max_bind_groups_plus_vertex_buffers = 24;
    l.max_bindings_per_bind_group = 1000;
    l.max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    l.max_dynamic_storage_buffers_per_pipeline_layout = 4;
    l.max_sampled_textures_per_shader_stage = 16;
    l.max_samplers_per_shader_stage = 16;
    l.max_storage_buffers_per_shader_stage = 4;
    l.max_storage_textures_per_shader_stage = 4;
    l.max_uniform_buffers_per_shader_stage = 12;
    l.max_uniform_buffer_binding_size = 16384;
    // This is 128 MiB, half of the 256 MiB allowed for a whole buffer below.
    l.max_storage_buffer_binding_size = 134217728;
    l.max_vertex_buffers = 8;
    l.max_buffer_size = 268435456;
    l.max_vertex_attributes = 16;
    l.max_vertex_buffer_array_stride = 2048;
    // The front shader passes six values between its stages, at locations 0 to 5.
    l.max_inter_stage_shader_variables = 15;
    // For alignments a smaller number is the stronger demand. With 256, dynamic offsets into
    // uniform and storage buffers have to be multiples of 256.
    l.min_uniform_buffer_offset_alignment = 256;
    l.min_storage_buffer_offset_alignment = 256;
    l.max_color_attachments = 4;
    l.max_color_attachment_bytes_per_sample = 32;
    l.max_compute_workgroup_storage_size = 16352;
    l.max_compute_invocations_per_workgroup = 256;
    l.max_compute_workgroup_size_x = 256;
    l.max_compute_workgroup_size_y = 256;
    l.max_compute_workgroup_size_z = 64;
    l.max_compute_workgroups_per_dimension = 65535;
    return descriptor;
}

// Attachments of one render pass must agree in size, so this has to be made again whenever the
// colour target's size changes.
std::expected<TargetTexture, std::string> create_local_tile_depth(const gpu::Device& device, std::uint32_t width,
                                                                  std::uint32_t height) {
    return make_target(device, {.label = "Local tile depth",
                                .size = {width, height, 1},
                                .format = gpu::TextureFormat::depth32float,
                                .usage = gpu::TextureUsage::render_attachment});
}

// Takes its format from the configuration because the pipeline is built for that same format and
// could not draw into another. Render attachment is the only usage, so the texture can be neither
// sampled nor copied from.
std::expected<TargetTexture, std::string> create_offscreen_front_target(const gpu::Device& device,
                                                                        const gpu::SurfaceConfiguration& config) {
    return make_target(device, {.label = "Persistent offscreen front target",
                                .size = {config.width, config.height, 1},
                                .format = config.format,
                                .usage = gpu::TextureUsage::render_attachment});
}

// Creates each GPU object into a local first and fills in a renderer only at the end, so a failed
// step returns its error without exposing a half-built renderer. The device, queue and
// configuration are used throughout and are therefore moved into the renderer last.
std::expected<FrontRenderer, std::string> FrontRenderer::create_resources(std::optional<gpu::Surface> surface,
                                                                          gpu::Device device, gpu::Queue queue,
                                                                          gpu::SurfaceConfiguration config,
                                                                          std::string adapter_text,
                                                                          std::string_view adapter_name) {
    using gpu::BufferUsage;
    using gpu::TextureUsage;
    const bool timestamps = device.has_feature(gpu::Features::timestamp_query);

    QM_TRY_BIND(gpu::Buffer uniforms,
                device.create_buffer({"Front frame uniforms", kUniformBytes, BufferUsage::uniform | BufferUsage::copy_dst}));
    QM_TRY_BIND(gpu::Buffer instances, device.create_buffer({"Preallocated front vector instances", kInstanceBytes,
                                                              BufferUsage::vertex | BufferUsage::copy_dst}));
    // One byte per texel is enough because the shader reads only the red channel, as glyph
    // coverage.
    QM_TRY_BIND(gpu::Texture atlas, device.create_texture({.label = "Front glyph atlas",
                                                          .size = {kSheetSize, kSheetSize, 1},
                                                          .format = gpu::TextureFormat::r8unorm,
                                                          .usage = TextureUsage::copy_dst | TextureUsage::texture_binding}));
    // The format is plain unorm, not sRGB, because the shader converts colours to linear itself;
    // an sRGB format would convert them twice. The shader also divides by alpha, so texels are
    // expected to be premultiplied.
    QM_TRY_BIND(gpu::Texture sheet, device.create_texture({.label = "Front picture sheet",
                                                          .size = {kSheetSize, kSheetSize, 1},
                                                          .format = gpu::TextureFormat::rgba8unorm,
                                                          .usage = TextureUsage::copy_dst | TextureUsage::texture_binding}));
    const gpu::TextureView atlas_view = atlas.create_view();
    const gpu::TextureView sheet_view = sheet.create_view();
    // Serves both the atlas and the picture sheet. The shader samples level 0 explicitly, so the
    // mipmap filter and the level clamps do not affect the result.
    const gpu::Sampler sampler = device.create_sampler({.label = "Glyph coverage sampler",
                                                        .mag_filter = gpu::FilterMode::linear,
                                                        .min_filter = gpu::FilterMode::linear,
                                                        .mipmap_filter = gpu::FilterMode::nearest,
                                                        .lod_min_clamp = 0.0f,
                                                        .lod_max_clamp = 32.0f});
    QM_TRY_BIND(gpu::ShaderModule module, device.create_shader_module(front_shader()));

    // The group-0 layout the shader declares: the uniform block, two filterable float
    // textures and a filtering sampler.
    const gpu::BindGroupLayout group_layout = device.create_bind_group_layout(
        {"Front atlas and frame",
         {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BufferBindingLayout{}},
          {1, gpu::ShaderStage::fragment, gpu::TextureBindingLayout{}},
          {2, gpu::ShaderStage::fragment, gpu::SamplerBindingLayout{}},
          {3, gpu::ShaderStage::fragment, gpu::TextureBindingLayout{}}}});
    // The entry names must match those listed by front_shader. The blend state expects colour not
    // yet multiplied by alpha, which is how the fragment stage writes it.
    gpu::RenderPipelineDescriptor pipeline_descriptor{
        .label = "Native front screens",
        .layout = device.create_pipeline_layout({"Native front screens", {group_layout}}),
        .vertex = {module, "vertex", {instance_layout()}},
        .fragment = gpu::FragmentState{module,
                                       "fragment",
                                       {{config.format, gpu::BlendState::alpha_blending(), gpu::ColorWrite::all}}}};
    QM_TRY_BIND(gpu::RenderPipeline pipeline, device.create_render_pipeline(pipeline_descriptor));
    // The atlas is binding 1 and the picture sheet binding 3. Both have the same layout type, so
    // swapping them would pass validation and show the wrong texture.
    const gpu::BindGroup group = device.create_bind_group(
        {"Front atlas and frame",
         pipeline.get_bind_group_layout(0),
         {{0, gpu::BufferBinding{uniforms}}, {1, atlas_view}, {2, sampler}, {3, sheet_view}}});

    std::optional<FrontGpuTimer> timer;
    if (timestamps) {
        const bool inside = device.has_feature(gpu::Features::timestamp_query_inside_passes);
        // The third timestamp exists only where a query may be written inside a pass.
        const std::uint32_t count = inside ? 3 : 2;
        QM_TRY_BIND(gpu::QuerySet queries, device.create_query_set({"Front GPU time", gpu::QueryType::timestamp, count}));
        QM_TRY_BIND(gpu::Buffer resolve, device.create_buffer({"Front GPU time resolve", kResolveBytes,
                                                               BufferUsage::query_resolve | BufferUsage::copy_src}));
        // A mappable buffer may be combined only with copy_dst, so results cannot be resolved into
        // it directly: they go to the resolve buffer, then are copied here.
        QM_TRY_BIND(gpu::Buffer readback, device.create_buffer({"Front GPU time readback", 8u * count,
                                                                BufferUsage::map_read | BufferUsage::copy_dst}));
        // The period, which turns timestamp ticks into nanoseconds, has to be read before the
        // queue is moved into the renderer.
        timer = FrontGpuTimer{queries, resolve, readback, queue.timestamp_period(), inside};
    }

    FrontRenderer renderer;
    QM_TRY_SET(renderer.local_tile_depth_, create_local_tile_depth(device, config.width, config.height));
    // The offscreen colour target stands in for the surface's textures, so it is created only when
    // there is no surface.
    if (!surface) QM_TRY_SET(renderer.offscreen_, create_offscreen_front_target(device, config));
    QM_TRY_SET(renderer.atlas_, GlyphAtlas::create());
    // The name arrives as a view, so it is copied into a string that the renderer owns.
    renderer.status_.adapter_name = std::string(adapter_name);
    renderer.timer_ = std::move(timer);
    renderer.adapter_text_ = std::move(adapter_text);
    renderer.config_ = std::move(config);
    renderer.glyph_atlas_ = atlas;
    renderer.glyph_atlas_view_ = atlas_view;
    renderer.picture_sheet_ = sheet;
    renderer.picture_sheet_view_ = sheet_view;
    renderer.device_ = std::move(device);
    renderer.queue_ = std::move(queue);
    renderer.pipeline_ = pipeline;
    renderer.bind_group_ = group;
    renderer.uniforms_ = uniforms;
    renderer.instances_ = instances;
    renderer.surface_ = std::move(surface);
    return renderer;
}

// Writes one block of four-byte pixels at (x, y) of the picture sheet. A block that is empty,
// crosses the sheet's edge or has the wrong byte count is refused before anything is written.
std::expected<void, std::string> FrontRenderer::upload_picture(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                               std::uint32_t height,
                                                               std::span<const std::uint8_t> bytes) {
    // Widening to 64 bits stops the sums from wrapping: x = 4294967295 with width 2 gives
    // 4294967297 and is refused, where 32 bits would give 1. The size product is evaluated only
    // after both sides are known to fit the sheet.
    const bool fits = width > 0 && height > 0 && std::uint64_t{x} + width <= kSheetSize &&
                      std::uint64_t{y} + height <= kSheetSize &&
                      bytes.size() == std::uint64_t{width} * height * 4;
    if (!fits) return std::unexpected(std::string(kPictureOffSheet));
    // Rows are tightly packed, so a picture 10 pixels wide has 40 bytes per row. Queue writes,
    // unlike copies from a buffer, do not need rows aligned to 256 bytes.
    queue_.write_texture({.texture = picture_sheet_, .origin = {x, y, 0}}, std::as_bytes(bytes),
                         {.offset = 0, .bytes_per_row = width * 4, .rows_per_image = height}, {width, height, 1});
    return {};
}

}  // namespace qm::front
