// The update steps of the desktop application's front frame.
#include <system_error>

#include "qm_client/desktop/app.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/update/watcher.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::desktop {

namespace fs = std::filesystem;

// Runs an update check from its request to its end by polling a channel that an update thread
// fills. A check starts either at start-up or at the front's request, and front_update_check keeps
// which of the two is running, since they end differently. Draining turns messages into progress,
// a failure, a return to the covered screen or a hand-over to the helper. A live update_receiver
// means a check is running, so each ending resets it.
void DesktopApp::start_startup_check() {
    if (!front.signin_config || !front.settings_path) return;
    // Without an update thread the check ends at once, as when the thread is gone.
    if (update_services.spawn_update_thread) {
        update_receiver = update_services.spawn_update_thread(*front.settings_path, *front.signin_config);
    }
    if (!update_receiver) {
        // The sender dies with this block, so the first drain finds a closed channel and ends the
        // check as Failed without a release.
        auto [sender, receiver] = channel::unbounded<UpdateProgress>();
        update_receiver = std::move(receiver);
    }
    front_update_check = false;
}

// Takes the waiting messages without blocking. Percent messages keep the loop going, so the last
// one wins; any other message ends the check.
void DesktopApp::drain_updates() {
    using namespace update_progress;
    while (update_receiver) {
        auto message = update_receiver->try_receive();
        if (!message && message.error() == channel::ReceiveError::empty) return;
        // A thread gone without a final message failed.
        UpdateProgress progress = message ? std::move(*message) : UpdateProgress{Failed{}};
        if (const auto* p = std::get_if<Percent>(&progress)) {
            // Percent is capped before the division: 40 gives 0.4 and 250 gives 1.0.
            front.status_key = "update_downloading";
            front.progress = static_cast<float>(std::min<unsigned>(p->percent, 100)) / 100.0f;
            continue;
        }
        if (auto* staged = std::get_if<UpdateStaged>(&progress)) {
            hand_over(std::move(*staged));
            return;
        }
        if (const auto* failed = std::get_if<Failed>(&progress); failed && failed->release) {
            failed_releases.insert(*failed->release);
        }
        // Anything left that is not MoveRequired, NoUpdate included, shows as a failure on a front
        // check but ends a start-up check without a notice.
        const bool move = std::holds_alternative<MoveRequired>(progress);
        if (front_update_check) {
            front_check_failed(move ? "update_move_windows" : "update_failed");
        } else {
            finish_startup_check(move ? std::optional<std::string>(strings::text("update_move_windows")) : std::nullopt);
        }
        return;
    }
}

void DesktopApp::front_check_failed(std::string_view key) {
    update_receiver.reset();
    front_update_check = false;
    front.show_status(key);
    front.overlay_screen.reset();
    front.saved_status.reset();
    front.queue_position.reset();
    front.update_check_flag = false;
}

void DesktopApp::finish_startup_check(std::optional<std::string> notice) {
    update_receiver.reset();
    front.update_check_flag = false;
    front.notice_text = std::move(notice);
    if (auto back = std::exchange(front.overlay_screen, std::nullopt)) {
        // The flag is read before show runs and put back for Settings, so that screen keeps its
        // value whatever show does to it.
        const bool over = front.over_the_world;
        front.show(*back);
        if (*back == front::FrontScreen::Settings) front.over_the_world = over;
    }
    if (auto saved = std::exchange(front.saved_status, std::nullopt)) {
        front.status_key = std::move(saved->status_key);
        front.progress = saved->progress;
        front.outcome = saved->outcome;
        front.queue_position = saved->queue_position;
    }
    front_update_check = false;
    // Sign-in starts last, so the restored status cannot overwrite what it sets on the front.
    if (auto token = std::exchange(pending_device_token, std::nullopt)) front.sign_in_with_device_token(*token);
}

void DesktopApp::take_update_request() {
    // While a check runs the request stays set, and it is taken up once the receiver is gone.
    if (update_receiver || !front.update_check_request) return;
    // Cleared before the next test, so a request without a config or path is dropped instead of
    // retried.
    front.update_check_request = false;
    if (!front.signin_config || !front.settings_path) return;
    std::optional<channel::Receiver<UpdateProgress>> receiver;
    if (update_services.spawn_update_thread) {
        receiver = update_services.spawn_update_thread(*front.settings_path, *front.signin_config);
    }
    if (!receiver) {
        // No update thread in this program: the check fails as a gone thread does.
        auto [sender, closed] = channel::unbounded<UpdateProgress>();
        receiver = std::move(closed);
    }
    update_receiver = std::move(receiver);
    front_update_check = true;
}

void DesktopApp::hand_over(UpdateStaged staged) {
    // Starting out as an error sends a program without start_helper down the same failure path as
    // a helper that did not start.
    std::expected<void, Error> started = std::unexpected(Error{"no update helper in this program", {}});
    if (update_services.start_helper) started = update_services.start_helper(staged, front_update_check);
    if (started) {
        // Moving the whole struct keeps its lock held after this call returns.
        handed_off_update = std::move(staged);
        update_receiver.reset();
        front.quit_request = true;
        return;
    }
    Error error = std::move(started).error();
    std::error_code ec;
    // The error_code overload reports instead of throwing. If removal fails, its error replaces
    // the start error in the printed line.
    fs::remove_all(staged.folder / "stage", ec);
    if (ec) error = Error{"remove " + (staged.folder / "stage").string(), {ec.message()}};
    std::fputs((std::string(kUpdateCouldNotStart) + one_line(error) + "\n").c_str(), err);
    std::fflush(err);
    // Released only after the stage is removed, so the removal happens under the lock.
    staged.lock.reset();
    if (front_update_check) {
        front_check_failed("update_failed");
    } else {
        finish_startup_check();
    }
}

void DesktopApp::readiness_after_first_frame() {
    // Set before the early return, so a program without the hooks also counts as done.
    readiness_done = true;
    if (!update_services.read_handoff || !update_services.spawn_handoff_thread) return;
    const update::RelaunchHooks hooks{
        [this](const fs::path& folder) -> update::Outcome<std::optional<std::uint32_t>> {
            auto named = update_services.read_handoff(folder);
            if (!named) return std::unexpected(Failure::of(named.error()));
            return *named;
        },
        [this](update::WatchJob job) { return update_services.spawn_handoff_thread(job.helper, job.update_folder); }};
    (void)update::confirm_relaunch(window_preference, hooks);
}

}  // namespace qm::desktop
