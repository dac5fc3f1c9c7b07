// test-labels: play gpu every_control verification
// test-lock: display
// A talk with the sample's resident, played with a pad: the offline walk on the build's
// sample in a window, the left stick's click greets the resident standing ahead, B ends the
// talk, and the stick walks on. Each press waits for the line that says the walk is ready for
// it, and is held until its effect is shown or a frame that began after it has ended: the pad
// is read once a frame, and a virtual pad let go before that was never pressed at all.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/walk/testing/virtual_pad.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::first_line_of;

TEST(PlayPadTownsfolk, TheStickClickGreetsTheResidentBEndsTheTalkAndTheStickWalksOn) {
    // As in the pad's other program test: the software driver stays loaded past the run.
    (void)::dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    (void)::dlopen("libVkLayer_MESA_device_select.so", RTLD_NOW | RTLD_NODELETE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    walk_testing::VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();

    desktop_testing::HereOutput printed;

    struct Steps {
        bool focused = false;
        bool skipped = false;
        bool talking = false;
        bool ended = false;
        std::optional<std::array<double, 2>> before;
        std::optional<std::array<double, 2>> after;
    } steps;
    // A button held until the walk has read it, then let go until the walk has read that.
    const auto press = [&](std::uint8_t button, const std::function<bool()>& or_done) {
        pad.button(button, true);
        const int past = printed.frame_after_now();
        printed.until([&] { return printed.ticks >= past || or_done(); });
        pad.button(button, false);
        return printed.frame_past();
    };
    const auto drive = [&] {
        const auto quit = [] {
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
        };
        if (!printed.until([&] { return printed.ticks > 0; })) return quit();
        // The pad is read while the window has the focus, which it takes once asked.
        steps.focused = desktop_testing::focus_window(
            first_line_of("xdotool search --onlyvisible --pid " + std::to_string(::getpid()) + " | head -n 1"));
        // South skips the arrival; the input waits for a world frame after the skip.
        steps.skipped = press(SDL_CONTROLLER_BUTTON_A, [] { return false; });
        const std::size_t shown = printed.panel_count();
        press(SDL_CONTROLLER_BUTTON_LEFTSTICK, [&] { return printed.panels.size() > shown; });
        steps.talking = printed.panel_shown("townsfolk", shown);
        if (!steps.talking) return quit();
        press(SDL_CONTROLLER_BUTTON_B, [&] { return printed.panels.size() > shown + 1; });
        steps.ended = printed.panel_shown("none", shown + 1);
        if (!steps.ended) return quit();
        printed.frame_past();
        {
            std::lock_guard lock(printed.mutex);
            steps.before = printed.ground;
        }
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up
        printed.until([&] {
            return printed.ground && steps.before &&
                   std::hypot((*printed.ground)[0] - (*steps.before)[0], (*printed.ground)[1] - (*steps.before)[1]) > 1.0;
        });
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        {
            std::lock_guard lock(printed.mutex);
            steps.after = printed.ground;
        }
        quit();
    };

    const auto ran = desktop_testing::run_here(
        {"quillmoor", "--offline", "--packs", QM_SAMPLE_DIR, "--windowed", "--width", "960", "--height", "540"},
        [&](const std::string& line) { printed.take(line); }, [&] { printed.close(); }, drive);
    pad.unplug();

    ASSERT_TRUE(ran.ran) << ran.failure << ran.errors;
    ASSERT_TRUE(steps.focused) << "the program's window never took the focus";
    EXPECT_TRUE(steps.skipped) << printed.out;
    ASSERT_TRUE(steps.talking) << "the stick's click opened no talk\n" << printed.out;
    ASSERT_TRUE(steps.ended) << "B left the talk open\n" << printed.out;
    ASSERT_TRUE(steps.before && steps.after) << printed.out;
    EXPECT_GT(std::hypot((*steps.after)[0] - (*steps.before)[0], (*steps.after)[1] - (*steps.before)[1]), 1.0)
        << printed.out;
}

}  // namespace
}  // namespace qm::desktop
