// test-labels: world_frame gpu
#include "qm_render/gpu_timer/gpu_timer.hpp"

#include <gtest/gtest.h>

#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::gpu_timer {
namespace {

using Stamps = std::array<std::uint64_t, kQueries>;

// Checks timing_of without a device. In the first case the sections add up to 5.5 ms but the span
// from 1'000'000 to 7'000'000 is 6 ms, because the pause between 2'500'000 and 3'000'000 belongs
// to no section.
TEST(TimingOf, SectionsTotalAndSpanFromTheTimestamps) {
    struct Case {
        const char* name;
        Stamps stamps;
        float period;
        std::array<float, kSections> sections;
        float total;
        std::optional<float> span;
    };
    // Stamps left out of a list are 0 and so stand for unopened sections. In the last case section
    // 2 begins before section 1, so the span runs from 7'000'000 to 10'000'000.
    const Case cases[] = {
        {"two cascades, main pass and post pass",
         {1'000'000, 2'000'000, 2'000'000, 2'500'000, 3'000'000, 6'000'000, 6'000'000, 7'000'000},
         1.0f,
         {1.0f, 0.5f, 3.0f, 1.0f},
         5.5f,
         6.0f},
        {"ticks of 2 ns", {0, 0, 10, 500'010}, 2.0f, {0.0f, 1.0f}, 1.0f, 1.0f},
        {"an end below its begin counts nothing", {5'000'000, 4'000'000, 5'000'000, 6'000'000}, 1.0f,
         {0.0f, 1.0f}, 1.0f, 1.0f},
        {"every timestamp 0", {}, 1.0f, {}, 0.0f, std::nullopt},
        {"the span starts at the first section that ended",
         {0, 0, 9'000'000, 10'000'000, 7'000'000, 8'000'000},
         1.0f,
         {0.0f, 1.0f, 1.0f},
         2.0f,
         3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpuTiming t = timing_of(c.stamps, c.period, 7);
        EXPECT_EQ(t.frame, 7u);
        for (std::size_t k = 0; k < kSections; ++k) EXPECT_FLOAT_EQ(t.section_ms[k], c.sections[k]) << k;
        EXPECT_FLOAT_EQ(t.total_ms, c.total);
        // A mismatch has to stop the test here, before span_ms is dereferenced.
        ASSERT_EQ(t.span_ms.has_value(), c.span.has_value());
        if (c.span) {
            EXPECT_FLOAT_EQ(*t.span_ms, *c.span);
        }
    }
}

// The timer's map completions fire only when the test says so: its own poll does nothing,
// and the test polls the device to complete what the GPU has finished.
class ScriptedTimer : public gpu::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // Capturing this is sound because timer_ is a member and does not outlive the fixture.
        auto timer = GpuTimer::create(device(), [this] { ++polls_; });
        ASSERT_TRUE(timer.has_value()) << timer.error();
        timer_.emplace(std::move(*timer));
        auto target = device().create_texture({.label = "timed target",
                                               .size = {16, 16, 1},
                                               .format = gpu::TextureFormat::rgba8unorm,
                                               .usage = gpu::TextureUsage::render_attachment});
        ASSERT_TRUE(target.has_value());
        target_ = target->create_view();
    }

    // One frame: collect, `passes` timed passes, resolve, submit, start the read-back.
    std::optional<std::uint64_t> frame(int passes) {
        timer_->collect();
        auto encoder = device().create_command_encoder({"timed frame"});
        for (int p = 0; p < passes; ++p) {
            std::optional<gpu::RenderPassTimestampWrites> stamps;
            // Without a pair the pass still runs, just with no timestamp writes, so an untimed
            // frame takes the same path.
            if (auto pair = timer_->begin_section()) stamps = gpu::RenderPassTimestampWrites{timer_->query_set(), pair->begin, pair->end};
            auto pass = encoder.begin_render_pass(
                {.label = "timed pass", .color_attachments = {{.view = *target_}}, .timestamp_writes = stamps});
        }
        // Recorded after the passes in the same encoder, with the read-back requested after the
        // submission, so the slot receives this frame's stamps.
        timer_->resolve(encoder);
        queue().submit(encoder.finish());
        return timer_->start_readback();
    }

    // Waits up to ten seconds for the submitted work and its map callbacks. Slots change state
    // here, but their contents are read by a later collect.
    void complete() { ASSERT_TRUE(device().poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value()); }

    std::optional<GpuTimer> timer_;
    std::optional<gpu::TextureView> target_;
    int polls_ = 0;
};

// With no completions none of the slots returns to idle, so frames 1 to 4 take slots 0 to 3 in
// turn.
TEST_F(ScriptedTimer, FirstFrameReportsLaterAndAFifthFrameWaitsForABusySlot) {
    for (std::uint64_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frame(2), n);
        EXPECT_FALSE(timer_->latest_total_ms().has_value()) << "nothing has been read back yet";
    }
    for (const TimerSlot& slot : timer_->slots()) EXPECT_EQ(slot.state->load(), SlotState::mapping);

    // All four slots busy: the frame is not timed and its passes take no timestamps.
    timer_->collect();
    EXPECT_FALSE(timer_->timed());
    EXPECT_FALSE(timer_->begin_section().has_value());
    // An untimed frame uses up no number, which is why the next timed frame is 5.
    EXPECT_FALSE(timer_->start_readback().has_value());

    complete();
    for (const TimerSlot& slot : timer_->slots()) EXPECT_EQ(slot.state->load(), SlotState::mapped);
    // The collect inside this frame reads the four mapped slots, then takes slot 0 again.
    EXPECT_EQ(frame(2), 5u);
    // One poll for each collect: four frames, the untimed one and the fifth frame.
    EXPECT_EQ(polls_, 6);
    ASSERT_EQ(timer_->history().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const GpuTiming& t = timer_->history()[i];
        EXPECT_EQ(t.frame, i + 1);
        EXPECT_GT(t.section_ms[0], 0.0f);
        EXPECT_GT(t.section_ms[1], 0.0f);
        // Exactly 0, since unopened sections come from the cleared part of the resolve buffer.
        EXPECT_EQ(t.section_ms[2], 0.0f);
        EXPECT_FLOAT_EQ(t.total_ms, t.section_ms[0] + t.section_ms[1]);
        ASSERT_TRUE(t.span_ms.has_value());
        EXPECT_GE(*t.span_ms, t.section_ms[1]);
    }
    ASSERT_TRUE(timer_->latest_total_ms().has_value());
    EXPECT_EQ(*timer_->latest_total_ms(), timer_->history().back().total_ms);
}

// A frame's timing is read by the following collect, so the ninth needs the extra call after the
// loop. Nine timings against a limit of eight push out frame 1.
TEST_F(ScriptedTimer, HistoryKeepsTheLastEightTimings) {
    for (int n = 0; n < 9; ++n) {
        frame(1);
        complete();
    }
    timer_->collect();
    ASSERT_EQ(timer_->history().size(), kHistory);
    EXPECT_EQ(timer_->history().front().frame, 2u);
    EXPECT_EQ(timer_->history().back().frame, 9u);
}

TEST_F(ScriptedTimer, AFrameWithoutSectionsKeepsTheLatestTiming) {
    frame(2);
    complete();
    // This frame reads frame 1's timing, then is timed itself without opening a section.
    EXPECT_EQ(frame(0), 2u);
    const float latest = timer_->latest_total_ms().value();
    // Frame 2's slot maps normally, but its total is 0, so collect frees the slot without
    // recording it.
    complete();
    timer_->collect();
    EXPECT_EQ(timer_->history().size(), 1u) << "all-zero timestamps record nothing";
    EXPECT_EQ(timer_->latest_total_ms(), latest);
    EXPECT_EQ(timer_->history().back().frame, 1u);
}

TEST_F(ScriptedTimer, ASlotWhoseBufferIsStillMappedFailsAndIsFreedAgain) {
    // Someone else holds a mapping of slot 0's buffer: the timer's request would be refused.
    timer_->slots()[0].readback.map_async(gpu::MapMode::read, 0, kReadbackBytes, [](gpu::MapAsyncStatus) {});
    EXPECT_EQ(frame(1), 1u);
    // No completion set this: start_readback found the buffer not unmapped and stored failed
    // itself, after the frame had already taken number 1.
    EXPECT_EQ(timer_->slots()[0].state->load(), SlotState::failed);
    // Finishes the mapping requested by the test so that the test can unmap it; collect does not
    // unmap a failed slot.
    complete();
    timer_->slots()[0].readback.unmap();
    timer_->collect();
    EXPECT_EQ(timer_->slots()[0].state->load(), SlotState::idle);
    EXPECT_TRUE(timer_->history().empty());
    EXPECT_TRUE(timer_->timed()) << "slot 0 is free again";
}

}  // namespace
}  // namespace qm::gpu_timer
