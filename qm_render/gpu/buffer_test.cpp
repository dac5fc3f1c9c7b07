// test-labels: gpu
#include "qm_render/gpu/buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/internal.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

// Lays the 32-bit values out as raw bytes in host order, four per value, so words({1, 2}) gives 8
// bytes.
std::vector<std::byte> words(std::initializer_list<std::uint32_t> values) {
    std::vector<std::byte> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// Covers two ways of seeing fresh contents: a GPU copy read back for device buffers, and a direct
// mapping for a host-visible one.
TEST_F(GpuTest, NewBuffersReadAsZero) {
    struct Case {
        const char* name;
        BufferUsage usage;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"device storage", BufferUsage::storage | BufferUsage::copy_src, 4096},
        {"vertex, odd size", BufferUsage::vertex | BufferUsage::copy_src, 1000},
        {"uniform", BufferUsage::uniform | BufferUsage::copy_src, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = device().create_buffer({c.name, c.size, c.usage});
        ASSERT_TRUE(buffer.has_value()) << buffer.error();
        // Rounds the length down to whole 4-byte words. 4096, 1000 and 576 are multiples of 4
        // already, so each buffer is read to its end.
        auto bytes = testing::read_buffer(device(), *buffer, 0, c.size / 4 * 4);
        ASSERT_EQ(bytes.size(), c.size / 4 * 4);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
    }
    // A map-read buffer mapped before any use reads as zero too.
    auto mappable = device().create_buffer({"fresh readback", 256, BufferUsage::map_read | BufferUsage::copy_dst});
    ASSERT_TRUE(mappable.has_value());
    bool mapped = false;
    // The lambda writes to a local by reference, so the poll below has to deliver the callback
    // before this test returns.
    mappable->map_async(MapMode::read, 0, 256, [&](MapAsyncStatus s) { mapped = s == MapAsyncStatus::success; });
    ASSERT_TRUE(device().poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
    ASSERT_TRUE(mapped);
    auto range = mappable->mapped_range();
    EXPECT_TRUE(std::all_of(range.begin(), range.end(), [](std::byte b) { return b == std::byte{0}; }));
    mappable->unmap();
}

// Each case gives the bytes to upload and, in read, how many of them to compare after reading
// back.
TEST_F(GpuTest, BuffersMadeWithContentsHoldThemAtOnce) {
    struct Case {
        const char* name;
        BufferUsage usage;
        std::vector<std::byte> contents;
        std::uint64_t read;
    };
    const std::vector<std::byte> twelve = words({0x04030201, 0x08070605, 0x0C0B0A09});
    // Seven bytes end in the middle of a word, so that case compares only its first 4 bytes.
    const std::vector<std::byte> seven(twelve.begin(), twelve.begin() + 7);
    const Case cases[] = {
        {"device vertex", BufferUsage::vertex | BufferUsage::copy_src, twelve, 12},
        {"odd size, first word", BufferUsage::index | BufferUsage::copy_src, seven, 4},
        {"host mapped", BufferUsage::map_write | BufferUsage::copy_src, twelve, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = device().create_buffer_init({c.name, c.contents, c.usage});
        ASSERT_TRUE(buffer.has_value()) << buffer.error();
        // The size reported is the length of the contents: the seven-byte case must say 7, not a
        // length rounded up to 8.
        EXPECT_EQ(buffer->size(), c.contents.size());
        EXPECT_EQ(buffer->usage(), c.usage);
        const auto bytes = testing::read_buffer(device(), *buffer, 0, c.read);
        ASSERT_EQ(bytes.size(), c.read);
        EXPECT_EQ(std::memcmp(bytes.data(), c.contents.data(), c.read), 0);
    }
    // No bytes still make a buffer; limits and usage rules are those of create_buffer.
    auto empty = device().create_buffer_init({"empty", {}, BufferUsage::index});
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(empty->size(), 0u);
    // map_read together with vertex is refused, and the refusal comes back as an error text that
    // quotes the buffer's label.
    auto refused = device().create_buffer_init({"bad", twelve, BufferUsage::map_read | BufferUsage::vertex});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "buffer \"bad\": map-read combines only with copy-dst");
}

// The copy is encoded before the write, yet runs after it: writes land before the next
// submission, as WebGPU orders them.
TEST_F(GpuTest, WriteBufferLandsBeforeTheNextSubmission) {
    auto source = device().create_buffer({"source", 16, BufferUsage::copy_dst | BufferUsage::copy_src});
    auto target = device().create_buffer({"target", 16, BufferUsage::copy_dst | BufferUsage::copy_src});
    ASSERT_TRUE(source && target);
    auto encoder = device().create_command_encoder({"copy"});
    // At this point source still holds zeros; only the order in which the submission executes
    // decides what target receives.
    encoder.copy_buffer_to_buffer(*source, 0, *target, 0, 16);
    auto commands = encoder.finish();
    queue().write_buffer(*source, 0, words({1, 2, 3, 4}));
    // Byte offset 8 is the third word, so 1, 2, 3, 4 becomes 1, 2, 30, 40.
    queue().write_buffer(*source, 8, words({30, 40}));  // later writes win
    // Submitting records the queued writes ahead of this command list, which is why the copy sees
    // them.
    queue().submit(std::move(commands));
    auto bytes = testing::read_buffer(device(), *target, 0, 16);
    ASSERT_EQ(bytes.size(), 16u);
    std::uint32_t got[4];
    std::memcpy(got, bytes.data(), 16);
    EXPECT_EQ(got[0], 1u);
    EXPECT_EQ(got[1], 2u);
    EXPECT_EQ(got[2], 30u);
    EXPECT_EQ(got[3], 40u);
}

// Follows one readback from request to unmap: pending after map_async, mapped after a poll that
// waits for the copy, unmapped at the end.
TEST_F(GpuTest, MappedReadBackCompletesThroughPoll) {
    auto source = device().create_buffer({"values", 8, BufferUsage::copy_dst | BufferUsage::copy_src});
    auto readback = device().create_buffer({"readback", 8, BufferUsage::map_read | BufferUsage::copy_dst});
    ASSERT_TRUE(source && readback);
    queue().write_buffer(*source, 0, words({0xCAFEu, 0xF00Du}));
    auto encoder = device().create_command_encoder({"to readback"});
    encoder.copy_buffer_to_buffer(*source, 0, *readback, 0, 8);
    // The index is kept so that the poll below can wait for exactly this submission.
    const SubmissionIndex submission = queue().submit(encoder.finish());

    std::vector<MapAsyncStatus> results;
    readback->map_async(MapMode::read, 0, 8, [&](MapAsyncStatus s) { results.push_back(s); });
    EXPECT_TRUE(results.empty()) << "the callback waits for poll";
    EXPECT_EQ(readback->map_state(), MapState::pending);
    // A second request while one is pending fails, through its own callback.
    readback->map_async(MapMode::read, 0, 8, [&](MapAsyncStatus s) { results.push_back(s); });
    EXPECT_TRUE(results.empty());

    // One poll delivers both callbacks, in the order of the requests: the first succeeds, the
    // second reports an error.
    ASSERT_TRUE(device().poll(PollType::wait_for(submission, std::chrono::seconds(10))).has_value());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], MapAsyncStatus::success);
    EXPECT_EQ(results[1], MapAsyncStatus::error);
    ASSERT_EQ(readback->map_state(), MapState::mapped);
    std::uint32_t got[2];
    // Copies the bytes out while the mapping exists; the span must not be used after unmap.
    std::memcpy(got, readback->mapped_range().data(), 8);
    EXPECT_EQ(got[0], 0xCAFEu);
    EXPECT_EQ(got[1], 0xF00Du);
    readback->unmap();
    EXPECT_EQ(readback->map_state(), MapState::unmapped);

    // A mapping without map-read usage, and one beyond the buffer, fail the same way.
    std::vector<MapAsyncStatus> refused;
    // source was made without map_read, so this request is refused whatever its range.
    source->map_async(MapMode::read, 0, 8, [&](MapAsyncStatus s) { refused.push_back(s); });
    // Offset 8 plus size 8 ends at byte 16 of an 8-byte buffer. The earlier unmap matters, since a
    // buffer still mapped would fail for that reason instead.
    readback->map_async(MapMode::read, 8, 8, [&](MapAsyncStatus s) { refused.push_back(s); });
    // A plain poll does not wait for the GPU, yet it has to deliver both refusals.
    ASSERT_TRUE(device().poll().has_value());
    EXPECT_EQ(refused, (std::vector<MapAsyncStatus>{MapAsyncStatus::error, MapAsyncStatus::error}));
}

// Unmapping a pending request still owes its callback an answer, which must arrive as aborted.
TEST_F(GpuTest, UnmapBeforeCompletionAbortsTheMapping) {
    auto readback = device().create_buffer({"readback", 8, BufferUsage::map_read | BufferUsage::copy_dst});
    ASSERT_TRUE(readback);
    // An empty optional means the callback never ran, and it compares unequal to aborted, so a
    // lost callback fails the test too.
    std::optional<MapAsyncStatus> result;
    readback->map_async(MapMode::read, 0, 8, [&](MapAsyncStatus s) { result = s; });
    readback->unmap();
    ASSERT_TRUE(device().poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
    EXPECT_EQ(result, MapAsyncStatus::aborted);
    EXPECT_EQ(readback->map_state(), MapState::unmapped);
}

// Handles dropped right after submission: the layer keeps the objects until the GPU is done
// (the validation layer would report a buffer destroyed while in use).
TEST_F(GpuTest, ObjectsOutliveTheirHandlesWhileTheGpuUsesThem) {
    // A weak pointer observes the buffer's state without keeping it alive; only the layer's own
    // references can do that after the inner scope ends.
    std::weak_ptr<internal::BufferState> watched;
    {
        auto source = device().create_buffer({"dropped source", 1 << 20, BufferUsage::copy_src | BufferUsage::copy_dst});
        auto target = device().create_buffer({"dropped target", 1 << 20, BufferUsage::copy_dst});
        ASSERT_TRUE(source && target);
        watched = source->state();
        auto encoder = device().create_command_encoder({"copy then drop"});
        // Copies 1 MiB (1 << 20 bytes) between two buffers whose handles go away at the closing
        // brace.
        encoder.copy_buffer_to_buffer(*source, 0, *target, 0, 1 << 20);
        queue().submit(encoder.finish());
    }
    // Waiting for all work lets poll retire the submission, and with it the command list that held
    // the buffers.
    ASSERT_TRUE(device().poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
    EXPECT_TRUE(watched.expired()) << "released once the GPU finished";
}

// Uses its own instance and log instead of the fixture, because here a validation error is the
// wanted outcome.
TEST(Validation, MessengerReportsErrors) {
    auto log = std::make_shared<testing::ValidationLog>();
    log->expected = true;
    auto instance = testing::validated_instance(log);
    auto adapter = instance.request_adapter({});
    ASSERT_TRUE(adapter.has_value());
    auto device = adapter->request_device({});
    ASSERT_TRUE(device.has_value());
    // A buffer of size 0 is invalid in Vulkan; the layer itself never makes one.
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 0;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    vkCreateBuffer(device->core()->device, &info, nullptr, &buffer);
    // The driver may hand back a handle in spite of the invalid size, so the handle, not the
    // result code, decides whether there is something to destroy.
    if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device->core()->device, buffer, nullptr);
    // The log is filled from the message callback, so its mutex is held while the errors are read.
    std::lock_guard lock(log->mutex);
    EXPECT_FALSE(log->errors.empty());
}

}  // namespace
}  // namespace qm::gpu
