#pragma once

// GPU time of each render pass of a world frame, without the CPU ever waiting for the GPU: a
// timed frame writes a begin and an end timestamp round each pass, resolves them into one of
// four read-back slots, and a later frame reads the slot once its mapping has completed.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/query.hpp"

namespace qm::gpu_timer {

inline constexpr std::size_t kSlots = 4;
inline constexpr std::size_t kSections = 8;
inline constexpr std::uint32_t kQueries = 16;
inline constexpr std::size_t kHistory = 8;
inline constexpr std::uint64_t kReadbackBytes = 128;

enum class SlotState : std::uint8_t { idle = 0, mapping = 1, mapped = 2, failed = 3 };

struct TimerSlot {
    gpu::Buffer readback;  // "frame timestamps readback", map-read and copy destination
    std::uint64_t size = kReadbackBytes;
    // Shared with the pending map completion, which is the only other writer.
    std::shared_ptr<std::atomic<SlotState>> state = std::make_shared<std::atomic<SlotState>>(SlotState::idle);
};

struct GpuTiming {
    std::optional<float> span_ms;  // earliest begin to latest end
    std::uint64_t frame = 0;
    std::array<float, kSections> section_ms{};  // in the order the sections were opened
    float total_ms = 0.0f;
};

// One slot's read-back: timestamps 2k and 2k + 1 begin and end section k; sections that were
// not opened read 0. `period_ns` is nanoseconds per tick.
GpuTiming timing_of(std::span<const std::uint64_t, kQueries> stamps, float period_ns, std::uint64_t frame);

struct QueryPair {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    friend bool operator==(const QueryPair&, const QueryPair&) = default;
};

class GpuTimer {
public:
    // Finishes the map requests whose work is done; a world renderer polls its device.
    using Poll = std::function<void()>;

    // Only for a device with timestamp queries. Fails with the GPU layer's text.
    static std::expected<GpuTimer, std::string> create(const gpu::Device& device);
    static std::expected<GpuTimer, std::string> create(const gpu::Device& device, Poll poll);

    // Start of a frame: polls once without waiting, reads every mapped slot, and picks the
    // first idle slot for this frame (none when all four are busy: the frame is not timed).
    void collect();
    // The query pair of the next pass, or none when the frame is not timed or eight
    // sections are used.
    std::optional<QueryPair> begin_section();
    // After the last pass: clears the resolve buffer, resolves the used queries and copies
    // them into the frame's slot.
    void resolve(const gpu::CommandEncoder& encoder) const;
    // After the submission: asks for the slot's mapping. Returns the timed frame's number.
    std::optional<std::uint64_t> start_readback();

    bool timed() const { return current_.has_value(); }
    const gpu::QuerySet& query_set() const { return query_set_; }
    const std::array<TimerSlot, kSlots>& slots() const { return slots_; }
    const std::deque<GpuTiming>& history() const { return history_; }
    std::optional<float> latest_total_ms() const { return latest_total_; }
    std::optional<float> latest_span_ms() const { return latest_span_; }
    const std::array<float, kSections>& latest_section_ms() const { return latest_sections_; }
    std::uint32_t sections_used() const { return sections_used_; }

private:
    GpuTimer(gpu::QuerySet query_set, gpu::Buffer resolve_buffer, std::array<TimerSlot, kSlots> slots,
             float period, Poll poll);

    std::optional<std::uint64_t> current_;
    std::array<TimerSlot, kSlots> slots_;
    std::deque<GpuTiming> history_;
    std::optional<float> latest_total_;
    std::optional<float> latest_span_;
    gpu::QuerySet query_set_;       // "frame timestamps", 16 queries
    gpu::Buffer resolve_buffer_;    // "frame timestamps resolved", 128 bytes
    std::array<float, kSections> latest_sections_{};
    std::array<std::uint64_t, kSlots> slot_frames_{};
    std::uint64_t next_frame_ = 1;
    float period_ = 1.0f;
    std::uint32_t sections_used_ = 0;
    Poll poll_;
};

}  // namespace qm::gpu_timer
