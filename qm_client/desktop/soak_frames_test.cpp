// test-labels: soak_frames gpu
// test-lock: display
// The sample walk as `make play` runs it, held to what a long session needs: after the walk has
// settled, 270 more frames leave the GPU layer holding exactly what it held, and the process
// hardly grows.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using desktop_testing::quoted;

// Resident bytes of another process, from its statm; none once it is gone.
std::optional<std::uint64_t> resident_of(const std::string& pid) {
    const auto text = files::read_file("/proc/" + pid + "/statm");
    if (!text) return std::nullopt;
    unsigned long long size = 0, pages = 0;
    if (std::sscanf(text->c_str(), "%llu %llu", &size, &pages) != 2) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * 4096u;
}

struct Watched {
    std::string held;                   // the "holds ..." text of the budget line
    std::optional<std::uint64_t> rss;   // taken when the line came
};

TEST(SoakFrames, ThreeHundredFramesOfTheSampleWalkHoldWhatThirtyHeld) {
    const qm::testing::TempFolder home;
    const std::filesystem::path err = home.path() / "err.txt";
    // A few frames past 300, so that the process is still there when frame 300 is reported.
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home.path(), QM_SAMPLE_DIR,
        "--width 640 --height 480 --exit-after-frames 306 --measurement-timeout-seconds 1500", err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string pid;
    std::map<int, Watched> seen;
    std::string out;
    std::array<char, 8192> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        out += text;
        for (const int frame : {30, 300}) {
            const std::string prefix = "m3b_visible_frame frame=" + std::to_string(frame) + " ";
            if (!text.starts_with(prefix)) continue;
            const std::size_t holds = text.find("holds ");
            const std::size_t end = text.find(';', holds);
            seen[frame] = {holds == std::string::npos ? std::string() : text.substr(holds, end - holds),
                           resident_of(pid)};
        }
    }
    const int status = ::pclose(pipe);
    const std::string errors = files::read_file(err).value_or("");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    ASSERT_TRUE(seen.contains(30) && seen.contains(300)) << out << errors;
    ASSERT_FALSE(seen[30].held.empty()) << out;
    // Buffers, images, views, samplers, descriptor sets, pipelines, command buffers and the
    // device bytes, all alike.
    EXPECT_EQ(seen[300].held, seen[30].held);
    ASSERT_TRUE(seen[30].rss && seen[300].rss);
    const std::int64_t grown = static_cast<std::int64_t>(*seen[300].rss) - static_cast<std::int64_t>(*seen[30].rss);
    std::printf("soak_frames rss_mb frame 30 %llu, frame 300 %llu\n",
                static_cast<unsigned long long>(*seen[30].rss >> 20),
                static_cast<unsigned long long>(*seen[300].rss >> 20));
#if defined(QM_ADDRESS_SANITIZER)
    // The sanitizer's allocator keeps what is freed aside for a while to catch late uses, so
    // the process grows with every allocation until its quarantine is full: only the plain
    // build's figure says what the walk keeps.
    std::printf("soak_frames: the growth is not checked under the sanitizer (%lld MB)\n",
                static_cast<long long>(grown >> 20));
#else
    EXPECT_LT(grown, std::int64_t{16} << 20) << "grew by " << (grown >> 20) << " MB";
#endif
}

}  // namespace
}  // namespace qm::desktop
