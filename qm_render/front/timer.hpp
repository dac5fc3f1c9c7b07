#pragma once

// Timing the front pass on the GPU without ever waiting in a normal frame: the pass writes
// two or three timestamps, a later frame copies them out once the work is done, and a frame
// after that reads them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "qm_core/channel.hpp"
#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/query.hpp"

namespace qm::front {

struct FrontRendererStatus;

// Query 0 at the start of the front pass, query N - 1 at its end and, with N = 3, query 1
// where the backdrop is done.
struct FrontGpuTimer {
    gpu::QuerySet queries;
    gpu::Buffer resolve;   // 256 bytes
    gpu::Buffer readback;  // 8 x N bytes
    float period_ns = 0.0f;
    bool inside_pass = false;  // N = 3
    std::optional<channel::Receiver<std::monostate>> work_done;
    std::optional<channel::Receiver<gpu::MapAsyncStatus>> mapping;
    bool backdrop_only = false;
    bool invalid_reported = false;

    std::uint32_t count() const { return inside_pass ? 3 : 2; }
    bool idle() const { return !work_done && !mapping; }

    // Completions handed to the GPU layer: each sends once on its channel and lets go of it.
    static gpu::WorkDoneCallback work_done_signal(channel::OneshotSender<std::monostate> sender);
    static gpu::BufferMapCallback readback_mapped(channel::OneshotSender<gpu::MapAsyncStatus> sender);
};

// A valid read-back: the period is finite and positive, exactly `count` values came back,
// the first is not 0, the last is past the first and, with three, the middle one is past the
// first and not past the last.
bool readback_is_valid(std::span<const std::uint64_t> values, std::uint32_t count, float period_ns);

// "GPU timestamp readback invalid: raw=[a, b]; period_ns=p"
std::string invalid_readback_line(std::span<const std::uint64_t> values, float period_ns);

// Takes one read-back into the status: the pass and backdrop milliseconds and one more
// sample when valid; otherwise both timings absent and, the first time only, the invalid line
// on `err`.
void take_readback(FrontRendererStatus& status, bool& invalid_reported, std::span<const std::uint64_t> values,
                   std::uint32_t count, float period_ns, bool backdrop_only, std::FILE* err = stderr);

}  // namespace qm::front
