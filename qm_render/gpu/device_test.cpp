// test-labels: gpu
#include "qm_render/gpu/device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/texture.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

TEST_F(GpuTest, DeviceOffersTimestampsAndNamesItsAdapter) {
    // Three separate features, because the encoder checks them one by one: timestamp_query for a
    // pass's timestamp_writes, the other two for write_timestamp on a command encoder and inside a
    // render pass.
    EXPECT_TRUE(device().has_feature(Features::timestamp_query));
    EXPECT_TRUE(device().has_feature(Features::timestamp_query_inside_encoders));
    EXPECT_TRUE(device().has_feature(Features::timestamp_query_inside_passes));
    const AdapterInfo info = device().adapter_info();
    EXPECT_FALSE(info.name.empty());
    EXPECT_EQ(info.backend, "Vulkan");
    // The period turns raw timestamp ticks into time, so a zero here would make every measured
    // span come out as zero.
    EXPECT_GT(queue().timestamp_period(), 0.0f);
    // The driver's own gaps that the layer works around.
    EXPECT_GE(adapter_->limits().max_texture_array_layers, 2048u);
    EXPECT_TRUE(has(adapter_->features(), Features::texture_compression_bc));
}

// Asks for one limit at a time just past the adapter's offer and wants an error that names both
// the limit and the adapter, then shows that asking for exactly the offer succeeds.
TEST_F(GpuTest, RequestsBeyondTheAdapterFailNamingTheLimit) {
    struct Case {
        const char* name;
        // The first argument is the request to change, the second the adapter's offer. The lambdas
        // capture nothing, so they convert to this plain function pointer.
        void (*change)(Limits&, const Limits&);
        const char* expected;
    };
    // Maxima are exceeded by adding one, but an alignment is exceeded by going lower: where an
    // adapter offers 64, asking for 32 demands more of it, hence the halving.
    const Case cases[] = {
        {"array layers", [](Limits& l, const Limits& a) { l.max_texture_array_layers = a.max_texture_array_layers + 1; },
         "limit maxTextureArrayLayers"},
        {"buffer size", [](Limits& l, const Limits& a) { l.max_buffer_size = a.max_buffer_size + 1; }, "limit maxBufferSize"},
        {"finer alignment",
         [](Limits& l, const Limits& a) { l.min_uniform_buffer_offset_alignment = a.min_uniform_buffer_offset_alignment / 2; },
         "limit minUniformBufferOffsetAlignment"},
    };
    const Limits offered = adapter_->limits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceDescriptor descriptor = testing::test_device_descriptor();
        // Starting from the full offer leaves the changed limit as the one unmet, so the error
        // can't name some other limit first.
        descriptor.required_limits = offered;
        c.change(descriptor.required_limits, offered);
        auto device = adapter_->request_device(descriptor);
        ASSERT_FALSE(device.has_value());
        EXPECT_NE(device.error().find(c.expected), std::string::npos) << device.error();
        EXPECT_NE(device.error().find(adapter_->info().name), std::string::npos) << device.error();
    }
    DeviceDescriptor exact = testing::test_device_descriptor();
    exact.required_limits = offered;
    EXPECT_TRUE(adapter_->request_device(exact).has_value());
}

// Creating a resource past a limit comes back as an error value, with the limit spelled out for
// whoever reads the log.
TEST_F(GpuTest, ResourcesBeyondTheDeviceLimitsAreRefused) {
    const Limits& limits = device().limits();
    auto buffer = device().create_buffer({"too big", limits.max_buffer_size + 1, BufferUsage::storage});
    ASSERT_FALSE(buffer.has_value());
    EXPECT_NE(buffer.error().find("maxBufferSize"), std::string::npos) << buffer.error();

    // The 4 x 4 size keeps the layer count as the sole excess.
    TextureDescriptor layers{.label = "too many layers", .size = {4, 4, limits.max_texture_array_layers + 1}};
    layers.usage = TextureUsage::texture_binding;
    auto texture = device().create_texture(layers);
    ASSERT_FALSE(texture.has_value());
    EXPECT_NE(texture.error().find("exceed this device's " + std::to_string(limits.max_texture_array_layers) +
                                   " array layers"),
              std::string::npos)
        << texture.error();

    TextureDescriptor wide{.label = "too wide", .size = {limits.max_texture_dimension_2d + 1, 1, 1}};
    wide.usage = TextureUsage::texture_binding;
    EXPECT_FALSE(device().create_texture(wide).has_value());
}

TEST_F(GpuTest, WaitingForASubmissionNeverMadeIsABadIndex) {
    // An empty submission still gets an index that can be waited for.
    const SubmissionIndex done = queue().submit(std::span<CommandBuffer>{});
    EXPECT_TRUE(device().poll(PollType::wait_for(done, std::chrono::seconds(10))).has_value());
    // Five past the latest index was never handed out, so the wait has to report a bad index and
    // not a timeout.
    auto bad = device().poll(PollType::wait_for({done.value + 5}, std::chrono::seconds(1)));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), PollError::bad_submission_index);
    // The earlier wait saw the last submission finish and the bad wait added no work, so a plain
    // poll finds nothing outstanding.
    EXPECT_EQ(device().poll().value(), PollStatus::queue_empty);
}

TEST_F(GpuTest, WorkDoneCallbackFiresFromPollOnly) {
    int fired = 0;
    queue().submit(std::span<CommandBuffer>{});
    queue().on_submitted_work_done([&] { ++fired; });
    // The empty submission may well be finished by now, yet the callback must not run from the
    // registration itself or from another thread behind the caller's back.
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(device().poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
    EXPECT_EQ(fired, 1);
    // A second poll shows that the callback was dropped after its one call.
    ASSERT_TRUE(device().poll().has_value());
    EXPECT_EQ(fired, 1);
}

// What the device holds rises with every object made and falls back once it is dropped; a
// submission holds a command buffer until a poll sees its work done.
TEST_F(GpuTest, LiveCountsFollowWhatTheDeviceHolds) {
    // Drains work left from earlier, so that no older command buffer is released between the two
    // counts and skews the differences.
    ASSERT_TRUE(device().poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
    const LiveCounts before = device().live_counts();
    {
        auto buffer = device().create_buffer({"counted", 4096, BufferUsage::uniform | BufferUsage::copy_dst});
        ASSERT_TRUE(buffer.has_value());
        auto texture = device().create_texture({.label = "counted",
                                                .size = {16, 16, 1},
                                                .format = TextureFormat::rgba8unorm,
                                                .usage = TextureUsage::texture_binding});
        ASSERT_TRUE(texture.has_value());
        const TextureView view = texture->create_view({});
        const Sampler sampler = device().create_sampler({});
        const BindGroupLayout layout = device().create_bind_group_layout(
            {"counted", {{0, ShaderStage::fragment, BufferBindingLayout{BufferBindingType::uniform}}}});
        const BindGroup group = device().create_bind_group({"counted", layout, {{0, BufferBinding{*buffer}}}});
        // Taken while every handle above is still in scope; the differences are against the
        // earlier count, so objects the fixture holds don't matter.
        const LiveCounts made = device().live_counts();
        EXPECT_EQ(made.buffers, before.buffers + 1);
        EXPECT_EQ(made.images, before.images + 1);
        EXPECT_EQ(made.views, before.views + 1);
        EXPECT_EQ(made.samplers, before.samplers + 1);
        EXPECT_EQ(made.descriptor_sets, before.descriptor_sets + 1);
        // At least the buffer's 4 KB and the image's 16 x 16 x 4 bytes.
        EXPECT_GE(made.device_bytes, before.device_bytes + 4096 + 1024);
        // The write is carried by the next submit, even one without command buffers of its own,
        // which is why the count below rises by one.
        const std::uint32_t word = 7;
        queue().write_buffer(*buffer, 0, std::as_bytes(std::span(&word, 1)));
        queue().submit(std::span<CommandBuffer>{});
        // Read before any poll, so the command buffer still counts as held even if the GPU is
        // already done with it.
        EXPECT_EQ(device().live_counts().command_buffers, before.command_buffers + 1);
        ASSERT_TRUE(device().poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
        EXPECT_EQ(device().live_counts().command_buffers, before.command_buffers);
    }
    // The staging chunk of the write stays for later writes; everything else is gone.
    const LiveCounts after = device().live_counts();
    EXPECT_EQ(after.images, before.images);
    EXPECT_EQ(after.views, before.views);
    EXPECT_EQ(after.samplers, before.samplers);
    EXPECT_EQ(after.descriptor_sets, before.descriptor_sets);
    EXPECT_EQ(after.pipelines, before.pipelines);
    EXPECT_LE(after.buffers, before.buffers + 1);
}

// A loader thread uploads and submits while the main thread polls: each upload lands whole.
TEST_F(GpuTest, QueueIsUsableFromASecondThread) {
    constexpr int kBuffers = 16;
    std::vector<Buffer> buffers;
    for (int i = 0; i < kBuffers; ++i) {
        auto b = device().create_buffer({"loader upload", 256, BufferUsage::storage | BufferUsage::copy_dst |
                                                                   BufferUsage::copy_src});
        ASSERT_TRUE(b.has_value());
        // The vector is filled before the thread starts and not changed afterwards, so the loader
        // can index it without a lock.
        buffers.push_back(*b);
    }
    std::atomic<bool> finished = false;
    std::thread loader([&] {
        for (int i = 0; i < kBuffers; ++i) {
            // 64 words of 4 bytes fill the 256-byte buffer. Buffer 0 holds ones, buffer 1 twos and
            // so on, so an upload that lands in the wrong buffer shows, and no expected value is
            // zero.
            std::vector<std::uint32_t> words(64, static_cast<std::uint32_t>(i + 1));
            queue().write_buffer(buffers[i], 0, std::as_bytes(std::span(words)));
            queue().submit(std::span<CommandBuffer>{});
        }
        finished = true;
    });
    while (!finished) ASSERT_TRUE(device().poll().has_value());
    // Joining before the reads guarantees that all sixteen uploads have been submitted.
    loader.join();
    for (int i = 0; i < kBuffers; ++i) {
        auto bytes = testing::read_buffer(device(), buffers[i], 0, 256);
        ASSERT_EQ(bytes.size(), 256u);
        std::uint32_t word = 0;
        // Checks every word and not just the first, since a partly landed upload would differ
        // further in.
        for (std::size_t at = 0; at < 256; at += 4) {
            std::memcpy(&word, bytes.data() + at, 4);
            ASSERT_EQ(word, static_cast<std::uint32_t>(i + 1)) << "buffer " << i << " byte " << at;
        }
    }
}

TEST(Limits, UnmetLimitNamesTheFirstOneMissed) {
    Limits offered;
    EXPECT_FALSE(unmet_limit(Limits::defaults(), offered).has_value());
    Limits wants;
    // The default of 4 bind groups plus one gives the 5 in the expected message.
    wants.max_bind_groups = offered.max_bind_groups + 1;
    EXPECT_EQ(unmet_limit(wants, offered).value(), "limit maxBindGroups 5 exceeds the adapter's 4");
    Limits coarse;
    // An offset that is a multiple of 512 is also a multiple of any smaller power of two, so the
    // coarser request is already met.
    coarse.min_storage_buffer_offset_alignment = 512;  // coarser than offered is fine
    EXPECT_FALSE(unmet_limit(coarse, offered).has_value());
    Limits odd;
    // 384 is 256 + 128; being larger than the offer doesn't save it, as alignments have to be
    // powers of two.
    odd.min_storage_buffer_offset_alignment = 384;  // not a power of two
    EXPECT_TRUE(unmet_limit(odd, offered).has_value());
}

// Oversized sizes shrink in proportion: 20000 x 10000 on 16384 scales by 0.8192 to 16384 x 8192.
// Sizes that fit stay as they are.
TEST(Limits, SizesAreClampedToTheDeviceLimit) {
    struct Case {
        std::uint32_t width, height, limit, out_width, out_height;
    };
    // No side drops below 1: 40000 x 1 would scale its height to about 0.4, and a limit of 0 still
    // gives 1 x 1. The 4294967295 rows catch 32-bit overflow, since that side times 16384 needs 64
    // bits.
    const Case cases[] = {
        {20000, 10000, 16384, 16384, 8192}, {1, 40000, 16384, 1, 16384},       {40000, 1, 16384, 16384, 1},
        {16384, 16384, 16384, 16384, 16384}, {1280, 720, 16384, 1280, 720},    {5, 3, 0, 1, 1},
        {4294967295u, 4294967295u, 16384, 16384, 16384}, {4294967295u, 2, 16384, 16384, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " on " << c.limit);
        const auto [w, h] = clamp_to_device(c.width, c.height, c.limit);
        EXPECT_EQ(w, c.out_width);
        EXPECT_EQ(h, c.out_height);
    }
}

}  // namespace
}  // namespace qm::gpu
