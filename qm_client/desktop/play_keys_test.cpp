// test-labels: play gpu verification
// test-lock: display
// The program as a player drives it from the keyboard: the offline walk on the build's sample,
// keys typed into its window.
#include <gtest/gtest.h>

#include <atomic>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

using desktop_testing::first_line_of;
using desktop_testing::quoted;

// A "walk tick=" line's ground position, with the step of the keys it was printed in.
struct Report {
    int step = 0;
    double x = 0.0;
    double z = 0.0;
};

std::optional<Report> position_of(const std::string& line, int step) {
    const auto at = desktop_testing::walk_ground_position(line);
    if (!at) return std::nullopt;
    return Report{step, (*at)[0], (*at)[1]};
}

TEST(PlayKeys, TypingIntoTheChatLineKeepsTheCharacterStillAndEscapeGivesTheKeysBack) {
    const qm::testing::TempFolder home;
    const std::filesystem::path err = home.path() / "err.txt";
    // The run's wall-clock limit stays far past what the keys take on a busy machine, where
    // each of them waits on frames of seconds: the driver ends the run.
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home.path(), QM_SAMPLE_DIR,
        "--width 960 --height 540 --exit-after-frames 100000 --measurement-timeout-seconds 900", err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string pid;
    std::atomic<int> step{0};
    std::thread keys;
    std::vector<Report> reports;
    std::string out;
    std::array<char, 4096> line{};
    // Keys go to the focused window, which is the program's once asked (there is no window
    // manager to give it the focus).
    const auto focus = [&] {
        return desktop_testing::focus_window(
            first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1"));
    };
    const auto xdo = [](const std::string& what) { return std::system(("xdotool " + what).c_str()) == 0; };
    std::atomic<bool> focused{false};
    // "walk tick=" lines, each written after a world frame: a skip holds input back until one
    // has ended, and a software frame may take seconds on a busy machine. Positions come in
    // reports every 2 s, counted by the step they came in.
    std::atomic<int> ticks{0};
    std::array<std::atomic<int>, 5> reports_in{};
    // How far the character went while step `s` lasted: from the last report before it to
    // the last one in it.
    const auto moved = [&](int s) -> std::optional<double> {
        std::optional<Report> before, last;
        for (const Report& r : reports) {
            if (r.step < s) before = r;
            if (r.step == s) last = r;
        }
        if (!before || !last) return std::nullopt;
        return std::hypot(last->x - before->x, last->z - before->z);
    };
    // The open panel as the program last told it, and whether W has carried the character
    // more than a metre yet.
    std::atomic<bool> panel_closed{true};
    std::atomic<bool> walked{false};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        out += text;
        if (text.starts_with("walk_panel kind=")) panel_closed = text.starts_with("walk_panel kind=none");
        if (text.starts_with("walk tick=")) {
            ++ticks;
            const int now = step.load();
            if (auto report = position_of(text, now)) {
                reports.push_back(*report);
                ++reports_in[static_cast<std::size_t>(now)];
                if (now == 3 && moved(3).value_or(0.0) > 1.0) walked = true;
            }
        }
        if (!keys.joinable() && text.starts_with("walk tick=")) {
            keys = std::thread([&] {
                // Waits on the program's lines, a minute or two at most.
                const auto until = [](const std::function<bool()>& done) {
                    for (int i = 0; i < 1200 && !done(); ++i) std::this_thread::sleep_for(100ms);
                };
                // A key is read at the start of a frame: the one that writes the second tick
                // line from now began after the key.
                const auto frame_past_key = [&] {
                    const int past = ticks + 2;
                    until([&] { return ticks >= past; });
                };
                // Held through two position reports, so the step has one of its own.
                const auto hold_w = [&](int s) {
                    xdo("keydown w");
                    until([&] { return reports_in[static_cast<std::size_t>(s)] >= 2; });
                    xdo("keyup w");
                };
                focused = focus();
                // The first key skips the arrival and goes nowhere else.
                xdo("key Escape");
                frame_past_key();
                // The chat line takes the slash and then the W: the character stays.
                xdo("key slash");
                frame_past_key();
                step = 1;
                hold_w(1);
                step = 2;
                // Escape closes the line; W walks again. The position in a report was received
                // before that frame handed its keys on, so on a busy machine the walk shows
                // only frames after the press: W stays down until it does.
                xdo("key Escape");
                until([&] { return panel_closed.load(); });
                step = 3;
                xdo("keydown w");
                until([&] { return walked.load(); });
                xdo("keyup w");
                step = 4;
                until([&] { return reports_in[4] >= 1; });
                std::system(("kill " + pid).c_str());
            });
        }
    }
    if (keys.joinable()) keys.join();
    ::pclose(pipe);
    const std::string errors = files::read_file(err).value_or("");

    const std::optional<double> typing = moved(1);
    const std::optional<double> walking = moved(3);
    ASSERT_TRUE(focused) << "the program's window never took the focus";
    ASSERT_TRUE(typing.has_value()) << out << errors;
    ASSERT_TRUE(walking.has_value()) << out << errors;
    EXPECT_LT(*typing, 0.05) << out;
    EXPECT_GT(*walking, 1.0) << out;
    RecordProperty("typing_m", std::to_string(*typing));
    RecordProperty("walking_m", std::to_string(*walking));
}

}  // namespace
}  // namespace qm::desktop
