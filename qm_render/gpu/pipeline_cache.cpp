/*
 * Reads, checks and seeds the driver's pipeline cache, and compiles a batch of shader modules and
 * render pipelines over several threads. The batch flattens its work into one ordered job list:
 * the entry points of each module, then the pipelines whose last needed module that is. Compile
 * jobs leave their words in per-module slots, and the job that fills the last slot publishes the
 * module and wakes its waiters. Pipeline jobs wait for their modules, then store their result by
 * index, so the output order does not depend on thread timing.
 */
#include "qm_render/gpu/pipeline_cache.hpp"

#include <chrono>
#include <cstring>
#include <optional>

#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

namespace {

// Builds the value byte by byte, so the host's endianness plays no part. The bytes are widened
// before shifting, since a byte shifted by 24 as a signed int could overflow. The caller must
// ensure that at + 3 is in range.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// The inverse of read_u32: 0x10005 is stored as 05 00 01 00.
void write_u32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The device must still be valid here; a state that never received a cache handle has nothing to
// destroy.
PipelineCacheState::~PipelineCacheState() {
    if (cache != VK_NULL_HANDLE) vkDestroyPipelineCache(core->device, cache, nullptr);
}

bool pipeline_cache_matches(std::span<const std::uint8_t> data, const PipelineCacheIdentity& identity) {
    // Must come first, because the reads below go up to byte 31 unchecked.
    if (data.size() < kPipelineCacheHeaderBytes) return false;
    const std::uint32_t length = read_u32(data, 0);
    // The stored length may exceed 32 but not the data: in 132 bytes, a length of 288 is refused.
    if (length < kPipelineCacheHeaderBytes || length > data.size()) return false;
    if (read_u32(data, 4) != kPipelineCacheHeaderVersion) return false;
    if (read_u32(data, 8) != identity.vendor_id || read_u32(data, 12) != identity.device_id) return false;
    return std::memcmp(data.data() + 16, identity.uuid.data(), identity.uuid.size()) == 0;
}

// The UUID fills bytes 16 to 31, right after four 4-byte fields, so the whole array is written.
std::array<std::uint8_t, kPipelineCacheHeaderBytes> pipeline_cache_header(const PipelineCacheIdentity& identity) {
    std::array<std::uint8_t, kPipelineCacheHeaderBytes> header{};
    write_u32(header, 0, kPipelineCacheHeaderBytes);
    write_u32(header, 4, kPipelineCacheHeaderVersion);
    write_u32(header, 8, identity.vendor_id);
    write_u32(header, 12, identity.device_id);
    std::memcpy(header.data() + 16, identity.uuid.data(), identity.uuid.size());
    return header;
}

PipelineCacheIdentity pipeline_cache_identity(const Device& device) {
    const VkPhysicalDeviceProperties& properties = device.core()->adapter->properties;
    PipelineCacheIdentity identity;
    identity.vendor_id = properties.vendorID;
    identity.device_id = properties.deviceID;
    // The copy below takes its length from our array, so the driver's array must be just as long.
    static_assert(sizeof(properties.pipelineCacheUUID) == 16);
    std::memcpy(identity.uuid.data(), properties.pipelineCacheUUID, identity.uuid.size());
    return identity;
}

PipelineCache create_pipeline_cache(const Device& device, std::span<const std::uint8_t> initial) {
    auto state = std::make_shared<PipelineCacheState>();
    state->core = device.core();
    VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    info.initialDataSize = initial.size();
    info.pInitialData = initial.empty() ? nullptr : initial.data();
    vk_check(vkCreatePipelineCache(state->core->device, &info, nullptr, &state->cache), "vkCreatePipelineCache");
    return PipelineCache(std::move(state));
}

// Asks for the size, then for the bytes. A cache that grew in between gives VK_INCOMPLETE, and the
// loop starts over with a fresh size.
std::vector<std::uint8_t> PipelineCache::data() const {
    const VkDevice device = state_->core->device;
    // The cache may grow between the two calls while pipelines are made elsewhere.
    for (;;) {
        std::size_t size = 0;
        vk_check(vkGetPipelineCacheData(device, state_->cache, &size, nullptr), "vkGetPipelineCacheData");
        std::vector<std::uint8_t> bytes(size);
        const VkResult result = vkGetPipelineCacheData(device, state_->cache, &size, bytes.data());
        if (result == VK_INCOMPLETE) continue;
        vk_check(result, "vkGetPipelineCacheData");
        // The second call sets size to the bytes really written, which may be fewer than were
        // allocated.
        bytes.resize(size);
        return bytes;
    }
}

// Each module gets its label and an empty pending record at once; its entries appear when the
// batch finishes it.
std::vector<ShaderModule> pending_shader_modules(std::span<const ShaderModuleDescriptor> descriptors) {
    std::vector<ShaderModule> modules;
    for (const ShaderModuleDescriptor& d : descriptors) {
        auto state = std::make_shared<ShaderModuleState>();
        state->label = d.label;
        state->pending = std::make_shared<ShaderModuleState::Pending>();
        modules.emplace_back(std::move(state));
    }
    return modules;
}

std::expected<std::vector<RenderPipeline>, std::string> create_modules_and_pipelines(
    const Device& device, std::span<const ShaderModuleDescriptor> descriptors, std::span<const ShaderModule> modules,
    std::span<const RenderPipelineDescriptor> pipelines, const BatchOptions& options, BatchTimes* times) {
    // The same index is used for descriptors and modules below, so unequal lengths would pair the
    // wrong ones or run past the end.
    check(descriptors.size() == modules.size(), "GPU: one pending module for each module descriptor");
    // With `pipeline` set this is a pipeline job, and module and entry are ignored.
    struct Job {
        std::size_t module = 0;
        std::size_t entry = 0;
        std::optional<std::size_t> pipeline;
    };
    // The batch's module a pipeline stage names, if any.
    const auto batch_module = [&](const ShaderModule& module) -> std::optional<std::size_t> {
        for (std::size_t m = 0; m < modules.size(); ++m)
            if (modules[m].state() == module.state()) return m;
        return std::nullopt;
    };
    std::vector<std::optional<std::size_t>> last_module(pipelines.size());
    for (std::size_t p = 0; p < pipelines.size(); ++p) {
        last_module[p] = batch_module(pipelines[p].vertex.module);
        if (pipelines[p].fragment) {
            const auto m = batch_module(pipelines[p].fragment->module);
            // The higher index wins: a vertex stage from module 2 and a fragment stage from module
            // 0 give 2.
            if (m && (!last_module[p] || *m > *last_module[p])) last_module[p] = m;
        }
    }
    std::vector<Job> jobs;
    // Each pipeline matches exactly one call, either nullopt or one module index, and so is queued
    // once. Compile jobs never wait, so a waiting pipeline job depends only on jobs placed before
    // it in the list.
    const auto queue_pipelines_after = [&](std::optional<std::size_t> module) {
        for (std::size_t p = 0; p < pipelines.size(); ++p)
            if (last_module[p] == module) jobs.push_back({0, 0, p});
    };
    queue_pipelines_after(std::nullopt);
    for (std::size_t m = 0; m < descriptors.size(); ++m) {
        for (std::size_t e = 0; e < descriptors[m].entry_points.size(); ++e) jobs.push_back({m, e, std::nullopt});
        queue_pipelines_after(m);
    }

    struct ModuleWork {
        std::vector<std::expected<std::vector<std::uint32_t>, std::string>> words;
        std::atomic<std::size_t> left{0};
    };
    std::vector<ModuleWork> work(descriptors.size());
    // Publishes module m, once all its words are in. The first failed entry in entry order
    // supplies the error, whichever thread failed first.
    const auto finish = [&](std::size_t m) {
        ShaderModuleState& state = *modules[m].state();
        std::optional<std::string> error;
        if (descriptors[m].entry_points.empty()) error = "shader \"" + descriptors[m].label + "\" names no entry point";
        std::vector<std::vector<std::uint32_t>> words;
        for (auto& w : work[m].words) {
            if (!w && !error) error = std::move(w.error());
            if (w) words.push_back(std::move(*w));
        }
        // Entries or error are stored before done is set, all under the mutex, so a waiter that
        // sees done finds the outcome complete. Failure sets done as well; otherwise waiters would
        // hang.
        std::lock_guard lock(state.pending->mutex);
        if (error) {
            state.pending->error = std::move(error);
        } else {
            state.entries = module_state(descriptors[m], std::move(words))->entries;
        }
        state.pending->done = true;
        state.pending->ready.notify_all();
    };
    // Slots and counters must be ready before any job runs. A module without entry points has no
    // job to finish it, so it is finished here.
    for (std::size_t m = 0; m < descriptors.size(); ++m) {
        work[m].words.resize(descriptors[m].entry_points.size());
        work[m].left = descriptors[m].entry_points.size();
        if (descriptors[m].entry_points.empty()) finish(m);
    }

    const VkPipelineCache cache = options.cache ? options.cache->state()->cache : VK_NULL_HANDLE;
    // The outer optional is empty until the pipeline's job has run; threads write to separate
    // elements and need no lock.
    std::vector<std::optional<std::expected<RenderPipeline, std::string>>> made(pipelines.size());
    std::atomic<std::int64_t> shader_ns{0}, driver_ns{0};
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    };
    run_jobs(jobs.size(), options.workers, [&](std::size_t i) {
        const Job& job = jobs[i];
        if (job.pipeline) {
            const RenderPipelineDescriptor& d = pipelines[*job.pipeline];
            // Waiting for a module is no driver time.
            (void)d.vertex.module.state()->wait();
            if (d.fragment) (void)d.fragment->module.state()->wait();
            const auto start = std::chrono::steady_clock::now();
            made[*job.pipeline] = make_render_pipeline(device.core(), d, cache);
            driver_ns += since(start);
            return;
        }
        const ShaderModuleDescriptor& d = descriptors[job.module];
        const auto start = std::chrono::steady_clock::now();
        const EntryPoint& entry = d.entry_points[job.entry];
        if (const PrebuiltEntry* p = find_prebuilt(options.prebuilt, d.label, d.glsl, entry.stage, entry.name))
            work[job.module].words[job.entry] = std::vector<std::uint32_t>(p->words.begin(), p->words.end());
        else
            work[job.module].words[job.entry] = compile_entry(*device.core(), d, entry);
        shader_ns += since(start);
        // fetch_sub returns the count before the decrement: with two entries the jobs see 2 and 1,
        // and only the one that sees 1 finishes the module. The words must be stored before this
        // line.
        if (work[job.module].left.fetch_sub(1) == 1) finish(job.module);
    });
    // Nanoseconds become milliseconds, so 2,500,000 gives 2.5. The times are set even if the batch
    // then reports a failure.
    if (times) *times = {static_cast<double>(shader_ns.load()) / 1e6, static_cast<double>(driver_ns.load()) / 1e6};
    // Modules are checked before pipelines, so a shader error is reported rather than the failure
    // of a pipeline built on it.
    for (const ShaderModule& module : modules)
        if (auto failed = module.state()->wait()) return std::unexpected(std::move(*failed));
    std::vector<RenderPipeline> out;
    out.reserve(made.size());
    for (auto& pipeline : made) {
        if (!*pipeline) return std::unexpected(std::move(pipeline->error()));
        out.push_back(std::move(**pipeline));
    }
    return out;
}

}  // namespace qm::gpu
