// test-labels: hud_review gpu long_run
// The HUD review's batch modes as the program runs them: picture tables and the capture
// folder drawn offscreen into PNG files, each announced on standard output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;

using desktop_testing::quoted;

// What one run left behind. The status stays -1 when the pipe could not be opened or the program
// did not exit by itself, so such a run never passes for a success.
struct ProgramRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

// Runs the program through the shell with `home` as its working folder and waits for its end.
// `args` is pasted in as it stands, so callers quote their paths. Standard error goes to a file,
// which keeps it out of the parsed lines and ready to show when a check fails.
ProgramRun review(const fs::path& home, const std::string& args) {
    ProgramRun run;
    const fs::path err = home / "err.txt";
    // With exec the program takes the shell's place, so a death by signal reaches pclose as one
    // and not as an exit code made up by the shell.
    const std::string command = "cd " + quoted(home) + " && exec " + quoted(QUILLMOOR_EXE) + " --hud-review " + args +
                                " 2>" + quoted(err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    // fgets takes at most 4095 characters at a time, so a line has to be shorter than the buffer
    // to stay one entry in `lines`.
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        std::string text = line.data();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        run.lines.push_back(text);
    }
    // pclose waits for the program to end, so err.txt is complete by the time it is read.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = files::read_file(err).value_or("");
    return run;
}

// A PNG's size from its header.
std::optional<std::array<std::uint32_t, 2>> png_size(const fs::path& path) {
    // The first 24 bytes suffice: an 8-byte signature, the length and type of the IHDR chunk, then
    // the width at byte 16 and the height at byte 20. A shorter or missing file gives nullopt.
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    if (head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return std::nullopt;
    // Reads a big-endian number: the bytes 00 00 03 54 give 3 * 256 + 84 = 852. Each shifted byte
    // is widened to unsigned first, so a high top byte cannot run into an int's sign bit.
    const auto be = [&](std::size_t at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
               head[at + 3];
    };
    return std::array<std::uint32_t, 2>{be(16), be(20)};
}

// A folder that was never made gives an empty list, so the caller's count check fails plainly
// where the iterator would throw. Subfolders are not entered, and the order of the result is
// unspecified.
std::vector<fs::path> pngs_in(const fs::path& folder) {
    std::vector<fs::path> found;
    if (!fs::is_directory(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") found.push_back(entry.path());
    }
    return found;
}

TEST(ReviewProgram, CaptureFolderHoldsEveryPictureAtItsPrintedSize) {
    const qm::testing::TempFolder home;
    // Two levels down, and the test makes neither, so the program has to create the whole path.
    const fs::path folder = home.path() / "shots" / "deep";
    const ProgramRun run = review(home.path(), "--capture-dir " + quoted(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pngs_in(folder).size(), 348u);
    std::size_t with_adapter = 0, without = 0;
    for (const std::string& line : run.lines) {
        ASSERT_TRUE(line.starts_with("hud_capture=")) << line;
        // The prefix hud_capture= is 12 characters long. In "hud_capture=/a/b.png size=852x393"
        // size_at is 20, so the path is the 8 characters from 12 on.
        const std::size_t size_at = line.find(" size=");
        ASSERT_NE(size_at, std::string::npos) << line;
        const fs::path path = line.substr(12, size_at - 12);
        unsigned w = 0, h = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + size_at, " size=%ux%u", &w, &h), 2) << line;
        const auto size = png_size(path);
        ASSERT_TRUE(size.has_value()) << path;
        EXPECT_EQ((*size)[0], w) << path;
        EXPECT_EQ((*size)[1], h) << path;
        const std::size_t adapter = line.find(" adapter=");
        // Only the glyphs- pictures may come without an adapter. The two counts below add up to
        // all the lines: 342 + 6 = 348.
        if (adapter == std::string::npos) {
            ++without;
            EXPECT_TRUE(path.filename().string().starts_with("glyphs-")) << line;
        } else {
            ++with_adapter;
            // " adapter=" is 9 characters, so the line must be longer than that to hold a name
            // after it.
            EXPECT_GT(line.size(), adapter + 9) << line;
        }
    }
    EXPECT_EQ(with_adapter, 342u);
    EXPECT_EQ(without, 6u);
    // The lines come in the order the pictures are listed, however they were drawn.
    ASSERT_EQ(run.lines.size(), 348u);
    // The space after .png is the one before size=, so a file whose name merely begins alike does
    // not match.
    EXPECT_TRUE(run.lines.front().starts_with("hud_capture=" + (folder / "mac-keyboard.png ").string()))
        << run.lines.front();
    EXPECT_TRUE(run.lines[8].starts_with("hud_capture=" + (folder / "vital-rest-day.png ").string())) << run.lines[8];
    EXPECT_TRUE(
        run.lines.back().starts_with("hud_capture=" + (folder / "sky-iphone-landscape-wind-night-2.00.png ").string()))
        << run.lines.back();
    for (const char* name : {"mac-keyboard.png", "chat-ghost-night.png", "breath-tv-remote-downed.png",
                             "roll-iphone-landscape-cooling-end-night-2.00.png", "glyphs-day-0.75.png",
                             "sky-iphone-portrait-snow-day-1.00.png"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
}

// What one table is expected to give: the option that draws it, its number of PNG files, and one
// file name that must be among them.
struct PictureTable {
    std::string option;
    std::size_t files;
    std::string sample;
};

// A picture table: every device case by day and night, one announced line a picture.
void expect_table(const PictureTable& c) {
    const qm::testing::TempFolder home;
    const fs::path folder = home.path() / "pictures";
    // Arguments after the folder are passed over.
    const ProgramRun run = review(home.path(), c.option + " " + quoted(folder) + " --ignored");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<fs::path> files = pngs_in(folder);
    EXPECT_EQ(files.size(), c.files);
    std::set<std::string> devices;
    // File names open with a two-digit device number, so
    // 07-iphone-15-pro-island-right-urgent-night.png counts as device 07.
    for (const fs::path& f : files) devices.insert(f.filename().string().substr(0, 2));
    EXPECT_EQ(devices.size(), 18u);
    EXPECT_TRUE(devices.contains("00") && devices.contains("17"));
    EXPECT_TRUE(fs::exists(folder / c.sample)) << c.sample;
    // The pose mode's glance pictures print nothing.
    const std::size_t announced = c.option == "--pose-pictures" ? c.files / 2 : c.files;
    // The pose table announces 72 / 2 = 36 of its files, the alert table all 144.
    EXPECT_EQ(run.lines.size(), announced);
    // One device case after another, each case's lines together, in the order of the cases.
    std::vector<std::string> order;
    for (const std::string& line : run.lines) {
        const std::string path = line.substr(0, line.find(" size="));
        const std::size_t slash = path.rfind('/');
        ASSERT_NE(slash, std::string::npos) << line;
        const std::string device = path.substr(slash + 1, 2);
        // A device is noted only when it differs from the one before. Lines for 00 00 01 00 would
        // give 00 01 00, which is not sorted, so 18 sorted entries mean that no device's lines
        // were split up.
        if (order.empty() || order.back() != device) order.push_back(device);
    }
    EXPECT_EQ(order.size(), 18u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// 18 devices by day and night make 36 pairings, so 144 files are four pictures for each.
TEST(ReviewProgram, AlertPicturesCoverEveryDeviceCase) {
    expect_table({"--alert-pictures", 144, "07-iphone-15-pro-island-right-urgent-night.png"});
}

// 216 files over the 36 pairings are six pictures for each.
TEST(ReviewProgram, LevelPicturesCoverEveryDeviceCase) {
    expect_table({"--level-pictures", 216, "00-mac-1080p-up-day.png"});
}

// Two pictures for each of the 36 pairings, one of them a glance picture that prints no line.
TEST(ReviewProgram, PosePicturesCoverEveryDeviceCase) {
    expect_table({"--pose-pictures", 72, "17-duo-open-glance-night.png"});
}

// 324 files over the 36 pairings are nine pictures for each.
TEST(ReviewProgram, NpcPicturesCoverEveryDeviceCase) {
    expect_table({"--npc-pictures", 324, "07-iphone-15-pro-island-right-shop-selling-night.png"});
}

TEST(ReviewProgram, ShrinePicturesCoverEveryDeviceCase) {
    expect_table({"--shrine-pictures", 144, "17-duo-open-too-far-day.png"});
}

TEST(ReviewProgram, PosesAndSweepPrintTheirReports) {
    const qm::testing::TempFolder home;
    const ProgramRun poses = review(home.path(), "--poses");
    ASSERT_EQ(poses.status, 0) << poses.err;
    ASSERT_EQ(poses.lines.size(), 18u);
    // Entry 7 is the same device that the picture tables number 07. The box reads as left, top,
    // width and height, with `middle` at its centre: 803.7 + 37.3 / 2 is about 822.3.
    EXPECT_EQ(poses.lines[7],
              "hud_pose=iphone-15-pro-island-right size=852x393 cutout=Island box=803.7,133.7,37.3,125.7 "
              "middle=822.3,196.5 turns=1 compass=VerticalCentre { right: true }");
    const ProgramRun sweep = review(home.path(), "--sweep");
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    // 21600 rows and one closing summary line, which does not count itself.
    ASSERT_EQ(sweep.lines.size(), 21601u);
    EXPECT_TRUE(sweep.lines.back().starts_with("hud_sweep_rows=21600 with_faults=")) << sweep.lines.back();
}

}  // namespace
}  // namespace qm::desktop
