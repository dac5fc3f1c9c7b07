// test-labels: hud_review gpu verification
// test-lock: display
// The interactive HUD review as a reviewer drives it: its window titled with the options
// shown, the arrow keys stepping the case, Escape ending it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

using desktop_testing::quoted;

using desktop_testing::first_line_of;

TEST(ReviewWindow, TitleFollowsTheKeysAndEscapeEndsIt) {
    const qm::testing::TempFolder home;
    const std::filesystem::path err = home.path() / "err.txt";
    // The shell prints its own process id, and exec then keeps that id for env and the program
    // after it. The first line read from the pipe is therefore the program's id.
    const std::string command = "cd " + quoted(home.path()) + " && echo $$ && exec env LC_ALL=C.UTF-8 " +
                                quoted(QUILLMOOR_EXE) + " --hud-review 2>" + quoted(err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 64> line{};
    ASSERT_NE(std::fgets(line.data(), line.size(), pipe), nullptr);
    // The id is pasted into shell commands below, where the newline from fgets would cut them in
    // two.
    const std::string pid = std::string(line.data()).substr(0, std::string(line.data()).find('\n'));

    // The window's title once it holds `part`; empty when it never does.
    std::string window;
    // Tries up to 1200 times with 100 ms between tries, so it gives up after two minutes at the
    // earliest. The window id is looked up until one is found and then kept for later calls.
    const auto title_with = [&](const std::string& part) {
        for (int attempt = 0; attempt < 1200; ++attempt) {
            if (window.empty()) window = first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1");
            if (!window.empty()) {
                const std::string title = first_line_of("xdotool getwindowname " + window);
                if (title.find(part) != std::string::npos) return title;
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::string();
    };
    // Waits for the beginning only and then compares the whole title, so a wrong ending shows up
    // as a text difference and not as a long wait.
    const std::string first = title_with("HUD review · mac-keyboard");
    EXPECT_EQ(first,
              "HUD review · mac-keyboard · Day · text 1.00 · Keyboard and mouse · chat open · Clear · arrows case, T "
              "theme, +/- text, C chat, I input, W weather");
    // xdotool sends a key to whichever window has the focus when none is named, so the review
    // window needs it before the first key.
    const bool focused = desktop_testing::focus_window(window);
    // Not fatal, like the checks after it: returning here would skip the guard and pclose and
    // could leave the program running.
    EXPECT_TRUE(focused) << "the review window never took the focus";
    std::system("xdotool key Right");
    const std::string second = title_with("mac-gamepad · Night");
    EXPECT_FALSE(second.empty()) << "the title did not follow the Right key";
    std::system("xdotool key Escape");
    // Whatever happened, the program goes.
    std::atomic<bool> ended{false};
    // pclose blocks until the program ends, so a second thread has to do the killing, after 600
    // waits of 100 ms, about a minute. Once `ended` is set it stops within about one wait.
    std::thread guard([&] {
        for (int i = 0; i < 600 && !ended; ++i) std::this_thread::sleep_for(100ms);
        if (!ended) std::system(("kill " + pid + " 2>/dev/null").c_str());
    });
    const int status = ::pclose(pipe);
    ended = true;
    // Destroying a thread that is still joinable calls std::terminate, so the guard is joined
    // before the test can finish.
    guard.join();
    EXPECT_TRUE(WIFEXITED(status)) << "killed: Escape did not end it";
    EXPECT_EQ(WEXITSTATUS(status), 0) << files::read_file(err).value_or("");
}

}  // namespace
}  // namespace qm::desktop
