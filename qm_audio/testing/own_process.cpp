/*
 * Runs the current gtest test again in a child process of the same program and reports the child's
 * result as the parent's. A marker variable tells the two apart: run_in_own_process puts it in the
 * child's environment and in_own_process looks for it. The child's output goes to a log in a
 * temporary folder, which is read once the child has ended.
 */
#include "qm_audio/testing/own_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qm_core/testing/temp_folder.hpp"

extern char** environ;

namespace qm::audio::testing {

namespace {

constexpr const char* kOwnProcess = "QM_AUDIO_OWN_PROCESS";

}  // namespace

bool in_own_process() {
    const char* value = std::getenv(kOwnProcess);
    return value != nullptr && std::string(value) == "1";
}

void run_in_own_process(const Environment& environment) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    // The marker takes the same path as the caller's variables, so an inherited copy is replaced,
    // not doubled.
    Environment all = environment;
    all.emplace_back(kOwnProcess, "1");
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" is part of the match: overriding AB leaves an inherited ABC=1 alone.
        for (const auto& [key, value] : all) replaced = replaced || entry.starts_with(key + "=");
        if (!replaced) entries.push_back(entry);
    }
    for (const auto& [key, value] : all) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    // The pointers borrow the strings' own buffers, so `entries` must stay unchanged until the
    // spawn.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + name;
    std::vector<char*> argv{program.data(), filter.data(), nullptr};

    qm::testing::TempFolder folder;
    const std::string log = (folder.path() / "output").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open: stderr becomes a duplicate of the log's descriptor, and both streams
    // share one file position.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int started =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    ASSERT_EQ(started, 0) << "could not start " << name << " in its own process";
    int status = 0;
    // A signal may interrupt the wait; going on then would read an unfinished log and an unset
    // status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(log);
    std::stringstream output;
    output << in.rdbuf();
    const std::string text = output.str();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // A filter that matched nothing would pass too.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace qm::audio::testing
