// test-labels: play world_map gpu verification
// test-lock: display
// The world map as a player opens it: the offline walk on the build's sample in a window, M
// typed once the walk shows, the map screen centred on the character over the night overview,
// zoomed in and out, walked under, and closed with Escape.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/map/model.hpp"
#include "qm_client/map/view.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::Picture;
using desktop_testing::read_xwd;

using desktop_testing::quoted;

using desktop_testing::first_line_of;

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

using desktop_testing::near;

// Steps of the keys: 0 the arrival, 1 the map open, 2 after = and -, 3 walking under the map,
// 4 the map closed.
TEST(MapWindow, MOpensTheMapOnThePlayerWalkingGoesOnUnderItAndEscapeBringsTheWorldBack) {
    const qm::testing::TempFolder home;
    const std::filesystem::path err = home.path() / "err.txt";
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home.path(), QM_SAMPLE_DIR,
        "--width 1280 --height 720 --exit-after-frames 100000 --measurement-timeout-seconds 900", err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string pid;
    std::atomic<int> step{0};
    std::mutex reports_lock;
    std::vector<Report> reports;
    std::thread keys;
    std::string out;
    std::atomic<bool> focused{false};
    std::atomic<int> ticks{0};
    std::array<bool, 3> shots{};
    const std::array<std::filesystem::path, 3> shot_paths{home.path() / "open.xwd", home.path() / "zoomed.xwd",
                                                          home.path() / "closed.xwd"};
    const auto window = [&pid] { return first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1"); };
    const auto xdo = [](const std::string& what) { return std::system(("xdotool " + what).c_str()) == 0; };
    const auto take = [&](std::size_t i) {
        shots[i] = std::system(("xwd -silent -id " + window() + " > " + quoted(shot_paths[i])).c_str()) == 0;
    };
    // Software frames come slowly on a busy machine: a picture is taken again until the
    // marker's place shows what is asked (two minutes at most).
    const map::ScreenPalette& pal = map::screen_palette(false);
    const std::array<std::uint8_t, 3> ink{static_cast<std::uint8_t>(std::lround(pal.ink[0] * 255)),
                                          static_cast<std::uint8_t>(std::lround(pal.ink[1] * 255)),
                                          static_cast<std::uint8_t>(std::lround(pal.ink[2] * 255))};
    const auto take_until = [&](std::size_t i, bool marker) {
        desktop_testing::wait_until([&] {
            take(i);
            const auto bytes = files::read_file(shot_paths[i]);
            if (!bytes) return false;
            const auto picture = read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
            return picture && picture->width == 1280 && picture->height == 720 &&
                   near(picture->at(640, 374), ink, 6) == marker;
        });
    };
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        out += text;
        if (text.starts_with("walk tick=")) {
            ++ticks;
            if (auto report = position_of(text, step.load())) {
                const std::lock_guard hold(reports_lock);
                reports.push_back(*report);
            }
        }
        if (!keys.joinable() && text.starts_with("walk tick=")) {
            keys = std::thread([&] {
                // Keys go to the focused window, which is the program's once asked.
                const std::string id = window();
                focused = desktop_testing::focus_window(id);
                // Space skips the arrival, or jumps once a slow first frame has outlasted it
                // (Escape would open the menu then); the skip holds input back until a world
                // frame has ended.
                xdo("key space");
                desktop_testing::frame_past(ticks);
                step = 1;
                xdo("key m");
                take_until(0, true);
                xdo("key equal");
                desktop_testing::frame_past(ticks);
                xdo("key minus");
                desktop_testing::frame_past(ticks);
                step = 2;
                take_until(1, true);
                // W walks under the map, held until the walk has gone a metre (two minutes at
                // most): on a busy machine a software frame takes seconds, and the walk reads
                // the held key once a frame.
                std::optional<Report> from;
                {
                    const std::lock_guard hold(reports_lock);
                    if (!reports.empty()) from = reports.back();
                }
                step = 3;
                xdo("keydown w");
                const auto gone = [&] {
                    const std::lock_guard hold(reports_lock);
                    return from && !reports.empty() && reports.back().step == 3 &&
                           std::hypot(reports.back().x - from->x, reports.back().z - from->z) > 1.0;
                };
                desktop_testing::wait_until(gone);
                xdo("keyup w");
                step = 4;
                xdo("key Escape");
                take_until(2, false);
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

    // Where the character stood when M was typed, and how far it went while W was held.
    std::optional<Report> at_open;
    std::optional<Report> before_walk;
    std::optional<Report> after_walk;
    for (const Report& r : reports) {
        if (r.step == 0) at_open = r;
        if (r.step < 3) before_walk = r;
        if (r.step == 3 || r.step == 4) after_walk = r;
    }
    ASSERT_TRUE(at_open && before_walk && after_walk) << out << errors;
    EXPECT_GT(std::hypot(after_walk->x - before_walk->x, after_walk->z - before_walk->z), 1.0) << out;

    std::array<std::optional<Picture>, 3> pictures;
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(shots[i]) << "no window picture " << i;
        const auto bytes = files::read_file(shot_paths[i]);
        ASSERT_TRUE(bytes.has_value());
        pictures[i] = read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        ASSERT_TRUE(pictures[i].has_value()) << "not a true-colour window dump " << i;
        ASSERT_EQ(pictures[i]->width, 1280u);
        ASSERT_EQ(pictures[i]->height, 720u);
    }

    // The marker's disc in the night ink 14 px under the centre, before and after the zoom.
    EXPECT_TRUE(near(pictures[0]->at(640, 374), ink, 6));
    EXPECT_TRUE(near(pictures[1]->at(640, 374), ink, 6));
    // The world is back once the map is closed: sky along the top, no marker.
    EXPECT_FALSE(near(pictures[2]->at(640, 374), ink, 6));
    std::array<double, 3> top{};
    for (std::uint32_t x = 0; x < 1280; ++x) {
        for (std::size_t c = 0; c < 3; ++c) top[c] += pictures[2]->at(static_cast<float>(x), 2)[c];
    }
    EXPECT_GT(top[2], top[0]) << "the top row is not sky blue";

    // Night land and shore of the sample's overview where the open map shows them, at Near
    // around the character; the chrome's corners and the marker are left out.
    const std::optional<map::OverviewPicture> overview = map::scan_overview_folder(QM_SAMPLE_DIR, map::palette_for(false));
    ASSERT_TRUE(overview.has_value());
    const map::MapPalette& night = map::palette_for(false);
    std::array<int, 2> found{};
    std::array<int, 2> matched{};
    for (std::uint32_t r = 0; r < overview->height; r += 2) {
        for (std::uint32_t c = 0; c < overview->width; c += 2) {
            const std::uint8_t* t = &overview->rgba[4 * (std::size_t{r} * overview->width + c)];
            const std::array<std::uint8_t, 3> rgb{t[0], t[1], t[2]};
            const bool land = rgb == night[0] || rgb == night[2];
            const bool shore = rgb == night[3];
            if (!land && !shore) continue;
            const double x = overview->origin_x + (c + 0.5) * overview->metres_per_texel;
            const double z = overview->origin_z - (r + 0.5) * overview->metres_per_texel;
            const double sx = 640 + (x - at_open->x) * 0.75;
            const double sy = 360 - (z - at_open->z) * 0.75;
            // Clear of the marker, the title card, the buttons and the hint bar.
            const bool chrome = sy < 130 || sy > 600 || sx < 20 || sx > 1260 || (sx > 1080 && sy > 540);
            if (std::hypot(sx - 640, sy - 360) < 40 || chrome) continue;
            ++found[shore ? 1 : 0];
            if (near(pictures[0]->at(static_cast<float>(sx), static_cast<float>(sy)), rgb, 10)) ++matched[shore ? 1 : 0];
        }
    }
    ASSERT_GT(found[0], 0);
    ASSERT_GT(found[1], 0);
    // A texel's edge may blend into its neighbour; most points show their own colour.
    EXPECT_GE(matched[0] * 10, found[0] * 8) << matched[0] << " of " << found[0];
    EXPECT_GE(matched[1] * 10, found[1] * 6) << matched[1] << " of " << found[1];
}

}  // namespace
}  // namespace qm::desktop
