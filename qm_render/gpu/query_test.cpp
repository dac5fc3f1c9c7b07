// test-labels: gpu
#include "qm_render/gpu/query.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/test_shaders.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

// Four queries that frame() writes and a last one that it leaves alone.
constexpr std::uint32_t kQueries = 5;

// Holds a small textured draw and the buffers that carry its ticks back, so that frame() can be
// run several times on the same query set.
class Timestamps : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        auto set = device().create_query_set({"frame timestamps", QueryType::timestamp, kQueries});
        ASSERT_TRUE(set.has_value()) << set.error();
        set_ = *set;
        // Two buffers, because WebGPU lets map_read be combined only with copy_dst: the queries
        // resolve into the first and are copied to the second for the CPU.
        auto resolve = device().create_buffer({"resolve", 256, BufferUsage::query_resolve | BufferUsage::copy_src});
        auto readback = device().create_buffer({"readback", kQueries * 8, BufferUsage::map_read | BufferUsage::copy_dst});
        ASSERT_TRUE(resolve && readback);
        resolve_ = *resolve;
        readback_ = *readback;
        auto module = device().create_shader_module(testing::sampled_quad_shader());
        ASSERT_TRUE(module.has_value());
        auto layout = device().create_bind_group_layout(
            {"picture", {{0, ShaderStage::fragment, TextureBindingLayout{}}, {1, ShaderStage::fragment, SamplerBindingLayout{}}}});
        // Nothing is uploaded, as only the time of the draw matters and no pixel is read back.
        auto picture = device().create_texture({.label = "picture", .size = {16, 16, 1},
                                                .usage = TextureUsage::texture_binding});
        target_ = *device().create_texture({.label = "timed target", .size = {256, 256, 1},
                                            .usage = TextureUsage::render_attachment});
        group_ = device().create_bind_group(
            {"picture", layout, {{0, picture->create_view()}, {1, device().create_sampler({})}}});
        pipeline_ = *device().create_render_pipeline(
            {.label = "timed quad",
             .layout = device().create_pipeline_layout({"timed", {layout}}),
             .vertex = {*module, "vs_quad", {}},
             .fragment = FragmentState{*module, "fs_quad", {{TextureFormat::rgba8unorm}}}});
    }

    // One timed frame: pass begin (0), after its draws (1), pass end (2), after the pass in
    // the encoder (3); query 4 is never written. Read back without blocking: poll until the
    // mapping's callback has fired.
    std::array<std::uint64_t, kQueries> frame() {
        auto encoder = device().create_command_encoder({"timed frame"});
        {
            auto pass = encoder.begin_render_pass(
                {.label = "timed pass",
                 .color_attachments = {{.view = target_->create_view()}},
                 .timestamp_writes = RenderPassTimestampWrites{*set_, 0u, 2u}});
            pass.set_pipeline(*pipeline_);
            pass.set_bind_group(0, *group_);
            // Eight instances of the quad, so the pass has work to do between its first and last
            // timestamp.
            pass.draw(6, 8);
            pass.write_timestamp(*set_, 1);
        }
        encoder.write_timestamp(*set_, 3);
        // The whole range is resolved, with the unwritten query 4 in it. The copy on the next line
        // depends on this result and so must follow it.
        encoder.resolve_query_set(*set_, 0, kQueries, *resolve_, 0);
        encoder.copy_buffer_to_buffer(*resolve_, 0, *readback_, 0, kQueries * 8);
        queue().submit(encoder.finish());
        bool ready = false;
        readback_->map_async(MapMode::read, 0, kQueries * 8, [&](MapAsyncStatus s) {
            EXPECT_EQ(s, MapAsyncStatus::success);
            ready = true;
        });
        // The deadline turns a mapping that never completes into a failed test instead of a hang.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready && std::chrono::steady_clock::now() < give_up) EXPECT_TRUE(device().poll().has_value());
        // Starts at zero, so a timeout also fails the caller's check that the first tick is not 0.
        std::array<std::uint64_t, kQueries> ticks{};
        EXPECT_TRUE(ready);
        if (!ready) return ticks;
        // The mapped range is valid only until unmap(), so the ticks are copied out first.
        // Unmapping then lets the next frame() copy into the buffer again.
        std::memcpy(ticks.data(), readback_->mapped_range().data(), sizeof ticks);
        readback_->unmap();
        return ticks;
    }

    std::optional<QuerySet> set_;
    std::optional<Buffer> resolve_;
    std::optional<Buffer> readback_;
    std::optional<Texture> target_;
    std::optional<BindGroup> group_;
    std::optional<RenderPipeline> pipeline_;
};

// Neighbouring ticks may be equal when little happens between them, hence LE. Only the beginning
// and the end of the pass, with the draws between them, must really differ.
TEST_F(Timestamps, IncreaseAndConvertToNanoseconds) {
    const auto first = frame();
    EXPECT_NE(first[0], 0u);
    EXPECT_LE(first[0], first[1]);
    EXPECT_LE(first[1], first[2]);
    EXPECT_LE(first[2], first[3]);
    EXPECT_LT(first[0], first[2]) << "the pass drew something";
    EXPECT_EQ(first[4], 0u) << "a query never written resolves to 0";
    // Subtracts as integers before converting, since a double cannot hold every large 64-bit tick
    // exactly.
    const double pass_ns = static_cast<double>(first[2] - first[0]) * queue().timestamp_period();
    EXPECT_GT(pass_ns, 0.0);
    // Ten seconds: a loose bound that still catches a period in the wrong unit.
    EXPECT_LT(pass_ns, 10e9);

    // The same queries serve the next frame, later on the same clock.
    const auto second = frame();
    // Writing the same queries again works because recording resets each one before it is written.
    EXPECT_GT(second[0], first[3]);
    EXPECT_LT(second[0], second[2]);
    EXPECT_EQ(second[4], 0u);
}

// Asks the adapter for a second device without features, and expects an error value that names the
// missing one.
TEST_F(GpuTest, QuerySetsNeedTheTimestampFeature) {
    auto plain = adapter_->request_device({.label = "no timestamps"});
    ASSERT_TRUE(plain.has_value());
    auto set = plain->create_query_set({"timestamps", QueryType::timestamp, 2});
    ASSERT_FALSE(set.has_value());
    EXPECT_NE(set.error().find("timestamp-query"), std::string::npos);
}

}  // namespace
}  // namespace qm::gpu
