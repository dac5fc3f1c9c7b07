// test-labels: play gpu walk_gamepads
// test-lock: display
// The offline walk on the build's sample in a window, played with a pad plugged in while it runs.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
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

    // The program's standard output, line by line, with the step of the pad it came in.
    std::atomic<int> step{0};
    std::atomic<bool> ticking{false};
    std::atomic<bool> focused{false};
    std::mutex mutex;
    std::vector<Report> reports;
    std::string out;
    const auto take = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        out += text;
        if (!text.starts_with("walk tick=")) return;
        ticking = true;
        double x = 0.0, y = 0.0, z = 0.0;
        const std::size_t at = text.find(" position=(");
        if (at != std::string::npos && std::sscanf(text.c_str() + at, " position=(%lf,%lf,%lf)", &x, &y, &z) == 3) {
            reports.push_back({step.load(), x, z});
        }
    };

    const auto drive = [&] {
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (!ticking && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(50ms);
        // The pad is read while the window has the focus, which it takes once asked (there is
        // no window manager to give it).
        const std::string window =
            first_line_of("xdotool search --onlyvisible --pid " + std::to_string(::getpid()) + " | head -n 1");
        focused = desktop_testing::focus_window(window);
        // South skips the arrival. The pad is polled once a frame, and a software renderer
        // drawing the descent from the planet takes up to a second a frame: hold it past one.
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
        std::this_thread::sleep_for(1500ms);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
        std::this_thread::sleep_for(700ms);
        step = 1;
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up
        std::this_thread::sleep_for(4500ms);
        step = 2;
        SDL_JoystickClose(pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == pad_id) SDL_JoystickDetachVirtual(i);
        }
        // A software renderer on a busy machine draws few frames a second, and the session
        // walks on with the last frame's input until the next one: give the stop time.
        std::this_thread::sleep_for(2500ms);
        step = 3;
        std::this_thread::sleep_for(5000ms);
        step = 4;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    };

    const auto ran = desktop_testing::run_here(
        {"quillmoor", "--offline", "--packs", QM_SAMPLE_DIR, "--windowed", "--width", "960", "--height", "540"}, take,
        {}, drive);
    const std::string& errors = ran.errors;
    ASSERT_TRUE(ran.ran) << ran.failure << errors;

    // Reports come every 2 s as frames allow, so the steps are told apart by the positions
    // alone: the stick took the character away from where it arrived, and the last two
    // reports, both seconds after the unplugging, stand at the same place.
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
