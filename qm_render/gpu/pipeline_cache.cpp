#include "qm_render/gpu/pipeline_cache.hpp"

#include <cstring>
#include <optional>

#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

namespace {

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

void write_u32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

PipelineCacheState::~PipelineCacheState() {
    if (cache != VK_NULL_HANDLE) vkDestroyPipelineCache(core->device, cache, nullptr);
}

bool pipeline_cache_matches(std::span<const std::uint8_t> data, const PipelineCacheIdentity& identity) {
    if (data.size() < kPipelineCacheHeaderBytes) return false;
    const std::uint32_t length = read_u32(data, 0);
    if (length < kPipelineCacheHeaderBytes || length > data.size()) return false;
    if (read_u32(data, 4) != kPipelineCacheHeaderVersion) return false;
    if (read_u32(data, 8) != identity.vendor_id || read_u32(data, 12) != identity.device_id) return false;
    return std::memcmp(data.data() + 16, identity.uuid.data(), identity.uuid.size()) == 0;
}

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
        bytes.resize(size);
        return bytes;
    }
}

std::expected<std::vector<ShaderModule>, std::string> create_shader_modules(
    const Device& device, std::span<const ShaderModuleDescriptor> descriptors, const BatchOptions& options) {
    struct Job {
        std::size_t module;
        std::size_t entry;
    };
    std::vector<Job> jobs;
    for (std::size_t m = 0; m < descriptors.size(); ++m) {
        if (descriptors[m].entry_points.empty())
            return std::unexpected("shader \"" + descriptors[m].label + "\" names no entry point");
        for (std::size_t e = 0; e < descriptors[m].entry_points.size(); ++e) jobs.push_back({m, e});
    }
    std::vector<std::expected<std::vector<std::uint32_t>, std::string>> words(jobs.size());
    run_jobs(jobs.size(), options.workers, [&](std::size_t i) {
        const ShaderModuleDescriptor& d = descriptors[jobs[i].module];
        words[i] = compile_entry(*device.core(), d, d.entry_points[jobs[i].entry]);
    });
    std::vector<ShaderModule> modules;
    std::size_t next = 0;
    for (const ShaderModuleDescriptor& d : descriptors) {
        std::vector<std::vector<std::uint32_t>> entries;
        for (std::size_t e = 0; e < d.entry_points.size(); ++e, ++next) {
            if (!words[next]) return std::unexpected(std::move(words[next].error()));
            entries.push_back(std::move(*words[next]));
        }
        modules.emplace_back(module_state(d, std::move(entries)));
    }
    return modules;
}

std::expected<std::vector<RenderPipeline>, std::string> create_render_pipelines(
    const Device& device, std::span<const RenderPipelineDescriptor> descriptors, const BatchOptions& options) {
    const VkPipelineCache cache = options.cache ? options.cache->state()->cache : VK_NULL_HANDLE;
    std::vector<std::optional<std::expected<RenderPipeline, std::string>>> made(descriptors.size());
    run_jobs(descriptors.size(), options.workers,
             [&](std::size_t i) { made[i] = make_render_pipeline(device.core(), descriptors[i], cache); });
    std::vector<RenderPipeline> pipelines;
    pipelines.reserve(made.size());
    for (auto& pipeline : made) {
        if (!*pipeline) return std::unexpected(std::move(pipeline->error()));
        pipelines.push_back(std::move(**pipeline));
    }
    return pipelines;
}

}  // namespace qm::gpu
