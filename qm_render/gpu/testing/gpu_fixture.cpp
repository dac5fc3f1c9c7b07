#include "qm_render/gpu/testing/gpu_fixture.hpp"

#include <dlfcn.h>

#include <chrono>
#include <cstring>

namespace qm::gpu::testing {

// How long a test waits for the device, at read-back and at teardown alike: generous, as a
// software device beside a full machine may take seconds for one frame.
constexpr std::chrono::seconds kGpuWait{90};

namespace {

// The Vulkan loader unloads the driver and the validation layer when an instance goes; kept
// mapped, the leak checker can still name them at exit, so that the suppressions for system
// libraries apply to them, and a process that makes several instances loads them once.
void keep_drivers_mapped() {
    static const bool mapped = [] {
        for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so", "libVkLayer_MESA_device_select.so"})
            dlopen(name, RTLD_NOW | RTLD_NODELETE);
        return true;
    }();
    (void)mapped;
}

#if defined(QM_ADDRESS_SANITIZER)
// Under the leak checker every test process keeps them, however it made its instance. Loading
// them (and the compiler inside the software driver) takes a tenth of a second, so elsewhere
// only a process that asks for a validated instance does.
const bool kDriversStayMapped = (keep_drivers_mapped(), true);
#endif

}  // namespace

Instance validated_instance(const std::shared_ptr<ValidationLog>& log) {
    keep_drivers_mapped();
    InstanceDescriptor descriptor;
    descriptor.validation = true;
    descriptor.on_message = [log](MessageSeverity severity, std::string_view text) {
        if (severity != MessageSeverity::error) return;
        {
            std::lock_guard lock(log->mutex);
            log->errors.emplace_back(text);
            if (log->expected) return;
        }
        ADD_FAILURE() << "Vulkan validation error: " << text;
    };
    auto instance = Instance::create(descriptor);
    if (!instance) {
        ADD_FAILURE() << instance.error();
        std::abort();
    }
    return std::move(*instance);
}

DeviceDescriptor test_device_descriptor() {
    DeviceDescriptor descriptor;
    descriptor.label = "test device";
    descriptor.required_features = Features::timestamp_query | Features::timestamp_query_inside_encoders |
                                   Features::timestamp_query_inside_passes;
    return descriptor;
}

DeviceDescriptor test_device_descriptor(const Adapter& adapter) {
    DeviceDescriptor descriptor = test_device_descriptor();
    const Limits offered = adapter.limits();
    Limits& limits = descriptor.required_limits;
    limits.max_texture_dimension_1d = offered.max_texture_dimension_1d;
    limits.max_texture_dimension_2d = offered.max_texture_dimension_2d;
    limits.max_texture_dimension_3d = offered.max_texture_dimension_3d;
    limits.max_texture_array_layers = offered.max_texture_array_layers;
    return descriptor;
}

void GpuTest::SetUp() {
    instance_ = validated_instance(log_);
    auto adapter = instance_->request_adapter({});
    ASSERT_TRUE(adapter.has_value()) << adapter.error();
    adapter_ = *adapter;
    auto device = adapter_->request_device(test_device_descriptor(*adapter_));
    ASSERT_TRUE(device.has_value()) << device.error();
    device_ = *device;
}

void GpuTest::TearDown() {
    if (device_) {
        auto done = device_->poll(PollType::wait_all(kGpuWait));
        EXPECT_TRUE(done.has_value());
    }
    device_.reset();
    adapter_.reset();
    instance_.reset();
    std::lock_guard lock(log_->mutex);
    if (!log_->expected) {
        EXPECT_TRUE(log_->errors.empty()) << log_->errors.size() << " validation errors";
    }
}

namespace {

std::vector<std::uint8_t> map_and_copy(const Device& device, const Buffer& readback, SubmissionIndex submission) {
    bool mapped = false;
    MapAsyncStatus status = MapAsyncStatus::error;
    readback.map_async(MapMode::read, 0, readback.size(), [&](MapAsyncStatus s) {
        mapped = true;
        status = s;
    });
    auto waited = device.poll(PollType::wait_for(submission, kGpuWait));
    EXPECT_TRUE(waited.has_value());
    EXPECT_TRUE(mapped);
    EXPECT_EQ(status, MapAsyncStatus::success);
    if (!mapped || status != MapAsyncStatus::success) return {};
    auto bytes = readback.mapped_range();
    std::vector<std::uint8_t> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    readback.unmap();
    return out;
}

}  // namespace

std::vector<std::uint8_t> read_texture(const Device& device, const Texture& texture) {
    const auto& info = format_info(texture.format());
    const std::uint32_t row = texture.width() * info.block_bytes;
    const std::uint32_t padded = (row + 255) / 256 * 256;
    auto readback = device.create_buffer(
        {"test texture readback", std::uint64_t{padded} * texture.height(), BufferUsage::map_read | BufferUsage::copy_dst});
    EXPECT_TRUE(readback.has_value());
    auto encoder = device.create_command_encoder({"test texture readback"});
    encoder.copy_texture_to_buffer({.texture = texture}, {*readback, {0, padded, texture.height()}},
                                   {texture.width(), texture.height(), 1});
    const SubmissionIndex submission = device.queue().submit(encoder.finish());
    auto padded_bytes = map_and_copy(device, *readback, submission);
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < texture.height() && !padded_bytes.empty(); ++y)
        out.insert(out.end(), padded_bytes.begin() + std::size_t{y} * padded,
                   padded_bytes.begin() + std::size_t{y} * padded + row);
    return out;
}

std::vector<std::uint8_t> read_buffer(const Device& device, const Buffer& buffer, std::uint64_t offset,
                                      std::uint64_t size) {
    auto readback = device.create_buffer({"test buffer readback", size, BufferUsage::map_read | BufferUsage::copy_dst});
    EXPECT_TRUE(readback.has_value());
    auto encoder = device.create_command_encoder({"test buffer readback"});
    encoder.copy_buffer_to_buffer(buffer, offset, *readback, 0, size);
    const SubmissionIndex submission = device.queue().submit(encoder.finish());
    return map_and_copy(device, *readback, submission);
}

}  // namespace qm::gpu::testing
