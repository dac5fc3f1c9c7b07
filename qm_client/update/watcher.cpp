/*
 * Links a relaunched game to the update helper by two separate records, the environment and the
 * handoff in the update folder, and goes on only when both name the same process. confirm_relaunch
 * compares them, creates the marker when one is asked for and passes folder and helper on as a
 * WatchJob. handoff_watch runs later on a detached thread, so it reads the handoff again under the
 * update lock before it removes anything.
 */
#include "qm_client/update/watcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "qm_client/update/handoff.hpp"
#include "qm_client/update/process.hpp"
#include "qm_core/result.hpp"
#include "qm_core/spawn.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::update {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !text_rules::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

RelaunchHooks system_relaunch_hooks() { return RelaunchHooks{read_handoff, spawn_handoff_thread}; }

bool confirm_relaunch(const std::optional<fs::path>& window_preference, const RelaunchHooks& hooks) {
    const auto helper_text = variable(kHelperVariable);
    if (!helper_text) return false;
    const auto helper = desktop::parse_helper_id(*helper_text);
    if (!helper || !window_preference) return false;
    fs::path parent = window_preference->parent_path();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    // Only the parent has to exist here; "update" is appended after links are resolved.
    const fs::path folder = fs::canonical(parent, ec) / "update";
    if (ec) return false;
    const auto named = hooks.read_handoff(folder);
    if (!named || *named != helper) return false;

    // Without READY this is the previous game after a rollback: no marker, only the clean-up.
    if (const char* ready = std::getenv(std::string(kReadyVariable).c_str())) {
        const fs::path marker = readiness_marker(folder, *helper);
        if (fs::path(ready) != marker) return false;
        // O_EXCL makes a marker that already exists a failure, so an old one never passes for this
        // start.
        const int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
    }
    check(hooks.spawn_watcher(WatchJob{folder, *helper}), kSpawnFailed);
    return true;
}

bool spawn_handoff_thread(WatchJob job) {
    return try_spawn_detached([job = std::move(job)] { handoff_watch(job); }).has_value();
}

void handoff_watch(const WatchJob& job, std::chrono::milliseconds helper_wait) {
    // A helper that outlives the wait leaves the folder untouched.
    if (!wait_for_exit(job.helper, helper_wait)) return;
    auto lock = take_update_lock(job.update_folder);
    if (!lock) return;
    // Read after the lock is held: a handoff that now names another helper means that the files
    // belong to that one.
    const auto named = read_handoff(job.update_folder);
    if (!named || *named != job.helper) return;
    if (auto cleaned = clean_update_folder(job.update_folder, job.helper); !cleaned) {
        const std::string line = std::string(kCleanupLine) + cleaned.error().full_text() + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace qm::update
