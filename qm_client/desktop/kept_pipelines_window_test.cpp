// test-labels: pipeline_cache gpu
// test-lock: display
// The program started twice on the build's sample with one cache folder: the first start
// writes the world pipeline cache, the second reads it back without a word.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;

struct Start {
    int status = -1;
    std::string out;
    std::string err;
};

Start start_once(const fs::path& home) {
    Start run;
    const fs::path err = home / "err.txt";
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home, QM_SAMPLE_DIR, "--exit-after-frames 20 --measurement-timeout-seconds 900", err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> line{};
    bool pid = true;  // the first line is the program's process id
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        if (!std::exchange(pid, false)) run.out += line.data();
    }
    run.status = ::pclose(pipe);
    run.err = files::read_file(err).value_or("");
    return run;
}

// The "m3b_stream_upload" line's value of `name`; negative when it has none.
double upload_figure(const std::string& out, const std::string& name) {
    const std::size_t line = out.find("m3b_stream_upload ");
    if (line == std::string::npos) return -1.0;
    const std::size_t at = out.find(" " + name + "=", line);
    if (at == std::string::npos || at > out.find('\n', line)) return -1.0;
    return std::stod(out.substr(at + name.size() + 2));
}

TEST(KeptPipelinesProgram, TheSecondStartReadsTheCacheTheFirstWrote) {
    const qm::testing::TempFolder home;
    const fs::path cache = home.path() / "cache" / "Quillmoor" / "world-pipelines.bin";
    const Start first = start_once(home.path());
    ASSERT_TRUE(WIFEXITED(first.status)) << first.err;
    EXPECT_EQ(WEXITSTATUS(first.status), 0) << first.err;
    EXPECT_NE(first.err.find("world pipeline cache ignored: no cache file yet\n"), std::string::npos) << first.err;
    ASSERT_TRUE(fs::is_regular_file(cache));
    for (const char* figure : {"pipelines_ms", "shader_ms", "driver_ms"})
        EXPECT_GE(upload_figure(first.out, figure), 0.0) << figure << "\n" << first.out;

    const Start second = start_once(home.path());
    ASSERT_TRUE(WIFEXITED(second.status)) << second.err;
    EXPECT_EQ(WEXITSTATUS(second.status), 0) << second.err;
    EXPECT_EQ(second.err.find("world pipeline cache"), std::string::npos) << second.err;
    EXPECT_GE(upload_figure(second.out, "pipelines_ms"), 0.0) << second.out;
    std::printf("pipelines_ms first %.3f second %.3f\n", upload_figure(first.out, "pipelines_ms"),
                upload_figure(second.out, "pipelines_ms"));
}

}  // namespace
}  // namespace qm::desktop
