#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/types.hpp"

namespace qm::gpu {

namespace internal {
struct BufferState;
}

struct BufferDescriptor {
    std::string label;
    std::uint64_t size = 0;
    BufferUsage usage = BufferUsage::none;
};

struct BufferInitDescriptor {
    std::string label;
    std::span<const std::byte> contents;
    BufferUsage usage = BufferUsage::none;
};

enum class MapMode : std::uint8_t { read, write };
enum class MapAsyncStatus : std::uint8_t { success, error, aborted };
enum class MapState : std::uint8_t { unmapped, pending, mapped };

// Fired from within Device::poll once the mapping is usable (or has failed).
using BufferMapCallback = std::move_only_function<void(MapAsyncStatus)>;

// New buffers read as zero. Map-read and map-write buffers live in host memory; the others
// in device memory.
class Buffer {
public:
    const std::string& label() const;
    std::uint64_t size() const;
    BufferUsage usage() const;
    MapState map_state() const;

    // Maps [offset, offset + size) once every submission made so far is done. A second
    // request while one is pending or mapped fails through its callback.
    void map_async(MapMode mode, std::uint64_t offset, std::uint64_t size, BufferMapCallback callback) const;
    // The mapped bytes; only while mapped, and only within the mapped range.
    std::span<std::byte> mapped_range(std::uint64_t offset, std::uint64_t size) const;
    std::span<std::byte> mapped_range() const;
    void unmap() const;

    const std::shared_ptr<internal::BufferState>& state() const { return state_; }
    explicit Buffer(std::shared_ptr<internal::BufferState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::BufferState> state_;
};

}  // namespace qm::gpu
