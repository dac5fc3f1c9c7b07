// test-labels: gpu
// test-lock: display
#include "qm_render/gpu/surface.hpp"

#include "qm_render/gpu/gpu.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/run_program.hpp"

namespace qm::gpu {
namespace {

constexpr int kWidth = 320, kHeight = 240;

// A real window on the test's X server, with the surface made before the adapter is chosen.
// Tests run in parallel on one display, so each test's window has a place of its own.
class WindowTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves this function early, yet TearDown still runs, so TearDown has to cope
    // with members that were not set.
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The three 320x240 windows must not overlap, or one could cover the pixels that another
        // test reads: they start at (40, 40), (700, 40) and (700, 400). A new test needs a place
        // of its own, as other names share the last one.
        int x = 700, y = 400;
        if (name.starts_with("Presents")) x = 40, y = 40;
        if (name.starts_with("Resized")) x = 700, y = 40;
        // Under a heavily loaded test run the X server now and then refuses a connection;
        // a few retries ride that out.
        int started = -1;
        for (int attempt = 0; attempt < 20 && started != 0; ++attempt) {
            started = SDL_Init(SDL_INIT_VIDEO);
            if (started != 0) SDL_Delay(100);
        }
        ASSERT_EQ(started, 0) << SDL_GetError();
        window_ = SDL_CreateWindow("gpu window test", x, y, kWidth, kHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        pump();
        instance_ = testing::validated_instance(log_);
        auto surface = Surface::create(*instance_, window_);
        ASSERT_TRUE(surface.has_value()) << surface.error();
        surface_ = *surface;
        auto adapter = instance_->request_adapter({PowerPreference::high_performance, &*surface_});
        ASSERT_TRUE(adapter.has_value()) << adapter.error();
        adapter_ = *adapter;
        auto device = adapter_->request_device(testing::test_device_descriptor());
        ASSERT_TRUE(device.has_value()) << device.error();
        device_ = *device;
    }

    // The order matters: GPU work is finished first, then the surface goes before the window it
    // was made from, and the window before SDL_Quit.
    void TearDown() override {
        if (device_) {
            EXPECT_TRUE(device_->poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
        }
        surface_.reset();
        device_.reset();
        adapter_.reset();
        instance_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
        // Read last, so that validation errors raised by the teardown itself also fail the test.
        std::lock_guard lock(log_->mutex);
        EXPECT_TRUE(log_->errors.empty());
    }

    // Events are thrown away; taking them off the queue is what lets SDL process window changes
    // such as a resize.
    static void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }

    // Takes the default configuration and swaps in the first sRGB format the surface offers.
    // Without one the default format stays, which is why the colour test asserts srgb itself.
    SurfaceConfiguration srgb_config(std::uint32_t width, std::uint32_t height) {
        auto config = surface_->default_configuration(*adapter_, width, height);
        EXPECT_TRUE(config.has_value());
        for (TextureFormat format : surface_->capabilities(*adapter_).formats)
            if (format_info(format).srgb) {
                config->format = format;
                break;
            }
        return *config;
    }

    void clear_and_present(const Texture& texture, Color colour) {
        // The texture must be the surface's current one, since present takes no argument and shows
        // whatever image is current. The inner block ends the pass's lifetime before
        // encoder.finish() is called.
        auto encoder = device_->create_command_encoder({"window frame"});
        {
            auto pass = encoder.begin_render_pass(
                {.label = "window clear", .color_attachments = {{.view = texture.create_view(), .clear_value = colour}}});
        }
        device_->queue().submit(encoder.finish());
        surface_->present();
    }

    std::shared_ptr<testing::ValidationLog> log_ = std::make_shared<testing::ValidationLog>();
    SDL_Window* window_ = nullptr;
    std::optional<Instance> instance_;
    std::optional<Surface> surface_;
    std::optional<Adapter> adapter_;
    std::optional<Device> device_;
};

// Checks the whole path to the screen: it clears three frames to orange, then reads the pixels
// back from a screenshot of the root window.
TEST_F(WindowTest, PresentsThreeFramesAndTheDisplayShowsTheClearColour) {
    const SurfaceConfiguration config = srgb_config(kWidth, kHeight);
    ASSERT_TRUE(format_info(config.format).srgb);
    ASSERT_TRUE(surface_->configure(*device_, config).has_value());
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        pump();
        SurfaceTexture current = surface_->get_current_texture();
        ASSERT_EQ(current.status, SurfaceStatus::success) << surface_status_name(current.status);
        ASSERT_TRUE(current.texture.has_value());
        EXPECT_EQ(current.texture->width(), static_cast<std::uint32_t>(kWidth));
        clear_and_present(*current.texture, {1.0, 0.5, 0.0, 1.0});
        ASSERT_TRUE(device_->poll().has_value());
    }
    ASSERT_TRUE(device_->poll(PollType::wait_all(std::chrono::seconds(10))).has_value());

    // The X server shows a presented image a little later, and later still under load: look
    // again until the centre turns orange, for a few seconds at most.
    constexpr int kScreenWidth = 1280;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    // Byte offset in a packed RGB dump with 3 bytes a pixel and rows 1280 pixels wide. For a
    // window at (40, 40) the centre is (200, 160), so (160 * 1280 + 200) * 3 = 615000.
    const std::size_t centre = (std::size_t(y + kHeight / 2) * kScreenWidth + x + kWidth / 2) * 3;
    qm::testing::TempFolder folder;
    const auto shot = folder.path() / "display.rgb";
    std::vector<unsigned char> rgb;
    for (int attempt = 0; attempt < 25; ++attempt) {
        pump();
        SDL_Delay(200);
        auto result = testing::run_program({"import", "-window", "root", "-depth", "8", "rgb:" + shot.string()});
        ASSERT_EQ(result.exit_code, 0) << result.output;
        std::ifstream in(shot, std::ios::binary);
        rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GE(rgb.size(), std::size_t{kScreenWidth} * 720 * 3);
        // Full red with no blue tells the orange from white and black. After 25 tries, 5 seconds
        // of delay plus the screenshots, the loop simply ends and the checks below report what was
        // last seen.
        if (rgb[centre] == 255 && rgb[centre + 2] == 0) break;
    }
    // The centre and two points 5 pixels in from opposite corners show that the clear covered the
    // window and not just a part of it.
    for (auto [px, py] : {std::pair{x + 5, y + 5}, std::pair{x + kWidth / 2, y + kHeight / 2},
                          std::pair{x + kWidth - 5, y + kHeight - 5}}) {
        SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
        const std::size_t at = (std::size_t(py) * kScreenWidth + px) * 3;
        EXPECT_EQ(rgb[at], 255);
        EXPECT_NEAR(rgb[at + 1], 188, 1);  // 0.5 linear, sRGB encoded
        EXPECT_EQ(rgb[at + 2], 0);
    }
}

TEST_F(WindowTest, ResizedWindowIsOutdatedUntilReconfigured) {
    ASSERT_TRUE(surface_->configure(*device_, srgb_config(kWidth, kHeight)).has_value());
    SurfaceTexture first = surface_->get_current_texture();
    ASSERT_EQ(first.status, SurfaceStatus::success);
    clear_and_present(*first.texture, {0, 0, 1, 1});

    // The swapchain keeps its 320x240 extent while the window changes, and pump lets the change
    // take effect before the next acquisition is tried.
    SDL_SetWindowSize(window_, 200, 150);
    pump();
    SurfaceTexture stale = surface_->get_current_texture();
    EXPECT_EQ(stale.status, SurfaceStatus::outdated) << surface_status_name(stale.status);
    EXPECT_FALSE(stale.texture.has_value());

    // Configuring again is what clears the outdated state; the new images then have the new size.
    ASSERT_TRUE(surface_->configure(*device_, srgb_config(200, 150)).has_value());
    SurfaceTexture fresh = surface_->get_current_texture();
    ASSERT_EQ(fresh.status, SurfaceStatus::success) << surface_status_name(fresh.status);
    EXPECT_EQ(fresh.texture->width(), 200u);
    EXPECT_EQ(fresh.texture->height(), 150u);
    clear_and_present(*fresh.texture, {0, 1, 0, 1});
}

TEST_F(WindowTest, OutcomesAreValues) {
    // Not configured yet.
    EXPECT_EQ(surface_->get_current_texture().status, SurfaceStatus::validation_error);
    ASSERT_TRUE(surface_->configure(*device_, srgb_config(kWidth, kHeight)).has_value());
    // Asking twice before presenting gives the same image.
    SurfaceTexture a = surface_->get_current_texture();
    SurfaceTexture b = surface_->get_current_texture();
    ASSERT_EQ(a.status, SurfaceStatus::success);
    ASSERT_EQ(b.status, SurfaceStatus::success);
    // Compares the shared states and not just the sizes, so a second acquisition of another image
    // would fail here.
    EXPECT_EQ(a.texture->state(), b.texture->state());
    clear_and_present(*b.texture, {0, 0, 0, 1});
    // A size of zero cannot be configured.
    SurfaceConfiguration empty = srgb_config(kWidth, kHeight);
    // The size is tested before the old swapchain is released, so this refusal leaves the earlier
    // configuration in place.
    empty.width = 0;
    EXPECT_FALSE(surface_->configure(*device_, empty).has_value());
}

}  // namespace
}  // namespace qm::gpu
