// test-labels: update
#include "qm_client/update/watcher.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qm_client/update/process.hpp"
#include "qm_client/update/testing/sleeper.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using testing::start_sleep;

// The number of a process that has run and been reaped, so a wait for its exit has nothing left to
// wait for.
std::uint32_t ended_process_id() {
    const pid_t pid = start_sleep("0");
    ::waitpid(pid, nullptr, 0);
    return static_cast<std::uint32_t>(pid);
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory iterator gives no fixed order; sorting lets the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Uses the real `read_handoff` on real files but records the jobs instead of starting threads, so
// confirm_relaunch is tested without a clean-up racing the checks.
struct Relaunch : ::testing::Test {
    qm::testing::TempFolder temp;
    fs::path root = fs::canonical(temp.path());
    // Never written: confirm_relaunch uses only the folder that this path lies in.
    fs::path preference = root / "window-settings.json";
    fs::path folder = root / "update";
    std::vector<WatchJob> watchers;
    RelaunchHooks hooks{read_handoff, [this](WatchJob job) {
                            watchers.push_back(std::move(job));
                            return true;
                        }};

    void SetUp() override { fs::create_directories(folder); }
    // The environment belongs to the whole process, so values left set would reach the next test.
    void TearDown() override {
        ::unsetenv("QUILLMOOR_UPDATE_HELPER");
        ::unsetenv("QUILLMOOR_UPDATE_READY");
    }
};

TEST_F(Relaunch, OnlyTheGameTheRegisteredHelperStartedMarksItselfReady) {
    struct Case {
        const char* name;
        std::optional<std::string> helper;
        std::optional<std::string> handoff;
        std::optional<std::string> ready;  // the marker's path, relative to the root
        bool leftover_marker;
        bool watcher;
    };
    // The first two rows start the watcher; each of the others spoils one condition. "0012" is
    // parsed to 12, so it matches the handoff "12" and the marker is called "ready-12", without
    // the zeros.
    const std::vector<Case> cases{
        {"leading zeros name the same helper", "0012", "12", "update/ready-12", false, true},
        {"after a rollback there is no marker", "12", "12", std::nullopt, false, true},
        {"started by hand", std::nullopt, "12", "update/ready-12", false, false},
        {"no handoff", "12", std::nullopt, "update/ready-12", false, false},
        {"another helper in handoff", "12", "13", "update/ready-12", false, false},
        {"a marker in another folder", "12", "12", "elsewhere/ready-12", false, false},
        {"a marker left from before", "12", "12", "update/ready-12", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watchers.clear();
        // Both files go before each row, since a marker made by the row before would make the
        // exclusive creation fail.
        fs::remove(folder / "handoff");
        fs::remove(folder / "ready-12");
        if (c.helper) {
            ::setenv("QUILLMOOR_UPDATE_HELPER", c.helper->c_str(), 1);
        } else {
            ::unsetenv("QUILLMOOR_UPDATE_HELPER");
        }
        if (c.ready) {
            ::setenv("QUILLMOOR_UPDATE_READY", (root / *c.ready).c_str(), 1);
        } else {
            ::unsetenv("QUILLMOOR_UPDATE_READY");
        }
        if (c.handoff) {
            ASSERT_TRUE(files::write_file(folder / "handoff", *c.handoff));
        }
        if (c.leftover_marker) {
            // The content tells this file from a marker made by the game, which is empty.
            ASSERT_TRUE(files::write_file(folder / "ready-12", "old"));
        }

        EXPECT_EQ(confirm_relaunch(preference, hooks), c.watcher);
        ASSERT_EQ(watchers.size(), c.watcher ? 1u : 0u);
        if (c.watcher) {
            EXPECT_EQ(watchers[0].helper, 12u);
            EXPECT_EQ(watchers[0].update_folder, folder);
        }
        const bool marked = c.watcher && c.ready;
        // Existence alone would not do: in the last row "ready-12" exists with three bytes, which
        // shows that it was neither replaced nor emptied.
        EXPECT_EQ(fs::exists(folder / "ready-12") && fs::file_size(folder / "ready-12") == 0, marked);
    }
    ::setenv("QUILLMOOR_UPDATE_HELPER", "12", 1);
    EXPECT_FALSE(confirm_relaunch(std::nullopt, hooks));
}

TEST_F(Relaunch, TheWatcherCleansOnlyAfterTheHelperItWasToldOf) {
    const std::uint32_t helper = ended_process_id();
    const std::string digits(64, 'a');
    // Fills the folder with everything an update may leave. `named` goes only into the handoff;
    // the marker carries the ended helper's number each time.
    const auto fill = [&](std::uint32_t named) {
        fs::create_directories(folder / "stage");
        ASSERT_TRUE(files::write_file(folder / "stage" / "quillmoor", "x"));
        ASSERT_TRUE(files::write_file(folder / (digits + ".zip"), "z"));
        ASSERT_TRUE(files::write_file(folder / (digits + ".part"), "p"));
        ASSERT_TRUE(files::write_file(folder / ("ready-" + std::to_string(helper)), ""));
        ASSERT_TRUE(files::write_file(folder / "rejected", "[\"/elsewhere/quillmoor\",6]"));
        ASSERT_TRUE(files::write_file(folder / "handoff", std::to_string(named)));
    };
    const std::vector<std::string> all{digits + ".part", digits + ".zip", "handoff",
                                       "ready-" + std::to_string(helper), "rejected", "stage"};

    // The helper has ended but the handoff names another number, so nothing may be removed.
    fill(helper + 1);
    handoff_watch({folder, helper});
    auto left = names_in(folder);
    // Taking the lock creates this file, and it stays after the lock is released.
    left.erase(std::remove(left.begin(), left.end(), ".quillmoor-update.lock"), left.end());
    EXPECT_EQ(left, all);

    // Here the handoff matches, but the process sleeps for 30 seconds and the wait lasts 50
    // milliseconds, so the watcher gives up before it takes the lock.
    const pid_t running = start_sleep("30");
    fill(static_cast<std::uint32_t>(running));
    handoff_watch({folder, static_cast<std::uint32_t>(running)}, milliseconds(50));
    EXPECT_TRUE(fs::exists(folder / "stage"));
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    {
        // Helper and handoff are both right now, so the lock held here is all that stops the
        // clean-up. It is released at the end of the block, which the last call needs.
        auto held = take_update_lock(folder);
        ASSERT_TRUE(held);
        fill(helper);
        handoff_watch({folder, helper});
        EXPECT_TRUE(fs::exists(folder / "handoff"));
    }

    // The same job with the lock free. The stage, the download files, the marker and the handoff
    // go, while the record of rejected releases outlives the clean-up.
    handoff_watch({folder, helper});
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{".quillmoor-update.lock", "rejected"}));
}

}  // namespace
}  // namespace qm::update
