// test-labels: play gpu
// test-lock: display
// The program run as `make play` runs it: the offline walk on the build's sample in a window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct PlayRun {
    int status = -1;
    std::string out;
    std::string err;
    // The window as it stood just after the first visible world frame was reported.
    std::optional<std::vector<std::uint8_t>> shot;
    // The window's title when the first "walk tick=" line came (the title is set just before).
    std::optional<std::string> title;
};

// Runs the program with `args` after "--offline --packs PACKS --windowed" and the user folder
// in `home`; with `shoot`, takes the window's picture once the first visible frame is reported.
PlayRun run_play(const std::filesystem::path& home, const std::filesystem::path& packs, const std::string& args,
             bool shoot) {
    PlayRun run;
    const std::filesystem::path err = home / "err.txt";
    const std::filesystem::path shot = home / "shot.xwd";
    // The shell prints its own process id, which the program keeps through exec.
    // A UTF-8 locale, as on a player's desktop, for the window title's "—".
    const std::string command = "cd " + quoted(home) + " && echo $$ && exec env LC_ALL=C.UTF-8 LOCALAPPDATA=" +
                                quoted(home) + " " +
                                quoted(QUILLMOOR_EXE) + " --offline --packs " + quoted(packs) + " --windowed " +
                                args + " 2>" + quoted(err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::string pid;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        run.out += text;
        if (shoot && !run.title && text.starts_with("walk tick=")) {
            const std::string ask = "xdotool getwindowname \"$(xdotool search --onlyvisible --pid " + pid +
                                    " | head -n 1)\"";
            if (std::FILE* name = ::popen(ask.c_str(), "r")) {
                std::string title;
                while (std::fgets(line.data(), line.size(), name) != nullptr) title += line.data();
                ::pclose(name);
                run.title = title.substr(0, title.find('\n'));
            }
        }
        if (shoot && !run.shot && text.starts_with("m3b_visible_frame frame=1 ")) {
            const std::string take = "xwd -silent -id \"$(xdotool search --onlyvisible --pid " + pid +
                                     " | head -n 1)\" > " + quoted(shot);
            if (std::system(take.c_str()) == 0) {
                auto bytes = files::read_file(shot);
                if (bytes) run.shot.emplace(bytes->begin(), bytes->end());
            }
        }
    }
    run.status = ::pclose(pipe);
    run.err = files::read_file(err).value_or("");
    return run;
}

std::uint32_t big_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // rows from the top
};

// A 24- or 32-bit true-colour window dump.
std::optional<Picture> read_xwd(const std::vector<std::uint8_t>& b) {
    if (b.size() < 100) return std::nullopt;
    const std::uint32_t header = big_u32(b, 0), format = big_u32(b, 8), width = big_u32(b, 16),
                        height = big_u32(b, 20), byte_order = big_u32(b, 28), bits = big_u32(b, 44),
                        line = big_u32(b, 48), red = big_u32(b, 56), green = big_u32(b, 60), blue = big_u32(b, 64),
                        colours = big_u32(b, 76);
    if (format != 2 || bits != 32 || width == 0 || height == 0) return std::nullopt;
    const std::size_t start = std::size_t{header} + std::size_t{colours} * 12;
    if (b.size() < start + std::size_t{line} * height || line < width * 4) return std::nullopt;
    const auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
        return static_cast<std::uint8_t>((pixel >> shift) & mask);
    };
    Picture picture{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + std::size_t{y} * line + std::size_t{x} * 4;
            const std::uint32_t pixel = byte_order == 1 ? big_u32(b, at)
                                                        : std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 |
                                                              std::uint32_t{b[at + 1]} << 8 | b[at];
            picture.pixels.push_back({channel(pixel, red), channel(pixel, green), channel(pixel, blue)});
        }
    }
    return picture;
}

std::array<double, 3> row_mean(const Picture& p, std::uint32_t y) {
    std::array<double, 3> sum{};
    for (std::uint32_t x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += p.pixels[std::size_t{y} * p.width + x][c];
    for (double& s : sum) s /= p.width;
    return sum;
}

TEST(PlayWindow, TheSampleWalkShowsSkyOverGroundAndEndsAfterItsWorldFrames) {
    const qm::testing::TempFolder home;
    const PlayRun run = run_play(home.path(), QM_SAMPLE_DIR, "--exit-after-frames 120", true);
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
    const auto top = row_mean(*picture, 2);
    const auto bottom = row_mean(*picture, picture->height - 3);
    double apart = 0.0;
    for (int c = 0; c < 3; ++c) apart += std::abs(top[c] - bottom[c]);
    EXPECT_GT(apart, 24.0) << "top " << top[0] << " " << top[1] << " " << top[2] << ", bottom " << bottom[0] << " "
                           << bottom[1] << " " << bottom[2];
}

TEST(PlayWindow, AnEmptyPacksFolderEndsTheWorldAndTheRun) {
    const qm::testing::TempFolder home;
    const std::filesystem::path empty = home.path() / "empty";
    std::filesystem::create_directories(empty);
    const PlayRun run = run_play(home.path(), empty, "--exit-after-frames 120", false);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.err;
    const auto ended = run.err.find("quillmoor world ended: ");
    ASSERT_NE(ended, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Error: ", ended), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("m3b_visible_frame"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qm::desktop
