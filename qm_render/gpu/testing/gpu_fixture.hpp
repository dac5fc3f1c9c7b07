#pragma once

// Test support: a validated instance whose errors fail the running test, a device on the
// software driver, and blocking read-back of textures.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/texture.hpp"

namespace qm::gpu::testing {

// Validation errors seen so far; each one also fails the current test at once.
struct ValidationLog {
    std::mutex mutex;
    std::vector<std::string> errors;
    bool expected = false;  // set by the test of the messenger itself: errors are only logged
};

// An instance with the Khronos validation layer reporting into `log`.
Instance validated_instance(const std::shared_ptr<ValidationLog>& log);

// The device every GPU test uses: timestamps in encoders and passes requested.
DeviceDescriptor test_device_descriptor();
// The same, carrying the adapter's own texture-size and array-layer limits as the
// interface renderer's device does.
DeviceDescriptor test_device_descriptor(const Adapter& adapter);

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<ValidationLog> log_ = std::make_shared<ValidationLog>();
    std::optional<Instance> instance_;
    std::optional<Adapter> adapter_;
    std::optional<Device> device_;
    Device& device() { return *device_; }
    Queue queue() { return device_->queue(); }
};

// Copies a whole single-sampled texture (mip 0, layer 0) out and waits for it: tightly
// packed rows, top to bottom.
std::vector<std::uint8_t> read_texture(const Device& device, const Texture& texture);
// Copies a buffer range out through a map-read buffer and waits for it.
std::vector<std::uint8_t> read_buffer(const Device& device, const Buffer& buffer, std::uint64_t offset,
                                      std::uint64_t size);

}  // namespace qm::gpu::testing
