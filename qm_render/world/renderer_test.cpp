// test-labels: world_frame gpu
#include "qm_render/world/renderer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <thread>
#include <vector>

#include "qm_core/overloaded.hpp"
#include "qm_render/gpu/internal.hpp"
#include "qm_render/world/testing/doubles.hpp"
#include "qm_render/world/testing/sky_reference.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

using gpu::SurfaceStatus;
using testing::EventLog;
using testing::RecordingOverlay;
using testing::ScriptedSurface;

// The height stays under the 1080-line cap of standard quality, so the scene targets take the
// surface's own size and the tests can compare the two directly.
constexpr std::uint32_t kSurfaceWidth = 320, kSurfaceHeight = 180;

// Checks both the size and the byte estimate. Standard scales 2560 x 1440 by 1080 / 1440 to 1920 x
// 1080, while high quality keeps the full size.
TEST(SceneTargetSize, StandardCapsTheInternalHeightAt1080) {
    struct Case {
        bool high;
        std::uint32_t width, height;
        InternalSize internal;
        std::uint64_t bytes;
    };
    // Each byte figure is a square, layered part at 4 bytes a texel plus 36 bytes for each
    // internal pixel. The first row is 2 * 1024 * 1024 * 4 = 8,388,608 plus 1920 * 1080 * 36 =
    // 74,649,600, together 83,038,208. In the last row the width would scale to 1 * 1080 / 5000 =
    // 0.2, and it must be held at 1 so that no target has an empty side.
    const Case cases[] = {
        {false, 2560, 1440, {1920, 1080}, 83'038'208},
        {false, 1920, 1080, {1920, 1080}, 2ull * 1024 * 1024 * 4 + 1920ull * 1080 * 36},
        {true, 2560, 1440, {2560, 1440}, 3ull * 2048 * 2048 * 4 + 2560ull * 1440 * 36},
        {false, 1, 5000, {1, 1080}, 2ull * 1024 * 1024 * 4 + 1080ull * 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.high ? " high" : " standard"));
        const InternalSize internal = internal_size(c.high, c.width, c.height);
        EXPECT_EQ(internal, c.internal);
        EXPECT_EQ(estimated_target_bytes(c.high, internal), c.bytes);
    }
}

// The origin is relative to the camera. For x, 100 / 32 floors to 3, eight cells back is -5, and
// -5 * 32 - 100 = -260. For z, -40 / 32 is -1.25 and must floor to -2, not truncate to -1, giving
// -10 * 32 + 40 = -280.
TEST(LightGrid, CornerSitsOnThe32MetreLatticeWithTheCameraInCellEight) {
    const auto origin = light_grid_origin({100.0, 5.0, -40.0});
    EXPECT_FLOAT_EQ(origin[0], (3.0f - 8.0f) * 32.0f - 100.0f);
    EXPECT_FLOAT_EQ(origin[1], (-2.0f - 8.0f) * 32.0f + 40.0f);
}

// Gives each test a fresh renderer of the surface size with an empty slot. Surfaces and overlays
// write into the same log, which is what lets a test compare the order of acquiring, drawing and
// presenting.
class Renderer : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        make_renderer(kSurfaceWidth, kSurfaceHeight);
    }

    // A scripted window lent to the renderer.
    ScriptedSurface& lend() {
        auto surface = std::make_unique<ScriptedSurface>(device(), gpu::TextureFormat::rgba8unorm_srgb,
                                                         kSurfaceWidth, kSurfaceHeight, log_);
        // The renderer takes ownership below, so this reference is taken before the move. It stays
        // good only while the renderer holds the surface, and must not be used after another
        // surface is lent or this one is released.
        ScriptedSurface& kept = *surface;
        // The configuration matches the renderer's size, so lending does not trigger a resize and
        // the surface starts with no recorded configuration.
        gpu::SurfaceConfiguration config;
        config.format = gpu::TextureFormat::rgba8unorm_srgb;
        config.width = kSurfaceWidth;
        config.height = kSurfaceHeight;
        renderer().receive_surface(std::move(surface), config);
        return kept;
    }

    // Submissions made by `work`, counted from the queue's own numbering.
    template <typename F>
    std::uint64_t submissions(F&& work) {
        // An empty submission still takes a number, which makes it a probe of the queue's count.
        // If this one gets 10 and the work submits once, the closing probe gets 12, and 12 - 10 -
        // 1 = 1; the final 1 takes off the closing probe itself.
        const std::uint64_t before = queue().submit(std::span<gpu::CommandBuffer>{}).value;
        work();
        return queue().submit(std::span<gpu::CommandBuffer>{}).value - before - 1;
    }

    // Shared ownership lets the test, the surface and the overlays append to one list, whichever
    // of them goes away first.
    EventLog log_ = std::make_shared<std::vector<std::string>>();
};

// The exact buffer sizes pin the layout of the uniform blocks, so a change to one of those blocks
// has to be made here too. A renderer asked for 0 x 0 must come up as 1 x 1 instead of failing.
TEST_F(Renderer, NewRendererHasAnEmptySlotTargetsOfItsSizeAndATimer) {
    EXPECT_TRUE(std::holds_alternative<Empty>(renderer().surface_slot()));
    EXPECT_EQ(renderer().targets().internal_width, kSurfaceWidth);
    EXPECT_EQ(renderer().targets().internal_height, kSurfaceHeight);
    EXPECT_EQ(renderer().targets().cascade_layers.size(), 2u);
    EXPECT_TRUE(renderer().timer().has_value());
    EXPECT_EQ(renderer().post_pipeline().label(), "post");
    EXPECT_EQ(renderer().buffers().frame.size(), 15'952u);
    EXPECT_EQ(renderer().buffers().post.size(), 1'552u);
    EXPECT_EQ(renderer().buffers().cascade_index.size(), 768u);
    auto zero = create_world_renderer(device(), gpu::TextureFormat::rgba8unorm_srgb, 0, 0, false);
    ASSERT_TRUE(zero.has_value()) << zero.error();
    EXPECT_EQ(zero->width(), 1u);
    EXPECT_EQ(zero->height(), 1u);
}

// With no surface lent, both kinds of frame must return before touching the queue or the overlay.
// The log stays empty, so the overlay is not even told a size. For a front-only frame, false
// without an error means that nothing was presented.
TEST_F(Renderer, EmptySlotSkipsWithoutSubmittingOrDrawing) {
    RecordingOverlay overlay({{}}, log_);
    FrameOutcome outcome;
    EXPECT_EQ(submissions([&] { outcome = renderer().world_frame(testing::level_camera(), testing::clear_noon(), &overlay); }), 0u);
    EXPECT_TRUE(std::holds_alternative<Skipped>(outcome));
    std::expected<bool, std::string> front;
    EXPECT_EQ(submissions([&] { front = renderer().front_only_frame(overlay); }), 0u);
    ASSERT_TRUE(front.has_value());
    EXPECT_FALSE(*front);
    EXPECT_TRUE(log_->empty());
}

// Runs one frame for each acquire status and then a second one, which must draw whatever the first
// met. A skipped frame still makes one submission, a failed one makes none, and only an outdated
// surface is configured again.
TEST_F(Renderer, SevenSurfaceOutcomes) {
    struct Case {
        SurfaceStatus status;
        const char* result;  // "drawn", "skipped" or the failure text
        std::uint64_t submissions;
        std::size_t configures;
    };
    const Case cases[] = {
        {SurfaceStatus::success, "drawn", 1, 0},
        {SurfaceStatus::suboptimal, "drawn", 1, 0},
        {SurfaceStatus::timeout, "skipped", 1, 0},
        {SurfaceStatus::occluded, "skipped", 1, 0},
        {SurfaceStatus::outdated, "skipped", 1, 1},
        {SurfaceStatus::lost, "the surface was lost", 0, 0},
        {SurfaceStatus::validation_error, "surface validation failed", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gpu::surface_status_name(c.status));
        // A new surface for each case starts with no images and no configurations, so the counts
        // below belong to this case alone.
        ScriptedSurface& surface = lend();
        // The script covers one acquire; the frame after it finds the script used up and succeeds.
        surface.script = {c.status};
        FrameOutcome outcome;
        EXPECT_EQ(submissions([&] { outcome = renderer().world_frame(testing::level_camera(), testing::clear_noon(), nullptr); }),
                  c.submissions);
        const std::string got = std::visit(Overloaded{[](const Skipped&) { return std::string("skipped"); },
                                                      [](const Drawn&) { return std::string("drawn"); },
                                                      [](const Failed& f) { return f.reason; }},
                                           outcome);
        EXPECT_EQ(got, c.result);
        // An assertion rather than an expectation, because the checks below index the first
        // configuration.
        ASSERT_EQ(surface.configurations().size(), c.configures);
        if (c.configures) {
            EXPECT_EQ(surface.configurations()[0].width, kSurfaceWidth);
            EXPECT_EQ(surface.configurations()[0].height, kSurfaceHeight);
        }
        const bool presented = got == "drawn";
        // The second member of an image tells whether it was presented. A status that yields no
        // image can leave the list empty, so that is tested before looking at the last one.
        EXPECT_EQ(!surface.images().empty() && surface.images().back().second, presented);
        // The next frame draws normally.
        outcome = renderer().world_frame(testing::level_camera(), testing::clear_noon(), nullptr);
        EXPECT_TRUE(std::holds_alternative<Drawn>(outcome));
        EXPECT_TRUE(surface.images().back().second);
    }
}

// The overlay learns the surface size after the acquire and before its first draw, people are
// drawn after each overlay frame, and presenting comes last. Only the third frame clears, so the
// red pixel also shows that later frames lie on top.
TEST_F(Renderer, OverlayFramesDrawInOrderOverTheWorldBeforePresenting) {
    ScriptedSurface& surface = lend();
    RecordingOverlay overlay({{}, {}, {.clear = gpu::Color{1, 0, 0, 1}}}, log_);
    const FrameOutcome outcome = renderer().world_frame(testing::level_camera(), testing::clear_noon(), &overlay);
    ASSERT_TRUE(std::holds_alternative<Drawn>(outcome));
    const std::vector<std::string> expected = {"acquire success", "overlay resize 320x180", "draw 0 whole", "people 0",
                                               "draw 1 whole", "people 1", "draw 2 whole", "people 2", "present"};
    EXPECT_EQ(*log_, expected);
    // The last frame's clear lies over the world picture.
    const testing::Pixels pixels = read(surface.images().back().first);
    EXPECT_EQ(pixels.at(10, 10), (std::array<std::uint8_t, 3>{255, 0, 0}));
}

// The overlay's second frame fails after the first has already cleared to red. The third frame
// must not be drawn and the image must stay unpresented.
TEST_F(Renderer, AFailingOverlayFailsTheFrameAndTheNextFrameRedrawsTheSameImage) {
    ScriptedSurface& surface = lend();
    RecordingOverlay failing({{.clear = gpu::Color{1, 0, 0, 1}}, {.fails = FramePart::whole}, {}}, log_);
    const FrameOutcome outcome = renderer().world_frame(testing::level_camera(), testing::clear_noon(), &failing);
    ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
    EXPECT_EQ(std::get<Failed>(outcome).reason, "frame 1 failed");
    EXPECT_EQ(log_->back(), "draw 1 whole") << "nothing drawn or presented after the failure";
    ASSERT_EQ(surface.images().size(), 1u);
    EXPECT_FALSE(surface.images()[0].second);

    // Emptied so that it holds only what the following frame logs.
    log_->clear();
    const FrameOutcome next = renderer().world_frame(testing::level_camera(), testing::clear_noon(), nullptr);
    ASSERT_TRUE(std::holds_alternative<Drawn>(next));
    // Still one image in the list means the surface handed out the same one again rather than a
    // new one. That makes the pixel check below meaningful, since it reads the image the failed
    // frame was meant for.
    ASSERT_EQ(surface.images().size(), 1u) << "the unpresented image comes back";
    EXPECT_TRUE(surface.images()[0].second);
    // The post pass overwrote the overlay's red with sky.
    const testing::Pixels pixels = read(surface.images()[0].first);
    EXPECT_NE(pixels.at(10, 10), (std::array<std::uint8_t, 3>{255, 0, 0}));
}

// A frame with an item panel is split so that people come between its two steps: the frame without
// the panel, then people, then the panel over them. A frame without one is drawn whole.
TEST_F(Renderer, FrontOnlyFrameDrawsAnItemPanelFrameInTwoSteps) {
    lend();
    RecordingOverlay overlay({{}, {.item_panel = true}}, log_);
    auto presented = renderer().front_only_frame(overlay);
    ASSERT_TRUE(presented.has_value()) << presented.error();
    EXPECT_TRUE(*presented);
    const std::vector<std::string> expected = {"acquire success",        "overlay resize 320x180",
                                               "draw 0 whole",           "people 0",
                                               "draw 1 without item panel", "people 1",
                                               "draw 1 item panel",      "present"};
    EXPECT_EQ(*log_, expected);

    log_->clear();
    // The failure comes in the second step, when the rest of the frame has already been drawn, and
    // must still keep the image from being presented.
    RecordingOverlay failing({{.item_panel = true, .fails = FramePart::item_panel}}, log_);
    auto failed = renderer().front_only_frame(failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "frame 0 failed");
    EXPECT_NE(log_->back(), "present");
}

// A page shown frame after frame keeps no work of the frames before: each frame gives back
// what the finished ones submitted, command buffers and staging memory alike.
TEST_F(Renderer, PageFramesGiveBackTheWorkOfFinishedFrames) {
    // Large enough to tell a leak from work in flight: one staging buffer kept per frame would
    // leave 40, where the limit below is 1.
    constexpr int kFrames = 40;
    auto uniforms = device().create_buffer({"page uniforms", 256, gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
    ASSERT_TRUE(uniforms.has_value()) << uniforms.error();
    const std::vector<std::byte> block(256, std::byte{7});
    RecordingOverlay overlay({{.clear = gpu::Color{0, 0, 1, 1}}, {.item_panel = true}}, log_);
    lend();
    // Taken after the uniform buffer is made and the surface is lent, so neither counts as growth.
    const gpu::LiveCounts before = device().live_counts();
    for (int i = 0; i < kFrames; ++i) {
        // Everything submitted so far has finished on the GPU; only a poll would give it back.
        const std::uint64_t submitted = queue().submit(std::span<gpu::CommandBuffer>{}).value;
        while (device().core()->completed_serial() < submitted) std::this_thread::yield();
        // What an interface frame writes each time: its uniforms, through staging memory.
        queue().write_buffer(*uniforms, 0, block);
        auto presented = renderer().front_only_frame(overlay);
        ASSERT_TRUE(presented.has_value()) << presented.error();
        ASSERT_TRUE(*presented) << "frame " << i;
    }
    const gpu::LiveCounts after = device().live_counts();
    // Only the last frame's three submissions may still be held; kept for good, each frame
    // would add them, the empty one and a staging buffer.
    EXPECT_LE(after.command_buffers - before.command_buffers, 3);
    EXPECT_LE(after.buffers - before.buffers, 1);
}

// A zero side, as with 0 x 600, and an unchanged size must both be ignored. The texture's state
// serves as its identity: equal means the same texture, different means it was made anew.
TEST_F(Renderer, ResizeRebuildsTheTargetsOnlyForANewSizeAndReconfiguresALentSurface) {
    ScriptedSurface& surface = lend();
    const auto colour = renderer().targets().colour.texture.state();
    renderer().resize(0, 600);
    renderer().resize(kSurfaceWidth, kSurfaceHeight);
    EXPECT_EQ(renderer().targets().colour.texture.state(), colour) << "nothing rebuilt";
    EXPECT_TRUE(surface.configurations().empty());

    // A real change must rebuild the targets and configure the lent surface to match, once. The
    // frame drawn afterwards shows that the two still work together.
    renderer().resize(640, 360);
    EXPECT_NE(renderer().targets().colour.texture.state(), colour);
    EXPECT_EQ(renderer().targets().internal_width, 640u);
    ASSERT_EQ(surface.configurations().size(), 1u);
    EXPECT_EQ(surface.configurations()[0].width, 640u);
    EXPECT_EQ(surface.configurations()[0].height, 360u);
    EXPECT_TRUE(std::holds_alternative<Drawn>(renderer().world_frame(testing::level_camera(), testing::clear_noon(), nullptr)));

}

// The larger side is brought to the limit and the other keeps the proportion: 10000 * 16384 /
// 20000 = 8192. For 1 x 40000 the width would fall to 0.4 and is held at 1. A size exactly at the
// limit passes unchanged.
TEST_F(Renderer, ResizeScalesTheLargerSideDownToTheDevicesLargestTexture) {
    // The test device carries the adapter's own limit, as the interface renderer's does.
    ASSERT_EQ(device().limits().max_texture_dimension_2d, 16384u);
    ASSERT_EQ(adapter_->limits().max_texture_dimension_2d, 16384u);
    struct Case {
        std::uint32_t width, height, expected_width, expected_height;
    };
    const Case cases[] = {
        {20000, 10000, 16384, 8192},
        {1, 40000, 1, 16384},
        {4'000'000'000u, 3'000'000'000u, 16384, 12288},  // the products need 64 bits
        {16384, 100, 16384, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        renderer().resize(c.width, c.height);
        EXPECT_EQ(renderer().width(), c.expected_width);
        EXPECT_EQ(renderer().height(), c.expected_height);
        // The cap on internal height applies after the device limit, so the expected value is
        // worked out from the reduced size: 16384 x 8192 gives 2160 x 1080.
        const InternalSize internal = internal_size(false, c.expected_width, c.expected_height);
        EXPECT_EQ(renderer().targets().internal_width, internal.width);
        EXPECT_EQ(renderer().targets().internal_height, internal.height);
    }
}

// The renderer follows the size in the surface's configuration. Releasing hands back the window
// with that configuration, and a second release finds nothing.
TEST_F(Renderer, LendingASurfaceOfAnotherSizeResizesAndTakingItBackEmptiesTheSlot) {
    auto surface = std::make_unique<ScriptedSurface>(device(), gpu::TextureFormat::rgba8unorm_srgb, 400, 240, log_);
    gpu::SurfaceConfiguration config;
    config.format = gpu::TextureFormat::rgba8unorm_srgb;
    config.width = 400;
    config.height = 240;
    renderer().receive_surface(std::move(surface), config);
    EXPECT_EQ(renderer().width(), 400u);
    EXPECT_EQ(renderer().targets().internal_height, 240u);
    std::optional<Window> back = renderer().release_surface();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->config.width, 400u);
    EXPECT_TRUE(std::holds_alternative<Empty>(renderer().surface_slot()));
    EXPECT_FALSE(renderer().release_surface().has_value());
}

// Quality travels in the options of each frame, so the switch takes effect while recording. The
// size never changes here, which leaves the quality flag as the only cause of a rebuild. The layer
// count, 2 or 3, tells which set is in place.
TEST_F(Renderer, QualitySwitchRebuildsTheTargetsOnceInItsFirstFrame) {
    RenderOptions options = testing::clear_noon();
    const gpu::Texture target = make_target();
    auto states = [&] { return renderer().targets().colour.texture.state(); };
    const auto standard = states();
    ASSERT_TRUE(renderer().record_frame(testing::level_camera(), options, FrameTarget::of(target)).has_value());
    EXPECT_EQ(states(), standard);
    options.high_quality = true;
    ASSERT_TRUE(renderer().record_frame(testing::level_camera(), options, FrameTarget::of(target)).has_value());
    const auto high = states();
    EXPECT_NE(high, standard);
    EXPECT_EQ(renderer().targets().cascade_layers.size(), 3u);
    EXPECT_TRUE(renderer().high_quality());
    // A second frame at the same quality must reuse the targets; rebuilding on the flag's value
    // instead of its change would fail here.
    ASSERT_TRUE(renderer().record_frame(testing::level_camera(), options, FrameTarget::of(target)).has_value());
    EXPECT_EQ(states(), high);
    options.high_quality = false;
    ASSERT_TRUE(renderer().record_frame(testing::level_camera(), options, FrameTarget::of(target)).has_value());
    EXPECT_NE(states(), high);
    EXPECT_EQ(renderer().targets().cascade_layers.size(), 2u);
}

// GPU times arrive some frames after the work they measure, so the report's GPU values are
// optional. The loop accepts the first that comes, by the fifth frame at the latest.
TEST_F(Renderer, TimerReportsTheMainAndPostPassesByTheFifthFrame) {
    const gpu::Texture target = make_target();
    std::optional<int> reported;
    for (int frame = 1; frame <= 5; ++frame) {
        auto report = renderer().record_frame(testing::level_camera(), testing::clear_noon(), FrameTarget::of(target));
        ASSERT_TRUE(report.has_value()) << report.error();
        EXPECT_EQ(report->counters.main_draws, 1u);
        EXPECT_EQ(report->counters.post_draws, 1u);
        EXPECT_EQ(report->bytes.resident, renderer().targets().estimated_bytes);
        EXPECT_EQ(report->builds_taken, 0u);
        EXPECT_GT(report->cpu_ms, 0.0f);
        // Timed frames are numbered from 1, in step with the loop.
        EXPECT_EQ(renderer().last_timed_frame(), static_cast<std::uint64_t>(frame));
        if (report->gpu_total_ms && !reported) {
            reported = frame;
            EXPECT_GT(report->section_ms[0], 0.0f) << "main pass";
            EXPECT_GT(report->section_ms[1], 0.0f) << "post pass";
            // Only the main and post passes run in this scene, so the other sections must read
            // exactly zero and the total must be the sum of the first two.
            for (std::size_t k = 2; k < gpu_timer::kSections; ++k) EXPECT_EQ(report->section_ms[k], 0.0f);
            EXPECT_FLOAT_EQ(*report->gpu_total_ms, report->section_ms[0] + report->section_ms[1]);
            ASSERT_TRUE(report->gpu_span_ms.has_value());
            EXPECT_GE(*report->gpu_span_ms, report->section_ms[1]);
        }
        // Let the GPU finish; the next frame's poll completes the read-back without waiting.
        ASSERT_TRUE(device().poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value());
    }
    ASSERT_TRUE(reported.has_value());
    EXPECT_LE(*reported, 5);
    EXPECT_EQ(renderer().timer()->history().front().frame, 1u);
}

}  // namespace
}  // namespace qm::world
