#pragma once

// Instance, adapter, device and queue: WebGPU's object model over one Vulkan 1.3 device with
// one queue. Every handle is a shared reference: copies name the same object, and the object
// is released when the last handle is gone and the GPU no longer uses it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_render/gpu/types.hpp"

namespace qm::gpu {

namespace internal {
struct InstanceState;
struct AdapterState;
struct DeviceCore;
struct DeviceOwner;
}  // namespace internal

class Adapter;
class Device;
class Queue;
class Surface;
class Buffer;
class Texture;
class TextureView;
class Sampler;
class ShaderModule;
class BindGroupLayout;
class BindGroup;
class PipelineLayout;
class RenderPipeline;
class CommandEncoder;
class CommandBuffer;
class QuerySet;
struct BufferDescriptor;
struct BufferInitDescriptor;
struct TextureDescriptor;
struct SamplerDescriptor;
struct ShaderModuleDescriptor;
struct BindGroupLayoutDescriptor;
struct BindGroupDescriptor;
struct PipelineLayoutDescriptor;
struct RenderPipelineDescriptor;
struct CommandEncoderDescriptor;
struct QuerySetDescriptor;
struct TexelCopyTextureInfo;
struct TexelCopyBufferLayout;

enum class MessageSeverity : std::uint8_t { verbose, info, warning, error };
// Called on the thread that made the Vulkan call the message is about.
using MessageCallback = std::function<void(MessageSeverity, std::string_view)>;

struct InstanceDescriptor {
    // The Khronos validation layer, with its messages sent to on_message.
    bool validation = false;
    MessageCallback on_message;

    // Release defaults, with validation switched on when QM_GPU_VALIDATION is "1"; its
    // messages then go to standard error.
    static InstanceDescriptor from_env();
};

enum class PowerPreference : std::uint8_t { none, low_power, high_performance };

struct RequestAdapterOptions {
    PowerPreference power_preference = PowerPreference::none;
    // When set, only an adapter whose queue can present to this surface is chosen.
    const Surface* compatible_surface = nullptr;
};

enum class Features : std::uint32_t {
    none = 0,
    timestamp_query = 1 << 0,
    timestamp_query_inside_encoders = 1 << 1,
    timestamp_query_inside_passes = 1 << 2,
    texture_compression_bc = 1 << 3,
};
QM_GPU_FLAGS(Features)
std::string_view feature_name(Features single);

// WebGPU's limits, by their standard names. "max" limits are upper bounds a device allows;
// the two alignments are lower bounds (a device may ask for a coarser alignment).
struct Limits {
    std::uint32_t max_texture_dimension_1d = 8192;
    std::uint32_t max_texture_dimension_2d = 8192;
    std::uint32_t max_texture_dimension_3d = 2048;
    std::uint32_t max_texture_array_layers = 256;
    std::uint32_t max_bind_groups = 4;
    std::uint32_t max_bind_groups_plus_vertex_buffers = 24;
    std::uint32_t max_bindings_per_bind_group = 1000;
    std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
    std::uint32_t max_sampled_textures_per_shader_stage = 16;
    std::uint32_t max_samplers_per_shader_stage = 16;
    std::uint32_t max_storage_buffers_per_shader_stage = 8;
    std::uint32_t max_storage_textures_per_shader_stage = 4;
    std::uint32_t max_uniform_buffers_per_shader_stage = 12;
    std::uint64_t max_uniform_buffer_binding_size = 65536;
    std::uint64_t max_storage_buffer_binding_size = 134217728;
    std::uint32_t min_uniform_buffer_offset_alignment = 256;
    std::uint32_t min_storage_buffer_offset_alignment = 256;
    std::uint32_t max_vertex_buffers = 8;
    std::uint64_t max_buffer_size = 268435456;
    std::uint32_t max_vertex_attributes = 16;
    std::uint32_t max_vertex_buffer_array_stride = 2048;
    std::uint32_t max_inter_stage_shader_variables = 16;
    std::uint32_t max_color_attachments = 8;
    std::uint32_t max_color_attachment_bytes_per_sample = 32;
    std::uint32_t max_compute_workgroup_storage_size = 16384;
    std::uint32_t max_compute_invocations_per_workgroup = 256;
    std::uint32_t max_compute_workgroup_size_x = 256;
    std::uint32_t max_compute_workgroup_size_y = 256;
    std::uint32_t max_compute_workgroup_size_z = 64;
    std::uint32_t max_compute_workgroups_per_dimension = 65535;

    // WebGPU's default limits (the values above).
    static Limits defaults() { return {}; }
};

// The first limit of `requested` that `offered` cannot meet, as a sentence naming it, or
// nothing when every limit is met.
std::optional<std::string> unmet_limit(const Limits& requested, const Limits& offered);

// A size that the device can hold, for the interface's surface and the world's targets alike:
// when the larger side exceeds `limit` (taken as at least 1; the device's largest 2-D texture
// side), both sides are scaled by limit / larger side in 64-bit integers, and a side that
// becomes 0 becomes 1.
std::pair<std::uint32_t, std::uint32_t> clamp_to_device(std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t limit);

enum class DeviceType : std::uint8_t { other, integrated_gpu, discrete_gpu, virtual_gpu, cpu };

struct AdapterInfo {
    std::string name;     // as the driver reports it
    std::string backend;  // short back-end name: "Vulkan"
    DeviceType device_type = DeviceType::other;
    std::string driver;
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
};

class Instance {
public:
    static std::expected<Instance, std::string> create(const InstanceDescriptor& descriptor);

    std::vector<Adapter> enumerate_adapters() const;
    std::expected<Adapter, std::string> request_adapter(const RequestAdapterOptions& options) const;

    const std::shared_ptr<internal::InstanceState>& state() const { return state_; }

private:
    std::shared_ptr<internal::InstanceState> state_;
};

struct DeviceDescriptor {
    std::string label;
    Features required_features = Features::none;
    Limits required_limits = Limits::defaults();
};

class Adapter {
public:
    AdapterInfo info() const;
    Features features() const;
    Limits limits() const;
    // Fails, naming the feature or limit, when the adapter cannot meet the request.
    std::expected<Device, std::string> request_device(const DeviceDescriptor& descriptor) const;

    const std::shared_ptr<internal::AdapterState>& state() const { return state_; }
    explicit Adapter(std::shared_ptr<internal::AdapterState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::AdapterState> state_;
};

struct SubmissionIndex {
    std::uint64_t value = 0;
};

struct PollType {
    enum class Kind : std::uint8_t { poll, wait_for_submission, wait_all };
    Kind kind = Kind::poll;
    SubmissionIndex submission;
    std::chrono::nanoseconds timeout{0};

    // Never blocks: finished work fires its callbacks.
    static PollType poll() { return {}; }
    // Blocks until that submission is done, at most `timeout`.
    static PollType wait_for(SubmissionIndex index, std::chrono::nanoseconds timeout) {
        return {Kind::wait_for_submission, index, timeout};
    }
    // Blocks until all work submitted so far is done, at most `timeout`.
    static PollType wait_all(std::chrono::nanoseconds timeout) {
        return {Kind::wait_all, {}, timeout};
    }
};

// What a device holds at one moment: its live objects by kind and the bytes of device memory
// allocated for them. Descriptor sets are the bind groups' (each has its own pool); command
// buffers are those recorded and not yet given back, which includes submitted work that
// nobody has polled for.
struct LiveCounts {
    std::int64_t buffers = 0;
    std::int64_t images = 0;  // the device's own, not a surface's
    std::int64_t views = 0;
    std::int64_t samplers = 0;
    std::int64_t descriptor_sets = 0;
    std::int64_t pipelines = 0;
    std::int64_t command_buffers = 0;
    std::int64_t device_bytes = 0;
    friend bool operator==(const LiveCounts&, const LiveCounts&) = default;
};

enum class PollStatus : std::uint8_t { queue_empty, work_pending };
enum class PollError : std::uint8_t { timeout, bad_submission_index };
std::string_view poll_error_text(PollError error);

// Called from within Device::poll once the GPU has finished all work submitted before it
// was registered.
using WorkDoneCallback = std::move_only_function<void()>;

class Queue {
public:
    // Runs the command buffers in order, after every write_buffer and write_texture made
    // before this call. An empty list still lands those writes.
    SubmissionIndex submit(std::span<CommandBuffer> command_buffers) const;
    SubmissionIndex submit(CommandBuffer&& command_buffer) const;

    // Copies the bytes now; they reach the buffer before the next submission's commands.
    void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) const;
    void write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                       const TexelCopyBufferLayout& layout, Extent3d size) const;

    void on_submitted_work_done(WorkDoneCallback callback) const;
    // Nanoseconds per timestamp tick.
    float timestamp_period() const;

    explicit Queue(std::shared_ptr<internal::DeviceOwner> owner) : owner_(std::move(owner)) {}

private:
    std::shared_ptr<internal::DeviceOwner> owner_;
};

class Device {
public:
    const std::string& label() const;
    Features features() const;
    bool has_feature(Features feature) const { return gpu::has(features(), feature); }
    // The limits the device was created with; resource creation is checked against them.
    const Limits& limits() const;
    AdapterInfo adapter_info() const;
    Queue queue() const { return Queue(owner_); }

    std::expected<Buffer, std::string> create_buffer(const BufferDescriptor& descriptor) const;
    // A buffer that holds the given bytes from the start, as large as they are; its usage need
    // not allow later writes.
    std::expected<Buffer, std::string> create_buffer_init(const BufferInitDescriptor& descriptor) const;
    std::expected<Texture, std::string> create_texture(const TextureDescriptor& descriptor) const;
    Sampler create_sampler(const SamplerDescriptor& descriptor) const;
    // Compiles every entry point now; a failure names the shader's label, entry and line.
    std::expected<ShaderModule, std::string> create_shader_module(const ShaderModuleDescriptor& descriptor) const;
    BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
    BindGroup create_bind_group(const BindGroupDescriptor& descriptor) const;
    PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
    std::expected<RenderPipeline, std::string> create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
    CommandEncoder create_command_encoder(const CommandEncoderDescriptor& descriptor) const;
    std::expected<QuerySet, std::string> create_query_set(const QuerySetDescriptor& descriptor) const;

    // Fires the callbacks of finished work (buffer mappings, work-done notices) on the
    // calling thread. A lost device stops the program.
    std::expected<PollStatus, PollError> poll(PollType type = PollType::poll()) const;

    // The objects and device memory alive on this device now.
    LiveCounts live_counts() const;

    // Several threads may use one device and its queue; submissions and queue writes are
    // serialised by the device's lock.
    const std::shared_ptr<internal::DeviceCore>& core() const;
    explicit Device(std::shared_ptr<internal::DeviceOwner> owner) : owner_(std::move(owner)) {}

private:
    std::shared_ptr<internal::DeviceOwner> owner_;
};

}  // namespace qm::gpu
