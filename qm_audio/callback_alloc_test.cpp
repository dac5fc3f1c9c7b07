// test-labels: audio
// Its own program: it replaces the global allocation functions to count them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "qm_audio/output.hpp"
#include "qm_audio/testing/sounds.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qm::audio {
namespace {

using testing::constant;
using testing::sound_of;

// Counts the allocations of `run` on any thread.
template <typename F>
long allocations_of(F&& run) {
    allocations = 0;
    counting = true;
    run();
    counting = false;
    return allocations.load();
}

TEST(CallbackAllocation, TheCountingAllocatorSeesAnAllocation) {
    EXPECT_EQ(allocations_of([] { delete new int(1); }), 1);
}

TEST(CallbackAllocation, AThousandCallbacksWithThirtyTwoVoicesAllocateNothing) {
    auto [sender, receiver] = command_channel::unbounded<MixerCommand>();
    auto state = CallbackState::create(48000, 2, std::move(receiver));
    // Long enough to outlast every callback: a hundredth of a source frame per output frame.
    for (std::size_t i = 0; i < kMaxVoices; ++i) {
        PlaySound sound = sound_of(constant(0.01f * static_cast<float>(i), 4096), 480);
        if (i % 2 == 1) sound.placement = World{static_cast<float>(i), 0.0f, 3.0f};
        sender.send(Play{sound});
    }
    std::vector<float> f32(2 * 300);
    std::vector<std::int32_t> i32(2 * 300);
    std::vector<std::int16_t> i16(2 * 300);
    std::vector<std::uint16_t> u16(2 * 300);
    long total = 0;
    for (int n = 0; n < 1000; ++n) {
        // Commands are made on the sending side, outside the count; a loud Play now and then
        // replaces the quietest voice, and every one is drained inside the callback.
        sender.send(Listener{0.01f * static_cast<float>(n), 0.0f, 0.0f, 0.001f * n});
        sender.send(KeepAlive{0.5f});
        sender.send(BusVolume{SoundBus::Effects, 0.5f + 0.0005f * static_cast<float>(n % 100)});
        if (n % 50 == 0) sender.send(Play{sound_of(constant(0.5f, 4096), 480)});
        total += allocations_of([&] {
            switch (n % 4) {
                case 0:
                    data_callback_f32(*state, f32);
                    break;
                case 1:
                    data_callback_i32(*state, i32);
                    break;
                case 2:
                    data_callback_i16(*state, i16);
                    break;
                case 3:
                    data_callback_u16(*state, u16);
                    break;
            }
        });
        ASSERT_EQ(state->mixer.voices.size(), kMaxVoices) << "callback " << n;
    }
    EXPECT_EQ(total, 0);
    EXPECT_NE(f32[1], 0.0f);
}

}  // namespace
}  // namespace qm::audio
