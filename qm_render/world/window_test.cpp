// test-labels: world_frame gpu
// test-lock: display
// The world renderer presenting into a real window on the test's X server.
#include "qm_render/world/renderer.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/gpu/surface.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/run_program.hpp"
#include "qm_render/world/testing/sky_reference.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

constexpr int kWidth = 320, kHeight = 180;
// Clear of the windows other window tests place on the same display.
constexpr int kX = 360, kY = 440;
// The screenshot is read as a flat byte array, so this width is the row stride used to find a
// pixel. The display has to be exactly this wide for the offsets to land on the right pixels.
constexpr int kScreenWidth = 1280;

void pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

TEST(WorldWindow, PresentsThreeFramesAndTheMiddleRowShowsFog) {
    int started = -1;
    // Starting from -1 makes the loop run at least once. A display that is not ready yet gets 20
    // tries, 100 ms apart, before the assertion reports SDL's last error.
    for (int attempt = 0; attempt < 20 && started != 0; ++attempt) {
        started = SDL_Init(SDL_INIT_VIDEO);
        if (started != 0) SDL_Delay(100);
    }
    ASSERT_EQ(started, 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("world window test", kX, kY, kWidth, kHeight,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    pump();
    // Created outside the block so that it outlives the renderer, device, surface and instance.
    // They are destroyed at the closing brace, while the window still exists, and the log is read
    // only after that.
    auto log = std::make_shared<gpu::testing::ValidationLog>();
    {
        gpu::Instance instance = gpu::testing::validated_instance(log);
        auto surface = gpu::Surface::create(instance, window);
        ASSERT_TRUE(surface.has_value()) << surface.error();
        auto adapter = instance.request_adapter({gpu::PowerPreference::high_performance, &*surface});
        ASSERT_TRUE(adapter.has_value()) << adapter.error();
        auto device = adapter->request_device(gpu::testing::test_device_descriptor(*adapter));
        ASSERT_TRUE(device.has_value()) << device.error();
        auto config = surface->default_configuration(*adapter, kWidth, kHeight);
        ASSERT_TRUE(config.has_value());
        // Takes the first sRGB format the surface offers, since the expected bytes below are sRGB
        // encoded. If none is offered, the default stays and the next assertion decides.
        for (gpu::TextureFormat format : surface->capabilities(*adapter).formats)
            if (gpu::format_info(format).srgb) {
                config->format = format;
                break;
            }
        ASSERT_TRUE(gpu::format_info(config->format).srgb);
        ASSERT_TRUE(surface->configure(*device, *config).has_value());

        auto renderer = create_world_renderer(*device, config->format, kWidth, kHeight, false);
        ASSERT_TRUE(renderer.has_value()) << renderer.error();
        renderer->receive_surface(layer_window_surface(*surface), *config);

        RenderOptions options = testing::clear_noon();
        // Both directions have unit length (0.8 squared plus 0.6 squared is 1) and point toward
        // negative x. The loop gives every moon a value in place of the empty initialiser.
        options.display = DisplaySky{{-1.0f, 0.0f, 0.0f, 0.02f}, {}};
        for (auto& moon : options.display->moons) moon = {-0.8f, 0.6f, 0.0f, 0.01f};
        const CameraView camera = testing::level_camera();
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            pump();
            const FrameOutcome outcome = renderer->world_frame(camera, options, nullptr);
            ASSERT_TRUE(std::holds_alternative<Drawn>(outcome))
                << (std::holds_alternative<Failed>(outcome) ? std::get<Failed>(outcome).reason : "skipped");
        }
        // Waits up to ten seconds for the submitted work to finish, so the screenshots are not
        // racing the GPU.
        ASSERT_TRUE(device->poll(gpu::PollType::wait_all(std::chrono::seconds(10))).has_value());

        // Taken from the same camera and options as the drawn frames, so the screen is compared
        // with the renderer's own fog colour and not with a fixed one.
        const Vec3 fog = renderer->frame_blocks(camera, options).view.light.fog_colour;
        const auto expected = testing::srgb_bytes({fog[0], fog[1], fog[2]});
        const int row = kY + kHeight / 2;  // the first row below the horizon
        qm::testing::TempFolder folder;
        const auto shot = folder.path() / "display.rgb";
        std::vector<unsigned char> rgb;
        // Byte offset of a pixel in the root image: x 520 on row 530 gives (530 x 1280 + 520) x 3
        // = 2036760.
        const auto at = [&](int x) { return (std::size_t(row) * kScreenWidth + x) * 3; };
        // Reads rgb by reference, so each call judges the latest screenshot. A difference of up to
        // 2 per channel is accepted.
        const auto matches = [&](int x) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(int{rgb[at(x) + c]} - int{expected[c]}) > 2) return false;
            return true;
        };
        // The X server shows a presented image a little later, and later still under load.
        for (int attempt = 0; attempt < 25; ++attempt) {
            pump();
            SDL_Delay(200);
            // The rgb: prefix writes headerless pixels, three bytes each at depth 8, which is what
            // the offset formula relies on.
            auto result = gpu::testing::run_program({"import", "-window", "root", "-depth", "8", "rgb:" + shot.string()});
            ASSERT_EQ(result.exit_code, 0) << result.output;
            std::ifstream in(shot, std::ios::binary);
            rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ASSERT_GE(rgb.size(), std::size_t{kScreenWidth} * 720 * 3);
            // Only the window's centre column, x 520, ends the wait early. After the last attempt
            // the checks below run on whatever was captured.
            if (matches(kX + kWidth / 2)) break;
        }
        // Samples x 362 to 674 in steps of 13, leaving out two pixels at each side of the window.
        for (int x = kX + 2; x < kX + kWidth - 2; x += 13) {
            EXPECT_TRUE(matches(x)) << "x " << x << ": " << int{rgb[at(x)]} << ", " << int{rgb[at(x) + 1]} << ", "
                                    << int{rgb[at(x) + 2]} << " against " << int{expected[0]} << ", "
                                    << int{expected[1]} << ", " << int{expected[2]};
        }
        renderer->release_surface();
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::lock_guard lock(log->mutex);
    EXPECT_TRUE(log->errors.empty());
}

}  // namespace
}  // namespace qm::world
