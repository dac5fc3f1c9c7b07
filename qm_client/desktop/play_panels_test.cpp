// test-labels: play gpu every_control verification
// test-lock: display
// The bags as a new player meets them: the offline walk on the build's sample in a window, B
// and Escape, then the HUD's Bags button and a click on the bags' Close. The program names each
// change of the open panel in a "walk_panel" line; where the button and the row lie comes from
// the HUD's and the panel's own layout for the window.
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
#include <variant>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::first_line_of;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

ui::Point centre(const ui::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// The play state of a character in the world, laid out for a window of the test's size.
play::Play laid_out() {
    play::Play p = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
    p.snapshot.character = Character{};
    p.panel_open = 0;
    play::note_window(p, kWidth, kHeight, 1.0);
    play::note_surface(p, kWidth, kHeight, 1.0f);
    p.layout_size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    return p;
}

// The centre of the HUD's Bags button, as the program lays it out.
std::optional<ui::Point> bags_button() {
    play::Play p = laid_out();
    world_hud::refresh(p, 0.0, SkyState{}, false, {}, {}, world_hud::HudClock::now());
    if (!world_hud::compose(p, p.layout_size, 1.0f)) return std::nullopt;
    if (!p.hud.kept_frame->rail_bags) return std::nullopt;
    return centre(*p.hud.kept_frame->rail_bags);
}

// The centre of the open bags' Close row.
std::optional<ui::Point> close_row() {
    play::Play p = laid_out();
    p.open_play_panel();
    for (const auto& [row, rect] : p.panel_frame(p.layout_size, 1.0f)) {
        if (std::holds_alternative<play::row::Close>(p.rows[row].action)) return centre(rect);
    }
    return std::nullopt;
}

TEST(PlayPanels, BAndTheBagsButtonOpenTheBagsEscapeAndCloseCloseThem) {
    const std::optional<ui::Point> bags = bags_button();
    ASSERT_TRUE(bags.has_value());
    const std::optional<ui::Point> close = close_row();
    ASSERT_TRUE(close.has_value());
    const qm::testing::TempFolder home;
    const std::filesystem::path err = home.path() / "err.txt";
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home.path(), QM_SAMPLE_DIR,
        "--width 1280 --height 720 --exit-after-frames 100000 --measurement-timeout-seconds 900", err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string pid;
    std::thread keys;
    std::string out;
    std::atomic<bool> focused{false};
    std::vector<std::string> panels;
    std::atomic<std::size_t> seen{0};
    std::atomic<int> ticks{0};
    const auto xdo = [](const std::string& what) { return std::system(("xdotool " + what).c_str()) == 0; };
    const auto move_to = [&](ui::Point p) {
        xdo("mousemove " + std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y)));
    };
    // Waits (up to a minute: software frames are slow on a busy machine) for the next
    // "walk_panel" line after the `n`-th.
    const auto panel_after = [&](std::size_t n) {
        for (int i = 0; i < 600 && seen <= n; ++i) std::this_thread::sleep_for(100ms);
    };
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        out += text;
        if (text.starts_with("walk_panel kind=")) {
            panels.push_back(text.substr(16, text.find('\n') - 16));
            seen = panels.size();
        }
        if (text.starts_with("walk tick=")) ++ticks;
        if (!keys.joinable() && ticks > 0) {
            keys = std::thread([&] {
                focused = desktop_testing::focus_window(
                    first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1"));
                // Space skips the arrival, or jumps once a slow first frame has outlasted it
                // (Escape would open the menu then); the skip holds input back until a world
                // frame has ended: B sent sooner would be read with it, and held back too.
                xdo("key space");
                desktop_testing::frame_past(ticks);
                std::size_t n = seen;
                xdo("key b");
                panel_after(n);
                n = seen;
                xdo("key Escape");
                panel_after(n);
                n = seen;
                move_to(*bags);
                std::this_thread::sleep_for(300ms);
                xdo("click 1");
                panel_after(n);
                // The bags cover the world and the minimap the last world frame showed.
                n = seen;
                move_to(*close);
                std::this_thread::sleep_for(300ms);
                xdo("click 1");
                panel_after(n);
                // SDL turns the terminate signal into a quit, which ends the run in order.
                std::system(("kill -TERM " + pid).c_str());
            });
        }
    }
    if (keys.joinable()) keys.join();
    const int status = ::pclose(pipe);
    const std::string errors = files::read_file(err).value_or("");
    ASSERT_TRUE(focused) << "the program's window never took the focus";
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    // The lines from the first key on: the walk may start with a panel of its own.
    const auto first_items = std::ranges::find(panels, "items");
    ASSERT_NE(first_items, panels.end()) << out;
    EXPECT_EQ(std::vector<std::string>(first_items, panels.end()),
              (std::vector<std::string>{"items", "none", "items", "none"}))
        << out;
}

}  // namespace
}  // namespace qm::desktop
