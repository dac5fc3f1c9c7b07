// test-labels: character_gpu gpu
#include "qm_render/character/workers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "qm_render/gear/testing/character_pipeline.hpp"
#include "qm_render/gear/upload.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/lib/upload.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::workers {
namespace {

using namespace std::chrono_literals;
using gpu::testing::GpuTest;

// Stands in for a replaced continent: many buffers and character records, some still in use
// by submitted work. The witness is declared first, so it goes last.
struct OldContinent {
    // Movable but not copyable, so the promise has one live holder however often the continent is
    // moved on its way to the drop thread.
    struct Witness {
        std::shared_ptr<std::promise<void>> done;
        Witness(Witness&&) noexcept = default;
        explicit Witness(std::shared_ptr<std::promise<void>> p) : done(std::move(p)) {}
        // Members are destroyed in reverse order, so by the time this runs the characters and
        // buffers are already gone, and a ready future means the whole continent has been
        // released.
        ~Witness() {
            // A moved-from witness holds a null pointer and stays silent. Without the test it
            // would dereference null when the emptied originals are destroyed.
            if (done) done->set_value();
        }
    } witness;
    std::vector<gpu::Buffer> buffers;
    std::vector<gear::CharacterGpu> characters;
};

using ContinentDrop = GpuTest;

// Builds a continent that submitted work still refers to, hands it to the drop thread, and keeps
// submitting frames from this thread until the witness reports. It then checks that the device
// still gives correct results.
TEST_F(ContinentDrop, ThousandsOfBuffersGoOffTheMainThreadWhileItSubmits) {
    auto promise = std::make_shared<std::promise<void>>();
    auto dropped = promise->get_future();
    // The future was taken from the promise beforehand, because after this move the local pointer
    // is null.
    OldContinent old{OldContinent::Witness(std::move(promise)), {}, {}};

    // 256 bytes is also the size of each copy below, and the repeated 7 is what the final readback
    // looks for.
    const std::vector<std::uint8_t> bytes(256, 7);
    for (int i = 0; i < 3000; ++i) {
        auto buffer = gpu::buffer_with_contents(device(), "terrain", gpu::BufferUsage::vertex | gpu::BufferUsage::copy_src,
                                                bytes);
        ASSERT_TRUE(buffer.has_value()) << buffer.error();
        old.buffers.push_back(std::move(*buffer));
    }
    auto pipeline = gear::testing::make_character_test_pipeline(device());
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error();
    const auto& sample = packgen::sample_wearables();
    const auto mesh = gear::plain_character_mesh(sample.characters.bodies.front().levels.front(),
                                                 &sample.faces.levels.front());
    ASSERT_TRUE(mesh.has_value());
    for (int i = 0; i < 40; ++i) {
        // The last argument alternates, so 20 of the 40 records are made with it false and 20 with
        // it true.
        auto record = gear::upload_character_buffers(device(), queue(), pipeline->texture_layout, *mesh, i % 2 == 1);
        ASSERT_TRUE(record.has_value()) << record.error();
        old.characters.push_back(std::move(*record));
    }

    // The old continent's last frame: every buffer copied from, every record drawn.
    auto sink = device().create_buffer({"sink", 256, gpu::BufferUsage::copy_dst | gpu::BufferUsage::copy_src});
    ASSERT_TRUE(sink.has_value());
    auto target = device().create_texture({.label = "frame",
                                           .size = {64, 64, 1},
                                           .format = gpu::TextureFormat::rgba8unorm_srgb,
                                           .usage = gpu::TextureUsage::render_attachment});
    ASSERT_TRUE(target.has_value());
    auto instance = gpu::buffer_with_contents(device(), "instance", gpu::BufferUsage::storage,
                                              std::vector<std::uint8_t>(64 + 3 * 64, 0));
    ASSERT_TRUE(instance.has_value());
    const auto instance_group =
        device().create_bind_group({"instance", pipeline->instance_layout, {{0, gpu::BufferBinding{*instance}}}});
    {
        auto encoder = device().create_command_encoder({"last frame"});
        // Every copy lands on the same 256 bytes, so the sink stays small while the submission
        // still refers to all 3000 buffers.
        for (const gpu::Buffer& b : old.buffers) encoder.copy_buffer_to_buffer(b, 0, *sink, 0, 256);
        {
            // The pass lives in its own block, so it has gone out of scope before its encoder is
            // finished.
            auto pass = encoder.begin_render_pass({.label = "characters",
                                                   .color_attachments = {{.view = target->create_view()}}});
            pass.set_pipeline(pipeline->pipeline);
            pass.set_bind_group(0, instance_group);
            for (const gear::CharacterGpu& c : old.characters) {
                pass.set_bind_group(1, c.texture);
                pass.set_vertex_buffer(0, c.vertices);
                pass.set_index_buffer(c.indices, gpu::IndexFormat::uint16);
                pass.draw_indexed(c.index_count);
            }
        }
        // Nothing waits for this submission, so the drop that follows can overlap with work that
        // still uses the buffers and records.
        queue().submit(encoder.finish());
    }

    spawn_continent_drop(std::move(old));

    // The next frames go on meanwhile.
    auto scratch = device().create_buffer({"scratch", 256, gpu::BufferUsage::copy_dst});
    ASSERT_TRUE(scratch.has_value());
    // A drop thread that hangs makes the test fail after a minute instead of looping for ever.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int frames = 0;
    // A zero wait just asks whether the future is ready, so the loop never blocks and frames keep
    // flowing while the drop runs.
    while (dropped.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
        queue().write_buffer(*sink, 0, std::as_bytes(std::span(bytes)));
        auto encoder = device().create_command_encoder({"next frame"});
        encoder.copy_buffer_to_buffer(*sink, 0, *scratch, 0, 256);
        queue().submit(encoder.finish());
        // Polled once a frame, so the device is also being serviced from this thread during the
        // drop.
        ASSERT_TRUE(device().poll().has_value());
        ++frames;
    }
    // The loop also ends at the deadline, so readiness has to be asked again to tell the two
    // endings apart.
    ASSERT_EQ(dropped.wait_for(0s), std::future_status::ready) << "the drop thread never finished";
    // Lets the submitted frames finish before the sink is read back.
    ASSERT_TRUE(device().poll(gpu::PollType::wait_all(10s)).has_value());
    EXPECT_EQ(gpu::testing::read_buffer(device(), *sink, 0, 4), (std::vector<std::uint8_t>{7, 7, 7, 7}));
    // Recorded and not asserted, since a quick drop may be over before a single frame is
    // submitted.
    RecordProperty("frames", frames);
}

}  // namespace
}  // namespace qm::workers
