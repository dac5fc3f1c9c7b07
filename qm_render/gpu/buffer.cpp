/*
 * Creates Vulkan buffers, each with a memory allocation of its own, and gets bytes into and out of
 * them. Creation goes through refused_buffer and make_buffer; then mappable buffers are filled
 * through their host pointer, while device-local ones get clear and copy commands on the device's
 * pending list. A Buffer is a handle to a shared BufferState, whose destructor frees the Vulkan
 * objects. The pending list, staging space, map requests and mapping states are guarded by the
 * core's mutex, which the functions ending in _locked expect to be held. Mapping runs from
 * map_async through poll to mapped_range and ends with unmap.
 */
#include "qm_render/gpu/buffer.hpp"

#include <cstring>
#include <optional>

#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

namespace {

VkBufferUsageFlags vk_usage(BufferUsage usage) {
    // Both transfer bits are set whatever the caller asked for, because the clear and the staged
    // upload of a new buffer write to it even without copy_dst. The map flags have no Vulkan usage
    // bit; they choose the memory type instead.
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (has(usage, BufferUsage::index)) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (has(usage, BufferUsage::vertex)) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (has(usage, BufferUsage::uniform)) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (has(usage, BufferUsage::storage)) flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (has(usage, BufferUsage::indirect)) flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    return flags;
}

bool mappable(BufferUsage usage) {
    return has(usage, BufferUsage::map_read) || has(usage, BufferUsage::map_write);
}

}  // namespace

// Also cleans up after a make_buffer that stopped halfway, so each handle is tested separately and
// the counters drop only for what was made. Vulkan requires that submitted work using the buffer
// has finished by now.
BufferState::~BufferState() {
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(core->device, buffer, nullptr);
        core->live.buffers.fetch_sub(1, std::memory_order_relaxed);
    }
    if (memory != VK_NULL_HANDLE) {
        if (host) vkUnmapMemory(core->device, memory);
        vkFreeMemory(core->device, memory, nullptr);
        core->live.device_bytes.fetch_sub(static_cast<std::int64_t>(memory_bytes), std::memory_order_relaxed);
    }
}

// Device-local memory comes back with undefined contents, and the callers queue the clear or copy
// that defines them. On an early return the half-built state is released by its destructor.
std::expected<std::shared_ptr<BufferState>, std::string> DeviceCore::make_buffer(const BufferDescriptor& descriptor) {
    auto state = std::make_shared<BufferState>();
    state->core = shared_from_this();
    // Keeps the size the caller asked for, which Buffer::size reports and the range checks use.
    // Only the Vulkan buffer is rounded up: 0 becomes 4, 6 becomes 8, 8 stays 8.
    state->descriptor = descriptor;
    // Vulkan has no empty buffers, and fills work in whole words.
    const std::uint64_t vk_size = std::max<std::uint64_t>(4, (descriptor.size + 3) & ~std::uint64_t{3});
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = vk_size;
    info.usage = vk_usage(descriptor.usage);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult result = vkCreateBuffer(device, &info, nullptr, &state->buffer);
    if (result != VK_SUCCESS) return std::unexpected("buffer \"" + descriptor.label + "\": " + std::string(vk_result_name(result)));
    live.buffers.fetch_add(1, std::memory_order_relaxed);
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device, state->buffer, &needs);
    const bool host = mappable(descriptor.usage);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The driver may need more than vk_size for alignment; this larger figure is what
    // live.device_bytes counts.
    alloc.allocationSize = needs.size;
    // Host-coherent memory is asked for so that mapped reads and writes need no explicit flush or
    // invalidate.
    alloc.memoryTypeIndex = memory_type(needs.memoryTypeBits, host ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                          VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                                                    : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    result = vkAllocateMemory(device, &alloc, nullptr, &state->memory);
    if (result != VK_SUCCESS) return std::unexpected("buffer \"" + descriptor.label + "\": " + std::string(vk_result_name(result)));
    state->memory_bytes = needs.size;
    live.device_bytes.fetch_add(static_cast<std::int64_t>(needs.size), std::memory_order_relaxed);
    vk_check(vkBindBufferMemory(device, state->buffer, state->memory, 0), "vkBindBufferMemory");
    if (host) {
        void* pointer = nullptr;
        // Mapped once, until the state is destroyed. map_async and unmap change only the recorded
        // mapping state, not the Vulkan mapping.
        vk_check(vkMapMemory(device, state->memory, 0, VK_WHOLE_SIZE, 0, &pointer), "vkMapMemory");
        state->host = static_cast<std::byte*>(pointer);
        std::memset(state->host, 0, vk_size);
    }
    set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(state->buffer), descriptor.label);
    return state;
}

namespace {

std::optional<std::string> refused_buffer(const DeviceCore& core, const BufferDescriptor& descriptor) {
    const auto& usage = descriptor.usage;
    if (descriptor.size > core.limits.max_buffer_size)
        return "buffer \"" + descriptor.label + "\" of " + std::to_string(descriptor.size) +
               " bytes exceeds the device's maxBufferSize " + std::to_string(core.limits.max_buffer_size);
    // Masks out the permitted flags and refuses if anything remains: map_read with copy_dst leaves
    // none, map_read with vertex leaves vertex. Asking for both map flags is refused here as well.
    if (has(usage, BufferUsage::map_read) && (usage & ~(BufferUsage::map_read | BufferUsage::copy_dst)) != BufferUsage::none)
        return "buffer \"" + descriptor.label + "\": map-read combines only with copy-dst";
    if (has(usage, BufferUsage::map_write) && (usage & ~(BufferUsage::map_write | BufferUsage::copy_src)) != BufferUsage::none)
        return "buffer \"" + descriptor.label + "\": map-write combines only with copy-src";
    return std::nullopt;
}

}  // namespace

std::expected<Buffer, std::string> Device::create_buffer(const BufferDescriptor& descriptor) const {
    DeviceCore& core = *this->core();
    if (auto refused = refused_buffer(core, descriptor)) return std::unexpected(std::move(*refused));
    QM_TRY_LET(state, core.make_buffer(descriptor));
    // Mappable buffers were zeroed in make_buffer. The others get a queued clear, which stands
    // ahead of any write queued later.
    if (!(*state)->host) {
        std::lock_guard lock(core.mutex);
        core.push_pending_locked(ClearBufferCmd{*state, 0, VK_WHOLE_SIZE});
    }
    return Buffer(std::move(*state));
}

std::expected<Buffer, std::string> Device::create_buffer_init(const BufferInitDescriptor& descriptor) const {
    DeviceCore& core = *this->core();
    const BufferDescriptor sized{descriptor.label, descriptor.contents.size(), descriptor.usage};
    if (auto refused = refused_buffer(core, sized)) return std::unexpected(std::move(*refused));
    QM_TRY_LET(state, core.make_buffer(sized));
    if ((*state)->host) {
        // Mappable memory is zeroed when made; the bytes go straight in.
        if (!descriptor.contents.empty())
            std::memcpy((*state)->host, descriptor.contents.data(), descriptor.contents.size());
        return Buffer(std::move(*state));
    }
    // Held to the end so that no other thread's command can come between the clear and the copy.
    std::lock_guard lock(core.mutex);
    // The rounding up to whole words reads as zero, like every new buffer.
    if (descriptor.contents.size() % 4 != 0 || descriptor.contents.empty())
        core.push_pending_locked(ClearBufferCmd{*state, 0, VK_WHOLE_SIZE});
    // The copy has to follow the clear, which would otherwise wipe it. Six bytes in an 8-byte
    // buffer: all 8 are cleared, 6 are copied, and the last 2 stay zero. Vulkan does not allow a
    // copy of zero bytes, hence the test.
    if (!descriptor.contents.empty()) {
        auto staged = core.stage_locked(descriptor.contents);
        core.push_pending_locked(
            BufferToBufferCmd{staged.buffer, staged.offset, *state, 0, descriptor.contents.size()});
    }
    return Buffer(std::move(*state));
}

const std::string& Buffer::label() const { return state_->descriptor.label; }
std::uint64_t Buffer::size() const { return state_->descriptor.size; }
BufferUsage Buffer::usage() const { return state_->descriptor.usage; }

MapState Buffer::map_state() const {
    // The mapping state changes after creation, unlike the descriptor read above, so it needs the
    // lock.
    std::lock_guard lock(state_->core->mutex);
    return state_->map_state;
}

void Buffer::map_async(MapMode mode, std::uint64_t offset, std::uint64_t size, BufferMapCallback callback) const {
    DeviceCore& core = *state_->core;
    std::lock_guard lock(core.mutex);
    check(!core.shut_down, "GPU: mapping a buffer of a device that was dropped");
    const BufferUsage needed = mode == MapMode::read ? BufferUsage::map_read : BufferUsage::map_write;
    // The size is compared with what is left after the offset, not added to it, so large values
    // cannot overflow; the test before it ensures the subtraction does not wrap. In a 16-byte
    // buffer, offset 8 with size 12 is refused because 12 > 8.
    const bool refused = !has(state_->descriptor.usage, needed) || state_->map_state != MapState::unmapped ||
                         offset % 8 != 0 || size % 4 != 0 || offset > state_->descriptor.size ||
                         size > state_->descriptor.size - offset;
    if (refused) {
        // The callback still comes from poll, as for every other outcome.
        core.maps.push_back({state_, 0, MapAsyncStatus::error, std::move(callback)});
        return;
    }
    // Writes queued before the request belong to the work the mapping waits for.
    if (!core.pending->commands.empty()) core.submit_locked({}, {});
    // Set after the submit, so last_submitted below includes the writes that were still pending.
    // The pending state makes a second request fail until this one is settled or unmapped.
    state_->map_state = MapState::pending;
    state_->map_offset = offset;
    state_->map_size = size;
    core.maps.push_back({state_, core.last_submitted, MapAsyncStatus::success, std::move(callback)});
}

std::span<std::byte> Buffer::mapped_range(std::uint64_t offset, std::uint64_t size) const {
    std::lock_guard lock(state_->core->mutex);
    check(state_->map_state == MapState::mapped, "GPU: mapped_range of a buffer that is not mapped");
    // Comparing the sizes first keeps the subtraction from wrapping. With 16 bytes mapped at
    // offset 8, a request for 8 at 16 passes (8 <= 8) and one for 12 at 16 fails (8 <= 4).
    check(offset >= state_->map_offset && size <= state_->map_size &&
              offset - state_->map_offset <= state_->map_size - size,
          "GPU: mapped_range outside the mapped range");
    // `host` points at the start of the buffer, so the offset counts from there and not from the
    // mapped range.
    return {state_->host + offset, static_cast<std::size_t>(size)};
}

std::span<std::byte> Buffer::mapped_range() const {
    std::uint64_t offset = 0, size = 0;
    {
        // Released at the end of this block, because the overload called below takes the same
        // mutex.
        std::lock_guard lock(state_->core->mutex);
        offset = state_->map_offset;
        size = state_->map_size;
    }
    return mapped_range(offset, size);
}

void Buffer::unmap() const {
    DeviceCore& core = *state_->core;
    std::lock_guard lock(core.mutex);
    if (state_->map_state == MapState::pending) {
        // Requests are marked, not removed, so their callbacks still arrive from poll. One that
        // already carries an error keeps it.
        for (auto& map : core.maps)
            if (map.buffer == state_ && map.failure == MapAsyncStatus::success) map.failure = MapAsyncStatus::aborted;
    }
    state_->map_state = MapState::unmapped;
}

// Takes effect in queue order, not at once: the bytes go to staging space and a copy joins the
// pending commands, so the caller may reuse `data` on return.
void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) const {
    DeviceCore& core = *owner_->core;
    const auto& state = buffer.state();
    check(has(state->descriptor.usage, BufferUsage::copy_dst), "GPU: write_buffer needs a copy-dst buffer");
    check(offset % 4 == 0 && data.size() % 4 == 0, "GPU: write_buffer offset and size must be multiples of 4");
    // Measured against the requested size, not the rounded one: a 6-byte buffer takes 4 bytes at
    // offset 0 but not at offset 4, where 2 remain.
    check(offset <= state->descriptor.size && data.size() <= state->descriptor.size - offset,
          "GPU: write_buffer outside the buffer");
    if (data.empty()) return;
    std::lock_guard lock(core.mutex);
    auto staged = core.stage_locked(data);
    core.push_pending_locked(BufferToBufferCmd{staged.buffer, staged.offset, state, offset, data.size()});
}

}  // namespace qm::gpu
