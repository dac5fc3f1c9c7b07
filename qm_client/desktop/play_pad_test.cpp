// test-labels: play gpu walk_gamepads verification
// test-lock: display
// The offline walk on the build's sample in a window, played with a pad plugged in while it runs.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"

namespace qm::desktop {
namespace {

using desktop_testing::first_line_of;

struct Report {
    int step = 0;
    double x = 0.0;
    double z = 0.0;
};

TEST(PlayPad, SouthSkipsTheArrivalTheStickWalksAndUnpluggingStops) {
    // The software Vulkan driver and the loader's device-select layer are unloaded with the
    // program's Vulkan instance; kept loaded, what they leave behind at exit is named, and the
    // leak check's suppressions for those system libraries hold.
    (void)::dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    (void)::dlopen("libVkLayer_MESA_device_select.so", RTLD_NOW | RTLD_NODELETE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    const SDL_JoystickID pad_id = SDL_JoystickInstanceID(pad);

    // The program's standard output, line by line, and its positions with the step of the pad
    // they came in.
    std::atomic<int> step{0};
    std::atomic<bool> focused{false};
    desktop_testing::HereOutput printed;
    std::mutex mutex;
    std::vector<Report> reports;
    const auto take = [&](const std::string& text) {
        printed.take(text);
        if (const auto at = desktop_testing::walk_ground_position(text)) {
            std::lock_guard lock(mutex);
            reports.push_back({step.load(), (*at)[0], (*at)[1]});
        }
    };

    const auto drive = [&] {
        const auto quit = [] {
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
        };
        if (!printed.until([&] { return printed.ticks > 0; })) return quit();
        // The pad is read while the window has the focus, which it takes once asked (there is
        // no window manager to give it).
        const std::string window =
            first_line_of("xdotool search --onlyvisible --pid " + std::to_string(::getpid()) + " | head -n 1");
        focused = desktop_testing::focus_window(window);
        // South skips the arrival. The pad is polled once a frame, and a software renderer
        // drawing the descent from the planet may take seconds a frame: it is held until a
        // frame that began after the press has ended, and let go until one has read that.
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
        printed.frame_past();
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
        printed.frame_past();
        step = 1;
        std::optional<std::array<double, 2>> before;
        {
            std::lock_guard lock(printed.mutex);
            before = printed.ground;
        }
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up
        printed.until([&] {
            return printed.ground && before &&
                   std::hypot((*printed.ground)[0] - (*before)[0], (*printed.ground)[1] - (*before)[1]) > 1.0;
        });
        step = 2;
        SDL_JoystickClose(pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == pad_id) SDL_JoystickDetachVirtual(i);
        }
        // The session walks on with the last frame's input until the next frame reads the
        // unplugging.
        printed.frame_past();
        step = 3;
        // Two more reports, the first of them 2 s after that frame.
        const int past = printed.tick_count() + 2;
        printed.until([&] { return printed.ticks >= past; });
        step = 4;
        quit();
    };

    const auto ran = desktop_testing::run_here(
        {"quillmoor", "--offline", "--packs", QM_SAMPLE_DIR, "--windowed", "--width", "960", "--height", "540"}, take,
        {}, drive);
    const std::string& errors = ran.errors;
    const std::string& out = printed.out;
    ASSERT_TRUE(ran.ran) << ran.failure << errors;

    // The stick took the character away from where it arrived, and the last two reports,
    // both seconds after the unplugging, stand at the same place.
    ASSERT_TRUE(focused) << "the program's window never took the focus";
    ASSERT_GE(reports.size(), 4u) << out << errors;
    std::optional<double> walking;
    for (const Report& r : reports) {
        const double d = std::hypot(r.x - reports.front().x, r.z - reports.front().z);
        if (!walking || d > *walking) walking = d;
    }
    const Report& last = reports.back();
    const Report& before = reports[reports.size() - 2];
    EXPECT_GE(before.step, 2) << "the last two reports came after the unplugging";
    EXPECT_GT(*walking, 1.0) << out;
    EXPECT_LT(std::hypot(last.x - before.x, last.z - before.z), 0.05) << out;
    RecordProperty("walking_m", std::to_string(*walking));
}

}  // namespace
}  // namespace qm::desktop
