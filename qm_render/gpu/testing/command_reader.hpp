#pragma once

// Test support: what a device's queue was given to run. While a recorder lives it keeps a
// plain copy of every submitted command list: its render passes by label, with the pipeline,
// bind group, buffer and draw commands in recording order.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qm_render/gpu/device.hpp"

namespace qm::gpu::testing {

struct RecordedOp {
    enum class Kind : std::uint8_t { pipeline, bind_group, vertex_buffer, index_buffer, draw, draw_indexed, other };
    Kind kind = Kind::other;
    std::string label;           // of the pipeline, bind group or buffer
    std::uint32_t slot = 0;      // bind group index or vertex buffer slot
    std::uint32_t count = 0;     // vertices or indices drawn
    std::uint32_t instances = 0;
    std::uint32_t first = 0;     // first vertex or index
    std::uint32_t first_instance = 0;
};

struct RecordedPass {
    std::string label;
    std::size_t colour_attachments = 0;
    bool depth = false;
    std::vector<RecordedOp> ops;

    // The draws alone, each preceded by the pipeline it was drawn with: "terrain 6 x1 @3"
    // (count, instances, first instance).
    std::vector<std::string> draw_lines() const;
    std::vector<std::string> pipelines() const;  // each pipeline set, in order
};

struct RecordedList {
    std::string label;
    std::vector<RecordedPass> passes;
};

class SubmissionRecorder {
public:
    explicit SubmissionRecorder(const Device& device);
    ~SubmissionRecorder();
    SubmissionRecorder(const SubmissionRecorder&) = delete;
    SubmissionRecorder& operator=(const SubmissionRecorder&) = delete;

    std::vector<RecordedList> lists() const;
    // The passes of every list, in submission order.
    std::vector<RecordedPass> passes() const;
    void clear();

private:
    struct Shared {
        std::mutex mutex;
        std::vector<RecordedList> lists;
    };
    Device device_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace qm::gpu::testing
