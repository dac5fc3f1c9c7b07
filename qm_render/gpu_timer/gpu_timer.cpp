/*
 * Turns GPU timestamps into milliseconds and cycles a small pool of read-back slots from idle
 * through mapping to mapped or failed and back. A frame calls collect, begin_section before each
 * pass, resolve on the encoder and, after submission, start_readback; current_ carries the chosen
 * slot from the first call to the last. The map completion reports through the slot's shared
 * atomic state, and the next collect that finds mapped there passes the stamps to timing_of and
 * keeps the result.
 */
#include "qm_render/gpu_timer/gpu_timer.hpp"

#include <algorithm>

#include "qm_core/result.hpp"

namespace qm::gpu_timer {

namespace {

float ticks_ms(std::uint64_t ticks, float period_ns) {
    return static_cast<float>(ticks) * period_ns / 1'000'000.0f;
}

// The subtraction is unsigned, so an end below its begin would wrap to a huge duration; it counts
// as 0 instead.
std::uint64_t gap(std::uint64_t begin, std::uint64_t end) { return end > begin ? end - begin : 0; }

}  // namespace

GpuTiming timing_of(std::span<const std::uint64_t, kQueries> stamps, float period_ns, std::uint64_t frame) {
    GpuTiming t;
    t.frame = frame;
    for (std::size_t k = 0; k < kSections; ++k) t.section_ms[k] = ticks_ms(gap(stamps[2 * k], stamps[2 * k + 1]), period_ns);
    for (float ms : t.section_ms) t.total_ms += ms;
    // An end stamp of 0 marks a section without a measurement. If every end is 0, span_ms stays
    // empty rather than becoming 0.
    std::size_t first = kSections;
    for (std::size_t k = 0; k < kSections && first == kSections; ++k)
        if (stamps[2 * k + 1] != 0) first = k;
    if (first < kSections) {
        std::uint64_t start = stamps[2 * first];
        std::uint64_t end = 0;
        for (std::size_t k = first; k < kSections; ++k) {
            // An unmeasured section must not pull the start down to 0; under max its 0 end does no
            // harm.
            if (stamps[2 * k + 1] != 0) start = std::min(start, stamps[2 * k]);
            end = std::max(end, stamps[2 * k + 1]);
        }
        t.span_ms = ticks_ms(gap(start, end), period_ns);
    }
    return t;
}

GpuTimer::GpuTimer(gpu::QuerySet query_set, gpu::Buffer resolve_buffer, std::array<TimerSlot, kSlots> slots,
                   float period, Poll poll)
    : slots_(std::move(slots)),
      query_set_(std::move(query_set)),
      resolve_buffer_(std::move(resolve_buffer)),
      period_(period),
      poll_(std::move(poll)) {}

std::expected<GpuTimer, std::string> GpuTimer::create(const gpu::Device& device) {
    return create(device, [device] {
        // A poll that does not wait has nothing to time out on; any error is a broken device.
        auto polled = device.poll(gpu::PollType::poll());
        check(polled.has_value(), "GPU timer: the device poll failed");
    });
}

std::expected<GpuTimer, std::string> GpuTimer::create(const gpu::Device& device, Poll poll) {
    auto query_set = device.create_query_set({"frame timestamps", gpu::QueryType::timestamp, kQueries});
    if (!query_set) return std::unexpected(query_set.error());
    auto resolve = device.create_buffer({"frame timestamps resolved", kReadbackBytes,
                                         gpu::BufferUsage::query_resolve | gpu::BufferUsage::copy_src |
                                             gpu::BufferUsage::copy_dst});
    if (!resolve) return std::unexpected(resolve.error());
    // Each call builds a new TimerSlot, whose default initialiser gives it its own state; copies
    // of one slot would share a single flag.
    auto make_slot = [&]() -> std::expected<TimerSlot, std::string> {
        auto readback = device.create_buffer(
            {"frame timestamps readback", kReadbackBytes, gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst});
        if (!readback) return std::unexpected(readback.error());
        return TimerSlot{*readback};
    };
    auto s0 = make_slot(), s1 = make_slot(), s2 = make_slot(), s3 = make_slot();
    for (auto* s : {&s0, &s1, &s2, &s3})
        if (!*s) return std::unexpected(s->error());
    return GpuTimer(*query_set, *resolve, {*s0, *s1, *s2, *s3}, device.queue().timestamp_period(), std::move(poll));
}

void GpuTimer::collect() {
    poll_();
    for (std::size_t i = 0; i < kSlots; ++i) {
        TimerSlot& slot = slots_[i];
        switch (slot.state->load()) {
            case SlotState::mapped: {
                const auto bytes = slot.readback.mapped_range(0, kReadbackBytes);
                std::array<std::uint64_t, kQueries> stamps{};
                // Builds each stamp from its bytes, lowest first, so the host's byte order and
                // alignment do not matter.
                for (std::size_t q = 0; q < kQueries; ++q)
                    for (std::size_t b = 0; b < 8; ++b)
                        stamps[q] |= std::uint64_t{std::to_integer<std::uint8_t>(bytes[8 * q + b])} << (8 * b);
                const GpuTiming timing = timing_of(stamps, period_, slot_frames_[i]);
                // A frame that measured nothing leaves the latest values and the history as they
                // were.
                if (timing.total_ms > 0.0f) {
                    latest_total_ = timing.total_ms;
                    latest_sections_ = timing.section_ms;
                    latest_span_ = timing.span_ms;
                    if (history_.size() == kHistory) history_.pop_front();
                    history_.push_back(timing);
                }
                // Unmapped before it turns idle, because the loop below may pick this slot for the
                // new frame and start_readback fails a slot whose buffer is not unmapped.
                slot.readback.unmap();
                slot.state->store(SlotState::idle);
                break;
            }
            case SlotState::failed: slot.state->store(SlotState::idle); break;
            case SlotState::idle:
            case SlotState::mapping: break;
        }
    }
    current_.reset();
    for (std::size_t i = 0; i < kSlots && !current_; ++i)
        if (slots_[i].state->load() == SlotState::idle) current_ = i;
    sections_used_ = 0;
}

std::optional<QueryPair> GpuTimer::begin_section() {
    if (!current_ || sections_used_ >= kSections) return std::nullopt;
    const std::uint32_t k = sections_used_++;
    return QueryPair{2 * k, 2 * k + 1};
}

void GpuTimer::resolve(const gpu::CommandEncoder& encoder) const {
    if (!current_) return;
    // The copy takes all 128 bytes, so clearing first keeps an earlier frame's stamps out of
    // unopened sections. With two sections, four queries fill 32 bytes and the other 96 stay 0.
    encoder.clear_buffer(resolve_buffer_);
    if (sections_used_ > 0) encoder.resolve_query_set(query_set_, 0, 2 * sections_used_, resolve_buffer_, 0);
    encoder.copy_buffer_to_buffer(resolve_buffer_, 0, slots_[*current_].readback, 0, kReadbackBytes);
}

std::optional<std::uint64_t> GpuTimer::start_readback() {
    const std::optional<std::uint64_t> slot_index = current_;
    current_.reset();
    if (!slot_index) return std::nullopt;
    TimerSlot& slot = slots_[*slot_index];
    const std::uint64_t n = next_frame_++;
    slot_frames_[*slot_index] = n;
    // Stored before the request: the completion writes mapped or failed, and storing mapping after
    // it would overwrite that and leave the slot busy.
    slot.state->store(SlotState::mapping);
    if (slot.readback.map_state() != gpu::MapState::unmapped) {
        slot.state->store(SlotState::failed);
    } else {
        // The lambda holds its own shared_ptr, so a late completion still has a live flag to write
        // to.
        slot.readback.map_async(gpu::MapMode::read, 0, kReadbackBytes, [state = slot.state](gpu::MapAsyncStatus status) {
            state->store(status == gpu::MapAsyncStatus::success ? SlotState::mapped : SlotState::failed);
        });
    }
    return n;
}

}  // namespace qm::gpu_timer
