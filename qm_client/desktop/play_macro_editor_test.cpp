// test-labels: play macro_editor gpu
// test-lock: display
// The macro editor as a player reaches it from the keyboard over the offline walk: Escape,
// the menu's Macros, New macro, a typed name with one letter erased, and Save, which without
// an account keeps the macro on this device and says so on the notice card.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::Picture;
using desktop_testing::read_xwd;

using desktop_testing::quoted;

using desktop_testing::first_line_of;

std::array<std::uint8_t, 3> rgb(const front::Colour& c) {
    return {static_cast<std::uint8_t>(std::lround(c[0] * 255)), static_cast<std::uint8_t>(std::lround(c[1] * 255)),
            static_cast<std::uint8_t>(std::lround(c[2] * 255))};
}

using desktop_testing::near;

// Pixels of the notice card's fill, Night or Day.
std::size_t card_pixels(const std::optional<std::vector<std::uint8_t>>& shot) {
    const std::optional<Picture> p = shot ? read_xwd(*shot) : std::nullopt;
    if (!p) return 0;
    const auto night = rgb(pane::palette(false).control_hover);
    const auto day = rgb(pane::palette(true).control_hover);
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < p->height; ++y) {
        for (std::uint32_t x = 0; x < p->width; ++x) {
            const auto c = p->at(x, y);
            if (near(c, night, 2) || near(c, day, 2)) ++n;
        }
    }
    return n;
}

// The menu sheet's surface, Night and Day, at its centre column.
constexpr std::array<std::uint8_t, 3> kSheetNight{0x23, 0x2E, 0x28};
constexpr std::array<std::uint8_t, 3> kSheetDay{0xF4, 0xF1, 0xE5};

TEST(PlayMacroEditor, ANewMacroSavedOfflineIsKeptOnTheDevice) {
    const qm::testing::TempFolder home;
    const std::filesystem::path err = home.path() / "err.txt";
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
    std::atomic<bool> ended{false};
    std::atomic<int> ticks{0};
    std::optional<std::vector<std::uint8_t>> before_shot;
    std::optional<std::vector<std::uint8_t>> saved_shot;
    const auto xdo = [](const std::string& what) { return std::system(("xdotool " + what).c_str()) == 0; };
    const auto shoot = [&](const char* name) -> std::optional<std::vector<std::uint8_t>> {
        const std::filesystem::path to = home.path() / name;
        if (std::system(("xwd -silent -id " + window + " > " + quoted(to)).c_str()) != 0) return std::nullopt;
        auto bytes = files::read_file(to);
        if (!bytes) return std::nullopt;
        return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    };
    // A software frame may take a second or more on a busy machine: each key gets its time.
    const auto pause = [&](std::chrono::milliseconds d) {
        for (auto waited = 0ms; waited < d && !ended; waited += 100ms) std::this_thread::sleep_for(100ms);
    };
    const auto key = [&](const char* name) {
        xdo(std::string("key ") + name);
        pause(3s);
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
                focused = desktop_testing::focus_window(window);
                key("space");  // skips the arrival
                key("Escape");
                pause(2s);
                // Resume, Map, Settings, Controls, Macros.
                for (int i = 0; i < 4; ++i) key("Down");
                key("Return");
                // The List: the scope tabs, then New macro.
                key("Down");
                key("Return");
                xdo("type --delay 60 Openerx");
                pause(2s);
                key("BackSpace");
                // Name, Icon, Add rule, Save.
                for (int i = 0; i < 3; ++i) key("Down");
                before_shot = shoot("before.xwd");
                key("Return");
                for (int i = 0; i < 30 && !ended && card_pixels(saved_shot) < card_pixels(before_shot) + 4000; ++i) {
                    pause(1s);
                    saved_shot = shoot("saved.xwd");
                }
                // Back to the List, and the editor closes.
                key("Escape");
                key("Escape");
                const auto shown = [&] {
                    const auto shot = shoot("menu.xwd");
                    const std::optional<Picture> p = shot ? read_xwd(*shot) : std::nullopt;
                    if (!p || p->width != 960) return false;
                    const auto fill = p->at(306, 270);
                    return near(fill, kSheetNight, 6) || near(fill, kSheetDay, 6);
                };
                if (!shown()) {
                    key("Escape");
                }
                for (int i = 0; i < 8; ++i) key("Down");  // Quit is last
                xdo("key Return");
                quit_sent = true;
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
    // The "Not saved to your account yet" card came up over the macro once Save was pressed.
    ASSERT_TRUE(before_shot && saved_shot);
    EXPECT_GT(card_pixels(saved_shot), card_pixels(before_shot) + 4000)
        << card_pixels(saved_shot) << " against " << card_pixels(before_shot);
}

}  // namespace
}  // namespace qm::desktop
