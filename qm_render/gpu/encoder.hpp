#pragma once

// Command encoders and render passes. Commands are kept as values until the queue submits
// them; recording then happens in submission order, which lets the layer place every barrier
// and layout change from what each command uses.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/query.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/gpu/types.hpp"

namespace qm::gpu {

namespace internal {
struct EncoderState;
struct CommandList;
}  // namespace internal

struct CommandEncoderDescriptor {
    std::string label;
};

struct TexelCopyBufferLayout {
    std::uint64_t offset = 0;
    std::optional<std::uint32_t> bytes_per_row;   // bytes between rows of blocks
    std::optional<std::uint32_t> rows_per_image;  // rows of blocks between images
};

struct TexelCopyBufferInfo {
    Buffer buffer;
    TexelCopyBufferLayout layout;
};

struct TexelCopyTextureInfo {
    Texture texture;
    std::uint32_t mip_level = 0;
    Origin3d origin;
    TextureAspect aspect = TextureAspect::all;
};

struct RenderPassColorAttachment {
    TextureView view;
    std::optional<TextureView> resolve_target;
    LoadOp load_op = LoadOp::clear;
    StoreOp store_op = StoreOp::store;
    Color clear_value;
};

struct RenderPassDepthStencilAttachment {
    TextureView view;
    LoadOp depth_load_op = LoadOp::clear;
    StoreOp depth_store_op = StoreOp::store;
    float depth_clear_value = 0.0f;
    bool depth_read_only = false;
    LoadOp stencil_load_op = LoadOp::clear;
    StoreOp stencil_store_op = StoreOp::store;
    std::uint32_t stencil_clear_value = 0;
    bool stencil_read_only = false;
};

struct RenderPassTimestampWrites {
    QuerySet query_set;
    std::optional<std::uint32_t> beginning_of_pass_write_index;
    std::optional<std::uint32_t> end_of_pass_write_index;
};

struct RenderPassDescriptor {
    std::string label;
    std::vector<RenderPassColorAttachment> color_attachments;
    std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
    std::optional<RenderPassTimestampWrites> timestamp_writes;
};

// Records into its encoder until end() (or its destruction). The default viewport is the
// whole attachment with WebGPU's y-up clip space.
class RenderPassEncoder {
public:
    RenderPassEncoder(RenderPassEncoder&& other) noexcept;
    RenderPassEncoder& operator=(RenderPassEncoder&&) = delete;
    RenderPassEncoder(const RenderPassEncoder&) = delete;
    ~RenderPassEncoder();

    void set_pipeline(const RenderPipeline& pipeline);
    void set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> dynamic_offsets = {});
    void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0,
                           std::optional<std::uint64_t> size = std::nullopt);
    void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0,
                          std::optional<std::uint64_t> size = std::nullopt);
    // x, y from the top left of the attachment, in pixels.
    void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
    void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    void set_stencil_reference(std::uint32_t reference);
    void set_blend_constant(Color color);
    void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0,
              std::uint32_t first_instance = 0);
    void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1, std::uint32_t first_index = 0,
                      std::int32_t base_vertex = 0, std::uint32_t first_instance = 0);
    // Needs Features::timestamp_query_inside_passes.
    void write_timestamp(const QuerySet& query_set, std::uint32_t index);
    void end();

    explicit RenderPassEncoder(std::shared_ptr<internal::EncoderState> encoder);

private:
    std::shared_ptr<internal::EncoderState> encoder_;
};

class CommandBuffer {
public:
    const std::string& label() const;

    explicit CommandBuffer(std::shared_ptr<internal::CommandList> list) : list_(std::move(list)) {}
    const std::shared_ptr<internal::CommandList>& list() const { return list_; }

private:
    std::shared_ptr<internal::CommandList> list_;
};

class CommandEncoder {
public:
    // Only one pass records at a time; the encoder takes no other command until it ends.
    RenderPassEncoder begin_render_pass(const RenderPassDescriptor& descriptor) const;

    void copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                               std::uint64_t destination_offset, std::uint64_t size) const;
    // bytes_per_row must be a multiple of 256 (WebGPU's alignment for these copies).
    void copy_buffer_to_texture(const TexelCopyBufferInfo& source, const TexelCopyTextureInfo& destination,
                                Extent3d size) const;
    void copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                Extent3d size) const;
    void copy_texture_to_texture(const TexelCopyTextureInfo& source, const TexelCopyTextureInfo& destination,
                                 Extent3d size) const;
    void clear_buffer(const Buffer& buffer, std::uint64_t offset = 0,
                      std::optional<std::uint64_t> size = std::nullopt) const;
    // Eight bytes a query into `destination` at `destination_offset` (a multiple of 256).
    void resolve_query_set(const QuerySet& query_set, std::uint32_t first_query, std::uint32_t query_count,
                           const Buffer& destination, std::uint64_t destination_offset) const;
    // Needs Features::timestamp_query_inside_encoders.
    void write_timestamp(const QuerySet& query_set, std::uint32_t index) const;

    CommandBuffer finish() const;

    explicit CommandEncoder(std::shared_ptr<internal::EncoderState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::EncoderState> state_;
};

}  // namespace qm::gpu
