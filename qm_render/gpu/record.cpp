// Recording of command lists at submission time. Each command first names the layout every
// texture it touches must be in; one barrier then moves them and orders the command after
// all earlier work (a full memory dependency: simple, and cheap on a tiler-free driver).

#include <algorithm>

#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu::internal {
namespace {

// Turns the commands of one list into Vulkan calls on one command buffer. Texture layouts and
// query flags are kept in the shared texture and query set states, not here, and change while
// recording. Lists must therefore be recorded in the order in which they will run, or a barrier
// would start from the wrong old layout.
class Recorder {
public:
    Recorder(DeviceCore& core, VkCommandBuffer cb, RecordContext& context) : core_(core), cb_(cb), context_(context) {}

    // The handlers follow one pattern: want() for each texture, barrier() once, then the Vulkan
    // command. The visitor has no catch-all, so a new kind of command does not compile until it
    // gets a handler here.
    void record(const Command& command) {
        std::visit(Overloaded{
                       [&](const BufferToBufferCmd& c) { copy(c); },
                       [&](const BufferToTextureCmd& c) { copy(c); },
                       [&](const TextureToBufferCmd& c) { copy(c); },
                       [&](const TextureToTextureCmd& c) { copy(c); },
                       [&](const ClearBufferCmd& c) { clear(c); },
                       [&](const ClearTextureCmd& c) { clear(c); },
                       [&](const ResolveQueriesCmd& c) { resolve(c); },
                       [&](const TimestampCmd& c) {
                           // Vulkan requires a query to be reset before it is written again, so
                           // the reset comes first. No texture is wanted here, and the barrier is
                           // then a memory barrier alone.
                           reset_query(*c.query_set, c.index);
                           barrier();
                           timestamp(*c.query_set, c.index);
                       },
                       [&](const PresentCmd& c) {
                           // Presenting records no command of its own, only the change of layout.
                           // barrier() also collects the texture's acquire_wait, so an image that
                           // was acquired but never drawn into is still waited for.
                           want(*c.texture, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, false, "present");
                           barrier();
                       },
                       [&](const RenderPassCmd& c) { pass(c); },
                   },
                   command);
    }

private:
    // A texture used twice by one command in two layouts is a copy within one texture
    // (GENERAL) or a pass that reads what it draws into (refused).
    void want(TextureState& texture, VkImageLayout layout, bool general_on_conflict, std::string_view what) {
        // Checked here because every texture that a command touches passes through this function.
        check(!texture.retired, "GPU: a texture of a replaced surface configuration was used");
        // Keeps one entry for each texture, so barrier() moves it once. In a copy from one layer
        // to another of the same texture, the first call stores TRANSFER_SRC, the second finds a
        // different layout and turns the entry into GENERAL, which both sides of the copy may use.
        for (auto& [t, l] : wants_) {
            if (t != &texture) continue;
            if (l == layout) return;
            check(general_on_conflict, [&] {
                return "GPU: texture \"" + texture.descriptor.label + "\" is both drawn into and read in " +
                       std::string(what);
            });
            l = VK_IMAGE_LAYOUT_GENERAL;
            return;
        }
        wants_.emplace_back(&texture, layout);
    }

    // Moves the wanted textures to their layouts and empties wants_ for the next command. The
    // memory barrier is recorded even when no texture changes, since that is what orders buffer
    // accesses and repeated uses in the same layout.
    void barrier() {
        std::vector<VkImageMemoryBarrier2> images;
        for (auto& [texture, layout] : wants_) {
            // Handed over once and then cleared, so that later uses of the texture do not add the
            // same wait again.
            if (texture->acquire_wait != VK_NULL_HANDLE) {
                context_.waits.push_back(texture->acquire_wait);
                texture->acquire_wait = VK_NULL_HANDLE;
            }
            // Set before the shortcut below, so a texture that is already in the right layout
            // still counts as used by this submission.
            texture->last_serial = context_.serial;
            if (texture->layout == layout) continue;
            VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
            b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            // Only writes have to be made available. Earlier reads are ordered by the stage masks
            // alone.
            b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
            b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            // Passing the tracked layout keeps the texels; UNDEFINED in its place would allow the
            // driver to drop them.
            b.oldLayout = texture->layout;
            b.newLayout = layout;
            b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = texture->image;
            b.subresourceRange.aspectMask = aspect_mask(texture->descriptor.format, TextureAspect::all);
            // One layout is tracked for the whole texture, so a barrier has to move every mip
            // level and layer at once. This is also why a pass cannot draw into one level of a
            // texture and read another: both are wants on the same entry.
            b.subresourceRange.levelCount = VK_REMAINING_MIP_LEVELS;
            b.subresourceRange.layerCount = VK_REMAINING_ARRAY_LAYERS;
            images.push_back(b);
            // Updated at recording time, so the next command already sees the layout that this
            // barrier will have produced.
            texture->layout = layout;
        }
        wants_.clear();
        VkMemoryBarrier2 memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        memory.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        memory.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        memory.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        memory.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dependency.memoryBarrierCount = 1;
        dependency.pMemoryBarriers = &memory;
        dependency.imageMemoryBarrierCount = static_cast<std::uint32_t>(images.size());
        dependency.pImageMemoryBarriers = images.data();
        vkCmdPipelineBarrier2(cb_, &dependency);
    }

    // The z of an origin means a layer in an array and a depth in a volume. With z = 2 and a count
    // of 3, an array gives layers 2 to 4 here, with offset 0 and depth 1; a volume gives layer 0
    // with a count of 1, while offset() and extent() carry the 2 and the 3. The three functions
    // must agree on this split.
    static VkImageSubresourceLayers layers(const TextureRegion& r, std::uint32_t count) {
        const auto& d = r.texture->descriptor;
        VkImageSubresourceLayers out{};
        out.aspectMask = aspect_mask(d.format, r.aspect);
        // A copy between a buffer and an image may name only one of the two aspects, so a region
        // that asks for both gets depth.
        if (out.aspectMask == (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT))
            out.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
        out.mipLevel = r.mip_level;
        const bool volume = d.dimension == TextureDimension::d3;
        out.baseArrayLayer = volume ? 0 : r.origin.z;
        out.layerCount = volume ? 1 : count;
        return out;
    }

    static VkOffset3D offset(const TextureRegion& r) {
        const bool volume = r.texture->descriptor.dimension == TextureDimension::d3;
        return {static_cast<std::int32_t>(r.origin.x), static_cast<std::int32_t>(r.origin.y),
                static_cast<std::int32_t>(volume ? r.origin.z : 0)};
    }

    // The depth stays 1 for arrays because their layer count is already in layers().
    static VkExtent3D extent(const TextureRegion& r, Extent3d size) {
        const bool volume = r.texture->descriptor.dimension == TextureDimension::d3;
        return {size.width, size.height, volume ? size.depth_or_array_layers : 1u};
    }

    void copy(const BufferToBufferCmd& c) {
        // Nothing is wanted, but the memory barrier is still needed so that the copy sees earlier
        // writes to the source.
        barrier();
        VkBufferCopy region{c.source_offset, c.destination_offset, c.size};
        vkCmdCopyBuffer(cb_, c.source->buffer, c.destination->buffer, 1, &region);
    }

    void copy(const BufferToTextureCmd& c) {
        want(*c.destination.texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, false, "a copy");
        barrier();
        VkBufferImageCopy region{};
        region.bufferOffset = c.offset;
        // Vulkan counts row length and image height in texels, not bytes, and takes 0 to mean
        // tightly packed.
        region.bufferRowLength = c.row_texels;
        region.bufferImageHeight = c.image_rows;
        region.imageSubresource = layers(c.destination, c.size.depth_or_array_layers);
        region.imageOffset = offset(c.destination);
        region.imageExtent = extent(c.destination, c.size);
        vkCmdCopyBufferToImage(cb_, c.source->buffer, c.destination.texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               1, &region);
    }

    void copy(const TextureToBufferCmd& c) {
        // The texture stays in this layout after the copy; whichever command uses it next moves it
        // on from there.
        want(*c.source.texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false, "a copy");
        barrier();
        VkBufferImageCopy region{};
        region.bufferOffset = c.offset;
        region.bufferRowLength = c.row_texels;
        region.bufferImageHeight = c.image_rows;
        region.imageSubresource = layers(c.source, c.size.depth_or_array_layers);
        region.imageOffset = offset(c.source);
        region.imageExtent = extent(c.source, c.size);
        vkCmdCopyImageToBuffer(cb_, c.source.texture->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, c.destination->buffer,
                               1, &region);
    }

    void copy(const TextureToTextureCmd& c) {
        // Both calls allow GENERAL, as source and destination may be the same texture.
        want(*c.source.texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, true, "a copy");
        want(*c.destination.texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true, "a copy");
        barrier();
        VkImageCopy region{};
        region.srcSubresource = layers(c.source, c.size.depth_or_array_layers);
        region.srcOffset = offset(c.source);
        region.dstSubresource = layers(c.destination, c.size.depth_or_array_layers);
        region.dstOffset = offset(c.destination);
        region.extent = extent(c.source, c.size);
        // The layouts are read back from the textures after barrier() instead of being written as
        // constants: they are GENERAL on both sides when a texture is copied onto itself.
        vkCmdCopyImage(cb_, c.source.texture->image, c.source.texture->layout, c.destination.texture->image,
                       c.destination.texture->layout, 1, &region);
    }

    void clear(const ClearBufferCmd& c) {
        barrier();
        // Vulkan wants the offset and size of a fill to be multiples of four, and they are passed
        // on as they come.
        vkCmdFillBuffer(cb_, c.buffer->buffer, c.offset, c.size, 0);
    }

    void clear(const ClearTextureCmd& c) {
        TextureState& t = *c.texture;
        want(t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, false, "a clear");
        barrier();
        VkImageSubresourceRange range{};
        // The clear covers all aspects, mip levels and layers, the same range that barrier() has
        // just moved.
        range.aspectMask = aspect_mask(t.descriptor.format, TextureAspect::all);
        range.levelCount = VK_REMAINING_MIP_LEVELS;
        range.layerCount = VK_REMAINING_ARRAY_LAYERS;
        if (format_info(t.descriptor.format).has_depth) {
            VkClearDepthStencilValue zero{0.0f, 0};
            vkCmdClearDepthStencilImage(cb_, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
        } else {
            // All bits zero mean zero to float, signed and unsigned formats alike, so
            // clear_color() is not needed to choose a member of the union.
            VkClearColorValue zero{};
            vkCmdClearColorImage(cb_, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
        }
    }

    // Splits the range into runs of queries that are all written or all unwritten. With five
    // queries of which only the last is unwritten, the first run copies queries 0 to 3 to the
    // offset, and the second fills 8 bytes with zeros 32 bytes further on.
    void resolve(const ResolveQueriesCmd& c) {
        barrier();
        const QuerySetState& set = *c.query_set;
        std::uint32_t i = c.first;
        const std::uint32_t end = c.first + c.count;
        while (i < end) {
            // The flags show what has been recorded so far, so a timestamp counts only if it was
            // recorded before this command.
            const bool written = set.written[i];
            std::uint32_t j = i;
            while (j < end && set.written[j] == written) ++j;
            // Widened to 64 bits before the multiplication, so the byte offset cannot wrap.
            const std::uint64_t at = c.offset + std::uint64_t{i - c.first} * 8;
            // Copying waits for the results. A query that nobody wrote would never become
            // available, which is why unwritten runs are filled and not copied.
            if (written)
                vkCmdCopyQueryPoolResults(cb_, set.pool, i, j - i, c.destination->buffer, at, 8,
                                          VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
            else
                vkCmdFillBuffer(cb_, c.destination->buffer, at, std::uint64_t{j - i} * 8, 0);
            i = j;
        }
    }

    // Not allowed while rendering is active, so pass() calls it for all its queries before it
    // begins.
    void reset_query(QuerySetState& set, std::uint32_t index) { vkCmdResetQueryPool(cb_, set.pool, index, 1); }

    // Needs a reset earlier in the command stream. ALL_COMMANDS takes the tick after the preceding
    // commands have finished, and the flag makes a later resolve() copy this query instead of
    // zeroing it.
    void timestamp(QuerySetState& set, std::uint32_t index) {
        vkCmdWriteTimestamp2(cb_, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, set.pool, index);
        set.written[index] = true;
    }

    // The member of the union must match the number type of the format, because the driver reads
    // its raw bits. A clear value of 3 stored as a float would appear in an unsigned texture as
    // 1077936128.
    static VkClearValue clear_color(TextureFormat format, const Color& c) {
        VkClearValue value{};
        switch (format_info(format).sample_type) {
            case TextureSampleType::uint:
                value.color.uint32[0] = static_cast<std::uint32_t>(c.r);
                value.color.uint32[1] = static_cast<std::uint32_t>(c.g);
                value.color.uint32[2] = static_cast<std::uint32_t>(c.b);
                value.color.uint32[3] = static_cast<std::uint32_t>(c.a);
                break;
            case TextureSampleType::sint:
                value.color.int32[0] = static_cast<std::int32_t>(c.r);
                value.color.int32[1] = static_cast<std::int32_t>(c.g);
                value.color.int32[2] = static_cast<std::int32_t>(c.b);
                value.color.int32[3] = static_cast<std::int32_t>(c.a);
                break;
            // Every other sample type is cleared through floats.
            default:
                value.color.float32[0] = static_cast<float>(c.r);
                value.color.float32[1] = static_cast<float>(c.g);
                value.color.float32[2] = static_cast<float>(c.b);
                value.color.float32[3] = static_cast<float>(c.a);
                break;
        }
        return value;
    }

    // Walks the ops twice. Layout changes and query resets are not allowed between
    // vkCmdBeginRendering and vkCmdEndRendering, so the first walk gathers them for the whole pass
    // and the second records the ops themselves. A texture that is needed in two layouts is
    // refused by want() before anything is drawn.
    void pass(const RenderPassCmd& c) {
        const auto& d = c.descriptor;
        const std::string what = "render pass \"" + d.label + "\"";
        for (const auto& color : d.color_attachments) {
            want(*color.view.state()->texture, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, false, what);
            // The resolve at the end of the pass writes this texture, so it counts as an
            // attachment as well.
            if (color.resolve_target)
                want(*color.resolve_target->state()->texture, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, false, what);
        }
        // Read-only depth asks for the same layout as the views of bind groups. A pass may then
        // test against a depth texture and sample it too; with writable depth the two wants
        // conflict and are refused.
        const bool depth_read_only = d.depth_stencil_attachment && d.depth_stencil_attachment->depth_read_only;
        if (d.depth_stencil_attachment)
            want(*d.depth_stencil_attachment->view.state()->texture,
                 depth_read_only ? VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, false, what);
        // Looks at every bind group that is set in the pass, even one that is replaced before a
        // draw, so its textures also have to be in the readable layout.
        for (const auto& op : c.ops) {
            if (const auto* set = std::get_if<SetBindGroupOp>(&op))
                for (const auto& view : set->group->views)
                    want(*view->texture, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, false, what);
            if (const auto* stamp = std::get_if<TimestampCmd>(&op)) reset_query(*stamp->query_set, stamp->index);
        }
        const auto& stamps = d.timestamp_writes;
        if (stamps && stamps->beginning_of_pass_write_index)
            reset_query(*stamps->query_set.state(), *stamps->beginning_of_pass_write_index);
        if (stamps && stamps->end_of_pass_write_index)
            reset_query(*stamps->query_set.state(), *stamps->end_of_pass_write_index);
        // The last barrier before rendering; it covers attachments, resolve targets and sampled
        // textures together.
        barrier();
        // Written after the barrier and before rendering begins, so the measured time includes the
        // loads and clears of the attachments.
        if (stamps && stamps->beginning_of_pass_write_index)
            timestamp(*stamps->query_set.state(), *stamps->beginning_of_pass_write_index);

        const auto& instance = *core_.adapter->instance;
        // The matching end_label call depends on the same label test, which keeps begin and end
        // paired.
        if (instance.begin_label && !d.label.empty()) {
            VkDebugUtilsLabelEXT label{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
            label.pLabelName = d.label.c_str();
            instance.begin_label(cb_, &label);
        }

        std::vector<VkRenderingAttachmentInfo> colors;
        for (const auto& color : d.color_attachments) {
            VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            a.imageView = color.view.state()->view;
            a.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            if (color.resolve_target) {
                // Integer samples cannot be averaged in Vulkan, so those formats take the first
                // sample.
                const auto type = format_info(color.view.state()->format).sample_type;
                a.resolveMode = type == TextureSampleType::uint || type == TextureSampleType::sint
                                    ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                    : VK_RESOLVE_MODE_AVERAGE_BIT;
                a.resolveImageView = color.resolve_target->state()->view;
                a.resolveImageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            }
            a.loadOp = color.load_op == LoadOp::clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
            // DONT_CARE drops only the attachment's own samples; a resolve target is written
            // regardless.
            a.storeOp = color.store_op == StoreOp::store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            // Uses the format of the view, since that is how the attachment is written.
            a.clearValue = clear_color(color.view.state()->format, color.clear_value);
            colors.push_back(a);
        }
        VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        VkRenderingAttachmentInfo stencil{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        bool has_stencil = false;
        if (d.depth_stencil_attachment) {
            const auto& ds = *d.depth_stencil_attachment;
            depth.imageView = ds.view.state()->view;
            depth.imageLayout = depth_read_only ? VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            // The contents are loaded and kept. STORE_OP_NONE is used because STORE would count as
            // a write to a texture that is only being read.
            if (depth_read_only) {
                depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
                depth.storeOp = VK_ATTACHMENT_STORE_OP_NONE;
            } else {
                depth.loadOp = ds.depth_load_op == LoadOp::clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
                depth.storeOp =
                    ds.depth_store_op == StoreOp::store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            }
            depth.clearValue.depthStencil = {ds.depth_clear_value, ds.stencil_clear_value};
            has_stencil = format_info(ds.view.state()->format).has_stencil;
            if (has_stencil) {
                // Starts from the depth attachment because view, layout and clear value are
                // shared; only the load and store operations differ.
                stencil = depth;
                stencil.loadOp = ds.stencil_load_op == LoadOp::clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
                stencil.storeOp =
                    ds.stencil_store_op == StoreOp::store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            }
        }
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {c.extent.width, c.extent.height}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
        rendering.pColorAttachments = colors.data();
        if (d.depth_stencil_attachment) rendering.pDepthAttachment = &depth;
        if (has_stencil) rendering.pStencilAttachment = &stencil;
        vkCmdBeginRendering(cb_, &rendering);

        // WebGPU's clip space has y up: a viewport of negative height flips Vulkan's.
        auto viewport = [&](float x, float y, float w, float h, float near, float far) {
            // With y = 0 and h = 64 this gives y = 64 and a height of -64, so clip y = 1 lands on
            // row 0 and clip y = -1 on row 64.
            VkViewport v{x, y + h, w, -h, near, far};
            vkCmdSetViewport(cb_, 0, 1, &v);
        };
        const float width = static_cast<float>(c.extent.width), height = static_cast<float>(c.extent.height);
        // Viewport, scissor, stencil reference and blend constant are set at the start of each
        // pass. Vulkan keeps such state from one pass to the next in a command buffer, so without
        // this a pass would inherit the values of the previous one.
        viewport(0, 0, width, height, 0, 1);
        VkRect2D scissor{{0, 0}, {c.extent.width, c.extent.height}};
        vkCmdSetScissor(cb_, 0, 1, &scissor);
        vkCmdSetStencilReference(cb_, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
        const float zero[4] = {0, 0, 0, 0};
        vkCmdSetBlendConstants(cb_, zero);

        const RenderPipelineState* pipeline = nullptr;
        // The last group set in one slot. A null op means that the slot was never set, and dirty
        // means that it is not yet bound for the current pipeline. The pointer refers to an
        // element of c.ops, which stays unchanged during the pass.
        struct Bound {
            const SetBindGroupOp* op = nullptr;
            bool dirty = false;
        };
        std::vector<Bound> groups(core_.limits.max_bind_groups);
        // Binds groups only when a draw needs them. Vulkan needs a pipeline layout to bind a
        // descriptor set, while WebGPU lets set_bind_group come before set_pipeline, so the
        // binding has to wait until both are known.
        auto flush = [&] {
            check(pipeline != nullptr, [&] { return "GPU: a draw in " + what + " before set_pipeline"; });
            const auto& layout = *pipeline->layout;
            for (std::uint32_t i = 0; i < groups.size(); ++i) {
                if (!groups[i].dirty || !groups[i].op) continue;
                // Skipped before the flag is cleared: a slot that the current layout does not have
                // stays dirty for a later pipeline that has it.
                if (i >= layout.groups.size()) continue;
                groups[i].dirty = false;
                const auto& op = *groups[i].op;
                // Each group is bound on its own at its slot number, with its dynamic offsets, so
                // changing one slot leaves the others bound.
                vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout.layout, i, 1, &op.group->set,
                                        static_cast<std::uint32_t>(op.dynamic_offsets.size()), op.dynamic_offsets.data());
            }
        };
        for (const auto& op : c.ops) {
            std::visit(Overloaded{
                           [&](const SetPipelineOp& o) {
                               // A plain pointer is enough, as the op keeps the pipeline alive
                               // while the ops are walked.
                               pipeline = o.pipeline.get();
                               vkCmdBindPipeline(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
                               // The new pipeline may have another layout, and Vulkan keeps bound
                               // sets only across compatible ones. Setting group 0 once and then
                               // drawing with two pipelines therefore binds it twice, once with
                               // each layout.
                               for (auto& g : groups) g.dirty = true;
                           },
                           [&](const SetBindGroupOp& o) {
                               // Must hold before the next line writes into the vector, which has
                               // maxBindGroups elements.
                               check(o.index < groups.size(), "GPU: bind group index beyond maxBindGroups");
                               // Only remembered here. If a slot is set twice before a draw, just
                               // the second group is bound.
                               groups[o.index] = {&o, true};
                           },
                           [&](const SetVertexBufferOp& o) {
                               VkDeviceSize offset = o.offset;
                               vkCmdBindVertexBuffers(cb_, o.slot, 1, &o.buffer->buffer, &offset);
                           },
                           [&](const SetIndexBufferOp& o) {
                               vkCmdBindIndexBuffer(cb_, o.buffer->buffer, o.offset,
                                                    o.format == IndexFormat::uint16 ? VK_INDEX_TYPE_UINT16
                                                                                    : VK_INDEX_TYPE_UINT32);
                           },
                           [&](const SetViewportOp& o) {
                               // Goes through the same flip as the default viewport; a direct
                               // vkCmdSetViewport call would turn the picture upside down.
                               viewport(o.x, o.y, o.width, o.height, o.min_depth, o.max_depth);
                           },
                           [&](const SetScissorOp& o) {
                               // No flip, unlike the viewport: a scissor rectangle is in
                               // framebuffer pixels, counted from the top left in both WebGPU and
                               // Vulkan.
                               VkRect2D rect{{static_cast<std::int32_t>(o.x), static_cast<std::int32_t>(o.y)},
                                             {o.width, o.height}};
                               vkCmdSetScissor(cb_, 0, 1, &rect);
                           },
                           [&](const SetStencilReferenceOp& o) {
                               vkCmdSetStencilReference(cb_, VK_STENCIL_FACE_FRONT_AND_BACK, o.reference);
                           },
                           [&](const SetBlendConstantOp& o) {
                               const float values[4] = {static_cast<float>(o.color.r), static_cast<float>(o.color.g),
                                                        static_cast<float>(o.color.b), static_cast<float>(o.color.a)};
                               vkCmdSetBlendConstants(cb_, values);
                           },
                           [&](const DrawOp& o) {
                               // Has to come before the draw, as it checks that a pipeline is set
                               // and binds the groups still pending.
                               flush();
                               vkCmdDraw(cb_, o.vertex_count, o.instance_count, o.first_vertex, o.first_instance);
                           },
                           [&](const DrawIndexedOp& o) {
                               // The same holds for indexed draws.
                               flush();
                               vkCmdDrawIndexed(cb_, o.index_count, o.instance_count, o.first_index, o.base_vertex,
                                                o.first_instance);
                           },
                           [&](const TimestampCmd& o) { timestamp(*o.query_set, o.index); },
                       },
                       op);
        }
        vkCmdEndRendering(cb_);
        if (instance.end_label && !d.label.empty()) instance.end_label(cb_);
        // Comes after vkCmdEndRendering, so the measured time includes the stores and resolves of
        // the attachments.
        if (stamps && stamps->end_of_pass_write_index)
            timestamp(*stamps->query_set.state(), *stamps->end_of_pass_write_index);
    }

    // Borrowed from the caller of record_list(); the recorder does not outlive that call.
    DeviceCore& core_;
    VkCommandBuffer cb_;
    RecordContext& context_;
    // The textures of the current command and the layouts they must be in, at most one entry for
    // each. Filled by want() and emptied by barrier(), so it is empty between commands; an entry
    // left behind would be moved by the next one.
    std::vector<std::pair<TextureState*, VkImageLayout>> wants_;
};

}  // namespace

// Records the commands in list order into cb, which must already be in the recording state. The
// semaphores or other waits found on the way are added to context.waits for the caller to use when
// it submits.
void record_list(DeviceCore& core, VkCommandBuffer cb, const CommandList& list, RecordContext& context) {
    Recorder recorder(core, cb, context);
    for (const auto& command : list.commands) recorder.record(command);
}

}  // namespace qm::gpu::internal
