// test-labels: front gpu
#include "qm_render/front/front_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "qm_render/front/cosmos.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::front {
namespace {

using testing::FrontTest;
using testing::pixel_at;

// The clock is the same fixed value in every frame built here, so two captures differ only through
// the fields a test sets afterwards.
FrontFrame frame_of(std::uint32_t width, std::uint32_t height) {
    FrontFrame frame;
    frame.viewport = {float(width), float(height)};
    frame.clock = 1.0e9;
    // The backdrop is built but leaves the target as the layers under test found it.
    frame.backdrop_alpha = 0.0f;
    return frame;
}

// A line wide enough to cover the whole viewport.
FrontLine cover(Colour colour, float width, float height) {
    // For a 256 x 256 viewport the line runs from x = -256 to x = 512 at y = 128, and its
    // thickness is 4 * 512 = 2048, so neither its ends nor its edges fall inside the picture.
    return {colour, {-width, height / 2}, {2 * width, height / 2}, 4 * (width + height)};
}

// Each status maps to one step. A suboptimal surface still draws and is reconfigured afterwards,
// an outdated one is reconfigured at once and skips the draw. Timeout and occluded only skip the
// frame and report a status, while lost and invalid surfaces carry an error instead of a status.
TEST(FrontDevice, EachAcquisitionOutcomeHasItsStep) {
    using gpu::SurfaceStatus;
    struct Case {
        SurfaceStatus outcome;
        bool draw, after, now;
        std::string_view status, error;
    };
    const Case cases[] = {
        {SurfaceStatus::success, true, false, false, "", ""},
        {SurfaceStatus::suboptimal, true, true, false, "", ""},
        {SurfaceStatus::timeout, false, false, false, "timeout", ""},
        {SurfaceStatus::occluded, false, false, false, "occluded", ""},
        {SurfaceStatus::outdated, false, false, true, "outdated", ""},
        {SurfaceStatus::lost, false, false, false, "", kSurfaceLost},
        {SurfaceStatus::validation_error, false, false, false, "", kSurfaceInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gpu::surface_status_name(c.outcome));
        const AcquireStep step = acquire_step(c.outcome);
        EXPECT_EQ(step.draw, c.draw);
        EXPECT_EQ(step.reconfigure_after, c.after);
        EXPECT_EQ(step.reconfigure_now, c.now);
        EXPECT_EQ(step.status, c.status);
        EXPECT_EQ(step.error, c.error);
    }
}

// The list order decides among sRGB formats: the first list holds two, at positions 1 and 2, and
// position 1 wins. Without any sRGB format the choice falls back to the first entry, here
// rgba8unorm.
TEST(FrontDevice, SurfacesTakeTheirFirstSrgbFormat) {
    using gpu::TextureFormat;
    const std::vector<TextureFormat> srgb_second{TextureFormat::bgra8unorm, TextureFormat::bgra8unorm_srgb,
                                                 TextureFormat::rgba8unorm_srgb};
    EXPECT_EQ(preferred_surface_format(srgb_second), TextureFormat::bgra8unorm_srgb);
    const std::vector<TextureFormat> no_srgb{TextureFormat::rgba8unorm, TextureFormat::bgra8unorm};
    EXPECT_EQ(preferred_surface_format(no_srgb), TextureFormat::rgba8unorm);
}

// The rule ignores the first 60 frames, then counts consecutive frames whose CPU or GPU time is
// above 12 ms, and latches at 120. The count runs even when the fallback is not allowed; only the
// latch depends on that flag.
TEST(FrontDevice, SlowFramesLatchSinglePassAfterTheFirstSixty) {
    struct Run {
        int frames;
        double cpu_ms;
        std::optional<double> gpu_ms;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        bool allowed;
        bool latched;
        std::uint32_t streak;
    };
    // In the restart case the 60 fast frames use up the grace period, 119 slow ones bring the
    // streak to 119, the fast one sets it back to 0, and the last 119 end at 119. That is 238 slow
    // frames without a latch, because they were never 120 in a row.
    const Case cases[] = {
        {"the first sixty never count", {{60, 50.0, {}}}, true, false, 0},
        {"119 slow frames after them", {{60, 1.0, {}}, {119, 12.5, {}}}, true, false, 119},
        {"120 slow frames latch", {{60, 1.0, {}}, {120, 12.5, {}}}, true, true, 120},
        {"slow on the GPU", {{60, 1.0, {}}, {120, 1.0, 12.01}}, true, true, 120},
        {"exactly 12 ms is not slow", {{60, 1.0, {}}, {200, 12.0, 12.0}}, true, false, 0},
        {"one fast frame restarts the count",
         {{60, 1.0, {}}, {119, 13.0, {}}, {1, 1.0, {}}, {119, 13.0, {}}},
         true,
         false,
         119},
        {"without the automatic fallback", {{60, 1.0, {}}, {300, 20.0, {}}}, false, false, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pacing and the latch are fresh for each case but carry over between the runs of one
        // case, which is what lets a later run continue or break an earlier streak.
        FramePacing pacing;
        bool latched = false;
        for (const Run& run : c.runs)
            for (int i = 0; i < run.frames; ++i) apply_slow_frame_rule(pacing, latched, c.allowed, run.cpu_ms, run.gpu_ms);
        EXPECT_EQ(latched, c.latched);
        EXPECT_EQ(pacing.slow_frame_streak, c.streak);
    }
    // The streak saturates; the latch stays once set, even after fast frames.
    FramePacing pacing{100, std::numeric_limits<std::uint32_t>::max()};
    bool latched = false;
    // The pacing starts at 100 presented frames, past the grace period, with the streak at the
    // largest 32-bit value. A plain increment here would wrap to 0 and lose the latch.
    apply_slow_frame_rule(pacing, latched, true, 50.0, {});
    EXPECT_EQ(pacing.slow_frame_streak, std::numeric_limits<std::uint32_t>::max());
    EXPECT_TRUE(latched);
    apply_slow_frame_rule(pacing, latched, true, 1.0, {});
    EXPECT_TRUE(latched);
    // Both calls count, the slow one and the fast one: 100 + 2 = 102.
    EXPECT_EQ(pacing.presented_frames, 102u);
}

using FrontRendererTest = FrontTest;

TEST_F(FrontRendererTest, CreatesAHeadlessRendererOnTheDeviceItAskedFor) {
    const FrontRendererStatus status = renderer().status();
    EXPECT_EQ(status.surface_status, "ready");
    EXPECT_FALSE(status.adapter_name.empty());
    EXPECT_EQ(renderer().adapter_text(), status.adapter_name + " (Vulkan)");
    // Before any measurement the GPU time is absent rather than 0, so a reader can tell "not
    // measured" from "very fast".
    EXPECT_FALSE(status.gpu_ms.has_value());
    EXPECT_EQ(status.gpu_samples, 0u);
    EXPECT_FALSE(status.single_pass_latched);

    // A headless renderer keeps a surface configuration too. It supplies the size and format that
    // the offscreen target and the depth texture are checked against below.
    const gpu::SurfaceConfiguration& config = renderer().config();
    EXPECT_EQ(config.format, gpu::TextureFormat::rgba8unorm_srgb);
    EXPECT_EQ(config.width, 256u);
    EXPECT_EQ(config.present_mode, gpu::PresentMode::fifo);
    EXPECT_EQ(config.desired_maximum_frame_latency, 2u);
    ASSERT_TRUE(renderer().offscreen_target().has_value());
    EXPECT_EQ(renderer().offscreen_target()->format, gpu::TextureFormat::rgba8unorm_srgb);
    EXPECT_EQ(renderer().offscreen_target()->width, 256u);
    EXPECT_EQ(renderer().local_tile_depth().format, gpu::TextureFormat::depth32float);
    EXPECT_EQ(renderer().local_tile_depth().height, 256u);
    EXPECT_FALSE(renderer().has_surface());

    // The device carries the adapter's texture sizes and the fixed limits.
    const gpu::Limits& limits = renderer().device().limits();
    EXPECT_EQ(limits.max_texture_dimension_2d, 16384u);
    EXPECT_EQ(limits.max_uniform_buffer_binding_size, 16384u);
    EXPECT_EQ(limits.max_buffer_size, 268435456u);
    EXPECT_EQ(renderer().device().label(), "Quillmoor front device");

    // Timestamps in passes on this device: a timer of three queries.
    ASSERT_TRUE(renderer().gpu_timer().has_value());
    EXPECT_EQ(renderer().gpu_timer()->count(), 3u);
    EXPECT_GT(renderer().gpu_timer()->period_ns, 0.0f);
    // Each timestamp is a 64-bit value, so three queries need 3 * 8 = 24 bytes of readback.
    EXPECT_EQ(renderer().gpu_timer()->readback.size(), 24u);
}

TEST_F(FrontRendererTest, CreationWritesOneLineAndRefusesAZeroSize) {
    ::testing::internal::CaptureStderr();
    // A height of 40000 is above the device's limit and is clamped to 16384 instead of refused, so
    // creation succeeds. The stderr capture encloses only this call, because the whole text is
    // compared below.
    auto made = FrontRenderer::create(*instance_, std::nullopt, 1, 40000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(made->config().width, 1u);
    EXPECT_EQ(made->config().height, 16384u);
    EXPECT_EQ(made->offscreen_target()->height, 16384u);
    const std::string expected_head = "Quillmoor front renderer: adapter=" + made->status().adapter_name +
                                      "; backend=Vulkan; GPU timestamps=true; backdrop timestamps=true; "
                                      "encoder timestamps=true; max texture dimension=16384\n";
    EXPECT_EQ(err, expected_head);

    // A zero on either side alone is enough for a refusal; unlike an oversized side, it is not
    // clamped to something usable.
    for (auto [w, h] : {std::pair{0u, 10u}, std::pair{10u, 0u}}) {
        auto refused = FrontRenderer::create(*instance_, std::nullopt, w, h);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), kSizeZero);
    }
}

TEST_F(FrontRendererTest, ResizeReplacesTargetsOnlyForANewSize) {
    // The texture states are kept for comparison by identity: an equal state means the texture was
    // left alone, a different one means it was created anew. Sizes alone could not show a needless
    // replacement by an equal texture.
    const auto offscreen = renderer().offscreen_target()->texture.state();
    const auto depth = renderer().local_tile_depth().texture.state();
    // The current size and the two sizes with a zero side must all be without effect. The call
    // with (100, 0) must not apply its valid half either, so the width stays 256.
    renderer().resize(256, 256);
    renderer().resize(0, 100);
    renderer().resize(100, 0);
    EXPECT_EQ(renderer().offscreen_target()->texture.state(), offscreen);
    EXPECT_EQ(renderer().local_tile_depth().texture.state(), depth);
    EXPECT_EQ(renderer().config().width, 256u);

    renderer().resize(300, 200);
    EXPECT_NE(renderer().offscreen_target()->texture.state(), offscreen);
    EXPECT_EQ(renderer().offscreen_target()->width, 300u);
    EXPECT_EQ(renderer().offscreen_target()->height, 200u);
    EXPECT_EQ(renderer().local_tile_depth().width, 300u);
    EXPECT_EQ(renderer().config().height, 200u);

    // Resizing clamps in the same way as creation: 40000 becomes 16384 in the configuration and in
    // the target.
    renderer().resize(1, 40000);
    EXPECT_EQ(renderer().config().width, 1u);
    EXPECT_EQ(renderer().config().height, 16384u);
    EXPECT_EQ(renderer().offscreen_target()->height, 16384u);
}

TEST_F(FrontRendererTest, AHeadlessRendererCannotPresentOrLend) {
    auto presented = renderer().present_frame(frame_of(256, 256));
    ASSERT_FALSE(presented.has_value());
    EXPECT_EQ(presented.error(), kHeadlessPresent);
    SurfaceSlot world;
    bool rebuilt = false;
    // Lending without a surface returns false and must leave no trace: the slot gets no
    // configuration and the rebuild callback does not run. Taking back from that slot then yields
    // nothing, and the status remains "ready".
    EXPECT_FALSE(renderer().lend_surface_to_world(world, {1, 1}, [&](std::uint32_t, std::uint32_t) { rebuilt = true; }));
    EXPECT_FALSE(world.config.has_value());
    EXPECT_FALSE(rebuilt);
    EXPECT_FALSE(renderer().take_back_surface(world).has_value());
    EXPECT_EQ(renderer().status().surface_status, "ready");
}

TEST_F(FrontRendererTest, PicturesMustLieOnTheSheetFourBytesToATexel) {
    struct Case {
        const char* name;
        std::uint32_t x, y, width, height;
        std::uint64_t bytes;
        bool accepted;
    };
    // The accepted sheet is 2048 x 2048 at 4 bytes a texel, 16777216 bytes in all. In 32 bits
    // 4294967295 + 2 wraps to 1, which would pass a bounds check, so the sum must not wrap. The
    // zero-sized cases have a matching byte count of 0 and are refused for their size alone.
    const Case cases[] = {
        {"the whole sheet", 0, 0, 2048, 2048, 16777216, true},
        {"the whole sheet one texel right", 1, 0, 2048, 2048, 16777216, false},
        {"a corner texel", 2047, 2047, 1, 1, 4, true},
        {"width 0 with no bytes", 0, 0, 0, 4, 0, false},
        {"height 0 with no bytes", 0, 0, 4, 0, 0, false},
        {"an origin that would wrap", 4294967295u, 0, 2, 1, 8, false},
        {"a y that would wrap", 0, 4294967295u, 1, 2, 8, false},
        {"three bytes a texel", 0, 0, 4, 4, 48, false},
        {"one byte too many", 0, 0, 4, 4, 65, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes(c.bytes, 0x7f);
        auto uploaded = renderer().upload_picture(c.x, c.y, c.width, c.height, bytes);
        EXPECT_EQ(uploaded.has_value(), c.accepted);
        // The error may be read only when there is no value, so accepted rows skip this check.
        if (!c.accepted) {
            EXPECT_EQ(uploaded.error(), kPictureOffSheet);
        }
    }
}

TEST_F(FrontRendererTest, CapturesReadBackWhatTheFramesDrew) {
    // Nothing drawn: a texture of zeros.
    auto empty = renderer().capture_rgba({});
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(empty->width, 256u);
    EXPECT_EQ(empty->pixels.size(), 256u * 256 * 4);
    // All 262144 bytes are zero, alpha included. This separates a texture that no frame touched
    // from one that a frame cleared to opaque black.
    EXPECT_EQ(std::count(empty->pixels.begin(), empty->pixels.end(), 0), 256 * 256 * 4);

    // A frame clears to opaque black; a second layer draws over the first.
    FrontFrame red = frame_of(256, 256);
    red.under_lines.push_back(cover({1, 0, 0, 1}, 256, 256));
    FrontFrame overlay = frame_of(256, 256);
    // With keep_picture set the layer does not clear, so the red of the first layer shows wherever
    // the blue line does not cover it.
    overlay.keep_picture = true;
    // A thickness of 3 around y = 10.5 spans 9 to 12, so row 10 lies fully inside the line and its
    // colour is pure blue, with no blended edge.
    overlay.over_lines.push_back({{0, 0, 1, 1}, {0, 10.5f}, {256, 10.5f}, 3});
    auto layered = renderer().capture_rgba({red, overlay});
    ASSERT_TRUE(layered.has_value()) << layered.error();
    testing::write_review_png(*layered);
    EXPECT_EQ(pixel_at(*layered, 128, 128), (testing::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(*layered, 128, 10), (testing::Pixel{0, 0, 255, 255}));
    // Drawn alone, the same overlay leaves the middle pixel at zero in all four channels. Each
    // capture therefore starts from an empty texture, and the red of the previous capture does not
    // leak in.
    auto alone = renderer().capture_rgba({overlay});
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(pixel_at(*alone, 128, 128), (testing::Pixel{0, 0, 0, 0}));

    // Each row of a width that needs padding keeps its own pixels.
    renderer().resize(100, 3);
    FrontFrame narrow = frame_of(100, 3);
    // The line is centred on x = 99.5 and 3 wide, so it fully covers the last column, 99. It runs
    // from y = -5 to y = 10 and so crosses all three rows.
    narrow.under_lines.push_back({{0, 1, 0, 1}, {99.5f, -5}, {99.5f, 10}, 3});
    auto padded = renderer().capture_rgba({narrow});
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->pixels.size(), 400u * 3);
    // A row holds 100 * 4 = 400 bytes. If padding were left between rows, the second and third
    // would be read shifted, and green would no longer sit in column 99 with black in column 0.
    for (std::uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(pixel_at(*padded, 99, y), (testing::Pixel{0, 255, 0, 255}));
        EXPECT_EQ(pixel_at(*padded, 0, y), (testing::Pixel{0, 0, 0, 255}));
    }
}

// A clipped surface and a clipped focused field (face, focus rule, label and caret) draw the
// same pixels as unclipped inside the clip and nothing outside it; a clip that shows nothing
// draws nothing for its element.
TEST_F(FrontRendererTest, ClippedSurfacesAndControlsStayInsideTheirClip) {
    // The clip is the only difference between the frames built here, so any difference between two
    // captures comes from clipping.
    const auto frame_with = [](std::optional<Rect> clip) {
        FrontFrame frame = frame_of(256, 256);
        // The captures are compared pixel by pixel, so nothing in the frame may move between them.
        frame.still = true;
        frame.day = true;
        FrontSurface card;
        card.rect = {30, 30, 196, 70};
        card.radius = 12;
        card.fill = {0.8f, 0.2f, 0.1f, 1};
        card.border = {0.1f, 0.3f, 0.9f, 1};
        card.border_width = 3;
        card.shape = 1;
        card.clip = clip;
        frame.surfaces.push_back(card);
        FrontControl field;
        field.clip = clip;
        field.label = "Clipped label";
        field.caret = field.label.size();
        field.rect = {30, 130, 196, 60};
        field.size = 22;
        field.focused = true;
        field.kind = 3;
        frame.controls.push_back(field);
        // The button copies the field's clip, label, size and focus, so focused controls of two
        // kinds go through the same clip; only the caret, the kind and the place change.
        FrontControl button = field;
        button.caret.reset();
        button.kind = 1;
        button.rect = {30, 200, 196, 44};
        frame.controls.push_back(button);
        return frame;
    };
    // ASSERT macros cannot be used in a lambda that returns a value. A failed capture is therefore
    // reported and returned empty, and the size checks after the calls stop the test before any
    // pixel is read.
    const auto capture = [&](const FrontFrame& frame) {
        auto made = renderer().capture_rgba({frame});
        EXPECT_TRUE(made.has_value()) << made.error();
        return made ? std::move(*made) : FrontCapture{};
    };
    const FrontCapture whole = capture(frame_with(std::nullopt));
    const FrontCapture half = capture(frame_with(Rect{0, 0, 128, 256}));
    testing::write_review_png(half, "half");
    ASSERT_EQ(whole.pixels.size(), 256u * 256 * 4);
    ASSERT_EQ(half.pixels.size(), whole.pixels.size());
    const testing::Pixel black{0, 0, 0, 255};
    // Three counts are kept: pixels left of x = 128 that differ between the captures, pixels right
    // of it drawn without the clip, and pixels right of it drawn despite the clip.
    std::size_t drawn_right = 0, differ_left = 0, drawn_right_clipped = 0;
    for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 0; x < 256; ++x) {
            const testing::Pixel full = pixel_at(whole, x, y);
            const testing::Pixel cut = pixel_at(half, x, y);
            if (x < 128) differ_left += full != cut ? 1 : 0;
            else {
                drawn_right += full != black ? 1 : 0;
                drawn_right_clipped += cut != black ? 1 : 0;
            }
        }
    }
    // The three elements span x = 30 to 226, so 98 columns lie beyond the clip. With heights of
    // 70, 60 and 44 that is about 98 * 174 = 17052 pixels, well above the threshold. Without this
    // check the zero count below could pass on an empty right half.
    EXPECT_GT(drawn_right, 5000u) << "the elements reach past the clip unclipped";
    EXPECT_EQ(drawn_right_clipped, 0u);
    EXPECT_EQ(differ_left, 0u);
    // The label's glyphs on the right half were there to be cut.
    std::size_t label_right = 0;
    // The pixel at (222, 160) is the reference for the plain face: it lies inside the field, which
    // ends at x = 226, and right of the scanned columns. Pixels that differ from it belong to what
    // is drawn on the face.
    for (std::uint32_t y = 140; y < 180; ++y)
        for (std::uint32_t x = 128; x < 220; ++x) label_right += pixel_at(whole, x, y) != pixel_at(whole, 222, 160) ? 1 : 0;
    EXPECT_GT(label_right, 20u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A clip with NaN or a negative height hides the element but does not fail the frame, so the
    // capture still has a value.
    for (const Rect& bad : {Rect{0, 0, nan, 256}, Rect{0, 0, 128, -4}, Rect{nan, nan, nan, nan}}) {
        const FrontCapture none = capture(frame_with(bad));
        ASSERT_EQ(none.pixels.size(), whole.pixels.size());
        // Opaque black has three zero bytes in each pixel and 255 in alpha, which makes 196608
        // zeros.
        EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), std::uint8_t{0}), 256 * 256 * 3);
    }
}

TEST_F(FrontRendererTest, AFailedLayerFailsTheCaptureAndKeepsTheAnimationState) {
    FrontFrame good = frame_of(256, 256);
    good.time = 1.0;
    FrontFrame bad = good;
    // One NaN in the viewport is enough to refuse the frame, and one refused layer fails the whole
    // capture, although the layers around it are valid.
    bad.viewport[0] = std::numeric_limits<float>::quiet_NaN();
    bad.time = 2.0;
    auto captured = renderer().capture_rgba({good, bad, good});
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error(), kFrameNotFinite);
    // The first layer set the time to 1.0. A value of 2.0 would mean that the refused frame had
    // advanced the animation state before it was rejected.
    EXPECT_EQ(renderer().draw_state().last_time, 1.0);
}

TEST_F(FrontRendererTest, SixteenThousandThreeHundredEightyFourInstancesDrawAndOneMoreIsRefused) {
    FrontFrame frame = frame_of(256, 256);
    frame.still = true;
    // The backdrop's instances count too; a still frame builds the same backdrop every time.
    ASSERT_TRUE(renderer().capture_rgba({frame}).has_value());
    // The backdrop's share is counted from the state the first capture left behind, so that the
    // lines added below fill exactly what remains of the limit.
    const std::size_t backdrop = cosmos::backdrop(frame, renderer().draw_state(), false).instances.size();
    ASSERT_LT(backdrop, kMaxInstances);
    for (std::size_t i = 0; i < kMaxInstances - backdrop; ++i) {
        // Dots are laid out 128 to a row, 2 pixels apart, so even index 16383 falls at (254.5,
        // 254.5), inside the viewport. Each line starts and ends at the same pixel centre with
        // thickness 1 and draws a single dot.
        const float x = float(i % 128) * 2 + 0.5f;
        const float y = float(i / 128) * 2 + 0.5f;
        frame.under_lines.push_back({{0, 1, 0, 1}, {x, y}, {x, y}, 1});
    }
    auto full = renderer().capture_rgba({frame});
    ASSERT_TRUE(full.has_value()) << full.error();
    // The last dot's index gives its pixel back through the same grid: index 300 would be column
    // 300 % 128 = 44 and row 2, at pixel (88, 4).
    const std::size_t last = kMaxInstances - backdrop - 1;
    EXPECT_GT(pixel_at(*full, std::uint32_t(last % 128 * 2), std::uint32_t(last / 128 * 2))[1], 0);  // the last was drawn

    // The extra instance goes into the other line list, so the limit holds for the frame as a
    // whole. The frame is refused outright and not drawn with one line missing.
    frame.over_lines.push_back({{0, 1, 0, 1}, {0, 0}, {1, 1}, 1});
    auto over = renderer().capture_rgba({frame});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), kCapacityExceeded);
}

TEST_F(FrontRendererTest, OffscreenMeasurementAddsOneSample) {
    FrontFrame frame = frame_of(256, 256);
    frame.under_lines.push_back(cover({0, 0, 1, 1}, 256, 256));
    ASSERT_TRUE(renderer().measure_offscreen(frame).has_value());
    FrontRendererStatus status = renderer().status();
    EXPECT_EQ(status.gpu_samples, 1u);
    EXPECT_EQ(status.surface_status, "offscreen");
    ASSERT_TRUE(status.gpu_ms.has_value());
    EXPECT_GT(*status.gpu_ms, 0.0);
    // Three queries: the backdrop part is measured too, and is never longer than the pass.
    ASSERT_TRUE(status.backdrop_gpu_ms.has_value());
    EXPECT_LE(*status.backdrop_gpu_ms, *status.gpu_ms);
    EXPECT_GE(status.cpu_ms, 0.0);
    // An offscreen measurement counts as a presented frame for pacing, though nothing reaches a
    // surface.
    EXPECT_EQ(renderer().pacing().presented_frames, 1u);
    // The measurement returns only after its own reading was collected, so the next one finds the
    // timer free.
    EXPECT_TRUE(renderer().gpu_timer()->idle());

    frame.backdrop_only = true;
    ASSERT_TRUE(renderer().measure_offscreen(frame).has_value());
    EXPECT_EQ(renderer().status().gpu_samples, 2u);

    // A measured draw on a busy timer writes no timestamps.
    const gpu::CommandEncoder encoder = renderer().device().create_command_encoder({"busy timer"});
    // The last argument asks for timestamps, and the returned flag tells whether they were
    // written. Arming the timer after the submission then keeps it busy until the reading is
    // collected.
    auto first = renderer().draw_frame(frame, renderer().offscreen_target()->view, encoder, true);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first);
    renderer().queue().submit(encoder.finish());
    renderer().arm_gpu_time(true, false);
    const gpu::CommandEncoder second_encoder = renderer().device().create_command_encoder({"busy timer"});
    auto second = renderer().draw_frame(frame, renderer().offscreen_target()->view, second_encoder, true);
    ASSERT_TRUE(second.has_value());
    // The busy timer costs only the measurement: the draw itself succeeds and its commands are
    // submitted as usual.
    EXPECT_FALSE(*second);
    renderer().queue().submit(second_encoder.finish());
    // The pending reading arrives after the work is done, two steps later.
    ASSERT_TRUE(renderer().device().poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value());
    renderer().collect_gpu_time();
    ASSERT_TRUE(renderer().device().poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value());
    renderer().collect_gpu_time();
    // Two samples came from the offscreen measurements and one from the armed draw. The second
    // draw wrote no timestamps and adds none.
    EXPECT_EQ(renderer().status().gpu_samples, 3u);
    EXPECT_TRUE(renderer().gpu_timer()->idle());
}

// A device without timestamp queries gets no timer.
TEST_F(FrontRendererTest, WithoutTimestampsThereIsNoTimerAndNoMeasurement) {
    auto adapter = instance_->request_adapter({});
    ASSERT_TRUE(adapter.has_value());
    // The descriptor is the front renderer's own with only the features removed, so the missing
    // timestamps are the one difference from the usual device request.
    gpu::DeviceDescriptor descriptor = front_device_descriptor(*adapter);
    descriptor.required_features = gpu::Features::none;
    auto device = adapter->request_device(descriptor);
    ASSERT_TRUE(device.has_value()) << device.error();
    gpu::SurfaceConfiguration config = renderer().config();
    auto plain = FrontRenderer::create_resources(std::nullopt, *device, device->queue(), config, "plain (Vulkan)", "plain");
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_FALSE(plain->gpu_timer().has_value());
    EXPECT_TRUE(plain->offscreen_target().has_value());
    // A call whose whole purpose is a measurement fails without a timer, whereas the draw below,
    // asked for timestamps too, still draws and returns false.
    auto measured = plain->measure_offscreen(frame_of(256, 256));
    ASSERT_FALSE(measured.has_value());
    EXPECT_EQ(measured.error(), kMeasureNeedsTimestamps);
    const gpu::CommandEncoder encoder = device->create_command_encoder({"untimed"});
    auto drawn = plain->draw_frame(frame_of(256, 256), plain->offscreen_target()->view, encoder, true);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_FALSE(*drawn);
    device->queue().submit(encoder.finish());
    const FrontFrame plain_frame = frame_of(256, 256);
    auto captured = plain->capture_rgba({plain_frame});
    ASSERT_TRUE(captured.has_value());
    EXPECT_FALSE(plain->status().gpu_ms.has_value());
    EXPECT_EQ(plain->status().adapter_name, "plain");
    // The submitted work is waited for before the renderer and its device go out of scope.
    ASSERT_TRUE(device->poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value());
}

}  // namespace
}  // namespace qm::front
