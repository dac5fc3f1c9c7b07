// test-labels: shell
// test-lock: display
#include "qm_client/desktop/entry.hpp"
#include "qm_client/desktop/options.hpp"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_client/desktop/offline.hpp"

// POSIX leaves it to the program to declare this variable, from which the child's environment is
// copied.
extern char** environ;

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;

// A valid record in the four-element array form. No test here writes a.pem or b.pem, yet counted
// runs with this text end with status 0.
constexpr std::string_view kConfig =
    R"(["login.example.org:4433","login.example.org","a.pem","b.pem"])";
// 62 zeros and "ab" make the full 64 digits; dropping the first leaves 63, which must be refused.
const std::string kHash = std::string(62, '0') + "ab";

// A status of -1 means that the child did not start or did not exit normally, so it can't be
// mistaken for the 0 or 1 that the tests expect.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program with the arguments and the test's environment changed as given (a none
// removes the variable), collecting both output streams.
Outcome run_program(const fs::path& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& changes,
                    const fs::path& scratch) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name is what stands before the first "="; an entry without one counts whole, since
        // substr then runs to the end.
        const std::string name = entry.substr(0, entry.find('='));
        // A changed variable is dropped here whatever its new value, so that a set one appears
        // once and a removed one not at all.
        if (!changes.contains(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }
    // posix_spawn takes arrays of char pointers closed by a null one. These point into the strings
    // of env, so env must not change until the child is started.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // By custom the first argument is the program's own path, which run skips.
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // With files the parent can simply wait; a child that filled a pipe would block until somebody
    // read from it.
    const fs::path out_path = scratch / "stdout";
    const fs::path err_path = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating matters because a test may run the program several times with the same scratch
    // folder, and each run must show only its own output.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    Outcome outcome;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so anything but 0 means there is no child to
    // wait for, and the status stays -1.
    if (spawned != 0) return outcome;
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal gives -1.
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    // Read after waitpid, when the child has finished writing. The "?" makes an unreadable file
    // fail the checks for empty output.
    outcome.out = files::read_file(out_path).value_or("?");
    outcome.err = files::read_file(err_path).value_or("?");
    return outcome;
}

// The built program copied to bin/ of an install folder that has Resources/ beside it, with
// a private user folder.
class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(bin());
        fs::create_directories(resources());
        fs::create_directories(scratch());
        // A symbolic link would not do: /proc/self/exe gives the resolved path, so the search
        // beside the program would look in the build's folder instead of this one.
        fs::copy_file(QUILLMOOR_EXE, exe());
        // Includes the right to execute, without which the spawn fails.
        fs::permissions(exe(), fs::perms::owner_all);
    }
    fs::path root() const { return folder_.path() / "install"; }
    fs::path bin() const { return root() / "bin"; }
    fs::path exe() const { return bin() / "quillmoor"; }
    fs::path resources() const { return root() / "Resources"; }
    fs::path scratch() const { return folder_.path() / "scratch"; }
    // Returns void because the ASSERT macros need that of the function they stand in.
    void write(const fs::path& path, std::string_view text) {
        ASSERT_TRUE(files::create_folders(path.parent_path()));
        ASSERT_TRUE(files::write_file(path, text));
    }
    Outcome run(const std::vector<std::string>& args,
                std::map<std::string, std::optional<std::string>> changes = {}) {
        // try_emplace keeps an entry the test gave itself, so a test can still remove LOCALAPPDATA
        // while the others get the private folder.
        changes.try_emplace("LOCALAPPDATA", folder_.path().string());
        // Unless a test sets them, the two update variables are removed, so values from the
        // surrounding environment can't reach the child.
        changes.try_emplace("QUILLMOOR_UPDATE_READY", std::nullopt);
        changes.try_emplace("QUILLMOOR_UPDATE_SIGNIN", std::nullopt);
        // A desktop run that starts ends after its first window frame; an offline run counts
        // its world's frames and names its own.
        std::vector<std::string> all = args;
        const bool offline = std::find(all.begin(), all.end(), "--offline") != all.end();
        const bool text_only = all.size() == 1 && (all[0] == "--help" || all[0] == "--version");
        // No arguments at all is a desktop run too, and emptiness is tested before all[0] is
        // touched. So {} becomes --windowed --exit-after-frames 1, and --width 639 gets those
        // three words behind it. A lone --help must stay alone, since run takes it as a text
        // request only when nothing follows.
        if (!offline && !text_only &&
            (all.empty() || (all[0] != "--hud-review" && all[0] != "--apply-update"))) {
            all.insert(all.end(), {"--windowed", "--exit-after-frames", "1"});
        }
        return run_program(exe(), all, changes, scratch());
    }
    // The desktop game's banner, then the error exit with this message.
    static std::string desktop_error(std::string_view message) {
        return "Error: " + std::string(message) + "\n";
    }
    // Cuts up to and including the first line break, as the banner is one line; text without a
    // break comes back whole.
    static std::string without_banner(const std::string& err) {
        const auto end = err.find('\n');
        return end == std::string::npos ? err : err.substr(end + 1);
    }

    testing::TempFolder folder_;
};

TEST_F(Program, DesktopRunsStartWithTheBanner) {
    // The refusal comes after the banner is written, so both lines are expected in that order and
    // nothing else.
    const Outcome o = run({"--width", "639"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_TRUE(
        std::regex_match(o.err, std::regex("Quillmoor client: release 26\\.12\\.04 number 6 commit "
                                           "([0-9a-f]+|unknown)\nError: window size too small\n")))
        << o.err;

    const Outcome plain = run({});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The banner first; the window's renderer writes its own line after it.
    EXPECT_TRUE(plain.err.starts_with("Quillmoor client: ")) << plain.err;
    EXPECT_EQ(plain.err.find("Error:"), std::string::npos) << plain.err;
}

TEST_F(Program, ReviewAndHelperModesWriteNoBanner) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--hud-review", "--sweep", "--poses"}, "Error: unexpected HUD review argument\n"},
        {{"--hud-review", "--sweep", "--faults", "--poses"},
         "Error: unexpected HUD review argument\n"},
        {{"--hud-review", "--npc-pictures"}, "Error: capture directory required\n"},
        {{"--hud-review", "--bogus"},
         "Error: expected --capture-dir PATH, or no arguments for interactive review\n"},
        {{"--hud-review", "--shrine-pictures"}, "Error: capture directory required\n"},
        {{"--apply-update", "a", "b"}, "Error: missing original game process\n"},
        {{"--apply-update", "a", "b", "1", "title"}, "Error: invalid update return screen\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 1);
        // The whole stream is compared, so a banner in front of the error would fail the case.
        EXPECT_EQ(o.err, c.err);
        EXPECT_TRUE(o.out.empty());
    }
    // Anywhere but first, the mode words are unknown desktop arguments.
    const Outcome late = run({"--windowed", "--hud-review"});
    // The first word is --windowed, so run takes the desktop path and the mode word is refused as
    // an option.
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(without_banner(late.err),
              desktop_error("unknown desktop argument \"--hud-review\"; see --help"));
}

TEST_F(Program, HelpAndVersionPrintTheirTextAndExitCleanly) {
    // The text belongs on stdout, and an empty stderr shows that no desktop run began, since that
    // would write its banner there.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.err.empty()) << help.err;
    // The modes first, then one line for each option.
    EXPECT_TRUE(help.out.starts_with("Usage:\n")) << help.out;
    for (const char* word : {"--offline --packs DIR", "--hud-review", "--version", "--help",
                             "--packs DIR", "--exit-after-frames N", "--windowed"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(help.out.find("Error"), std::string::npos);

    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(version.err.empty()) << version.err;
    // The commit depends on the build, so either hexadecimal digits or "unknown" will do.
    // regex_match needs the whole output to fit, line break included.
    EXPECT_TRUE(std::regex_match(
        version.out,
        std::regex("Quillmoor client: release 26\\.12\\.04 number 6 commit ([0-9a-f]+|unknown)\n")))
        << version.out;

    // An unknown word makes this a desktop run, so the banner comes before the error.
    const Outcome unknown = run({"--no-such-option"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.out.empty());
    EXPECT_EQ(without_banner(unknown.err),
              desktop_error("unknown desktop argument \"--no-such-option\"; see --help"));
}

TEST_F(Program, ErrorsWithACauseListItUnderTheMessage) {
    // The absent file makes the read fail with a system error, which is the cause listed here.
    const Outcome o = run({"--signin-config", (folder_.path() / "absent.json").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(without_banner(o.err),
              "Error: read sign-in configuration\n\nCaused by:\n    No such file or directory\n");
}

TEST_F(Program, SignInConfigurationIsFoundBesideTheProgram) {
    // Resources/ first: its broken file is the one read.
    write(resources() / "signin.json", "{");
    // This file is valid, so the error can only come from the one in Resources/.
    write(bin() / "signin.json", kConfig);
    Outcome o = run({});
    EXPECT_EQ(without_banner(o.err), desktop_error("invalid sign-in configuration"));

    // A folder of that name is passed over for the file beside the program.
    fs::remove(resources() / "signin.json");
    fs::create_directory(resources() / "signin.json");
    // Now the only broken file is this one, so the same error shows that the search went on past
    // the folder.
    write(bin() / "signin.json", "{");
    o = run({});
    EXPECT_EQ(without_banner(o.err), desktop_error("invalid sign-in configuration"));

    write(bin() / "signin.json", kConfig);
    o = run({});
    EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(Program, WorldConfigurationIsReadOnlyWithASignInConfiguration) {
    // Broken so that reading it shows: the first run ends with status 0 because nothing looks at
    // it.
    write(resources() / "world.json", "{");
    Outcome o = run({});
    EXPECT_EQ(o.status, 0) << o.err;
    // A valid sign-in file makes the world file count. Its failure carries the sign-in text, the
    // one message for a record that does not parse.
    write(resources() / "signin.json", kConfig);
    o = run({});
    EXPECT_EQ(without_banner(o.err), desktop_error("invalid sign-in configuration"));
}

TEST_F(Program, TileHashResourceReadsWithALineBreakAndRefusesShortHashes) {
    write(resources() / "tile.bin", "tile");
    // The 64 digits and a line break make 65 characters, so the break has to be dropped before the
    // length is judged.
    write(resources() / "tile.sha256", kHash + "\n");
    Outcome o = run({});
    EXPECT_EQ(o.status, 0) << o.err;
    write(resources() / "tile.sha256", kHash.substr(1));
    o = run({});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(without_banner(o.err), desktop_error("SHA-256 must be 64 hexadecimal digits"));
}

TEST_F(Program, AnOnlineRunWithoutAUserFolderNeedsPacks) {
    write(resources() / "signin.json", kConfig);
    // Removes the three variables that can lead to a user folder. The LOCALAPPDATA entry also
    // keeps run from filling in its default.
    const std::map<std::string, std::optional<std::string>> no_user{
        {"LOCALAPPDATA", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}};
    Outcome o = run({}, no_user);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(without_banner(o.err), desktop_error("name a pack folder with --packs"));
    // The test does not create this folder; naming one is enough for the run to reach its frame.
    o = run({"--packs", (folder_.path() / "packs").string()}, no_user);
    EXPECT_EQ(o.status, 0) << o.err;
}

// The sign-in configuration beside the program names roots that are not there: an offline run
// reads none of it and starts its world at once, which on a folder without packs ends the
// counted run with the world's own error.
TEST_F(Program, AnOfflineRunStartsItsWorldWithoutReadingTheSignInConfiguration) {
    write(resources() / "signin.json", kConfig);
    // The helper adds nothing to an offline run, so the window and the frame count are named here.
    Outcome o = run({"--offline", "--windowed", "--packs", (folder_.path() / "nothing").string(),
                     "--exit-after-frames", "20"});
    EXPECT_EQ(o.status, 1);
    const std::string said = without_banner(o.err);
    const auto ended = said.find(kWorldEnded);
    ASSERT_NE(ended, std::string::npos) << o.err;
    // Takes what stands between kWorldEnded and the next line break. If the prefix began at 10,
    // were 5 long and the break stood at 40, this would be the 25 characters from 15 on.
    const std::string why = said.substr(ended + kWorldEnded.size(), said.find('\n', ended) - ended - kWorldEnded.size());
    EXPECT_FALSE(why.empty());
    // The same reason must also close the stream as the process's own error, so a world that ended
    // cannot pass for a counted run that went well.
    EXPECT_TRUE(said.ends_with(desktop_error(why))) << o.err;

    // No pack folder is named either, but the clash of the two options is what gets reported.
    o = run({"--offline", "--headless-measure"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(without_banner(o.err), desktop_error(kHeadlessOffline));
}

}  // namespace
}  // namespace qm::desktop
