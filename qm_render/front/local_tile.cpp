/*
 * Turns a tile's vertices into packed bytes, uploads them with a pipeline of their own and draws
 * them in a pass that clears its target. Installing checks the size first, creates the GPU objects
 * next and replaces the renderer's tile last; recording then refreshes the frame block and issues
 * one draw, so it needs an installed tile. Three layouts have to change together: the byte order
 * of VertexBytes, the pipeline's vertex attributes and the shader's input locations. The same
 * holds for LocalTileFrame and the shader's uniform block.
 */
#include "qm_render/front/local_tile.hpp"

#include <bit>
#include <chrono>
#include <cstring>
#include <limits>

#include "qm_render/front/front_renderer.hpp"

namespace qm::front {
namespace local_tile {
namespace {

// Both stages share this source, and the QM_ENTRY_ macros choose which entry point is compiled.
// The z terms map depth 0.1 to 0 and depth 20 to 1 after the divide by w, which fits the pass's
// depth clear of 1.0 and its less test. The tilt factors have squares summing to 1.0025, so rotate
// stretches slightly; the fragment stage normalizes the normal again.
constexpr std::string_view kTileGlsl = R"(#version 450

layout(set = 0, binding = 0) uniform Frame {
    float angle;
    float aspect;
    vec2 padding;
} frame;

// A turn about the vertical axis, then a fixed tilt toward the viewer.
vec3 rotate(vec3 p) {
    float c = cos(frame.angle);
    float s = sin(frame.angle);
    vec3 yaw = vec3(p.x * c - p.z * s, p.y, p.x * s + p.z * c);
    return vec3(yaw.x, yaw.y * 0.83 - yaw.z * 0.56, yaw.y * 0.56 + yaw.z * 0.83);
}

#ifdef QM_ENTRY_vertex
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 color;

layout(location = 0) out vec3 v_normal;
layout(location = 1) out vec3 v_color;

// Seen from 3.8 units in front of the model, near plane 0.1, far plane 20.
void vertex() {
    vec3 p = rotate(position);
    float depth = 3.8 - p.z;
    gl_Position = vec4(p.x * 1.8 / frame.aspect, p.y * 1.8, 1.005025 * depth - 0.1005025, depth);
    v_normal = rotate(normal);
    v_color = color;
}
#endif

#ifdef QM_ENTRY_fragment
layout(location = 0) in vec3 v_normal;
layout(location = 1) in vec3 v_color;

layout(location = 0) out vec4 out_colour;

// Both sides of a triangle are lit alike.
void fragment() {
    vec3 light = normalize(vec3(-0.4, 0.8, 0.5));
    float shade = 0.35 + 0.65 * abs(dot(normalize(v_normal), light));
    out_colour = vec4(v_color * shade, 1.0);
}
#endif
)";

}  // namespace

// Works from a single byte cursor. At 53, for example, 53 / 36 picks vertex 1 and leaves byte 17,
// which is in the normal; (17 % 12) / 4 = 1 picks its y, and 17 % 4 = 1 shifts by 8 to return the
// second-lowest byte. The cursor advances only after the check for the end, so remaining() cannot
// wrap below zero. The mesh is held by pointer and must outlive the reader.
std::optional<std::uint8_t> VertexBytes::next() {
    if (remaining() == 0) return std::nullopt;
    const gpu::LocalMeshVertex& v = (*vertices_)[at_ / kLocalVertexBytes];
    const std::uint64_t within = at_ % kLocalVertexBytes;
    const std::array<float, 3>& part = within < 12 ? v.position : within < 24 ? v.normal : v.color;
    // Shifting the integer's bits, instead of reading memory, gives little-endian output on any
    // host.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(part[(within % 12) / 4]);
    ++at_;
    return static_cast<std::uint8_t>(bits >> (8 * (within % 4)));
}

std::vector<std::uint8_t> vertex_bytes(const gpu::LocalMesh& tile) {
    VertexBytes bytes(tile);
    std::vector<std::uint8_t> out;
    // Reserving the full size avoids regrowth. The loop below ends on an empty optional, so a byte
    // of value zero does not stop it.
    out.reserve(bytes.remaining());
    while (const std::optional<std::uint8_t> b = bytes.next()) out.push_back(*b);
    return out;
}

// A byte count equal to the device limit is still accepted. 3,538,944 bytes, for instance, give
// 98,304 vertices; a remainder short of 36 bytes would be dropped by the division.
std::expected<std::uint32_t, std::string_view> vertex_count(std::uint64_t byte_count, std::uint64_t max_buffer_size) {
    if (byte_count > max_buffer_size) return std::unexpected(kLocalMeshTooLarge);
    // Past any buffer a device offers today; kept for one that would.
    const std::uint64_t count = byte_count / kLocalVertexBytes;
    // Compared in 64 bits before the cast, which would otherwise cut the count down silently.
    if (count > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(kLocalMeshTooManyVertices);
    return static_cast<std::uint32_t>(count);
}

// A clock of 10 gives 1.8 rad, and a 512 by 256 viewport gives aspect 2. The angle is not wrapped,
// and the viewport's height must not be zero.
LocalTileFrame frame_block(float clock, Point viewport) {
    return {clock * 0.12f + 0.6f, viewport[0] / viewport[1], {0.0f, 0.0f}};
}

gpu::ShaderModuleDescriptor shader() {
    // The entry names must match both the functions in the source and the names given to the
    // pipeline.
    return {std::string(kLocalTileShaderLabel),
            std::string(kTileGlsl),
            {{"vertex", gpu::ShaderStage::vertex}, {"fragment", gpu::ShaderStage::fragment}}};
}

}  // namespace local_tile

std::expected<void, std::string> FrontRenderer::install_local_tile(const gpu::LocalMesh& tile) {
    // Refused before its bytes are made: an oversize tile is never copied.
    auto count = local_tile::vertex_count(std::uint64_t{tile.vertices.size()} * kLocalVertexBytes,
                                          device_.limits().max_buffer_size);
    if (!count) return std::unexpected(std::string(count.error()));
    const std::vector<std::uint8_t> bytes = local_tile::vertex_bytes(tile);

    QM_TRY_BIND(gpu::Buffer vertices, device_.create_buffer_init({std::string(kLocalTileBufferLabel),
                                                                  std::as_bytes(std::span(bytes)),
                                                                  gpu::BufferUsage::vertex}));
    // Needs copy_dst because record_local_tile rewrites it for every frame, unlike the vertices,
    // which get their contents at creation.
    QM_TRY_BIND(gpu::Buffer transform,
                device_.create_buffer({std::string(kLocalTileTransformLabel), sizeof(LocalTileFrame),
                                       gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst}));
    QM_TRY_BIND(gpu::ShaderModule module, device_.create_shader_module(local_tile::shader()));
    const gpu::BindGroupLayout group_layout = device_.create_bind_group_layout(
        {std::string(kLocalTileBindGroupLabel), {{0, gpu::ShaderStage::vertex, gpu::BufferBindingLayout{}}}});
    // Offsets 0, 12 and 24 are the position, normal and colour in the order VertexBytes emits
    // them.
    gpu::VertexBufferLayout layout{.array_stride = kLocalVertexBytes,
                                   .step_mode = gpu::VertexStepMode::vertex,
                                   .attributes = {{gpu::VertexFormat::float32x3, 0, 0},
                                                  {gpu::VertexFormat::float32x3, 12, 1},
                                                  {gpu::VertexFormat::float32x3, 24, 2}}};
    // With culling off, back faces are drawn too, and the shader's abs() lights them. The depth
    // test is then what lets the nearest triangle win in any draw order. The colour and depth
    // formats must match the views that record_local_tile attaches.
    gpu::RenderPipelineDescriptor descriptor{
        .label = std::string(kLocalTilePipelineLabel),
        .layout = device_.create_pipeline_layout({std::string(kLocalTilePipelineLabel), {group_layout}}),
        .vertex = {module, "vertex", {layout}},
        .primitive = {.topology = gpu::PrimitiveTopology::triangle_list,
                      .front_face = gpu::FrontFace::ccw,
                      .cull_mode = gpu::CullMode::none},
        .depth_stencil = gpu::DepthStencilState{.format = local_tile_depth_.format,
                                                .depth_write_enabled = true,
                                                .depth_compare = gpu::CompareFunction::less,
                                                .stencil_read_mask = 0,
                                                .stencil_write_mask = 0},
        .fragment = gpu::FragmentState{module, "fragment", {{config_.format, std::nullopt, gpu::ColorWrite::all}}}};
    QM_TRY_BIND(gpu::RenderPipeline pipeline, device_.create_render_pipeline(descriptor));
    // Has to come before the assignment below, which moves transform away.
    const gpu::BindGroup group = device_.create_bind_group(
        {std::string(kLocalTileBindGroupLabel), pipeline.get_bind_group_layout(0), {{0, gpu::BufferBinding{transform}}}});

    // The only write to local_tile_, after the creation steps, so an earlier return leaves the
    // previous tile in place.
    local_tile_ = LocalTileGpu{std::move(vertices), *count, std::move(transform), pipeline, group};

    // The new tile stays installed when the wait fails: its upload is queued either way.
    const gpu::SubmissionIndex submitted = queue_.submit(std::span<gpu::CommandBuffer>{});
    const auto waited = device_.poll(gpu::PollType::wait_for(submitted, std::chrono::seconds(10)));
    if (!waited) return std::unexpected(std::string(gpu::poll_error_text(waited.error())));
    return {};
}

void FrontRenderer::record_local_tile(const FrontFrame& frame, const gpu::TextureView& target,
                                      const gpu::CommandEncoder& encoder) {
    const LocalTileFrame block = local_tile::frame_block(draw_.clock, frame.viewport);
    queue_.write_buffer(local_tile_->transform, 0, std::as_bytes(std::span(&block, 1)));
    gpu::RenderPassDescriptor pass_descriptor;
    pass_descriptor.label = std::string(kLocalTilePassLabel);
    // Clearing here wipes the whole target, so this pass must come before whatever is drawn over
    // the model, and later passes must load the target to keep it.
    pass_descriptor.color_attachments.push_back(
        {.view = target, .load_op = gpu::LoadOp::clear, .store_op = gpu::StoreOp::store, .clear_value = kLocalTileClear});
    pass_descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{
        .view = local_tile_depth_.view,
        .depth_load_op = gpu::LoadOp::clear,
        .depth_store_op = gpu::StoreOp::store,
        .depth_clear_value = 1.0f};
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(pass_descriptor);
    pass.set_pipeline(local_tile_->pipeline);
    pass.set_bind_group(0, local_tile_->bind_group);
    pass.set_vertex_buffer(0, local_tile_->vertices);
    // No index buffer is used: each three consecutive vertices form one triangle.
    pass.draw(local_tile_->vertex_count, 1, 0, 0);
    pass.end();
}

}  // namespace qm::front
