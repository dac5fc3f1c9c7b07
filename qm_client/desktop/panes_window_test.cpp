// test-labels: play panes gpu verification
// test-lock: display
// The controls page as a player reaches it: the offline walk on the build's sample in a window,
// Escape for the in-world menu, its Controls entry, a click on the Invert switch and the wheel
// over the page's list. Where the page's rows lie comes from the page's own layout for the
// window, as the program lays it out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_proto/settings/settings.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::Picture;
using desktop_testing::read_xwd;
using controls::ControlsCommand;

constexpr float kWidth = 1280;
constexpr float kHeight = 720;
constexpr float kLine = 48;  // the page's wheel step

using desktop_testing::quoted;

using desktop_testing::first_line_of;

using desktop_testing::near;

std::array<std::uint8_t, 3> bytes_of(const front::Colour& c) {
    return {static_cast<std::uint8_t>(std::lround(c[0] * 255)), static_cast<std::uint8_t>(std::lround(c[1] * 255)),
            static_cast<std::uint8_t>(std::lround(c[2] * 255))};
}

// Whether any pixel of the rectangle is within `tolerance` of `rgb`.
bool any_near(const Picture& p, pane::Rect r, const std::array<std::uint8_t, 3>& rgb, int tolerance) {
    for (float y = r[1]; y < r[1] + r[3]; ++y) {
        for (float x = r[0]; x < r[0] + r[2]; ++x) {
            if (near(p.at(x, y), rgb, tolerance)) return true;
        }
    }
    return false;
}

// The share of the band of `before` that `after` shows `shift` px higher.
double shifted_share(const Picture& before, const Picture& after, pane::Rect band, float shift) {
    int same = 0;
    int all = 0;
    for (float y = band[1]; y < band[1] + band[3]; ++y) {
        for (float x = band[0]; x < band[0] + band[2]; ++x) {
            ++all;
            if (near(before.at(x, y), after.at(x, y - shift), 6)) ++same;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(same) / all;
}

// The page as the offline walk opens it on a 1280 x 720 desktop window at scale 1, and its
// main pane's layout.
struct PageLayout {
    controls::ControlsPage page;
    pane::PaneLayout<ControlsCommand> main;
};

PageLayout page_layout() {
    const settings::Settings s;
    const settings::BindingList walk_rows = bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableStop);
    PageLayout out{controls::open_page({controls::DeviceKind::keyboard_mouse, controls::DeviceKind::controller},
                                       controls::DeviceKind::keyboard_mouse, walk_rows, walk_rows,
                                       controls::CameraValues{s.camera_sensitivity, s.gamepad_deadzone, s.invert_y}),
                   {}};
    front::FrontFrame frame;
    frame.viewport = {kWidth, kHeight};
    const pane::PaneContext context{.window = {kWidth, kHeight}, .area = {0, 0, kWidth, kHeight}};
    controls::build_pane(out.page, frame, context);
    if (out.page.host.panes[controls::kMainPane]) out.main = out.page.host.panes[controls::kMainPane]->layout;
    return out;
}

TEST(PanesWindow, TheMenusControlsShowsThePageItsInvertSwitchTurnsOnAndTheWheelMovesItsList) {
    const PageLayout layout = page_layout();
    const pane::PaneLayout<ControlsCommand>& main = layout.main;
    const auto invert = std::ranges::find(main.rows, ControlsCommand::of(ControlsCommand::Kind::Invert),
                                          [](const auto& box) { return box.item.value_or(ControlsCommand{}); });
    ASSERT_NE(invert, main.rows.end());
    ASSERT_EQ(invert->parts.size(), 2u);
    const pane::Rect on = invert->parts[1];
    const float middle = invert->parts[0][1] + invert->parts[0][3] / 2;
    // On, the knob sits at the track's right end; its left end shows the accent.
    const pane::Rect track_left{on[0] + on[2] - 40, middle - 2, 3, 4};
    // A heading far enough down the list to be seen three lines higher.
    const auto heading = std::ranges::find_if(main.rows, [&](const auto& box) {
        return !box.item && box.rect[1] > main.viewport[1] + 3 * kLine + 8 &&
               box.rect[1] + box.rect[3] < main.viewport[1] + main.viewport[3] - 8;
    });
    ASSERT_NE(heading, main.rows.end());
    const pane::Palette& night = pane::palette(false);
    const std::array<std::uint8_t, 3> fill = bytes_of(night.pane_fill);
    const std::array<std::uint8_t, 3> accent = bytes_of(night.accent);
    EXPECT_EQ(fill, (std::array<std::uint8_t, 3>{35, 46, 40}));
    EXPECT_EQ(accent, (std::array<std::uint8_t, 3>{141, 203, 185}));

    const qm::testing::TempFolder home;
    // The night theme the colours are checked in, whatever the desktop or the clock says.
    std::filesystem::create_directories(home.path() / "Quillmoor");
    std::ofstream(home.path() / "Quillmoor" / "front-settings.json") << R"({"theme":"night"})";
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
    std::atomic<int> ticks{0};
    std::array<std::optional<Picture>, 3> shots;  // the page, the switch on, after the wheel
    const auto window = [&pid] { return first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1"); };
    const auto xdo = [](const std::string& what) { return std::system(("xdotool " + what).c_str()) == 0; };
    const auto shoot = [&](std::size_t i) {
        const std::filesystem::path path = home.path() / ("shot" + std::to_string(i) + ".xwd");
        if (std::system(("xwd -silent -id " + window() + " > " + quoted(path)).c_str()) != 0) return;
        const auto bytes = files::read_file(path);
        if (!bytes) return;
        auto picture = read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        if (picture && picture->width == 1280 && picture->height == 720) shots[i] = std::move(picture);
    };
    // Software frames come slowly on a busy machine: a picture is taken again until it shows
    // what is asked (two minutes at most).
    const auto shoot_until = [&](std::size_t i, const std::function<bool(const Picture&)>& shows) {
        desktop_testing::wait_until([&] {
            shoot(i);
            return shots[i] && shows(*shots[i]);
        });
    };
    // Each key or click in a world frame of its own, read before the next is sent.
    const auto xdo_frame = [&](const std::string& what) {
        xdo(what);
        desktop_testing::frame_past(ticks);
    };
    const pane::Rect pane_edge{main.pane[0] + 2, main.pane[1] + main.pane[3] / 2, 4, 4};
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
                const std::string id = window();
                focused = desktop_testing::focus_window(id);
                // Space skips the arrival, or jumps once a slow first frame has outlasted it
                // (Escape would open the menu then); the skip holds input back until a world
                // frame has ended.
                xdo_frame("key space");
                // The menu, and its fourth entry (Resume, Map, Settings, Controls).
                xdo_frame("key Escape");
                for (int i = 0; i < 3; ++i) xdo_frame("key Down");
                xdo("key Return");
                shoot_until(0, [&](const Picture& p) { return any_near(p, pane_edge, fill, 2); });
                // A click on the switch's right half, its On side.
                xdo("mousemove " + std::to_string(std::lround(on[0] + on[2] * 0.75f)) + " " +
                    std::to_string(std::lround(on[1] + on[3] / 2)));
                desktop_testing::frame_past(ticks);
                xdo("click 1");
                shoot_until(1, [&](const Picture& p) { return any_near(p, track_left, accent, 2); });
                // Three lines of the wheel down the list, the pointer over it.
                for (int i = 0; i < 3; ++i) xdo_frame("click 5");
                shoot_until(2, [&](const Picture& p) {
                    return shots[1] && shifted_share(*shots[1], p, heading->rect, 3 * kLine) > 0.95;
                });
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

    ASSERT_TRUE(shots[0] && shots[1] && shots[2]) << out << errors;
    // The page's pane fill along its edge, the switch's accent once clicked and not before.
    EXPECT_TRUE(any_near(*shots[0], pane_edge, fill, 2));
    EXPECT_FALSE(any_near(*shots[0], track_left, accent, 2));
    EXPECT_TRUE(any_near(*shots[1], track_left, accent, 2));
    // The heading three wheel lines (144 px) higher, and not where it was.
    EXPECT_GT(shifted_share(*shots[1], *shots[2], heading->rect, 3 * kLine), 0.95);
    EXPECT_LT(shifted_share(*shots[1], *shots[2], heading->rect, 0), 0.95);
}

}  // namespace
}  // namespace qm::desktop
