// test-labels: desktop
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;
using namespace update_progress;
using front::FrontScreen;

using Presenter = testing::QuietPresenter;

// Drives DesktopApp frame by frame and checks how update checks, hand-overs and the readiness step
// after a relaunch end. The fixture puts its own functions into update_services and keeps the
// sending end of the channel, so a test plays the update thread: start a check, send messages, run
// a frame, then look at the front. Readiness builds on the same fixture with a real update folder
// on disk and recorded calls. Tests that loop over cases call SetUp again to get a fresh app for
// each one.
class Update : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("QUILLMOOR_UPDATE_HELPER");
        ::unsetenv("QUILLMOOR_UPDATE_READY");
        spawned_with.clear();
        thread.reset();
        // An app is already here when a test calls SetUp itself. Its streams must be closed before
        // emplace destroys it, as nothing else holds them.
        if (app) {
            std::fclose(app->out);
            std::fclose(app->err);
        }
        app.emplace(DesktopApp{.front = harness.make_online(), .clock = [this] { return harness.now; }});
        app->out = std::tmpfile();
        app->err = std::tmpfile();
        app->last_front_frame = harness.now;
        // Each start replaces the sender, so thread is the end that belongs to the newest check
        // and is empty until one has started.
        app->update_services.spawn_update_thread = [this](const fs::path& settings, const net::ClientConfig&) {
            spawned_with.push_back(settings);
            auto [sender, receiver] = channel::unbounded<UpdateProgress>();
            thread.emplace(std::move(sender));
            return std::optional(std::move(receiver));
        };
        harness.jobs();
    }
    void TearDown() override {
        std::fclose(app->out);
        std::fclose(app->err);
        ::unsetenv("QUILLMOOR_UPDATE_HELPER");
        ::unsetenv("QUILLMOOR_UPDATE_READY");
    }
    // Returns everything written so far. The flush pushes out buffered text and the rewind goes
    // back to the start, since writing left the position at the end.
    static std::string read(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[4096];
        while (auto n = std::fread(buf, 1, sizeof buf, f)) s.append(buf, n);
        return s;
    }
    // The front on the sign-in screen with a status of its own, then the start-up check.
    void start_up_check() {
        app->front.open_sign_in();
        // A status and queue place unlike anything the update code sets, so a test can tell that
        // they were put back and not just left over.
        app->front.status_key = "world_queue";
        app->front.queue_position = 3;
        app->front.show_update_check();
        // Called directly, so the thread is spawned here without a frame; a front check needs a
        // frame to take its request.
        app->start_startup_check();
    }
    void front_check() {
        app->front.start_update_check();
        ASSERT_TRUE(app->front.update_check_request);
        // This frame takes the request and spawns the thread, so on return the test can send on
        // it.
        ASSERT_TRUE(app->front_frame().has_value());
    }
    // The state that each failed front check must leave: a finished status on the loading screen,
    // with no saved screen or status to go back to and no check running.
    void expect_failed_front_check(std::string_view key) {
        EXPECT_EQ(app->front.screen, FrontScreen::Loading);
        EXPECT_EQ(app->front.status_key, key);
        EXPECT_EQ(app->front.progress, 1.0f);
        EXPECT_TRUE(app->front.outcome);
        EXPECT_FALSE(app->front.overlay_screen);
        EXPECT_FALSE(app->front.saved_status);
        EXPECT_FALSE(app->front.queue_position);
        EXPECT_FALSE(app->front.update_check_flag);
        EXPECT_FALSE(app->update_receiver);
        EXPECT_FALSE(app->front_update_check);
    }

    front::testing::Harness harness;
    // Optional so that SetUp can build it anew. It is declared after harness and so destroyed
    // before it, which matters because its clock reads harness.
    std::optional<DesktopApp> app;
    std::vector<fs::path> spawned_with;
    // Resetting it closes the channel, which the app sees as a thread that is gone.
    std::optional<channel::Sender<UpdateProgress>> thread;
};

TEST_F(Update, TheFrontsRequestStartsACheckThatShowsItsProgressAndItsEnd) {
    front_check();
    ASSERT_EQ(spawned_with.size(), 1u);
    EXPECT_EQ(spawned_with[0], *app->front.settings_path);
    EXPECT_FALSE(app->front.update_check_request);
    EXPECT_TRUE(app->front_update_check);

    thread->send(Percent{40});
    // Both messages wait for one frame. The frame drains them in order, so 0.4 is overwritten and
    // 250, capped at 100, leaves 1.0.
    thread->send(Percent{250});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.status_key, "update_downloading");
    EXPECT_EQ(app->front.progress, 1.0f);

    // Gone without a final message: failed.
    thread.reset();
    ASSERT_TRUE(app->front_frame().has_value());
    expect_failed_front_check("update_failed");
}

TEST_F(Update, AFrontCheckEndsOnItsStatusAndARequestWithoutASettingsPathIsDropped) {
    struct Case {
        UpdateProgress last;
        std::string_view key;
    };
    // NoUpdate ends with the same key as Failed, because a front check has no quiet ending.
    for (const Case& c : {Case{MoveRequired{}, "update_move_windows"}, Case{NoUpdate{}, "update_failed"},
                          Case{Failed{6}, "update_failed"}}) {
        SCOPED_TRACE(c.key);
        // The framework runs SetUp once per test, so each further case has to rebuild the app, the
        // channel and the set of failed releases itself.
        SetUp();
        front_check();
        thread->send(c.last);
        ASSERT_TRUE(app->front_frame().has_value());
        expect_failed_front_check(c.key);
        // Only Failed with a release adds to the set: Failed{6} leaves {6}, the other two leave it
        // empty.
        EXPECT_EQ(app->failed_releases,
                  std::holds_alternative<Failed>(c.last) ? std::set<std::uint32_t>{6} : std::set<std::uint32_t>{});
    }
    SetUp();
    app->front.settings_path.reset();
    // Set by hand, so the request reaches the frame without a path. The frame must clear it and
    // spawn nothing.
    app->front.update_check_request = true;
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_FALSE(app->front.update_check_request);
    EXPECT_FALSE(app->update_receiver);
    EXPECT_TRUE(spawned_with.empty());
}

TEST_F(Update, TheStartUpCheckGivesBackTheScreenTheStatusAndTheHeldToken) {
    // The token waits while the check runs and is used only when the check finishes.
    app->pending_device_token = std::string(64, 'a');
    start_up_check();
    harness.jobs();
    ASSERT_TRUE(app->update_receiver);
    EXPECT_FALSE(app->front_update_check);
    thread->send(Percent{10});
    ASSERT_TRUE(app->front_frame().has_value());
    // Progress has now replaced world_queue, so finding that key again below shows a real restore.
    EXPECT_EQ(app->front.status_key, "update_downloading");

    thread->send(NoUpdate{});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.screen, FrontScreen::SignIn);
    EXPECT_EQ(app->front.status_key, "world_queue");
    EXPECT_EQ(app->front.queue_position, std::optional<std::uint32_t>(3));
    EXPECT_FALSE(app->front.overlay_screen);
    EXPECT_FALSE(app->update_receiver);
    EXPECT_FALSE(app->pending_device_token);
    // Finishing the check took the held token and started the device sign-in with it.
    EXPECT_TRUE(app->front.device_sign_in_in_flight);
    EXPECT_EQ(harness.jobs().size(), 1u);
}

TEST_F(Update, AGameThatMustMoveSaysSoOnTheCardsUntilTheNextCheck) {
    start_up_check();
    thread->send(MoveRequired{});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.screen, FrontScreen::SignIn);
    EXPECT_EQ(app->front.status_key, "world_queue");
    ASSERT_EQ(app->front.notice_text, strings::text("update_move_windows"));
    // The card screen carries one box more for it.
    const std::size_t with = front::layout::layout_front(app->front).frame.surfaces.size();
    // The same front is laid out with and without the notice, so the difference in surfaces comes
    // from the notice alone.
    const std::optional<std::string> kept = std::exchange(app->front.notice_text, std::nullopt);
    EXPECT_GT(with, front::layout::layout_front(app->front).frame.surfaces.size());
    app->front.notice_text = kept;

    start_up_check();
    // Finishing assigns the notice even when there is none, so this quiet ending clears the text
    // of the check before.
    thread->send(NoUpdate{});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.notice_text, std::nullopt);
}

TEST_F(Update, WithoutAnUpdateThreadTheStartUpCheckEndsAtTheFirstFrame) {
    // With no spawn function the app makes a channel whose sender is already gone, and the first
    // frame reads that as the end.
    app->update_services.spawn_update_thread = nullptr;
    start_up_check();
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.screen, FrontScreen::SignIn);
    EXPECT_FALSE(app->update_receiver);
}

TEST_F(Update, AStagedReleaseGoesToTheHelperAndTheGameOnlyWaitsToEnd) {
    // Collects the flag of each call, so comparing with {true} checks both that the helper was
    // started once and that the request came from the front.
    std::vector<bool> signin;
    app->update_services.start_helper = [&](const UpdateStaged&, bool s) -> std::expected<void, Error> {
        signin.push_back(s);
        return {};
    };
    front_check();
    thread->send(UpdateStaged{"/opt/game", "/u/update/stage/game", "/u/update", std::make_shared<int>(1), 7});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(signin, std::vector<bool>{true});
    ASSERT_TRUE(app->handed_off_update);
    EXPECT_TRUE(app->handed_off_update->lock);  // the folder stays locked
    EXPECT_TRUE(app->front.quit_request);
    EXPECT_FALSE(app->update_receiver);

    // Later frames return at once: the front is not even ticked.
    const double clock = app->front.clock;
    harness.advance(std::chrono::milliseconds(100));
    auto drawn = app->front_frame();
    ASSERT_TRUE(drawn.has_value());
    EXPECT_FALSE(*drawn);
    EXPECT_EQ(app->front.clock, clock);
}

TEST_F(Update, AFailedHandOverRemovesTheStageAndSaysSo) {
    qm::testing::TempFolder folder;
    // Both kinds of check share the clean-up in hand_over but end differently: a front check stays
    // on the failure status, a start-up check goes back to sign-in.
    for (const bool from_front : {true, false}) {
        SCOPED_TRACE(from_front ? "front check" : "start-up check");
        SetUp();
        // A file two levels down means the stage can only go by a recursive removal.
        fs::create_directories(folder.path() / "stage" / "bin");
        ASSERT_TRUE(files::write_file(folder.path() / "stage" / "bin" / "game", "x"));
        app->update_services.start_helper = [](const UpdateStaged&, bool) -> std::expected<void, Error> {
            return std::unexpected(Error{"start checked release", {"No such file or directory"}});
        };
        auto lock = std::make_shared<int>(1);
        if (from_front) {
            front_check();
        } else {
            start_up_check();
        }
        thread->send(UpdateStaged{"/opt/game", folder.path() / "stage" / "game", folder.path(), lock, 7});
        ASSERT_TRUE(app->front_frame().has_value());
        EXPECT_FALSE(fs::exists(folder.path() / "stage"));
        // The step and its cause are joined on one line, after the fixed opening words.
        EXPECT_EQ(read(app->err), "update could not start: start checked release: No such file or directory\n");
        // The test's own pointer is the one left, so neither the app nor the channel still holds a
        // copy.
        EXPECT_EQ(lock.use_count(), 1);  // the lock was closed
        EXPECT_FALSE(app->handed_off_update);
        EXPECT_FALSE(app->front.quit_request);
        if (from_front) {
            expect_failed_front_check("update_failed");
        } else {
            EXPECT_EQ(app->front.screen, FrontScreen::SignIn);
            EXPECT_FALSE(app->update_receiver);
        }
    }
}

class Readiness : public Update {
protected:
    void SetUp() override {
        // The base SetUp builds the app, so it has to run before anything is set on it.
        Update::SetUp();
        app->renderer = std::make_unique<Presenter>();
        app->window_preference = folder.path() / "window-settings.json";
        // Built on the resolved temp path, while window_preference keeps the path as given. The
        // tests expect the hooks to receive the resolved form.
        update = fs::canonical(folder.path()) / "update";
        // The temp folder lives as long as the fixture, so a repeated SetUp would otherwise find
        // markers left by an earlier case.
        fs::remove_all(update);
        fs::create_directories(update);
        read_from.clear();
        watchers.clear();
        // Reads the member at call time, so a test may change handoff after SetUp and still have
        // it used.
        app->update_services.read_handoff = [this](const fs::path& f) -> std::expected<std::optional<std::uint32_t>, std::string> {
            read_from.push_back(f);
            return handoff;
        };
        app->update_services.spawn_handoff_thread = [this](std::uint32_t helper, const fs::path& f) {
            watchers.emplace_back(helper, f);
            return true;
        };
    }
    qm::testing::TempFolder folder;
    fs::path update;
    std::optional<std::uint32_t> handoff = 42;
    std::vector<fs::path> read_from;
    std::vector<std::pair<std::uint32_t, fs::path>> watchers;
};

TEST_F(Readiness, TheRelaunchedGameMarksItselfReadyOnceAndStartsTheWatcher) {
    ::setenv("QUILLMOOR_UPDATE_HELPER", "+42", 1);
    // The marker name carries the helper's number, and the leading plus in the variable is not
    // part of it: "+42" goes with ready-42.
    const fs::path marker = update / "ready-42";
    ::setenv("QUILLMOOR_UPDATE_READY", marker.c_str(), 1);
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_TRUE(app->readiness_done);
    ASSERT_EQ(read_from.size(), 1u);
    EXPECT_EQ(read_from[0], update);
    EXPECT_TRUE(fs::exists(marker));
    // The marker says what it has to by existing; it holds no bytes.
    EXPECT_EQ(fs::file_size(marker), 0u);
    ASSERT_EQ(watchers.size(), 1u);
    EXPECT_EQ(watchers[0], std::pair(std::uint32_t{42}, update));
    ASSERT_TRUE(app->front_frame().has_value());
    // The second frame finds readiness_done set, so the watcher count stays at one.
    EXPECT_EQ(watchers.size(), 1u);
}

TEST_F(Readiness, MismatchesSkipTheMarkerAndTheWatcherAndARollbackOnlyTheMarker) {
    struct Case {
        const char* name;
        const char* helper;
        std::optional<std::string> ready;  // relative to the update folder
        std::optional<std::uint32_t> handoff;
        bool marker;
        bool watcher;
    };
    // A rollback names no marker, yet its helper matches the handoff, so the watcher still starts.
    // In the other cases the helper, handoff or marker disagree, or the helper number does not
    // parse; 4294967296 is one more than 32 bits can hold.
    for (const Case& c : {Case{"rolled back", "42", std::nullopt, 42, false, true},
                          Case{"another helper in handoff", "42", "ready-42", 43, false, false},
                          Case{"no handoff", "42", "ready-42", std::nullopt, false, false},
                          Case{"another marker", "42", "ready-41", 42, false, false},
                          Case{"not a number", "4x2", "ready-42", 42, false, false},
                          Case{"too large", "4294967296", std::nullopt, 42, false, false}}) {
        SCOPED_TRACE(c.name);
        // This runs the Readiness version, which also clears both environment variables through
        // the base.
        SetUp();
        // Must follow SetUp but come before the frame, which is when the hook reads it.
        handoff = c.handoff;
        ::setenv("QUILLMOOR_UPDATE_HELPER", c.helper, 1);
        if (c.ready) {
            ::setenv("QUILLMOOR_UPDATE_READY", (update / *c.ready).c_str(), 1);
        } else {
            ::unsetenv("QUILLMOOR_UPDATE_READY");
        }
        ASSERT_TRUE(app->front_frame().has_value());
        EXPECT_TRUE(app->readiness_done);
        // Both names are checked because one case asks for ready-41, which must not be created
        // either.
        EXPECT_EQ(fs::exists(update / "ready-42") || fs::exists(update / "ready-41"), c.marker);
        EXPECT_EQ(watchers.size(), c.watcher ? 1u : 0u);
    }
}

TEST(HandoffFile, AbsentIsNoneAndOnlyDigitsAreAProcess) {
    qm::testing::TempFolder folder;
    using Read = std::expected<std::optional<std::uint32_t>, std::string>;
    // No file is a valid answer holding no process, not an error; the bad contents below are
    // errors.
    EXPECT_EQ(read_handoff_file(folder.path()), Read(std::nullopt));
    ASSERT_TRUE(files::write_file(folder.path() / "handoff", "1234"));
    EXPECT_EQ(read_handoff_file(folder.path()), Read(1234u));
    // The file takes digits alone: a trailing space or any sign is refused, and 99999999999 is
    // above the 32-bit limit of 4294967295.
    for (const char* bad : {"", "12 ", "+12", "-1", "99999999999"}) {
        ASSERT_TRUE(files::write_file(folder.path() / "handoff", bad));
        EXPECT_FALSE(read_handoff_file(folder.path()).has_value()) << bad;
    }
    // Unlike the handoff file, the helper id may start with one plus, but not two.
    EXPECT_EQ(parse_helper_id("+7"), std::optional<std::uint32_t>(7));
    EXPECT_FALSE(parse_helper_id("++7"));
    EXPECT_FALSE(parse_helper_id(""));
}

}  // namespace
}  // namespace qm::desktop
