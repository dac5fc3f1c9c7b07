// test-labels: desktop gpu
// test-lock: display
#include "qm_client/desktop/window_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

// Starts the built program through a shell and judges it from outside, by its exit status, its two
// output streams and the files it leaves. It needs a display and a GPU.
TEST(WindowRun, AWindowedRunPresentsCapturesAndTraces) {
    qm::testing::TempFolder folder;
    const std::string command = "cd '" + folder.path().string() + "' && QUILLMOOR_TRACE_DESKTOP=1 '" + QUILLMOOR_EXE +
                                "' --windowed --exit-after-frames 60 --capture w.rgba --settings s/front.json"
                                " 2>err.txt";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (auto n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose waits for the program to end, so the files read below are finished. Its value is a
    // wait status, which WIFEXITED must accept before WEXITSTATUS means anything.
    const int status = ::pclose(pipe);
    const std::string err = files::read_file(folder.path() / "err.txt").value_or("");
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(err.find("quillmoor_desktop event=resumed pid="), std::string::npos) << err;
    EXPECT_NE(err.find("existing_window=false"), std::string::npos);
    EXPECT_NE(err.find("quillmoor_desktop event=window_created pid="), std::string::npos) << err;
    const auto rgba = files::read_file(folder.path() / "w.rgba");
    ASSERT_TRUE(rgba.has_value());
    // A missing sidecar becomes an empty text, which fails the check of its opening below.
    const auto sidecar = files::read_file(folder.path() / "w.json").value_or("");
    EXPECT_TRUE(sidecar.starts_with(R"({"format":"rgba8","height":)")) << sidecar;
    EXPECT_EQ(sidecar.find("execution"), std::string::npos);
    EXPECT_TRUE(out.starts_with("capture=w.rgba width=")) << out;
    EXPECT_NE(out.find(" format=rgba8\n"), std::string::npos);
}

}  // namespace
}  // namespace qm::desktop
