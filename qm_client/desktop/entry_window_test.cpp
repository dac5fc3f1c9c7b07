// test-labels: play walk_entry gpu verification
// test-lock: display
// The arrival as a player sees it: the offline walk on the build's sample in a small window,
// the skip prompt over the descent from the planet, the follow camera once it is over and the
// report of the first twelve seconds; a key that skips all of it; and the reduced-motion
// arrival, which shows no prompt. The day theme gives the prompt a light box. The loading
// screen's day picture is as light all over, and it lies over the first world frame, fading
// out after it; on a slow driver that frame stays in the window for seconds. So the prompt is
// told by its box: the fill within it and none just beside it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/walk/frame/entry.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::first_line_of;
using desktop_testing::Picture;
using desktop_testing::quoted;
using desktop_testing::read_xwd;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;

// Something the test does a while after the program reported its first world frame.
struct Step {
    std::chrono::milliseconds at;
    std::string key;   // pressed, when given
    std::string shot;  // the window's picture under this name, when given
    // And not before the program has written this many "walk tick" lines. A world frame writes
    // one at most every two seconds, so the second comes from a frame drawn two seconds or
    // more into the world, however slow the frames are.
    int ticks = 0;
};

struct Plan {
    bool reduced_motion = false;
    std::vector<Step> steps;
    // The run goes on until its report of the first seconds is out, else until a world frame
    // has been reported this long after the first.
    bool until_report = false;
    std::chrono::seconds hold{0};
};

struct Arrival {
    int status = -1;
    std::string out;
    std::string err;
    bool first_frame = false;
    bool focused = false;
    std::map<std::string, Picture> shots;
};

Arrival run_arrival(const std::filesystem::path& home, const Plan& plan) {
    Arrival run;
    const std::filesystem::path err = home / "err.txt";
    const std::filesystem::path settings = home / "settings.json";
    if (!files::write_file(settings, R"({"theme":"day"})").has_value()) return run;
    const std::string command =
        std::string(plan.reduced_motion ? "export QUILLMOOR_REDUCE_MOTION=1; " : "unset QUILLMOOR_REDUCE_MOTION; ") +
        desktop_testing::offline_window_command(
            QUILLMOOR_EXE, home, QM_SAMPLE_DIR,
            "--width 640 --height 480 --settings " + quoted(settings) +
                " --exit-after-frames 100000 --measurement-timeout-seconds 90",
            err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::string pid;
    std::atomic<bool> ended{false};
    std::atomic<bool> report_seen{false};
    std::atomic<int> ticks{0};
    std::thread driver;
    const auto drive = [&](std::chrono::steady_clock::time_point first) {
        const std::string window = first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1");
        // Keys go to the focused window (there is no window manager to give it the focus).
        if (std::any_of(plan.steps.begin(), plan.steps.end(), [](const Step& s) { return !s.key.empty(); })) {
            run.focused = desktop_testing::focus_window(window);
        }
        for (const Step& step : plan.steps) {
            std::this_thread::sleep_until(first + step.at);
            if (step.ticks > 0) {
                while (ticks < step.ticks && !ended && std::chrono::steady_clock::now() < first + 45s) {
                    std::this_thread::sleep_for(100ms);
                }
                // The frame that wrote the line is on its way to the window.
                std::this_thread::sleep_for(300ms);
            }
            if (ended) return;
            if (!step.key.empty()) {
                (void)std::system(("xdotool windowfocus --sync " + window + " key " + step.key).c_str());
            }
            if (!step.shot.empty()) {
                const std::filesystem::path to = home / (step.shot + ".xwd");
                if (std::system(("xwd -silent -id " + window + " > " + quoted(to)).c_str()) != 0) continue;
                const auto bytes = files::read_file(to);
                if (!bytes) continue;
                if (auto picture = read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()))) {
                    run.shots.emplace(step.shot, std::move(*picture));
                }
            }
        }
        const auto deadline = first + 45s;
        if (plan.until_report) {
            while (!report_seen && !ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
            // The report is written at once; its lines come together.
            std::this_thread::sleep_for(500ms);
        } else {
            std::this_thread::sleep_until(first + plan.hold);
            const int before = ticks;
            while (ticks == before && !ended && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(100ms);
            }
        }
        if (ended) return;
        (void)std::system(("kill " + pid).c_str());
        for (int i = 0; i < 100 && !ended; ++i) std::this_thread::sleep_for(100ms);
        if (!ended) (void)std::system(("kill -9 " + pid).c_str());
    };
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        run.out += text;
        if (text.starts_with("walk tick=")) ++ticks;
        if (text.starts_with("entry_zoom_second ")) report_seen = true;
        if (!driver.joinable() && text.starts_with("m3b_visible_frame frame=1 ")) {
            run.first_frame = true;
            driver = std::thread(drive, std::chrono::steady_clock::now());
        }
    }
    ended = true;
    if (driver.joinable()) driver.join();
    run.status = ::pclose(pipe);
    run.err = files::read_file(err).value_or("");
    return run;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One arrival on the sample's centre tile, and its ground ready after it.
void expect_one_arrival(const std::string& err) {
    EXPECT_EQ(count_of(err, "entry_ground accepted "), 1u) << err;
    const std::size_t accepted = err.find("entry_ground accepted tile=TileKey { x: 0, z: 0 } ");
    ASSERT_NE(accepted, std::string::npos) << err;
    EXPECT_EQ(count_of(err, "entry_ground ready="), 1u) << err;
    const std::size_t ready = err.find("entry_ground ready=true ");
    ASSERT_NE(ready, std::string::npos) << err;
    EXPECT_GT(ready, accepted) << err;
}

// Where the prompt's box lies in the window: at the bottom of the whole window over the entry
// backdrop, at the bottom of the HUD's safe area over the world.
std::vector<front::Rect> prompt_places() {
    std::vector<front::Rect> places;
    const hud_layout::SafeArea hud = hud_layout::safe_area(hud_layout::HudMetrics{});
    const std::array<float, 4> none{};
    const std::array<float, 4> under_hud{hud.top, hud.right, hud.bottom, hud.left};
    for (const auto& insets : {none, under_hud}) {
        front::FrontFrame frame;
        frame.viewport = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        frame.safe_insets = insets;
        walk::entry_skip_prompt(frame, nullptr, {1.0f, true}, hud_layout::HudMetrics{}, 3.0, false);
        if (!frame.surfaces.empty()) places.push_back(frame.surfaces.front().rect);
    }
    return places;
}

// The share of the pixels in the rows of the prompt box's top and bottom padding, between
// `from` and `to`, that show the day prompt's fill.
double fill_share(const Picture& p, const front::Rect& r, float from, float to) {
    constexpr std::array<std::uint8_t, 3> kFill{243, 241, 230};
    std::size_t matching = 0, all = 0;
    for (const float top : {r[1] + 2, r[1] + r[3] - 6}) {
        for (float y = top; y < top + 4; ++y) {
            for (float x = from; x < to; ++x) {
                if (x < 0 || y < 0 || x >= static_cast<float>(p.width) || y >= static_cast<float>(p.height)) continue;
                ++all;
                if (desktop_testing::near(p.at(x, y), kFill, 16)) ++matching;
            }
        }
    }
    return all > 0 ? static_cast<double>(matching) / static_cast<double>(all) : 0.0;
}

// How plainly the prompt's box shows, at the likelier of its places: the share of its padding
// in the prompt's fill, less the share of the same rows just beyond its left and right edges
// in it. A light picture all round reads as no prompt.
double prompt_box_share(const Picture& p) {
    double best = 0.0;
    for (const front::Rect& r : prompt_places()) {
        const double inside = fill_share(p, r, r[0] + 6, r[0] + r[2] - 6);
        const double beside = (fill_share(p, r, r[0] - 12, r[0] - 4) + fill_share(p, r, r[0] + r[2] + 4, r[0] + r[2] + 12)) / 2.0;
        best = std::max(best, inside - beside);
    }
    return best;
}

using desktop_testing::row_mean;

// The report's seconds and their parts, in the order written.
std::vector<std::pair<int, std::string>> report_of(const std::string& out) {
    std::vector<std::pair<int, std::string>> seconds;
    for (std::size_t at = out.find("entry_zoom_second "); at != std::string::npos;
         at = out.find("entry_zoom_second ", at + 1)) {
        int second = -1;
        std::array<char, 16> part{};
        if (std::sscanf(out.c_str() + at, "entry_zoom_second second=%d part=%15s", &second, part.data()) == 2) {
            seconds.emplace_back(second, part.data());
        }
    }
    return seconds;
}

TEST(EntryWindow, ThePromptShowsOverTheDescentThenTheFollowCameraAndTheFirstSecondsAreReported) {
    const qm::testing::TempFolder home;
    Plan plan;
    // The first picture comes from a frame begun two seconds or more into the world, past the
    // loading picture's fade and within the prompt's seven seconds however fast or slow the
    // frames: the second tick line's. The later one from a frame begun eight seconds or more
    // in, past the descent: the fifth tick line's.
    plan.steps = {{0ms, "", "three", 2}, {9s, "", "nine", 5}};
    plan.until_report = true;
    const Arrival run = run_arrival(home.path(), plan);
    ASSERT_TRUE(run.first_frame) << run.out << run.err;
    expect_one_arrival(run.err);

    // Twelve seconds on, a line a second: the eight of the descent, then the play. A second in
    // which no frame began has no line, and a sanitized software frame can take more than one.
    const auto report = report_of(run.out);
    ASSERT_FALSE(report.empty()) << run.out;
    EXPECT_LT(report.front().first, 8) << run.out;
    EXPECT_GE(report.back().first, 8) << run.out;
    EXPECT_LE(report.back().first, 11) << run.out;
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(report[i].first, report[i - 1].first) << run.out;
        }
        EXPECT_EQ(report[i].second, report[i].first < 8 ? "zoom" : "play") << run.out;
    }
    RecordProperty("report_seconds", std::to_string(report.size()));

    ASSERT_TRUE(run.shots.contains("three") && run.shots.contains("nine")) << "no window pictures";
    const Picture& three = run.shots.at("three");
    const Picture& nine = run.shots.at("nine");
    ASSERT_EQ(three.width, kWidth);
    ASSERT_EQ(nine.width, kWidth);
    EXPECT_GT(prompt_box_share(three), 0.8) << "no prompt at the bottom centre 2 s on";
    // The prompt gone, and the world under the follow camera: sky over the ground.
    EXPECT_LT(prompt_box_share(nine), 0.5) << "the prompt still shows 9 s on";
    const auto top = row_mean(nine, 2);
    const auto bottom = row_mean(nine, nine.height - 3);
    double apart = 0.0;
    for (int c = 0; c < 3; ++c) apart += std::abs(top[c] - bottom[c]);
    EXPECT_GT(apart, 24.0) << "no sky over ground";
    EXPECT_GT(top[2], top[0]) << "the top row is not sky blue";
}

TEST(EntryWindow, AKeyAtOneSecondSkipsTheDescentAndItsReport) {
    const qm::testing::TempFolder home;
    Plan plan;
    // The picture after the key comes from a frame surely drawn after it, however slow the
    // frames: the third tick line's, four seconds or more into the world.
    plan.steps = {{1s, "space", ""}, {3s, "", "after", 3}};
    // Past the twelve seconds the report would have taken.
    plan.hold = 13s;
    const Arrival run = run_arrival(home.path(), plan);
    ASSERT_TRUE(run.first_frame) << run.out << run.err;
    ASSERT_TRUE(run.focused) << "the program's window never took the focus";
    expect_one_arrival(run.err);
    EXPECT_EQ(run.out.find("entry_zoom_second"), std::string::npos) << run.out;
    ASSERT_TRUE(run.shots.contains("after")) << "no window picture";
    EXPECT_LT(prompt_box_share(run.shots.at("after")), 0.5) << "the prompt still shows after the key";
}

TEST(EntryWindow, WithReducedMotionNoPromptShows) {
    const qm::testing::TempFolder home;
    Plan plan;
    plan.reduced_motion = true;
    // Within the descent's seven seconds of prompt, and once more at a frame surely past the
    // first, as slow as the frames may come.
    plan.steps = {{300ms, "", "a"}, {1500ms, "", "b"}, {3s, "", "c"}, {3s, "", "later", 2}};
    const Arrival run = run_arrival(home.path(), plan);
    ASSERT_TRUE(run.first_frame) << run.out << run.err;
    expect_one_arrival(run.err);
    for (const char* name : {"a", "b", "c", "later"}) {
        ASSERT_TRUE(run.shots.contains(name)) << "no window picture " << name;
        EXPECT_LT(prompt_box_share(run.shots.at(name)), 0.5) << "a prompt in picture " << name;
    }
    // The later picture is of the world, not of the loading screen: sky at the top.
    const auto top = row_mean(run.shots.at("later"), 2);
    EXPECT_GT(top[2], top[0]) << "the later picture shows no sky";
}

// Pixels of `r` that pass `lit`.
template <typename Lit>
int pixels_in(const Picture& p, const front::Rect& r, Lit lit) {
    int count = 0;
    for (float y = std::max(r[1], 0.0f); y < std::min(r[1] + r[3], static_cast<float>(p.height)); ++y) {
        for (float x = std::max(r[0], 0.0f); x < std::min(r[0] + r[2], static_cast<float>(p.width)); ++x) {
            if (lit(p.at(x, y))) ++count;
        }
    }
    return count;
}

// The HUD's labels are near white; the sky's lines are dimmer.
int ink_in(const Picture& p, const front::Rect& r) {
    return pixels_in(p, r, [](const std::array<std::uint8_t, 3>& c) { return c[0] + c[1] + c[2] > 480; });
}
int drawn_in(const Picture& p, const front::Rect& r) {
    return pixels_in(p, r, [](const std::array<std::uint8_t, 3>& c) { return c[0] + c[1] + c[2] > 60; });
}

// The ground under the start never comes: the sample without the tile the character arrives
// on, whose neighbours load as the continent. The backdrop stays up with the HUD over it, the
// late line is written once, and closing the window ends the program as usual.
TEST(EntryWindow, AGroundThatNeverComesKeepsTheBackdropAndItsHudUp) {
    const qm::testing::TempFolder home;
    const std::filesystem::path packs = home.path() / "packs";
    std::error_code error;
    std::filesystem::copy(QM_SAMPLE_DIR, packs, std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    for (const char* name : {"client_0_0.bin", "tile_0_0.bin"}) {
        ASSERT_TRUE(std::filesystem::remove(packs / name, error)) << name << ": " << error.message();
    }
    const auto manifest = packgen::write_folder_manifest(packs);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();

    const std::filesystem::path err = home.path() / "err.txt";
    const std::string command = "export QUILLMOOR_REDUCE_MOTION=1; " +
                                desktop_testing::offline_window_command(QUILLMOOR_EXE, home.path(), packs,
                                                                        "--width 640 --height 480", err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> line{};
    ASSERT_NE(std::fgets(line.data(), line.size(), pipe), nullptr);
    const std::string pid = std::string(line.data()).substr(0, std::string(line.data()).find('\n'));

    // The action bar as the HUD lays it out in this window.
    hud_layout::HudMetrics metrics;
    metrics.size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    const std::optional<ui::Rect> laid = hud_layout::hud_frame(metrics).bar;
    ASSERT_TRUE(laid.has_value());
    const front::Rect bar{laid->x, laid->y, laid->width, laid->height};
    // Between the HUD's top row and the bar only the sky is drawn.
    const front::Rect sky{0.0f, 140.0f, static_cast<float>(kWidth), bar[1] - 150.0f};

    // Once the late line is out, pictures until one shows the bar's ink over the sky.
    std::optional<Picture> shot;
    std::string written;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        written = files::read_file(err).value_or("");
        if (written.find("entry_ground late=true") == std::string::npos) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        const std::string window = first_line_of("xdotool search --onlyvisible --pid " + pid + " | head -n 1");
        const std::filesystem::path to = home.path() / "backdrop.xwd";
        if (!window.empty() && std::system(("xwd -silent -id " + window + " > " + quoted(to)).c_str()) == 0) {
            if (const auto bytes = files::read_file(to)) {
                auto picture = read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
                if (picture && picture->width == kWidth && ink_in(*picture, bar) > 30) {
                    shot = std::move(picture);
                    break;
                }
            }
        }
        std::this_thread::sleep_for(200ms);
    }
    // Closing the window.
    (void)std::system(("kill -TERM " + pid).c_str());
    std::string out;
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) out += line.data();
    const int status = ::pclose(pipe);
    written = files::read_file(err).value_or("");

    ASSERT_TRUE(shot.has_value()) << "no picture with the action bar over the sky at " << bar[0] << "," << bar[1]
                                   << " " << bar[2] << "x" << bar[3] << "\n" << written;
    EXPECT_GT(drawn_in(*shot, sky), 200) << "no sky between the HUD's rows";
    EXPECT_EQ(count_of(written, "entry_ground accepted "), 1u) << written;
    EXPECT_EQ(count_of(written, "entry_ground late=true "), 1u) << written;
    EXPECT_EQ(written.find("entry_ground ready="), std::string::npos) << written;
    EXPECT_EQ(written.find("did not load"), std::string::npos) << written;
    ASSERT_TRUE(WIFEXITED(status)) << written;
    EXPECT_EQ(WEXITSTATUS(status), 0) << written << out;
}

}  // namespace
}  // namespace qm::desktop
