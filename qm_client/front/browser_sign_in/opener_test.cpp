// test-labels: browser_handoff
#include "qm_client/front/browser_sign_in/opener.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace qm::browser_sign_in {
namespace {

namespace fs = std::filesystem;

// A folder first on PATH whose "xdg-open" records how it was called, one call after another:
// the number of arguments, then each argument on a line of its own.
class RecordingOpener : public ::testing::Test {
protected:
    // The process id keeps the folder apart from that of another test process running now, and the
    // removal clears what an earlier one with the same id left.
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("opener-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        record_ = folder_ / "record";
        const fs::path script = folder_ / "xdg-open";
        // printf repeats its format for each argument, so a call with one argument writes "1" and
        // then that argument. Appending keeps an unwanted second call visible.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << record_.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* old = std::getenv("PATH");
        old_path_ = old != nullptr ? old : "";
        ::setenv("PATH", (folder_.string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(folder_);
    }

    // Waits until every child of this process has ended and been reaped by someone else.
    static bool children_reaped() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            siginfo_t info{};
            // WNOWAIT only looks: an ended child stays waitable, so the opener's own thread has to
            // reap it. ECHILD means that no child is left, while a running or unreaped child gives
            // 0.
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string record() const {
        std::ifstream in(record_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    fs::path folder_;
    fs::path record_;
    std::string old_path_;
};

// Among the refused addresses, 65536 does not fit the 16-bit port, and "05" parses as 5 but is
// rebuilt as "port=5", which differs from what was given.
TEST_F(RecordingOpener, OnlyACompletedHttpsAddressIsPassedAsTheOneArgument) {
    for (const char* refused : {"http://a.test/?s=1&port=5", "https://a.test/?s=1", "https://a.test/?s=1&port=",
                                "https://a.test/?s=1&port=65536", "https://a.test/?s=1&port=05",
                                "https://a.test/?s=1&port=5 ", "https://a.test/?s=1 x&port=5", "&port=5",
                                "-https://a.test/?s=1&port=5"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(open_system_browser(refused));
    }
    // Shell syntax reaches the program untouched, as one argument.
    const std::string address = "https://a.test/?s=$(touch${IFS}x);y|z&state=q&port=40123";
    EXPECT_TRUE(open_system_browser(address));
    // The record is read only once the child is gone, since the opener returns while the script
    // may still be writing.
    ASSERT_TRUE(children_reaped()) << "the opener's child is reaped";
    EXPECT_EQ(record(), "1\n" + address + "\n");
    // Had a shell expanded the argument, touch would have left a file named x.
    EXPECT_FALSE(fs::exists(folder_ / "x"));
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(RecordingOpener, WithoutTheProgramNothingOpens) {
    ::setenv("PATH", (folder_ / "empty").string().c_str(), 1);
    // PATH now names a folder that was not made, so the program is not found and no child is left
    // to reap.
    EXPECT_FALSE(open_system_browser("https://a.test/?s=1&port=5"));
    EXPECT_TRUE(children_reaped());
    EXPECT_EQ(record(), "");
}

}  // namespace
}  // namespace qm::browser_sign_in
