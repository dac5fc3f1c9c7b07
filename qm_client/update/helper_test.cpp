// test-labels: update verification
#include "qm_client/update/helper.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/program/decimal.hpp"
#include "qm_client/update/testing/release_signer.hpp"
#include "qm_client/update/testing/sleeper.hpp"
#include "qm_client/update/unpack.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::ReleaseSigner;

// Success becomes an empty string, so one string comparison covers both the outcome and the text
// of its error.
std::string helper_error(const Outcome<void>& outcome) { return outcome ? std::string() : outcome.error().full_text(); }

using testing::start_sleep;

// Gives the id of a child that has ended and been collected, which the helper can take for an old
// game that is already gone.
pid_t ended_process() {
    const pid_t pid = start_sleep("0");
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Files from a child appear when it gets to them; the wait ends as soon as they do.
std::optional<std::string> read_when_there(const fs::path& path) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        // The scripts write "END" as their last line, so a file that is still being written is not
        // taken for a complete one.
        if (auto text = files::read_file(path); text && text->ends_with("END\n")) return text;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return std::nullopt;
}

// Long enough for a child on a loaded machine to mark itself ready or end.
constexpr milliseconds kGenerousReady{60'000};

// An installation with the previous release, an update folder whose stage holds the new one,
// and the "handoff" that names this process as the helper.
struct Helper : ::testing::Test {
    qm::testing::TempFolder temp;
    // Made canonical because the helper refuses paths that are not, and a temporary folder may be
    // reached through a link.
    fs::path root = fs::canonical(temp.path());
    fs::path installation = root / "game";
    fs::path installed = installation / "quillmoor";
    // The last component has to be "update", or the helper refuses the folder by its name.
    fs::path folder = root / "data" / "update";
    fs::path staged = folder / "stage" / "quillmoor";
    // Written only by the previous game's script, so its presence shows that the previous game was
    // started again.
    fs::path previous_report = root / "previous-env";
    std::string previous_game;
    ReleaseSigner signer;
    // Declared after `signer`, whose key it needs. `setting.pinned` is a view into this vector, so
    // the vector must stay unchanged while a test runs.
    std::vector<PublisherKey> pinned{signer.key()};
    HelperSetting setting;

    void SetUp() override {
        fs::create_directories(installation);
        fs::create_directories(folder / "stage");
        // The previous game writes its environment when it is started again.
        previous_game = "#!/bin/sh\n{ env; echo END; } > '" + previous_report.native() + "'\n";
        // The installed game is release 5 and the staged one is 6 by default, so the number read
        // back tells which of them is in place.
        install(installed, previous_game, 5);
        // The tests call `apply_update` in their own process, so the helper's id that must be
        // registered is the test's own.
        ASSERT_TRUE(files::write_file(folder / "handoff", std::to_string(::getpid())));
        // The test program does not run from the stage folder, so the helper is told that it does.
        setting.own_executable = staged;
        setting.pinned = pinned;
        // Short waits keep the refusals quick: an old game that does not end costs 300 ms here
        // instead of the default 30 seconds.
        setting.times.old_game_exit = milliseconds(300);
        setting.times.ready = kGenerousReady;
        setting.times.poll = milliseconds(10);
        setting.times.lock.give_up_after = milliseconds(200);
        setting.times.lock.pause = milliseconds(10);
    }

    // The release is a shell script signed with the test's key; it needs the execute bit because
    // the helper really starts it.
    void install(const fs::path& path, const std::string& script, std::uint16_t release) {
        signer.write_release(path, script, release);
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }

    void stage(const std::string& script, std::uint16_t release = 6) { install(staged, script, release); }

    // A complete, valid command line with a fresh ended process as the old game. "--windowed"
    // stands for the game's own arguments, to be passed on at the restart.
    std::vector<std::string> arguments(const std::string& screen = "startup") const {
        return {std::string(kApplyUpdateSwitch), installed.native(), folder.native(), std::to_string(ended_process()),
                screen, "--windowed"};
    }

    // Named after the helper's process id, which is the test's own, so the path is the same for
    // each run within a test.
    fs::path marker() const { return folder / ("ready-" + std::to_string(::getpid())); }

    // Nothing of the helper's private folder is left in the installation.
    std::vector<std::string> installation_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(installation)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Checks the bytes, the signed release number and the folder's names, so a lost signature or a
    // private folder left behind fails as well.
    void expect_previous_in_place() const {
        EXPECT_EQ(files::read_file(installed), previous_game);
        EXPECT_EQ(file_version_number(installed, pinned).value_or(0), 5u);
        EXPECT_EQ(installation_names(), (std::vector<std::string>{"quillmoor", "quillmoor.sig"}));
    }
};

TEST_F(Helper, ANewGameThatComesUpStaysAndTheBackupGoes) {
    // The marker comes first and the report after it. The final sleep keeps the process alive,
    // because the helper refuses a game that has ended even when its marker exists.
    stage("#!/bin/sh\n: > \"$QUILLMOOR_UPDATE_READY\"\n{ env; echo \"$@\"; echo END; } > '" + (root / "new-env").native() +
          "'\nexec sleep 1\n");
    // An older rejection of the same release, which a successful install has to clear.
    ASSERT_TRUE(files::write_file(folder / "rejected", rejected_marker_text(installed, 6).value()));

    const auto args = arguments("signin");
    ASSERT_EQ(helper_error(apply_update(args, setting)), "");

    EXPECT_EQ(file_version_number(installed, pinned).value_or(0), 6u);
    EXPECT_EQ(installation_names(), (std::vector<std::string>{"quillmoor", "quillmoor.sig"}));
    EXPECT_FALSE(fs::exists(folder / "rejected"));
    // The helper returns as soon as the marker is there, when the script may still be writing its
    // report.
    const auto env = read_when_there(root / "new-env");
    ASSERT_TRUE(env);
    EXPECT_NE(env->find("QUILLMOOR_UPDATE_READY=" + marker().native() + "\n"), std::string::npos);
    // "signin" as the return screen reaches the new game as this variable.
    EXPECT_NE(env->find("QUILLMOOR_UPDATE_SIGNIN=1\n"), std::string::npos);
    EXPECT_NE(env->find("\n--windowed\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(previous_report));
}

TEST_F(Helper, ANewGameThatNeverComesUpIsRolledBackAndTheReleaseRejected) {
    struct Case {
        const char* name;
        std::string script;
        std::string error;
        // Cases that end through an exit or a bad marker get a long wait, so that a slow machine
        // does not turn them into timeouts.
        milliseconds ready = kGenerousReady;
    };
    const std::vector<Case> cases{
        {"ends at once", "#!/bin/sh\nexit 0\n", std::string(kNewGameExited)},
        // Only this one runs out the wait, so only it is given a short one.
        {"never marks itself ready", "#!/bin/sh\nexec sleep 30\n", std::string(kNewGameNotReady), milliseconds(400)},
        {"marks a folder", "#!/bin/sh\nmkdir \"$QUILLMOOR_UPDATE_READY\"\nexec sleep 30\n", std::string(kInvalidMarker)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(previous_report);
        // The marker path repeats from case to case, and one case makes a folder there, hence
        // remove_all. Anything left would be refused as an existing marker.
        fs::remove_all(marker());
        stage(c.script);

        HelperSetting timed = setting;
        timed.times.ready = c.ready;
        EXPECT_EQ(helper_error(apply_update(arguments(), timed)), c.error);

        expect_previous_in_place();
        const auto rejected = files::read_file(folder / "rejected");
        ASSERT_TRUE(rejected);
        // The marker names the installation as well as the release, so the rejection holds for
        // this installed path.
        EXPECT_EQ(*rejected, "[\"" + installed.native() + "\",6]");
        const auto env = read_when_there(previous_report);
        ASSERT_TRUE(env);
        EXPECT_NE(env->find("QUILLMOOR_UPDATE_ROLLBACK=6\n"), std::string::npos);
        // The previous game is started as a rollback and is not asked to make a readiness marker.
        EXPECT_EQ(env->find("QUILLMOOR_UPDATE_READY="), std::string::npos);
        // The next case must write its own marker; this one would satisfy the check without it.
        fs::remove(folder / "rejected");
        fs::remove(staged);
        fs::remove(signature_path(staged));
    }
}

// Both refusals come after the lock is taken and before a file is moved: the previous game is
// still started again and the release still marked, though there is nothing to roll back.
TEST_F(Helper, AReleaseRefusedBeforeTheMoveRestartsThePreviousGameUntouched) {
    struct Case {
        const char* name;
        std::uint16_t release;
        bool leftover_marker;
        std::string error;
    };
    // This script would come up properly, so the refusal can only be due to the leftover marker or
    // the release number.
    const std::string good = "#!/bin/sh\n: > \"$QUILLMOOR_UPDATE_READY\"\nexec sleep 1\n";
    for (const Case& c : {Case{"a marker left from before", 6, true, std::string(kMarkerExists)},
                          Case{"another release", 7, false, std::string(kReleaseDiffersFromOffer)}}) {
        SCOPED_TRACE(c.name);
        fs::remove(previous_report);
        fs::remove(folder / "rejected");
        fs::remove(marker());
        stage(good, c.release);
        if (c.leftover_marker) {
            ASSERT_TRUE(files::write_file(marker(), ""));
        }

        EXPECT_EQ(helper_error(apply_update(arguments(), setting)), c.error);

        expect_previous_in_place();
        // Also written for release 7, though that error was found by the early check before the
        // lock was taken.
        EXPECT_TRUE(fs::exists(folder / "rejected"));
        const auto env = read_when_there(previous_report);
        ASSERT_TRUE(env);
        EXPECT_NE(env->find("QUILLMOOR_UPDATE_ROLLBACK=6\n"), std::string::npos);
        fs::remove(staged);
        fs::remove(signature_path(staged));
    }
}

TEST_F(Helper, RefusalsBeforeTheLockChangeNothingAndStartNothing) {
    stage("#!/bin/sh\n: > \"$QUILLMOOR_UPDATE_READY\"\nexec sleep 1\n");
    // Sleeps for 30 seconds, far longer than the 300 ms the helper waits for the old game.
    const pid_t running = start_sleep("30");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string handoff;
        std::string error;
    };
    const std::string own = std::to_string(::getpid());
    const std::string gone = std::to_string(ended_process());
    const std::string apply(kApplyUpdateSwitch);
    // The order follows the helper's own checks, and several command lines stop short to show
    // which error wins. 4294967296 is one more than 32 bits hold, while "+0" parses as 0 and is
    // refused only as a process id.
    const std::vector<Case> cases{
        {"no installed game", {apply}, own, std::string(kMissingInstalledGame)},
        {"no update folder", {apply, installed}, own, std::string(kMissingUpdateFolder)},
        {"no old game", {apply, installed, folder}, own, std::string(kMissingOriginalProcess)},
        {"old game not a number", {apply, installed, folder, "12 "}, own, std::string(desktop::kInvalidDigit)},
        {"old game negative", {apply, installed, folder, "-1", "startup"}, own, std::string(desktop::kInvalidDigit)},
        {"old game empty", {apply, installed, folder, "", "startup"}, own, std::string(desktop::kEmptyInteger)},
        {"old game past 32 bits", {apply, installed, folder, "4294967296", "startup"}, own,
         std::string(desktop::kIntegerTooLarge)},
        {"old game zero with a plus", {apply, installed, folder, "+0", "startup"}, own,
         std::string(kInvalidPreviousProcess)},
        {"no return screen", {apply, installed, folder, gone}, own, std::string(kInvalidReturnScreen)},
        {"another return screen", {apply, installed, folder, gone, "title"}, own, std::string(kInvalidReturnScreen)},
        {"old game is the helper", {apply, installed, folder, own, "startup"}, own, std::string(kInvalidPreviousProcess)},
        {"old game zero", {apply, installed, folder, "0", "startup"}, own, std::string(kInvalidPreviousProcess)},
        {"relative installed path", {apply, "game/quillmoor", folder, gone, "startup"}, own,
         std::string(kInvalidInstalledPath)},
        {"installed path not canonical", {apply, (installation / "." / "quillmoor").native(), folder, gone, "startup"},
         own, std::string(kInvalidInstalledPath)},
        {"old game still running", {apply, installed, folder, std::to_string(running), "startup"}, own,
         std::string(kGameDidNotExit)},
        {"handoff names another helper", {apply, installed, folder, gone, "startup"}, gone,
         std::string(kHelperNotRegistered)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case because the last one registers another process.
        ASSERT_TRUE(files::write_file(folder / "handoff", c.handoff));
        EXPECT_EQ(helper_error(apply_update(c.args, setting)), c.error);
        expect_previous_in_place();
        EXPECT_FALSE(fs::exists(folder / "rejected"));
        // No report means that the previous game was not started: before the lock, a refusal only
        // returns its error.
        EXPECT_FALSE(fs::exists(previous_report));
    }
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    ASSERT_TRUE(files::write_file(folder / "handoff", own));
    HelperSetting elsewhere = setting;
    // The right file name outside the stage folder; only the place is wrong.
    elsewhere.own_executable = root / "quillmoor";
    EXPECT_EQ(helper_error(apply_update(arguments(), elsewhere)), kHelperNotStaged);
    expect_previous_in_place();
}

TEST_F(Helper, AHeldLockRestartsTheInstalledGameAtOnce) {
    stage("#!/bin/sh\n: > \"$QUILLMOOR_UPDATE_READY\"\nexec sleep 1\n");
    // Kept until the test ends, so the helper's attempts run out after about 200 ms.
    auto held = take_update_lock(folder);
    ASSERT_TRUE(held);
    const auto result = apply_update(arguments(), setting);
    const std::string text = helper_error(result);
    // The message starts with the outcome of the restart and ends with the reason the lock was
    // refused.
    EXPECT_TRUE(text.starts_with(std::string(kRestartPreviousGame) + ": started process ")) << text;
    EXPECT_TRUE(text.ends_with(kUpdateInProgress)) << text;
    expect_previous_in_place();
    const auto env = read_when_there(previous_report);
    ASSERT_TRUE(env);
    // The installed game is started as after a rollback, although no file was moved.
    EXPECT_NE(env->find("QUILLMOOR_UPDATE_ROLLBACK=6\n"), std::string::npos);
}

TEST_F(Helper, RollbackNeverOverwritesWhatStandsAtTheInstalledPath) {
    // Builds by hand the state of an install that moved the previous pair aside and then stopped,
    // with a stranger's file now at the installed path.
    const fs::path private_folder = installation / ".quillmoor-update-1-2";
    ASSERT_TRUE(create_private_dir(private_folder));
    ASSERT_TRUE(move_file(installed, private_folder / kPreviousName));
    ASSERT_TRUE(move_file(signature_path(installed), signature_path(private_folder / kPreviousName)));
    ASSERT_TRUE(files::write_file(installed, "someone else's"));

    // `new_in_place` stays false, so the file at the installed path does not count as the failed
    // release and must not be moved.
    InstallProgress progress{.private_folder = private_folder, .previous_moved = true};
    // The refusal leaves `previous_moved` set, which is why the second call below can use the same
    // progress.
    EXPECT_EQ(helper_error(roll_back(progress, installed)), kInstalledPathOccupied);
    EXPECT_EQ(files::read_file(installed), "someone else's");
    EXPECT_EQ(files::read_file(private_folder / kPreviousName), previous_game);

    // With the new game in place it goes aside first, signature and all.
    progress.new_in_place = true;
    // The same file now counts as the new game: it goes to "failed.exe", which frees the path for
    // the previous pair.
    EXPECT_EQ(helper_error(roll_back(progress, installed)), "");
    EXPECT_EQ(files::read_file(private_folder / kFailedName), "someone else's");
    EXPECT_EQ(files::read_file(installed), previous_game);
    // Reading release 5 needs the signature, so it must have come back together with the
    // executable.
    EXPECT_EQ(file_version_number(installed, pinned).value_or(0), 5u);

    // An install that failed before it made its private folder has nothing to undo, which is a
    // success.
    InstallProgress untouched;
    EXPECT_EQ(helper_error(roll_back(untouched, installed)), "");
}

TEST(LiesInside, ComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // "/ab" shares the characters of "/a" but not its component, and "/x/a" has the right name in
    // the wrong place. The trailing separator in "/a/b/" must make no difference.
    for (const Case c : {Case{"/a/b", "/a", true}, Case{"/a", "/a", true}, Case{"/a/b/c", "/a/b/", true},
                         Case{"/ab", "/a", false}, Case{"/a", "/a/b", false}, Case{"/x/a", "/a", false}}) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(lies_inside(c.path, c.folder), c.inside);
    }
}

}  // namespace
}  // namespace qm::update
