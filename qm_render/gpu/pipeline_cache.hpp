#pragma once

// A driver's pipeline cache, and the batch calls that make shader modules and render
// pipelines side by side on a few worker threads. The cache's bytes are the driver's own:
// they start with its header, which names the device and driver that wrote them.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/shader.hpp"

namespace qm::gpu {

namespace internal {
struct PipelineCacheState;
}

// What a cache written for this device must carry in its header.
struct PipelineCacheIdentity {
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::array<std::uint8_t, 16> uuid{};
    friend bool operator==(const PipelineCacheIdentity&, const PipelineCacheIdentity&) = default;
};

// The driver's cache header: its own length, its version (1), the vendor and device ids and
// the cache UUID, all little-endian.
inline constexpr std::size_t kPipelineCacheHeaderBytes = 32;
inline constexpr std::uint32_t kPipelineCacheHeaderVersion = 1;

// Whether `data` starts with a header of version 1 naming `identity`, no longer than `data`.
bool pipeline_cache_matches(std::span<const std::uint8_t> data, const PipelineCacheIdentity& identity);

// A header of version 1 for `identity`, as a driver writes it.
std::array<std::uint8_t, kPipelineCacheHeaderBytes> pipeline_cache_header(const PipelineCacheIdentity& identity);

class PipelineCache {
public:
    // What the cache holds now, header first.
    std::vector<std::uint8_t> data() const;

    const std::shared_ptr<internal::PipelineCacheState>& state() const { return state_; }
    explicit PipelineCache(std::shared_ptr<internal::PipelineCacheState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::PipelineCacheState> state_;
};

PipelineCacheIdentity pipeline_cache_identity(const Device& device);

// A cache seeded with `initial` (empty: a new cache). The bytes must have passed
// `pipeline_cache_matches` for this device.
PipelineCache create_pipeline_cache(const Device& device, std::span<const std::uint8_t> initial);

// How a batch is made: on how many threads (1: one after another on the calling thread;
// the calling thread always takes part), through which cache, and with which words compiled
// when the program was built (an entry point without them is compiled).
struct BatchOptions {
    unsigned workers = 1;
    const PipelineCache* cache = nullptr;
    std::span<const PrebuiltEntry> prebuilt = {};
};

// Modules handed out before they are compiled, so that the pipelines that use them can be
// described at once; `create_modules_and_pipelines` compiles them. A pipeline made from one
// before that waits for it.
std::vector<ShaderModule> pending_shader_modules(std::span<const ShaderModuleDescriptor> descriptors);

struct BatchTimes {
    double shader_ms = 0.0;  // compiling entry points (or finding their prebuilt words), summed over the threads
    double driver_ms = 0.0;  // the driver making pipelines, summed over the threads
};

// Compiles the pending `modules` (made from `descriptors`, in the same order) and makes the
// pipelines, side by side. Each module's entry points are queued in the modules' order, and
// each pipeline right after the last module it uses, so that it starts once they are compiled
// and the threads never wait on work nobody has taken. Every module and pipeline is finished
// when this returns. The first failure among the modules in their order, else among the
// pipelines in theirs, is the result.
std::expected<std::vector<RenderPipeline>, std::string> create_modules_and_pipelines(
    const Device& device, std::span<const ShaderModuleDescriptor> descriptors, std::span<const ShaderModule> modules,
    std::span<const RenderPipelineDescriptor> pipelines, const BatchOptions& options, BatchTimes* times = nullptr);

}  // namespace qm::gpu
