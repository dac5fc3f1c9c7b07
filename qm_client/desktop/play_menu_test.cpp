// test-labels: play gpu verification
// test-lock: display
// The in-world menu as a player reaches it from the keyboard: Escape shows the sheet over the
// offline walk and hides it again, and Quit at the foot of its list ends the program as closing
// the window does, after the session has written its closing line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::Picture;
using desktop_testing::read_xwd;

using desktop_testing::quoted;

using desktop_testing::first_line_of;

using desktop_testing::near;

// The sheet's surface, Night and Day.
constexpr std::array<std::uint8_t, 3> kNight{0x23, 0x2E, 0x28};
constexpr std::array<std::uint8_t, 3> kDay{0xF4, 0xF1, 0xE5};

TEST(PlayMenu, EscapeShowsAndHidesTheSheetAndQuitEndsTheRunAfterTheSessionsLastLine) {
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
    std::string window;
    std::thread keys;
    std::atomic<bool> focused{false};
    std::atomic<bool> quit_sent{false};
    std::atomic<bool> ended{false};  // the program's output has closed
    std::atomic<int> ticks{0};        // "walk tick=" lines, each written after a world frame
    std::optional<std::vector<std::uint8_t>> open_shot;
    std::optional<std::vector<std::uint8_t>> closed_shot;
    const auto xdo = [](const std::string& what) { return std::system(("xdotool " + what).c_str()) == 0; };
    const auto shoot = [&](const char* name) -> std::optional<std::vector<std::uint8_t>> {
        const std::filesystem::path to = home.path() / name;
        if (std::system(("xwd -silent -id " + window + " > " + quoted(to)).c_str()) != 0) return std::nullopt;
        auto bytes = files::read_file(to);
        if (!bytes) return std::nullopt;
        return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    };
    std::string out;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        out += text;
        if (text.starts_with("walk tick=")) ++ticks;
        if (!keys.joinable() && text.starts_with("walk tick=")) {
            keys = std::thread([&] {
                window = first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1");
                // There is no window manager to give the program the focus: it is asked for.
                focused = desktop_testing::focus_window(window);
                // Space skips the arrival (or jumps, once it is over); the skip holds input
                // back until a world frame has ended, which a "walk tick=" line follows. The
                // frame that writes the next one may have begun before the key: the one after.
                xdo("key space");
                desktop_testing::frame_past(ticks, &ended);
                // A software frame may take seconds on a busy machine: the pictures wait for
                // the sheet to show and to go, two minutes at most.
                const auto sheet_shown = [&](const std::optional<std::vector<std::uint8_t>>& shot) {
                    const std::optional<Picture> p = shot ? read_xwd(*shot) : std::nullopt;
                    if (!p || p->width != 960) return false;
                    const auto fill = p->at(306, 270);
                    return near(fill, kNight, 6) || near(fill, kDay, 6);
                };
                xdo("key Escape");
                for (int i = 0; i < 240 && !sheet_shown(open_shot); ++i) {
                    std::this_thread::sleep_for(500ms);
                    open_shot = shoot("open.xwd");
                }
                xdo("key Escape");
                for (int i = 0; i < 240 && (!closed_shot || sheet_shown(closed_shot)); ++i) {
                    std::this_thread::sleep_for(500ms);
                    closed_shot = shoot("closed.xwd");
                }
                // Open again and, once the sheet shows, walk the focus down to Quit, the
                // seventh entry.
                xdo("key Escape");
                std::optional<std::vector<std::uint8_t>> again;
                for (int i = 0; i < 240 && !sheet_shown(again); ++i) {
                    std::this_thread::sleep_for(500ms);
                    again = shoot("again.xwd");
                }
                for (int i = 0; i < 6; ++i) {
                    xdo("key Down");
                    std::this_thread::sleep_for(150ms);
                }
                xdo("key Return");
                quit_sent = true;
                // A program that does not quit within a minute is stopped, and fails on its status.
                for (int i = 0; i < 600 && !ended; ++i) std::this_thread::sleep_for(100ms);
                if (!ended) std::system(("kill -9 " + pid).c_str());
            });
        }
    }
    ended = true;
    if (keys.joinable()) keys.join();
    const int status = ::pclose(pipe);
    const std::string errors = files::read_file(err).value_or("");

    ASSERT_TRUE(focused) << "the program's window never took the focus";
    ASSERT_TRUE(quit_sent);
    ASSERT_TRUE(WIFEXITED(status)) << out << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << errors;
    // The session's closing line is written before the program ends.
    EXPECT_NE(out.find("m4_watch tick="), std::string::npos) << out;

    // The sheet is centred in the 960 x 540 window: 360 wide from x = 300. Its fill beside the
    // rows is the Day or the Night surface; once hidden the world shows there.
    ASSERT_TRUE(open_shot && closed_shot);
    const std::optional<Picture> open = read_xwd(*open_shot);
    const std::optional<Picture> closed = read_xwd(*closed_shot);
    ASSERT_TRUE(open && closed);
    ASSERT_EQ(open->width, 960u);
    const auto fill = open->at(306, 270);
    EXPECT_TRUE(near(fill, kNight, 6) || near(fill, kDay, 6)) << int{fill[0]} << "," << int{fill[1]} << "," << int{fill[2]};
    const auto world = closed->at(306, 270);
    EXPECT_FALSE(near(world, fill, 2)) << int{world[0]} << "," << int{world[1]} << "," << int{world[2]};
}

}  // namespace
}  // namespace qm::desktop
