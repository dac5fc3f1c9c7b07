/*
 * Turns calls on command encoders and render passes into a list of command values, checking each
 * call's usage flags, ranges and alignment as it is made. An encoder and the pass it opens share
 * one EncoderState, whose two flags, finished and pass_open, decide what may be recorded next.
 * Copies, clears and query commands go straight to the command list, while a pass gathers its
 * operations aside and joins the list as a single command when it ends. A pass therefore has to
 * end before the encoder takes another command or finishes, and finishing hands the list over to a
 * CommandBuffer.
 */
#include "qm_render/gpu/encoder.hpp"

#include <algorithm>

#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

namespace {

// Size of the mip level a view starts at: a view from mip 2 of a 1024 x 512 texture gives 256 x
// 128. Depth is fixed at 1, as array layers play no part in matching attachments.
Extent3d view_extent(const TextureViewState& view) {
    const auto& size = view.texture->descriptor.size;
    return {mip_extent(size.width, view.base_mip_level), mip_extent(size.height, view.base_mip_level), 1};
}

// Guards every CommandEncoder method, begin_render_pass and finish included, so passes can't nest
// and an encoder can't finish twice or with a pass still open.
void check_open(const EncoderState& encoder) {
    check(!encoder.finished, "GPU: the command encoder was already finished");
    check(!encoder.pass_open, "GPU: the command encoder has a render pass open");
}

// A set of 8 queries takes indices 0 to 7. The lambda keeps the message string from being built at
// each call.
void check_query(const QuerySet& set, std::uint32_t index) {
    check(index < set.count(), [&] { return "GPU: query index beyond the query set \"" + set.label() + "\""; });
}

// Copies between a buffer and a texture: Vulkan counts the buffer's rows in texels.
struct BufferRows {
    // Both fields count texels, not blocks, also for block-compressed formats.
    std::uint32_t row_texels;
    std::uint32_t image_rows;
};
// Example for 4 x 4 blocks of 8 bytes and a 100 x 50 copy with bytes_per_row 256: 25 blocks
// across, 13 down, a packed row of 200 bytes. The result is 256 / 8 * 4 = 128 texels a row and 13
// * 4 = 52 rows.
BufferRows buffer_rows(const TexelCopyBufferInfo& buffer, const TexelCopyTextureInfo& texture, Extent3d size) {
    const auto& info = format_info(texture.texture.format());
    const std::uint32_t bw = (size.width + info.block_width - 1) / info.block_width;
    const std::uint32_t bh = (size.height + info.block_height - 1) / info.block_height;
    const std::uint32_t bytes_per_row = buffer.layout.bytes_per_row.value_or(bw * info.block_bytes);
    // The 256 rule applies to a stride the caller gives. Left out, rows are tightly packed and may
    // be any length, such as the 200 bytes above.
    check(!buffer.layout.bytes_per_row || bytes_per_row % 256 == 0,
          "GPU: a buffer-texture copy's bytes_per_row must be a multiple of 256");
    // Whole blocks per row make the division in the return value exact.
    check(bytes_per_row >= bw * info.block_bytes && bytes_per_row % info.block_bytes == 0,
          "GPU: bytes_per_row shorter than a row of the copy");
    const std::uint32_t rows = buffer.layout.rows_per_image.value_or(bh);
    check(rows >= bh, "GPU: rows_per_image smaller than the copy");
    // The last row counts its own bytes and not the full stride, so a buffer may end right after
    // the last block: the example needs 256 * 12 + 200 = 3272 bytes past the offset. Widening to
    // 64 bits first keeps large copies from overflowing.
    const std::uint64_t needed = buffer.layout.offset +
                                 std::uint64_t{bytes_per_row} * rows * (size.depth_or_array_layers - 1) +
                                 std::uint64_t{bytes_per_row} * (bh - 1) + std::uint64_t{bw} * info.block_bytes;
    // For an empty copy the subtractions of one above wrap around and `needed` means nothing, so
    // the comparison is skipped.
    check(size.depth_or_array_layers == 0 || bh == 0 || needed <= buffer.buffer.size(),
          [&] { return "GPU: a buffer-texture copy runs past the end of buffer \"" + buffer.buffer.label() + "\""; });
    return {bytes_per_row / info.block_bytes * info.block_width, rows * info.block_height};
}

// Callers build the region as an argument of the command, so the mip level is checked before
// anything joins the list.
TextureRegion region(const TexelCopyTextureInfo& info) {
    check(info.mip_level < info.texture.descriptor().mip_level_count, "GPU: copy mip level out of range");
    return {info.texture.state(), info.mip_level, info.origin, info.aspect};
}

}  // namespace

CommandEncoder Device::create_command_encoder(const CommandEncoderDescriptor& d) const {
    auto state = std::make_shared<EncoderState>();
    // The encoder keeps the device core because later checks read its features and limits.
    state->core = this->core();
    state->list = std::make_shared<CommandList>();
    state->list->label = d.label;
    return CommandEncoder(std::move(state));
}

// The pass is put together in a local and moved into the shared state after the last check.
RenderPassEncoder CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) const {
    check_open(*state_);
    RenderPassCmd pass;
    pass.descriptor = d;
    std::optional<Extent3d> extent;
    // Runs over each attachment, resolve targets and depth included. The first sets the size and
    // the others must match it: an 800 x 600 color view with a 400 x 300 depth view is refused.
    auto take = [&](const TextureView& view) {
        const Extent3d e = view_extent(*view.state());
        check(!extent || (extent->width == e.width && extent->height == e.height),
              [&] { return "GPU: render pass \"" + d.label + "\" attachments differ in size"; });
        extent = e;
        check(has(view.state()->texture->descriptor.usage, TextureUsage::render_attachment),
              [&] {
                  return "GPU: render pass \"" + d.label + "\" draws into a texture without render-attachment usage";
              });
    };
    for (const auto& color : d.color_attachments) {
        take(color.view);
        if (color.resolve_target) take(*color.resolve_target);
    }
    if (d.depth_stencil_attachment) take(d.depth_stencil_attachment->view);
    // The pass takes its size from its attachments, so without one there is nothing to derive it
    // from.
    check(extent.has_value(), [&] { return "GPU: render pass \"" + d.label + "\" has no attachment"; });
    if (d.timestamp_writes) {
        check(has(state_->core->features, Features::timestamp_query), "GPU: pass timestamps need timestamp-query");
        // Either end of the pass may go untimed; an index is checked only where it is given.
        if (d.timestamp_writes->beginning_of_pass_write_index)
            check_query(d.timestamp_writes->query_set, *d.timestamp_writes->beginning_of_pass_write_index);
        if (d.timestamp_writes->end_of_pass_write_index)
            check_query(d.timestamp_writes->query_set, *d.timestamp_writes->end_of_pass_write_index);
    }
    pass.extent = *extent;
    state_->pass = std::move(pass);
    // From here check_open refuses the encoder's own commands until end() clears the flag.
    state_->pass_open = true;
    return RenderPassEncoder(state_);
}

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                                           std::uint64_t destination_offset, std::uint64_t size) const {
    check_open(*state_);
    check(has(source.usage(), BufferUsage::copy_src) && has(destination.usage(), BufferUsage::copy_dst),
          "GPU: copy_buffer_to_buffer needs copy-src and copy-dst buffers");
    check(source_offset % 4 == 0 && destination_offset % 4 == 0 && size % 4 == 0,
          "GPU: buffer copies move whole words");
    // Comparing the size with what remains after the offset avoids a sum that could wrap. The
    // offset test comes first so that the subtraction can't wrap either: in a 256-byte buffer,
    // offset 192 allows 64 bytes but not 68.
    check(source_offset <= source.size() && size <= source.size() - source_offset &&
              destination_offset <= destination.size() && size <= destination.size() - destination_offset,
          "GPU: copy_buffer_to_buffer outside a buffer");
    // Compares the buffers and not the ranges, so even two ranges that don't overlap are refused
    // within one buffer.
    check(source.state() != destination.state(), "GPU: copy_buffer_to_buffer within one buffer");
    // An empty copy still has to pass the checks above, but leaves no command behind.
    if (size == 0) return;
    state_->list->commands.push_back(
        BufferToBufferCmd{source.state(), source_offset, destination.state(), destination_offset, size});
}

void CommandEncoder::copy_buffer_to_texture(const TexelCopyBufferInfo& source, const TexelCopyTextureInfo& destination,
                                            Extent3d size) const {
    check_open(*state_);
    check(has(source.buffer.usage(), BufferUsage::copy_src) &&
              has(destination.texture.descriptor().usage, TextureUsage::copy_dst),
          "GPU: copy_buffer_to_texture needs a copy-src buffer and a copy-dst texture");
    // From the layout the command keeps just the offset and the two texel counts, so defaults for
    // bytes_per_row and rows_per_image are settled here and not at submission.
    const BufferRows rows = buffer_rows(source, destination, size);
    state_->list->commands.push_back(BufferToTextureCmd{source.buffer.state(), source.layout.offset, rows.row_texels,
                                                        rows.image_rows, region(destination), size});
}

void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                            Extent3d size) const {
    check_open(*state_);
    check(has(source.texture.descriptor().usage, TextureUsage::copy_src) &&
              has(destination.buffer.usage(), BufferUsage::copy_dst),
          "GPU: copy_texture_to_buffer needs a copy-src texture and a copy-dst buffer");
    check(source.texture.descriptor().sample_count == 1, "GPU: copy out of a multisampled texture");
    // The buffer side goes first whichever way the copy runs, as the row arithmetic is the same in
    // both directions.
    const BufferRows rows = buffer_rows(destination, source, size);
    state_->list->commands.push_back(TextureToBufferCmd{region(source), destination.buffer.state(),
                                                        destination.layout.offset, rows.row_texels, rows.image_rows,
                                                        size});
}

void CommandEncoder::copy_texture_to_texture(const TexelCopyTextureInfo& source, const TexelCopyTextureInfo& destination,
                                             Extent3d size) const {
    check_open(*state_);
    check(has(source.texture.descriptor().usage, TextureUsage::copy_src) &&
              has(destination.texture.descriptor().usage, TextureUsage::copy_dst),
          "GPU: copy_texture_to_texture needs copy-src and copy-dst textures");
    state_->list->commands.push_back(TextureToTextureCmd{region(source), region(destination), size});
}

void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset, std::optional<std::uint64_t> size) const {
    check_open(*state_);
    // Without a size the clear runs to the end: offset 256 in a 1024-byte buffer clears 768. The
    // min stops the subtraction from wrapping for an offset past the end; the length is then 0 and
    // the range check below still refuses the offset.
    const std::uint64_t length = size.value_or(buffer.size() - std::min(offset, buffer.size()));
    check(has(buffer.usage(), BufferUsage::copy_dst), "GPU: clear_buffer needs a copy-dst buffer");
    // This also holds for the default length, so a buffer of 10 bytes can't be cleared whole.
    check(offset % 4 == 0 && length % 4 == 0, "GPU: clear_buffer clears whole words");
    check(offset <= buffer.size() && length <= buffer.size() - offset, "GPU: clear_buffer outside the buffer");
    if (length == 0) return;
    state_->list->commands.push_back(ClearBufferCmd{buffer.state(), offset, length});
}

void CommandEncoder::resolve_query_set(const QuerySet& query_set, std::uint32_t first_query, std::uint32_t query_count,
                                       const Buffer& destination, std::uint64_t destination_offset) const {
    check_open(*state_);
    check(has(destination.usage(), BufferUsage::query_resolve), "GPU: resolve_query_set needs a query-resolve buffer");
    check(destination_offset % 256 == 0, "GPU: resolve_query_set offset must be a multiple of 256");
    check(first_query <= query_set.count() && query_count <= query_set.count() - first_query,
          "GPU: resolve_query_set beyond the query set");
    // Each result takes 8 bytes, so 4 queries need 32 after the offset. The product is taken in 64
    // bits because a large count times 8 would not fit in 32.
    check(destination_offset <= destination.size() && std::uint64_t{query_count} * 8 <= destination.size() - destination_offset,
          "GPU: resolve_query_set runs past the end of the buffer");
    if (query_count == 0) return;
    state_->list->commands.push_back(
        ResolveQueriesCmd{query_set.state(), first_query, query_count, destination.state(), destination_offset});
}

void CommandEncoder::write_timestamp(const QuerySet& query_set, std::uint32_t index) const {
    // Refused while a pass is open; inside one, RenderPassEncoder::write_timestamp does the job
    // under a feature of its own.
    check_open(*state_);
    check(has(state_->core->features, Features::timestamp_query_inside_encoders),
          "GPU: encoder timestamps need timestamp-query-inside-encoders");
    check_query(query_set, index);
    state_->list->commands.push_back(TimestampCmd{query_set.state(), index});
}

CommandBuffer CommandEncoder::finish() const {
    check_open(*state_);
    // The CommandBuffer shares the list and doesn't copy it, so this flag is what keeps later
    // encoder calls from changing commands already handed over.
    state_->finished = true;
    return CommandBuffer(state_->list);
}

const std::string& CommandBuffer::label() const { return list_->label; }

// Render pass encoder ------------------------------------------------------------------------

RenderPassEncoder::RenderPassEncoder(std::shared_ptr<EncoderState> encoder) : encoder_(std::move(encoder)) {}

// Leaves the source without an encoder, so its destructor does nothing and the pass stays open for
// the new owner.
RenderPassEncoder::RenderPassEncoder(RenderPassEncoder&& other) noexcept : encoder_(std::move(other.encoder_)) {}

RenderPassEncoder::~RenderPassEncoder() {
    // After an explicit end() the flag is already clear, which keeps the pass from being added to
    // the list twice.
    if (encoder_ && encoder_->pass_open) end();
}

// Expands to two statements, so it needs a braced body and must not follow a bare `if`. An
// operation with commas in its braces takes an extra pair of parentheses, or the preprocessor
// would split it into several arguments.
#define QM_PASS_OP(op)                                                                  \
    check(encoder_ && encoder_->pass_open, "GPU: the render pass has already ended"); \
    encoder_->pass.ops.push_back(op)

void RenderPassEncoder::set_pipeline(const RenderPipeline& pipeline) { QM_PASS_OP(SetPipelineOp{pipeline.state()}); }

void RenderPassEncoder::set_bind_group(std::uint32_t index, const BindGroup& group,
                                       std::span<const std::uint32_t> dynamic_offsets) {
    check(dynamic_offsets.size() == group.state()->layout->dynamic_count,
          [&] { return "GPU: bind group \"" + group.label() + "\" needs one dynamic offset per dynamic binding"; });
    // Offsets follow the dynamic bindings in binding order, as in Vulkan.
    std::vector<const BindGroupLayoutEntry*> dynamic;
    // Collects the buffer bindings that take an offset, in whatever order the layout lists them.
    // The pointers refer to entries owned by the group's layout.
    for (const auto& entry : group.state()->layout->descriptor.entries)
        if (const auto* b = std::get_if<BufferBindingLayout>(&entry.type); b && b->has_dynamic_offset)
            dynamic.push_back(&entry);
    // Puts the entries in the order the offsets are given: with dynamic bindings listed as 3 then
    // 1, offset 0 belongs to binding 1 and offset 1 to binding 3.
    std::sort(dynamic.begin(), dynamic.end(), [](auto* a, auto* b) { return a->binding < b->binding; });
    const Limits& limits = encoder_->core->limits;
    for (std::size_t i = 0; i < dynamic.size(); ++i) {
        // Uniform buffers have their own alignment limit; the other buffer types use the storage
        // one. With an alignment of 256, an offset of 512 passes and 300 doesn't.
        const bool uniform = std::get<BufferBindingLayout>(dynamic[i]->type).type == BufferBindingType::uniform;
        const std::uint32_t alignment =
            uniform ? limits.min_uniform_buffer_offset_alignment : limits.min_storage_buffer_offset_alignment;
        check(dynamic_offsets[i] % alignment == 0,
              [&] {
                  return "GPU: a dynamic offset of bind group \"" + group.label() +
                         "\" breaks the device's offset alignment";
              });
    }
    // The offsets are copied out of the span, as the caller's array may be gone by the time the
    // commands are submitted.
    QM_PASS_OP((SetBindGroupOp{index, group.state(), {dynamic_offsets.begin(), dynamic_offsets.end()}}));
}

void RenderPassEncoder::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset,
                                          std::optional<std::uint64_t> size) {
    check(has(buffer.usage(), BufferUsage::vertex), "GPU: set_vertex_buffer needs a vertex buffer");
    // Has to come before the default size below, whose subtraction would wrap for an offset past
    // the end. An offset equal to the size is allowed and leaves an empty range.
    check(offset <= buffer.size(), "GPU: set_vertex_buffer offset beyond the buffer");
    QM_PASS_OP((SetVertexBufferOp{slot, buffer.state(), offset, size.value_or(buffer.size() - offset)}));
}

void RenderPassEncoder::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset,
                                         std::optional<std::uint64_t> size) {
    check(has(buffer.usage(), BufferUsage::index), "GPU: set_index_buffer needs an index buffer");
    check(offset <= buffer.size(), "GPU: set_index_buffer offset beyond the buffer");
    // Without a size the binding covers the rest of the buffer: offset 64 of 256 bytes leaves 192.
    QM_PASS_OP((SetIndexBufferOp{buffer.state(), format, offset, size.value_or(buffer.size() - offset)}));
}

void RenderPassEncoder::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
    QM_PASS_OP((SetViewportOp{x, y, width, height, min_depth, max_depth}));
}

void RenderPassEncoder::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    QM_PASS_OP((SetScissorOp{x, y, width, height}));
}

void RenderPassEncoder::set_stencil_reference(std::uint32_t reference) { QM_PASS_OP(SetStencilReferenceOp{reference}); }

void RenderPassEncoder::set_blend_constant(Color color) { QM_PASS_OP(SetBlendConstantOp{color}); }

void RenderPassEncoder::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
                             std::uint32_t first_instance) {
    // Operations stay in call order, so the pipeline, groups and buffers for a draw have to be set
    // before it.
    QM_PASS_OP((DrawOp{vertex_count, instance_count, first_vertex, first_instance}));
}

void RenderPassEncoder::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                                     std::int32_t base_vertex, std::uint32_t first_instance) {
    // base_vertex is signed because it is added to each index read: index 5 with a base of -3
    // fetches vertex 2.
    QM_PASS_OP((DrawIndexedOp{index_count, instance_count, first_index, base_vertex, first_instance}));
}

void RenderPassEncoder::write_timestamp(const QuerySet& query_set, std::uint32_t index) {
    check(has(encoder_->core->features, Features::timestamp_query_inside_passes),
          "GPU: pass timestamps need timestamp-query-inside-passes");
    check_query(query_set, index);
    // The same command type as the encoder's own timestamp, but stored among the pass's operations
    // so that it keeps its place between draws.
    QM_PASS_OP((TimestampCmd{query_set.state(), index}));
}

#undef QM_PASS_OP

void RenderPassEncoder::end() {
    check(encoder_ && encoder_->pass_open, "GPU: the render pass has already ended");
    // The whole pass goes in as one command, after whatever was recorded before it and ahead of
    // whatever follows.
    encoder_->list->commands.push_back(std::move(encoder_->pass));
    // A moved-from pass has unspecified contents, so it is reset before the next
    // begin_render_pass.
    encoder_->pass = {};
    encoder_->pass_open = false;
}

}  // namespace qm::gpu
