#pragma once

// The GPU layer's inner state. Only the layer's own sources include this header.

#include <vulkan/vulkan.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/pipeline_cache.hpp"
#include "qm_render/gpu/query.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/gpu/types.hpp"

namespace qm::gpu::internal {

std::string_view vk_result_name(VkResult result);
// A Vulkan failure that the layer cannot recover from (lost device, exhausted memory in a
// call that cannot report it) stops the program naming the call.
void vk_check(VkResult result, std::string_view what);

VkFormat to_vk(TextureFormat format);
std::optional<TextureFormat> from_vk(VkFormat format);
VkFormat to_vk(VertexFormat format);
VkCompareOp to_vk(CompareFunction function);
VkBlendFactor to_vk(BlendFactor factor);
VkBlendOp to_vk(BlendOperation operation);
VkStencilOp to_vk(StencilOperation operation);
VkSamplerAddressMode to_vk(AddressMode mode);
VkImageViewType to_vk(TextureViewDimension dimension);
VkShaderStageFlags to_vk(ShaderStage stages);
VkImageAspectFlags aspect_mask(TextureFormat format, TextureAspect aspect);

// A side of mip level `level` of a texture `size` texels across; never below 1.
inline std::uint32_t mip_extent(std::uint32_t size, std::uint32_t level) { return std::max(1u, size >> level); }

struct InstanceState {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    MessageCallback on_message;
    bool validation = false;
    PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;
    PFN_vkCmdBeginDebugUtilsLabelEXT begin_label = nullptr;
    PFN_vkCmdEndDebugUtilsLabelEXT end_label = nullptr;
    ~InstanceState();
};

struct AdapterState {
    std::shared_ptr<InstanceState> instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    std::uint32_t queue_family = 0;
    AdapterInfo info;
    Features features = Features::none;
    Limits limits;
    bool swapchain = false;
    bool anisotropy = false;
    bool depth_bias_clamp = false;
    bool independent_blend = false;
    bool depth_linear_filter = false;
};

struct DeviceCore;

// What a device holds, counted where each object is made and where it is destroyed. Any
// thread may make or drop objects, so the counters are atomic.
struct LiveCounters {
    std::atomic<std::int64_t> buffers{0};
    std::atomic<std::int64_t> images{0};
    std::atomic<std::int64_t> views{0};
    std::atomic<std::int64_t> samplers{0};
    std::atomic<std::int64_t> descriptor_sets{0};
    std::atomic<std::int64_t> pipelines{0};
    std::atomic<std::int64_t> command_buffers{0};
    std::atomic<std::int64_t> device_bytes{0};
    LiveCounts load() const;
};

struct BufferState {
    std::shared_ptr<DeviceCore> core;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t memory_bytes = 0;
    std::byte* host = nullptr;  // mappable buffers stay mapped for their whole life
    BufferDescriptor descriptor;
    // Guarded by the device lock.
    MapState map_state = MapState::unmapped;
    std::uint64_t map_offset = 0;
    std::uint64_t map_size = 0;
    ~BufferState();
};

struct TextureState {
    std::shared_ptr<DeviceCore> core;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t memory_bytes = 0;
    bool owned = true;  // swapchain images belong to their swapchain
    TextureDescriptor descriptor;
    // Guarded by the device lock: the layout the last recorded command left the image in,
    // and for a swapchain image the acquisition its first use must wait for.
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkSemaphore acquire_wait = VK_NULL_HANDLE;
    std::uint64_t last_serial = 0;
    bool retired = false;  // a swapchain image of a swapchain that was replaced
    ~TextureState();
};

struct TextureViewState {
    std::shared_ptr<TextureState> texture;
    VkImageView view = VK_NULL_HANDLE;
    std::string label;
    TextureFormat format = TextureFormat::rgba8unorm;
    TextureViewDimension dimension = TextureViewDimension::d2;
    TextureAspect aspect = TextureAspect::all;
    std::uint32_t base_mip_level = 0;
    std::uint32_t mip_level_count = 1;
    std::uint32_t base_array_layer = 0;
    std::uint32_t array_layer_count = 1;
    ~TextureViewState();
};

struct SamplerState {
    std::shared_ptr<DeviceCore> core;
    VkSampler sampler = VK_NULL_HANDLE;
    std::string label;
    ~SamplerState();
};

struct ShaderModuleState {
    std::string label;
    struct Compiled {
        std::string entry;
        ShaderStage stage;
        std::vector<std::uint32_t> spirv;
    };
    std::vector<Compiled> entries;
    const Compiled* find(std::string_view entry, ShaderStage stage) const;

    // A module handed out before a batch compiles it: `entries` is filled, or `error` set,
    // before `done`, under the mutex.
    struct Pending {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        std::optional<std::string> error;
    };
    std::shared_ptr<Pending> pending;
    // Returns once the module is compiled: none, or the compile's failure.
    std::optional<std::string> wait() const;
};

struct BindGroupLayoutState {
    std::shared_ptr<DeviceCore> core;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    BindGroupLayoutDescriptor descriptor;
    std::uint32_t dynamic_count = 0;
    ~BindGroupLayoutState();
};

struct BindGroupState {
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<BindGroupLayoutState> layout;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::string label;
    std::vector<BindingResource> resources;                 // kept alive with the group
    std::vector<std::shared_ptr<TextureViewState>> views;  // moved to a read layout when used
    ~BindGroupState();
};

struct PipelineLayoutState {
    std::shared_ptr<DeviceCore> core;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::string label;
    std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
    ~PipelineLayoutState();
};

struct RenderPipelineState {
    std::shared_ptr<DeviceCore> core;
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::shared_ptr<PipelineLayoutState> layout;
    std::string label;
    ~RenderPipelineState();
};

struct PipelineCacheState {
    std::shared_ptr<DeviceCore> core;
    VkPipelineCache cache = VK_NULL_HANDLE;
    ~PipelineCacheState();
};

// One entry point of a module as SPIR-V, from the device's compiled texts or compiled now.
// Safe on several threads at once.
std::expected<std::vector<std::uint32_t>, std::string> compile_entry(DeviceCore& core, const ShaderModuleDescriptor& d,
                                                                     const EntryPoint& entry);
// The module of `d` from the words of its entry points, in their order.
std::shared_ptr<ShaderModuleState> module_state(const ShaderModuleDescriptor& d,
                                                std::vector<std::vector<std::uint32_t>> words);
// A render pipeline made through `cache` (none: no cache). Safe on several threads at once.
std::expected<RenderPipeline, std::string> make_render_pipeline(const std::shared_ptr<DeviceCore>& core,
                                                                const RenderPipelineDescriptor& d,
                                                                VkPipelineCache cache);

// Runs job(i) for every i below `count` on `workers` threads, the calling thread among them,
// and returns once every job has finished.
template <typename Job>
void run_jobs(std::size_t count, unsigned workers, Job&& job) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
    };
    const std::size_t helpers = std::min<std::size_t>(workers > 1 ? workers - 1 : 0, count > 1 ? count - 1 : 0);
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
}

struct QuerySetState {
    std::shared_ptr<DeviceCore> core;
    VkQueryPool pool = VK_NULL_HANDLE;
    QuerySetDescriptor descriptor;
    std::vector<bool> written;  // guarded by the device lock; unwritten queries resolve to 0
    ~QuerySetState();
};

// Commands, kept as values until submission.
struct BufferToBufferCmd {
    std::shared_ptr<BufferState> source;
    std::uint64_t source_offset;
    std::shared_ptr<BufferState> destination;
    std::uint64_t destination_offset;
    std::uint64_t size;
};
struct TextureRegion {
    std::shared_ptr<TextureState> texture;
    std::uint32_t mip_level;
    Origin3d origin;
    TextureAspect aspect;
};
struct BufferToTextureCmd {
    std::shared_ptr<BufferState> source;
    std::uint64_t offset;
    std::uint32_t row_texels;   // Vulkan's bufferRowLength
    std::uint32_t image_rows;   // Vulkan's bufferImageHeight
    TextureRegion destination;
    Extent3d size;
};
struct TextureToBufferCmd {
    TextureRegion source;
    std::shared_ptr<BufferState> destination;
    std::uint64_t offset;
    std::uint32_t row_texels;
    std::uint32_t image_rows;
    Extent3d size;
};
struct TextureToTextureCmd {
    TextureRegion source;
    TextureRegion destination;
    Extent3d size;
};
struct ClearBufferCmd {
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset;
    std::uint64_t size;
};
struct ClearTextureCmd {
    std::shared_ptr<TextureState> texture;
};
struct ResolveQueriesCmd {
    std::shared_ptr<QuerySetState> query_set;
    std::uint32_t first;
    std::uint32_t count;
    std::shared_ptr<BufferState> destination;
    std::uint64_t offset;
};
struct TimestampCmd {
    std::shared_ptr<QuerySetState> query_set;
    std::uint32_t index;
};
struct PresentCmd {
    std::shared_ptr<TextureState> texture;
};

struct SetPipelineOp {
    std::shared_ptr<RenderPipelineState> pipeline;
};
struct SetBindGroupOp {
    std::uint32_t index;
    std::shared_ptr<BindGroupState> group;
    std::vector<std::uint32_t> dynamic_offsets;
};
struct SetVertexBufferOp {
    std::uint32_t slot;
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset;
    std::uint64_t size;
};
struct SetIndexBufferOp {
    std::shared_ptr<BufferState> buffer;
    IndexFormat format;
    std::uint64_t offset;
    std::uint64_t size;
};
struct SetViewportOp {
    float x, y, width, height, min_depth, max_depth;
};
struct SetScissorOp {
    std::uint32_t x, y, width, height;
};
struct SetStencilReferenceOp {
    std::uint32_t reference;
};
struct SetBlendConstantOp {
    Color color;
};
struct DrawOp {
    std::uint32_t vertex_count, instance_count, first_vertex, first_instance;
};
struct DrawIndexedOp {
    std::uint32_t index_count, instance_count, first_index;
    std::int32_t base_vertex;
    std::uint32_t first_instance;
};
using PassOp = std::variant<SetPipelineOp, SetBindGroupOp, SetVertexBufferOp, SetIndexBufferOp, SetViewportOp,
                            SetScissorOp, SetStencilReferenceOp, SetBlendConstantOp, DrawOp, DrawIndexedOp,
                            TimestampCmd>;

struct RenderPassCmd {
    RenderPassDescriptor descriptor;
    Extent3d extent;  // of the attachments
    std::vector<PassOp> ops;
};

using Command = std::variant<BufferToBufferCmd, BufferToTextureCmd, TextureToBufferCmd, TextureToTextureCmd,
                             ClearBufferCmd, ClearTextureCmd, ResolveQueriesCmd, TimestampCmd, PresentCmd,
                             RenderPassCmd>;

struct CommandList {
    std::string label;
    std::vector<Command> commands;
    bool submitted = false;
};

struct EncoderState {
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<CommandList> list;
    bool pass_open = false;
    bool finished = false;
    RenderPassCmd pass;
};

struct InFlight {
    std::uint64_t serial = 0;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<CommandList>> lists;
    std::vector<std::shared_ptr<BufferState>> staging;
};

struct PendingMap {
    std::shared_ptr<BufferState> buffer;
    std::uint64_t serial = 0;
    MapAsyncStatus failure = MapAsyncStatus::success;  // set when the request was refused
    BufferMapCallback callback;
};

struct PendingWorkDone {
    std::uint64_t serial = 0;
    WorkDoneCallback callback;
};

// What a submission waits for and signals besides the device's timeline.
struct SubmitExtras {
    VkSemaphore signal_binary = VK_NULL_HANDLE;
};

struct DeviceCore : std::enable_shared_from_this<DeviceCore> {
    std::shared_ptr<AdapterState> adapter;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::string label;
    Features features = Features::none;
    Limits limits;
    float timestamp_period = 1.0f;

    LiveCounters live;

    // Guards everything below it; the queue itself has `queue_mutex`.
    std::mutex mutex;
    // The VkQueue: taken inside `mutex` to submit, and alone to present, which may wait for the
    // display; buffers and textures can be made and written meanwhile.
    std::mutex queue_mutex;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkSemaphore timeline = VK_NULL_HANDLE;
    std::uint64_t last_submitted = 0;
    bool shut_down = false;
    std::shared_ptr<CommandList> pending;  // queue writes and zero fills for the next submission
    std::vector<std::shared_ptr<BufferState>> pending_staging;
    std::vector<std::shared_ptr<BufferState>> free_staging;
    std::uint64_t staging_used = 0;  // in pending_staging.back()
    std::deque<InFlight> in_flight;
    std::vector<PendingMap> maps;
    std::vector<PendingWorkDone> work_done;

    // Test side only: sees every command list as it is submitted.
    std::function<void(const CommandList&)> submit_observer;

    std::mutex shader_mutex;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> spirv_cache;
    ShaderCacheStats shader_stats;

    void set_name(VkObjectType type, std::uint64_t handle, std::string_view name) const;
    // A memory type among `bits` with `wanted`, else any among `bits`.
    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags wanted) const;
    std::expected<std::shared_ptr<BufferState>, std::string> make_buffer(const BufferDescriptor& descriptor);

    // With the lock held: copies `data` into staging memory for the next submission.
    struct Staged {
        std::shared_ptr<BufferState> buffer;
        std::uint64_t offset;
    };
    Staged stage_locked(std::span<const std::byte> data, std::size_t zero_bytes = 0);
    void push_pending_locked(Command command);
    // With the lock held: records the pending writes and `lists` into one command buffer and
    // submits it, signalling the next timeline value.
    std::uint64_t submit_locked(std::span<const std::shared_ptr<CommandList>> lists, const SubmitExtras& extras);
    std::uint64_t completed_serial() const;
    // Moves finished work out under the lock; the caller fires the callbacks after.
    struct Finished {
        std::vector<InFlight> retired;
        std::vector<PendingMap> maps;
        std::vector<PendingWorkDone> work_done;
    };
    Finished collect_locked();
    void release_locked(std::vector<InFlight>& retired);
    void shutdown();
    ~DeviceCore();
};

// The target of Device and Queue handles: the last one gone waits for the GPU and drops all
// work in flight, so the objects it kept alive are released.
struct DeviceOwner {
    std::shared_ptr<DeviceCore> core;
    ~DeviceOwner();
};

// Records one command list into `cb`, placing barriers and layout changes; with the lock held.
struct RecordContext {
    std::uint64_t serial = 0;
    std::vector<VkSemaphore> waits;  // acquisitions of swapchain images first used here
};
void record_list(DeviceCore& core, VkCommandBuffer cb, const CommandList& list, RecordContext& context);

}  // namespace qm::gpu::internal
