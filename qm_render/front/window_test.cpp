// test-labels: front gpu
// test-lock: display
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>

#include "qm_render/front/front_renderer.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::front {
namespace {

constexpr int kWidth = 320, kHeight = 240;

// An interface renderer on a real window of the test's X server.
class FrontWindowTest : public ::testing::Test {
protected:
    // Brings up SDL, the window, the instance, the surface and the renderer, each needing the one
    // before. A failed step ends the set-up at once and leaves the later members empty, which
    // TearDown allows for.
    void SetUp() override {
        // Under a heavily loaded test run the X server now and then refuses a connection.
        int started = -1;
        // Up to 20 tries with a pause of 100 ms after each failure, so at most about two seconds
        // of waiting.
        for (int attempt = 0; attempt < 20 && started != 0; ++attempt) {
            started = SDL_Init(SDL_INIT_VIDEO);
            if (started != 0) SDL_Delay(100);
        }
        ASSERT_EQ(started, 0) << SDL_GetError();
        // The Vulkan flag is what lets a Vulkan surface be made for this window.
        window_ = SDL_CreateWindow("front window test", 100, 100, kWidth, kHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        pump();
        instance_ = gpu::testing::validated_instance(log_);
        auto surface = gpu::Surface::create(*instance_, window_);
        ASSERT_TRUE(surface.has_value()) << surface.error();
        auto made = FrontRenderer::create(*instance_, *surface, kWidth, kHeight);
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer_.emplace(std::move(*made));
    }

    // Takes things down in the reverse of their making: GPU work ends first, then the renderer
    // goes, then the instance, and the window only after the surface that draws to it. It also
    // runs when SetUp failed halfway, hence the checks for what exists.
    void TearDown() override {
        if (renderer_) {
            EXPECT_TRUE(renderer_->device().poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value());
        }
        renderer_.reset();
        instance_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
        // The log is read last, so validation errors raised while the renderer and instance are
        // destroyed count too.
        std::lock_guard lock(log_->mutex);
        EXPECT_TRUE(log_->errors.empty());
    }

    // Empties the event queue without acting on it, so that SDL takes note of window changes such
    // as a new size.
    static void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }

    // Fills the whole viewport with red by one very thick line. For 320 by 240 it runs from x =
    // -320 to 640 at half height and is 4 * 560 = 2240 wide, so no edge or end of it comes into
    // view.
    FrontFrame red_frame(float width, float height) {
        FrontFrame frame;
        frame.viewport = {width, height};
        frame.clock = 1.0e9;
        frame.under_lines.push_back({{1, 0, 0, 1}, {-width, height / 2}, {2 * width, height / 2}, 4 * (width + height)});
        return frame;
    }

    FrontRenderer& renderer() { return *renderer_; }

    // Shared with the instance's validation, and still held here once the instance is gone.
    std::shared_ptr<gpu::testing::ValidationLog> log_ = std::make_shared<gpu::testing::ValidationLog>();
    SDL_Window* window_ = nullptr;
    std::optional<gpu::Instance> instance_;
    std::optional<FrontRenderer> renderer_;
};

// present_frame has three outcomes: true for a presented frame, false for one skipped while the
// surface was brought up to date, and an error. The steps go through the first two.
TEST_F(FrontWindowTest, PresentsAndRecoversFromAnOutdatedSurface) {
    EXPECT_TRUE(gpu::format_info(renderer().config().format).srgb);
    EXPECT_EQ(renderer().config().present_mode, gpu::PresentMode::fifo);
    EXPECT_FALSE(renderer().offscreen_target().has_value());
    pump();
    auto first = renderer().present_frame(red_frame(kWidth, kHeight));
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(*first);
    EXPECT_EQ(renderer().status().surface_status, "presented");
    EXPECT_GE(renderer().status().cpu_ms, 0.0);
    EXPECT_EQ(renderer().pacing().presented_frames, 1u);

    // The window changes size behind the renderer's back: outdated, reconfigured, and the next
    // frame presents.
    SDL_SetWindowSize(window_, 200, 150);
    pump();
    auto stale = renderer().present_frame(red_frame(kWidth, kHeight));
    ASSERT_TRUE(stale.has_value()) << stale.error();
    EXPECT_FALSE(*stale);
    EXPECT_EQ(renderer().status().surface_status, "outdated");
    // No resize call comes between, so this frame can only be presented because the failed attempt
    // has already reconfigured the surface.
    auto again = renderer().present_frame(red_frame(200, 150));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_TRUE(*again);
    EXPECT_EQ(renderer().status().surface_status, "presented");

    // An explicit resize must carry the depth target along with the configuration.
    renderer().resize(200, 150);
    EXPECT_EQ(renderer().config().width, 200u);
    EXPECT_EQ(renderer().local_tile_depth().width, 200u);
    auto resized = renderer().present_frame(red_frame(200, 150));
    ASSERT_TRUE(resized.has_value()) << resized.error();
    EXPECT_TRUE(*resized);

    // Measuring is refused on a renderer that has a window surface.
    auto measured = renderer().measure_offscreen(red_frame(200, 150));
    ASSERT_FALSE(measured.has_value());
    EXPECT_EQ(measured.error(), kMeasureNeedsHeadless);
}

// The surface stores blue first, so without a swap of channels red would read as 0, 0, 255. Full
// red is also unchanged by sRGB encoding, which lets the pixels be compared exactly.
TEST_F(FrontWindowTest, CapturesOfABgraSurfaceReadAsRgba) {
    ASSERT_EQ(renderer().config().format, gpu::TextureFormat::bgra8unorm_srgb)
        << gpu::format_info(renderer().config().format).name;
    const FrontFrame red = red_frame(kWidth, kHeight);
    auto captured = renderer().capture_rgba({red});
    ASSERT_TRUE(captured.has_value()) << captured.error();
    testing::write_review_png(*captured);
    EXPECT_EQ(captured->width, std::uint32_t(kWidth));
    EXPECT_EQ(captured->pixels.size(), std::size_t{kWidth} * kHeight * 4);
    // Two opposite corners and the centre, enough to notice a line that doesn't cover the frame.
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{160u, 120u}, std::pair{319u, 239u}})
        EXPECT_EQ(testing::pixel_at(*captured, x, y), (testing::Pixel{255, 0, 0, 255})) << x << ", " << y;
    // Capturing leaves the window surface alone.
    EXPECT_TRUE(renderer().has_surface());
    EXPECT_EQ(renderer().status().surface_status, "ready");
}

// The surface and its configuration move between the renderer and the slot, so just one of the two
// can present at a time. The test goes through lending, a size change on the world's side, the
// return, and a return that fails.
TEST_F(FrontWindowTest, LendsTheSurfaceToTheWorldAndTakesItBack) {
    SurfaceSlot world;
    std::vector<std::array<std::uint32_t, 2>> rebuilt;
    // Records each request for new scene targets, so the test can check both the size and how
    // often it was asked.
    const auto rebuild = [&](std::uint32_t w, std::uint32_t h) { rebuilt.push_back({w, h}); };
    // The world's targets are given as 1 by 1, which differs from the surface's 320 by 240 and so
    // forces one rebuild.
    ASSERT_TRUE(renderer().lend_surface_to_world(world, {1, 1}, rebuild));
    EXPECT_FALSE(renderer().has_surface());
    ASSERT_TRUE(world.surface.has_value());
    ASSERT_TRUE(world.config.has_value());
    EXPECT_EQ(world.config->width, std::uint32_t(kWidth));
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0], (std::array<std::uint32_t, 2>{kWidth, kHeight}));
    // There is nothing left to lend the second time, and the slot keeps what it has.
    EXPECT_FALSE(renderer().lend_surface_to_world(world, {1, 1}, rebuild));
    auto presented = renderer().present_frame(red_frame(kWidth, kHeight));
    ASSERT_FALSE(presented.has_value());
    EXPECT_EQ(presented.error(), kHeadlessPresent);

    // While the world has it, a resize changes only the configuration and the depth target.
    renderer().resize(300, 200);
    EXPECT_EQ(renderer().config().width, 300u);

    // The window shrank while the world was live; the world reconfigured its surface.
    SDL_SetWindowSize(window_, 200, 150);
    pump();
    // Stands in for the world's own handling of the new size: the configuration in the slot is
    // changed and applied to the surface.
    world.config->width = 200;
    world.config->height = 150;
    ASSERT_TRUE(world.surface->configure(renderer().device(), *world.config).has_value());
    // The size comes from the slot's configuration, so 200 by 150 replaces the 300 by 200 that the
    // renderer was given in the meantime, and the depth target follows.
    const auto size = renderer().take_back_surface(world);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (std::array<std::uint32_t, 2>{200, 150}));
    EXPECT_EQ(renderer().config().height, 150u);
    EXPECT_EQ(renderer().local_tile_depth().width, 200u);
    EXPECT_EQ(renderer().local_tile_depth().height, 150u);
    EXPECT_TRUE(renderer().has_surface());
    EXPECT_FALSE(world.surface.has_value());
    EXPECT_FALSE(world.config.has_value());
    auto back = renderer().present_frame(red_frame(200, 150));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(*back);

    // Scene targets already of the surface's size are not rebuilt.
    ASSERT_TRUE(renderer().lend_surface_to_world(world, {200, 150}, rebuild));
    EXPECT_EQ(rebuilt.size(), 1u);
    // A world without a configuration gives nothing back and drops what it holds.
    world.config.reset();
    // Without a configuration the size is unknown, so the surface is let go and the renderer stays
    // without one.
    EXPECT_FALSE(renderer().take_back_surface(world).has_value());
    EXPECT_FALSE(world.surface.has_value());
    EXPECT_FALSE(renderer().has_surface());
}

}  // namespace
}  // namespace qm::front
