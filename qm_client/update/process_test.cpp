// test-labels: update
#include "qm_client/update/process.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Success gives an empty string, so one EXPECT_EQ can check for either success or an exact error
// text.
std::string process_error(const Outcome<void>& outcome) {
    return outcome ? std::string() : outcome.error().full_text();
}

// A program that writes its arguments, then its environment, one a line, to the file named
// by its first argument, and then waits for `hold` seconds.
fs::path write_game(const fs::path& folder, int hold = 0) {
    const fs::path game = folder / "quillmoor";
    // The report is built under a temporary name and renamed at the end, so the file named by the
    // first argument is complete as soon as it exists. Quoting "$@" keeps spaces and empty
    // arguments intact, and an empty one is written as "arg " with nothing after it.
    const std::string script = "#!/bin/sh\nout=\"$1\"\nfor a in \"$@\"; do echo \"arg $a\"; done > \"$out.tmp\"\n"
                               "env | sed 's/^/env /' >> \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\nsleep " +
                               std::to_string(hold) + "\n";
    EXPECT_TRUE(files::write_file(game, script));
    // The script is started directly by its path, so it needs the execute bit as well as its "#!"
    // line.
    EXPECT_EQ(::chmod(game.c_str(), 0755), 0);
    return game;
}

std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    // An unreadable or absent report counts as empty, which makes the expectations on its lines
    // fail instead of stopping the test here.
    const std::string text = files::read_file(path).value_or("");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        // Skips the newline, so "a\nb\n" gives "a" and "b" without an empty third line. A last
        // line that has no newline is still taken, and ends the loop.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// Fills the test's own environment with stale hand-off values that differ from those a launch
// sets, such as rollback 5 against the expected 6. A value that leaks through to the game
// therefore shows up in its report.
struct HandoffVariables : ::testing::Test {
    void SetUp() override {
        ::setenv("QUILLMOOR_UPDATE_READY", "/stale/ready-1", 1);
        ::setenv("QUILLMOOR_UPDATE_ROLLBACK", "5", 1);
        ::setenv("QUILLMOOR_UPDATE_SIGNIN", "1", 1);
        ::setenv("QUILLMOOR_UPDATE_HELPER", "1", 1);
    }
    // The variables belong to the whole test process, so they are removed again before other tests
    // run.
    void TearDown() override {
        for (const char* name : {"QUILLMOOR_UPDATE_READY", "QUILLMOOR_UPDATE_ROLLBACK", "QUILLMOOR_UPDATE_SIGNIN",
                                 "QUILLMOOR_UPDATE_HELPER"}) {
            ::unsetenv(name);
        }
    }
};

TEST_F(HandoffVariables, TheGameStartsWithItsArgumentsAndTheHelpersVariablesOnly) {
    const qm::testing::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    const fs::path game = write_game(root);
    const std::string own = std::to_string(::getpid());
    struct Case {
        bool signin;
        bool rollback;
    };
    // Covers the four combinations, because the sign-in variable is independent while ready and
    // rollback exclude each other.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "signin " << c.signin << " rollback " << c.rollback);
        const fs::path report = root / "report";
        // Removes the report of the previous case, which could otherwise satisfy the checks if
        // this game wrote nothing.
        fs::remove(report);
        // The space and the empty string would be split or lost if the arguments passed through a
        // shell command line.
        const std::vector<std::string> args{report.native(), "--packs", "two words", ""};
        auto started = launch_installed_game(game, root / "update", c.signin, args, c.rollback);
        ASSERT_TRUE(started) << started.error().full_text();
        // Waiting for the script to end guarantees that the report has been renamed into place
        // before it is read.
        const auto status = started->wait();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const auto lines = lines_of(report);
        EXPECT_TRUE(has(lines, "arg --packs"));
        EXPECT_TRUE(has(lines, "arg two words"));
        EXPECT_TRUE(has(lines, "arg "));
        EXPECT_TRUE(has(lines, "env QUILLMOOR_UPDATE_HELPER=" + own));
        EXPECT_FALSE(has(lines, "env QUILLMOOR_UPDATE_HELPER=1"));
        EXPECT_EQ(has(lines, "env QUILLMOOR_UPDATE_ROLLBACK=6"), c.rollback);
        EXPECT_EQ(has(lines, "env QUILLMOOR_UPDATE_READY=" + (root / "update" / ("ready-" + own)).native()),
                  !c.rollback);
        // The prefix check catches a variable with any value, such as the stale "/stale/ready-1",
        // where the exact comparison above would miss it.
        EXPECT_EQ(has_prefix(lines, "env QUILLMOOR_UPDATE_READY="), !c.rollback);
        EXPECT_EQ(has_prefix(lines, "env QUILLMOOR_UPDATE_ROLLBACK="), c.rollback);
        EXPECT_EQ(has_prefix(lines, "env QUILLMOOR_UPDATE_SIGNIN="), c.signin);
        if (c.signin) {
            EXPECT_TRUE(has(lines, "env QUILLMOOR_UPDATE_SIGNIN=1"));
        }
    }

    // The path does not exist, so the spawn fails. Only the outer text is compared, because the
    // cause beneath it comes from the system.
    const auto missing = launch_installed_game(root / "none", root / "update", false, {}, true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, kLaunchInstalledGame);
}

TEST(WaitForExit, EndsWhenTheGameHasEndedOrAfterItsTimeout) {
    const qm::testing::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    // Holding for 30 seconds keeps the game alive while the checks for a running process are made.
    const fs::path game = write_game(root, 30);
    auto running = launch_installed_game(game, root, false, std::vector<std::string>{(root / "r").native()}, true);
    ASSERT_TRUE(running) << running.error().full_text();
    const auto pid = static_cast<std::uint32_t>(running->pid());

    // A timeout of zero returns at once, and a process still running is reported just like an
    // expired wait.
    EXPECT_EQ(process_error(wait_for_exit(pid, milliseconds(0))), kGameDidNotExit);
    // The fallback is the opposite of the expected answer, so a failed query fails the test too.
    EXPECT_EQ(running->has_ended().value_or(true), false);
    ASSERT_TRUE(running->terminate());
    // Ended but not yet collected, then gone altogether.
    EXPECT_EQ(process_error(wait_for_exit(pid, std::chrono::seconds(30))), "");
    EXPECT_EQ(running->has_ended().value_or(false), true);
    // Collecting the child removes its process entry. The next wait_for_exit therefore no longer
    // finds the id and takes the path where a process that is gone counts as success.
    ASSERT_TRUE(running->wait());
    EXPECT_EQ(process_error(wait_for_exit(pid, milliseconds(0))), "");

    EXPECT_EQ(process_error(wait_for_exit(0, milliseconds(10))), kInvalidGameProcessId);
    // The range checks come before the process is looked up, so these two fail although the
    // process is gone. 0xFFFFFFFF is the reserved largest count, and one more is out of range.
    EXPECT_EQ(process_error(wait_for_exit(pid, milliseconds(0xFFFFFFFFll))), kWaitMustBeFinite);
    EXPECT_EQ(process_error(wait_for_exit(pid, milliseconds(0x100000000ll))), kWaitTimeoutRange);
}

TEST(MoveFile, RenamesOnlyOntoAFreeAbsolutePath) {
    const qm::testing::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    ASSERT_TRUE(files::write_file(root / "a", "a"));
    ASSERT_TRUE(files::write_file(root / "b", "b"));
    // The refusal comes from the rename itself, so the expected text is the system's message for
    // EEXIST. Both files must keep their contents.
    EXPECT_EQ(process_error(move_file(root / "a", root / "b")),
              std::error_code(EEXIST, std::system_category()).message());
    EXPECT_EQ(files::read_file(root / "a"), "a");
    EXPECT_EQ(files::read_file(root / "b"), "b");
    EXPECT_EQ(process_error(move_file(root / "a", "c")), kAbsoluteDestinationRequired);
    EXPECT_EQ(process_error(move_file("a", root / "c")), kAbsolutePathRequired);
    EXPECT_EQ(process_error(move_file(root / "a", "/")), kDestinationFolder);
    // The link leads back to the same folder, so "link/c" and "c" name the same place. The move is
    // refused only because the path goes through a symlink, and the direct path then succeeds.
    fs::create_directory_symlink(root, root / "link");
    EXPECT_EQ(process_error(move_file(root / "a", root / "link" / "c")), kPathHasSymlink);
    EXPECT_EQ(process_error(move_file(root / "a", root / "c")), "");
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_EQ(files::read_file(root / "c"), "a");
}

}  // namespace
}  // namespace qm::update
