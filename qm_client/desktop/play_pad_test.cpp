// test-labels: play gpu walk_gamepads
// test-lock: display
// The offline walk on the build's sample in a window, played with a pad plugged in while it runs.
#include <SDL.h>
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

#include "qm_client/desktop/entry.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

struct Report {
    int step = 0;
    double x = 0.0;
    double z = 0.0;
};

TEST(PlayPad, SouthSkipsTheArrivalTheStickWalksAndUnpluggingStops) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    const SDL_JoystickID pad_id = SDL_JoystickInstanceID(pad);

    // The program's standard output, line by line, with the step of the pad it came in.
    std::fflush(stdout);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(1);
    ::dup2(fds[1], 1);
    ::close(fds[1]);
    std::atomic<int> step{0};
    std::atomic<bool> ticking{false};
    std::mutex mutex;
    std::vector<Report> reports;
    std::string out;
    std::thread reader([&] {
        std::FILE* in = ::fdopen(fds[0], "r");
        char line[4096];
        while (std::fgets(line, sizeof line, in) != nullptr) {
            const std::string text = line;
            std::lock_guard lock(mutex);
            out += text;
            if (!text.starts_with("walk tick=")) continue;
            ticking = true;
            double x = 0.0, y = 0.0, z = 0.0;
            const std::size_t at = text.find(" position=(");
            if (at != std::string::npos && std::sscanf(text.c_str() + at, " position=(%lf,%lf,%lf)", &x, &y, &z) == 3) {
                reports.push_back({step.load(), x, z});
            }
        }
        std::fclose(in);
    });

    std::thread driver([&] {
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (!ticking && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(50ms);
        // The pad is read while the window has the focus.
        std::system(("xdotool search --onlyvisible --pid " + std::to_string(::getpid()) +
                     " | head -n 1 | xargs -I{} xdotool windowfocus --sync {}")
                        .c_str());
        // South skips the arrival.
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
        std::this_thread::sleep_for(300ms);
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
        std::this_thread::sleep_for(500ms);
        step = 3;
        std::this_thread::sleep_for(4500ms);
        step = 4;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });

    const std::vector<std::string> args{"quillmoor", "--offline", "--packs", QM_SAMPLE_DIR, "--windowed",
                                        "--width", "960", "--height", "540"};
    std::FILE* err = std::tmpfile();
    const auto ran = run(args, std::nullopt, "test", err);
    driver.join();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    reader.join();
    std::string errors;
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) errors.push_back(static_cast<char>(c));
    std::fclose(err);
    ASSERT_TRUE(ran.has_value()) << ran.error().message << errors;

    const auto moved = [&](int s) -> std::optional<double> {
        std::optional<Report> first, last;
        for (const Report& r : reports) {
            if (r.step != s) continue;
            if (!first) first = r;
            last = r;
        }
        if (!first) return std::nullopt;
        return std::hypot(last->x - first->x, last->z - first->z);
    };
    const std::optional<double> walking = moved(1);
    const std::optional<double> unplugged = moved(3);
    ASSERT_TRUE(walking.has_value()) << out << errors;
    ASSERT_TRUE(unplugged.has_value()) << out << errors;
    EXPECT_GT(*walking, 1.0) << out;
    EXPECT_LT(*unplugged, 0.05) << out;
    RecordProperty("walking_m", std::to_string(*walking));
}

}  // namespace
}  // namespace qm::desktop
