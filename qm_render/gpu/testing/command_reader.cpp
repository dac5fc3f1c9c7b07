/*
 * Copies what a device submits into plain structs that tests can compare. The recorder installs a
 * callback in the device's core; for a submitted CommandList it calls read_list, which turns
 * render passes into RecordedPass values and their commands into RecordedOp values through
 * read_op. The results collect in a block shared by the recorder and the callback, guarded by its
 * own mutex, and the accessors hand out copies of it.
 */
#include "qm_render/gpu/testing/command_reader.hpp"

#include <variant>

#include "qm_render/gpu/internal.hpp"

namespace qm::gpu::testing {

namespace {

using namespace internal;

RecordedOp read_op(const PassOp& op) {
    RecordedOp out;
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            // Command types without a branch here leave `out` as constructed, so they show up as
            // Kind::other with zero counts instead of vanishing from the list.
            if constexpr (std::is_same_v<T, SetPipelineOp>) {
                out.kind = RecordedOp::Kind::pipeline;
                out.label = o.pipeline->label;
            } else if constexpr (std::is_same_v<T, SetBindGroupOp>) {
                out.kind = RecordedOp::Kind::bind_group;
                out.label = o.group->label;
                out.slot = o.index;
            } else if constexpr (std::is_same_v<T, SetVertexBufferOp>) {
                out.kind = RecordedOp::Kind::vertex_buffer;
                out.label = o.buffer->descriptor.label;
                out.slot = o.slot;
            } else if constexpr (std::is_same_v<T, SetIndexBufferOp>) {
                out.kind = RecordedOp::Kind::index_buffer;
                out.label = o.buffer->descriptor.label;
            } else if constexpr (std::is_same_v<T, DrawOp>) {
                out.kind = RecordedOp::Kind::draw;
                out.count = o.vertex_count;
                out.instances = o.instance_count;
                out.first = o.first_vertex;
                out.first_instance = o.first_instance;
            } else if constexpr (std::is_same_v<T, DrawIndexedOp>) {
                out.kind = RecordedOp::Kind::draw_indexed;
                out.count = o.index_count;
                out.instances = o.instance_count;
                out.first = o.first_index;
                out.first_instance = o.first_instance;
            }
        },
        op);
    return out;
}

RecordedList read_list(const CommandList& list) {
    RecordedList out{list.label, {}};
    for (const Command& command : list.commands) {
        const auto* pass = std::get_if<RenderPassCmd>(&command);
        // Commands outside render passes are skipped, so a list holding none still yields an entry
        // with its label and empty passes.
        if (!pass) continue;
        RecordedPass p{pass->descriptor.label, pass->descriptor.color_attachments.size(),
                       pass->descriptor.depth_stencil_attachment.has_value(), {}};
        for (const PassOp& op : pass->ops) p.ops.push_back(read_op(op));
        out.passes.push_back(std::move(p));
    }
    return out;
}

}  // namespace

std::vector<std::string> RecordedPass::draw_lines() const {
    std::vector<std::string> lines;
    // The pipeline carries over from draw to draw until another is set; a draw before the first
    // one reads "(none) 3 x1 @0". The first vertex or index is not part of the line.
    std::string pipeline = "(none)";
    for (const RecordedOp& op : ops) {
        if (op.kind == RecordedOp::Kind::pipeline) pipeline = op.label;
        if (op.kind != RecordedOp::Kind::draw && op.kind != RecordedOp::Kind::draw_indexed) continue;
        lines.push_back(pipeline + " " + std::to_string(op.count) + " x" + std::to_string(op.instances) + " @" +
                        std::to_string(op.first_instance));
    }
    return lines;
}

std::vector<std::string> RecordedPass::pipelines() const {
    std::vector<std::string> out;
    for (const RecordedOp& op : ops)
        if (op.kind == RecordedOp::Kind::pipeline) out.push_back(op.label);
    return out;
}

SubmissionRecorder::SubmissionRecorder(const Device& device) : device_(device) {
    DeviceCore& core = *device_.core();
    std::lock_guard lock(core.mutex);
    // The callback captures the shared block, not `this`, so the storage stays valid for as long
    // as the callback exists. The core has one observer slot, so a second recorder on the same
    // device replaces the first.
    core.submit_observer = [shared = shared_](const CommandList& list) {
        std::lock_guard guard(shared->mutex);
        shared->lists.push_back(read_list(list));
    };
}

SubmissionRecorder::~SubmissionRecorder() {
    DeviceCore& core = *device_.core();
    std::lock_guard lock(core.mutex);
    core.submit_observer = nullptr;
}

std::vector<RecordedList> SubmissionRecorder::lists() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->lists;
}

std::vector<RecordedPass> SubmissionRecorder::passes() const {
    std::vector<RecordedPass> out;
    // lists() returns a copy made under the lock, so moving passes out of it leaves the recorded
    // lists intact.
    for (RecordedList& list : lists())
        for (RecordedPass& pass : list.passes) out.push_back(std::move(pass));
    return out;
}

void SubmissionRecorder::clear() {
    std::lock_guard guard(shared_->mutex);
    shared_->lists.clear();
}

}  // namespace qm::gpu::testing
