// test-labels: play gpu service_points verification
// test-lock: display
// The program run as `make play` runs it: the offline walk on the build's sample in a window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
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

using desktop_testing::Picture;
using desktop_testing::read_png;
using desktop_testing::read_xwd;

using desktop_testing::quoted;

using desktop_testing::row_mean;

// How much the top and bottom rows differ: sky over ground.
double sky_over_ground(const Picture& p) {
    const auto top = row_mean(p, 2);
    const auto bottom = row_mean(p, p.height - 3);
    double apart = 0.0;
    for (int c = 0; c < 3; ++c) apart += std::abs(top[c] - bottom[c]);
    return apart;
}

struct Figure {
    double cover = 0.0;  // the share of the square's pixels darker than the ground
    std::uint32_t x = 0, y = 0;
};

// The own character as the follow camera shows it: a solid figure standing out dark against
// the bright ground in the lower middle of the window, below and left of its centre. Finds
// the square of a fifteenth of the window's height there with the most pixels darker than
// three quarters of the ground's median brightness; grass, litter and the shadow are too
// thin to fill one.
Figure darkest_square(const Picture& p) {
    const auto luma = [&p](std::uint32_t x, std::uint32_t y) {
        const auto& c = p.pixels[std::size_t{y} * p.width + x];
        return (2.0 * c[0] + 5.0 * c[1] + c[2]) / 8.0;
    };
    const std::uint32_t x0 = p.width * 3 / 10, x1 = p.width * 7 / 10, y0 = p.height / 2, y1 = p.height * 17 / 20;
    std::vector<double> ground;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) ground.push_back(luma(x, y));
    std::nth_element(ground.begin(), ground.begin() + static_cast<std::ptrdiff_t>(ground.size() / 2), ground.end());
    const double dark = 0.75 * ground[ground.size() / 2];
    // Dark pixels summed over every rectangle from the window's corner.
    const std::size_t stride = std::size_t{p.width} + 1;
    std::vector<std::uint32_t> sums(stride * (std::size_t{p.height} + 1), 0);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        std::uint32_t row = 0;
        for (std::uint32_t x = 0; x < p.width; ++x) {
            row += luma(x, y) < dark ? 1 : 0;
            sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + row;
        }
    }
    const std::uint32_t side = p.height / 15;
    Figure best;
    for (std::uint32_t y = y0; y + side <= y1; y += 2) {
        for (std::uint32_t x = x0; x + side <= x1; x += 2) {
            const std::uint32_t count = sums[(y + side) * stride + x + side] - sums[y * stride + x + side] -
                                        sums[(y + side) * stride + x] + sums[y * stride + x];
            const double cover = static_cast<double>(count) / (static_cast<double>(side) * side);
            if (cover > best.cover) best = Figure{cover, x, y};
        }
    }
    return best;
}

struct PlayRun {
    int status = -1;
    std::string out;
    std::string err;
    // The window as it stood when the 30th world frame was reported.
    std::optional<std::vector<std::uint8_t>> shot;
    // The window once it showed what `settled` asks, after that; or the last picture before
    // the window went, two minutes at most.
    std::optional<std::vector<std::uint8_t>> later_shot;
    // The window's title when the first "walk tick=" line came (the title is set just before).
    std::optional<std::string> title;
};

// Runs the program with `args` after "--offline --packs PACKS --windowed" and the user folder
// in `home`, skipping the arrival once the first visible frame is reported; with `settled`,
// takes the window's picture when the 30th frame is reported and then again until one shows
// what `settled` asks. The pictures wait on frames and on what the window shows, not
// seconds: a sanitized software frame can take two seconds.
PlayRun run_play(const std::filesystem::path& home, const std::filesystem::path& packs, const std::string& args,
                 const std::function<bool(const Picture&)>& settled) {
    const bool shoot = static_cast<bool>(settled);
    PlayRun run;
    const std::filesystem::path err = home / "err.txt";
    const std::filesystem::path shot = home / "shot.xwd";
    const std::filesystem::path later_shot = home / "later.xwd";
    std::atomic<bool> ended{false};  // the program's output has closed
    const std::string command = desktop_testing::offline_window_command(QUILLMOOR_EXE, home, packs, args, err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::string pid;
    const auto take = [&pid](const std::filesystem::path& to) {
        const std::string command = "xwd -silent -id \"$(xdotool search --onlyvisible --pid " + pid +
                                    " | head -n 1)\" > " + quoted(to);
        return std::system(command.c_str()) == 0;
    };
    std::thread skip;
    std::thread later;
    bool shot_taken = false;
    std::array<char, 4096> line{};
    const auto window = [&pid] { return "\"$(xdotool search --onlyvisible --pid " + pid + " | head -n 1)\""; };
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        run.out += text;
        if (shoot && !run.title && text.starts_with("walk tick=")) {
            const std::string ask = "xdotool getwindowname " + window();
            if (std::FILE* name = ::popen(ask.c_str(), "r")) {
                std::string title;
                while (std::fgets(line.data(), line.size(), name) != nullptr) title += line.data();
                ::pclose(name);
                run.title = title.substr(0, title.find('\n'));
            }
        }
        // While the program goes on drawing and printing: a key skips the arrival's descent
        // from the planet and its prompt over the HUD, and the pictures show the follow camera
        // some frames on.
        if (!skip.joinable() && text.starts_with("m3b_visible_frame frame=1 ")) {
            skip = std::thread([&window] {
                (void)std::system(("xdotool windowfocus --sync " + window() + " key space").c_str());
            });
        }
        if (shoot && !later.joinable() && text.starts_with("m3b_visible_frame frame=30 ")) {
            later = std::thread([&] {
                shot_taken = take(shot);
                for (int attempt = 0; attempt < 480 && !ended; ++attempt) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    if (!take(later_shot)) continue;
                    auto bytes = files::read_file(later_shot);
                    if (!bytes) continue;
                    run.later_shot.emplace(bytes->begin(), bytes->end());
                    const std::optional<Picture> p = read_xwd(*run.later_shot);
                    if (p && settled(*p)) break;
                }
            });
        }
    }
    ended = true;
    if (skip.joinable()) skip.join();
    if (later.joinable()) later.join();
    if (shot_taken) {
        auto bytes = files::read_file(shot);
        if (bytes) run.shot.emplace(bytes->begin(), bytes->end());
    }
    run.status = ::pclose(pipe);
    run.err = files::read_file(err).value_or("");
    return run;
}

TEST(PlayWindow, TheSampleWalkShowsSkyOverGroundAndItsCharacterAndEndsAfterItsWorldFrames) {
    const qm::testing::TempFolder home;
    // The later pictures come while the follow camera catches the character after the skip,
    // before the last of the frames. The window is wide enough that the HUD's glance panel at
    // the top stays clear of the character; a busy machine gets room to draw them all.
    const auto settled = [](const Picture& p) {
        return p.height > 8 && sky_over_ground(p) > 24.0 && row_mean(p, 2)[2] > row_mean(p, 2)[0] &&
               darkest_square(p).cover > 0.8;
    };
    const PlayRun run = run_play(home.path(), QM_SAMPLE_DIR,
                                 "--width 1280 --height 720 --exit-after-frames 120 --measurement-timeout-seconds 900",
                                 settled);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_NE(run.out.find("m3b_visible_frame frame=1 desktop tier: "), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.err.find("quillmoor world"), std::string::npos) << run.err;

    // Every 2 s the walk reports its tick, acknowledged ever further, and titles the window.
    std::vector<long> acknowledged;
    for (std::size_t at = run.out.find("walk tick="); at != std::string::npos; at = run.out.find("walk tick=", at + 1)) {
        const std::size_t ack = run.out.find(" acknowledged=", at);
        if (ack != std::string::npos) acknowledged.push_back(std::stol(run.out.substr(ack + 14)));
    }
    ASSERT_GE(acknowledged.size(), 2u) << run.out;
    for (std::size_t i = 1; i < acknowledged.size(); ++i) EXPECT_GT(acknowledged[i], acknowledged[i - 1]) << run.out;
    ASSERT_TRUE(run.title.has_value());
    EXPECT_TRUE(run.title->starts_with("Calunde — tick ")) << *run.title;

    ASSERT_TRUE(run.shot.has_value()) << "no window picture";
    const auto picture = read_xwd(*run.shot);
    ASSERT_TRUE(picture.has_value()) << "not a true-colour window dump";
    ASSERT_GT(picture->height, 8u);
    EXPECT_GT(sky_over_ground(*picture), 24.0);

    // Some frames into the walk: sky at the top, and the character near the middle, where
    // the square of its pixels lies below and left of the centre.
    ASSERT_TRUE(run.later_shot.has_value()) << "no window picture after the 30th frame";
    const auto later = read_xwd(*run.later_shot);
    ASSERT_TRUE(later.has_value()) << "not a true-colour window dump";
    ASSERT_GT(later->height, 8u);
    EXPECT_GT(sky_over_ground(*later), 24.0);
    const auto top = row_mean(*later, 2);
    EXPECT_GT(top[2], top[0]) << "the top row is not sky blue";
    const Figure character = darkest_square(*later);
    EXPECT_GT(character.cover, 0.8) << "best square " << character.cover << " at (" << character.x << ","
                                    << character.y << ")";
}

TEST(PlayWindow, TheHudIsDrawnOverTheLiveWorldAndCapturedWithIt) {
    const qm::testing::TempFolder home;
    // From the first frame on: the capture waits for the arrival's end, which shows the HUD,
    // however fast the frames come.
    const PlayRun run = run_play(home.path(), QM_SAMPLE_DIR,
                                 "--capture hud.png --capture-on world --exit-after-frames 1 "
                                 "--measurement-timeout-seconds 900",
                                 {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    const std::size_t at = run.out.find("walk_hud surfaces=");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    unsigned long surfaces = 0, texts = 0, marks = 0, slots = 0, chat = 0;
    int minimap = 0;
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "walk_hud surfaces=%lu texts=%lu marks=%lu slots=%lu chat_lines=%lu minimap=%d bar=%f,%f,%f,%f",
                          &surfaces, &texts, &marks, &slots, &chat, &minimap, &x, &y, &w, &h),
              10)
        << line;
    EXPECT_GE(slots, 8u) << line;
    EXPECT_GT(texts, 0u) << line;
    EXPECT_EQ(minimap, 1) << line;
    ASSERT_GT(w, 0) << line;
    EXPECT_NE(run.out.find("capture="), std::string::npos) << run.out;

    const auto picture = read_png(home.path() / "hud.png");
    ASSERT_TRUE(picture.has_value()) << "no capture picture";
    ASSERT_GE(picture->width, static_cast<std::uint32_t>(x + w));
    ASSERT_GE(picture->height, static_cast<std::uint32_t>(y + h));
    const auto pixel = [&](float px, float py) {
        return picture->pixels[static_cast<std::size_t>(py) * picture->width + static_cast<std::size_t>(px)];
    };
    // The bar's dark fill between its edge and its first cell.
    const auto fill = pixel(x + 5, y + h / 2);
    EXPECT_LT(fill[0] + fill[1] + fill[2], 180) << int(fill[0]) << "," << int(fill[1]) << "," << int(fill[2]);
    // The first slot's key label in light ink, 13 units in from the bar's corner.
    const float unit = h / 74.0f;
    int ink = 0;
    for (float py = y + 13 * unit; py < y + 13 * unit + 48 * unit; ++py) {
        for (float px = x + 13 * unit; px < x + 13 * unit + 48 * unit; ++px) {
            const auto p = pixel(px, py);
            if (p[0] > 140 && p[1] > 140 && p[2] > 140) ++ink;
        }
    }
    EXPECT_GT(ink, 3);

    // The sample sets a resident ahead of the start, before a sapling: the nearer one's prompt
    // (the greeting) is offered, and drawn.
    const std::size_t last = run.out.rfind("walk_hud surfaces=");
    const std::string last_line = run.out.substr(last, run.out.find('\n', last) - last);
    const std::size_t prompt_at = last_line.find(" prompt=");
    ASSERT_NE(prompt_at, std::string::npos) << last_line;
    int prompt = 0;
    float px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_EQ(std::sscanf(last_line.c_str() + prompt_at, " prompt=%d prompt_box=%f,%f,%f,%f", &prompt, &px, &py, &pw, &ph),
              5)
        << last_line;
    EXPECT_EQ(prompt, 1) << last_line;
    // The sample's service points are the walk's: the compass names the nearest, the shrine
    // 64 m from the start, and the minimap marks it.
    const std::size_t markers_at = last_line.find(" minimap_markers=");
    ASSERT_NE(markers_at, std::string::npos) << last_line;
    EXPECT_GE(std::stoul(last_line.substr(markers_at + 17)), 1u) << last_line;
    EXPECT_TRUE(last_line.ends_with(" place=Shrine")) << last_line;
    ASSERT_GT(pw, 0) << last_line;
    ASSERT_GE(picture->width, static_cast<std::uint32_t>(px + pw));
    ASSERT_GE(picture->height, static_cast<std::uint32_t>(py + ph));
    // Ink in the box, in either theme: pixels far from the panel's mean brightness.
    const auto bright = [&](float qx, float qy) {
        const auto p = pixel(qx, qy);
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    long sum = 0, count = 0;
    for (float qy = py + 2; qy < py + ph - 2; ++qy)
        for (float qx = px + 2; qx < px + pw - 2; ++qx, ++count) sum += bright(qx, qy);
    ASSERT_GT(count, 0);
    const long mean = sum / count;
    int prompt_ink = 0;
    for (float qy = py + 2; qy < py + ph - 2; ++qy)
        for (float qx = px + 2; qx < px + pw - 2; ++qx)
            if (std::abs(bright(qx, qy) - mean) > 240) ++prompt_ink;
    EXPECT_GT(prompt_ink, 10) << last_line;
}

TEST(PlayWindow, AnEmptyPacksFolderEndsTheWorldAndTheRun) {
    const qm::testing::TempFolder home;
    const std::filesystem::path empty = home.path() / "empty";
    std::filesystem::create_directories(empty);
    const PlayRun run = run_play(home.path(), empty, "--exit-after-frames 120", {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.err;
    const auto ended = run.err.find("quillmoor world ended: ");
    ASSERT_NE(ended, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Error: ", ended), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("m3b_visible_frame"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qm::desktop
