// test-labels: scenarios play gpu
// test-lock: display
// A movement scenario from the command line: the program walks the scenario place that packgen
// writes, runs the built-in script on the offline session and ends when the script does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using desktop_testing::quoted;

// The status is the raw wait status from pclose, to be read with WIFEXITED and WEXITSTATUS. The
// starting -1 does not count as a normal exit, so a program that could not be started fails the
// tests' first check.
struct ScenarioRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Standard output comes through the pipe and standard error through a file in the home folder,
// which keeps the two texts apart. The call blocks until the program has ended.
ScenarioRun run_scenario(const std::filesystem::path& home, const std::filesystem::path& packs, const std::string& args) {
    ScenarioRun run;
    const std::filesystem::path err = home / "err.txt";
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home, packs, "--width 640 --height 480 " + args, err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> line{};
    bool pid = true;
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        // The first line read is the pid line and is kept out of the output; exchange clears the
        // flag, so later lines pass.
        if (std::exchange(pid, false)) continue;
        run.out += line.data();
    }
    // Waits for the program to end, so the error file is complete when it is read below. A file
    // that cannot be read counts as empty text.
    run.status = ::pclose(pipe);
    run.err = files::read_file(err).value_or("");
    return run;
}

// Gives the lines that start with the prefix, in order and without their newline. From "a 1\nb
// 2\na 3" the prefix "a " picks "a 1" and "a 3"; a last line without a newline counts too.
std::vector<std::string> lines_with(const std::string& text, std::string_view prefix) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (line.starts_with(prefix)) out.push_back(line);
        // Must leave here: npos + 1 wraps to 0 and the search would start over without end.
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

// Gives the text between "key=" and the next space or the line's end, or an empty string when the
// key is absent. In "name=roll step=start" the key step is found at 10, its value starts at 15 and
// reads "start". The first match counts, so a key must not be the tail of an earlier one, and a
// value must hold no space.
std::string field(const std::string& line, std::string_view key) {
    const std::size_t at = line.find(std::string(key) + "=");
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size() + 1;
    return line.substr(from, line.find(' ', from) - from);
}

// The packs are written once for the whole suite and shared by its tests, while each test makes
// its own home folder.
class ScenarioWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        packs_ = new qm::testing::TempFolder();
        const std::string command = quoted(PACKGEN_EXE) + " scenarios " + quoted(packs_->path()) + " >/dev/null";
        // A failure is kept as a flag; the tests that use these packs assert it first.
        written_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete packs_;
        packs_ = nullptr;
    }
    static qm::testing::TempFolder* packs_;
    static bool written_;
};

qm::testing::TempFolder* ScenarioWindow::packs_ = nullptr;
bool ScenarioWindow::written_ = false;

TEST_F(ScenarioWindow, TheRollScriptRunsItsChecksAndTheProgramEndsWithIt) {
    ASSERT_TRUE(written_);
    const qm::testing::TempFolder home;
    const ScenarioRun run = run_scenario(home.path(), packs_->path(), "--movement-scenario roll");
    // The space at the end of the prefix makes the name match whole, so a longer name that begins
    // with roll is not picked up.
    const std::vector<std::string> steps = lines_with(run.out, "m3c_script name=roll ");
    // Stops the test before steps is indexed, with both outputs in the message.
    ASSERT_EQ(steps.size(), 2u) << run.out << run.err;
    EXPECT_EQ(field(steps[0], "step"), "start");
    EXPECT_EQ(field(steps[0], "position"), "(128.000,12.000,128.000)");
    EXPECT_EQ(field(steps[1], "step"), "finished");
    std::vector<std::string> cases;
    for (const std::string& line : lines_with(run.out, "m3c_roll name=roll ")) cases.push_back(field(line, "case"));
    // Compares the whole list, so a missing, extra or reordered case fails.
    EXPECT_EQ(cases, (std::vector<std::string>{"level", "cooldown_rejected", "wall", "edge", "fall_landing"}))
        << run.out;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
}

// A script that cannot pass its first check ends the program with the check's words: the roll
// script on the sample, which has no tower at the script's start, so the character lands on
// the ground below it.
TEST_F(ScenarioWindow, AFailedCheckEndsTheProgramWithItsText) {
    const qm::testing::TempFolder home;
    // Runs on the sample folder and not on the generated packs, so written_ is not asked for here.
    const ScenarioRun run = run_scenario(home.path(), QM_SAMPLE_DIR, "--movement-scenario roll");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.out << run.err;
    EXPECT_NE(run.err.find("roll scripts require the M5 tower spawn"), std::string::npos) << run.err;
    // The program must stop before any of the roll cases reports.
    EXPECT_TRUE(lines_with(run.out, "m3c_roll ").empty()) << run.out;
}

// Covers an unknown name, a known one that does not fit this start, and a number with a stray
// letter. Each must exit with 1 and name the option in its message.
TEST_F(ScenarioWindow, TheOptionsAreRefusedBeforeAnythingStarts) {
    ASSERT_TRUE(written_);
    const qm::testing::TempFolder home;
    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"--movement-scenario nowhere", "--movement-scenario: no built-in scenario is named \"nowhere\""},
        {"--movement-scenario door", "--movement-scenario: only a world switches the door for \"door\""},
        {"--scripted-steps 12x", "--scripted-steps: invalid digit found in string"},
    };
    for (const Case& c : cases) {
        // Adds the arguments to a failure's message, since the cases share the same checks.
        SCOPED_TRACE(c.args);
        const ScenarioRun run = run_scenario(home.path(), packs_->path(), c.args);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace qm::desktop
