#pragma once

// The relaunched game's part in a self-update: after its first presented front frame it tells
// the helper that it came up, by creating the readiness marker, and a watcher thread cleans
// the update folder once the helper has ended.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "qm_client/update/folder.hpp"

namespace qm::update {

inline constexpr std::string_view kCleanupLine = "update cleanup: ";
inline constexpr std::chrono::seconds kHelperExitWait{60};

struct WatchJob {
    std::filesystem::path update_folder;
    std::uint32_t helper = 0;
};

struct RelaunchHooks {
    std::function<Outcome<std::optional<std::uint32_t>>(const std::filesystem::path& folder)> read_handoff;
    // Starts the watcher; false when no thread could be started.
    std::function<bool(WatchJob job)> spawn_watcher;
};

// The real ones: `read_handoff` and the watcher thread.
RelaunchHooks system_relaunch_hooks();

// Run once, after the first presented front frame. A game started by the helper (it names
// the helper in QUILLMOOR_UPDATE_HELPER, and "handoff" names the same) creates the marker of
// QUILLMOOR_UPDATE_READY, when that is set, and starts the watcher. Every failure ends it
// silently; returns whether the watcher was started.
bool confirm_relaunch(const std::optional<std::filesystem::path>& window_preference,
                      const RelaunchHooks& hooks = system_relaunch_hooks());

// Starts the watcher thread, never joined; false when the system has no thread for it.
bool spawn_handoff_thread(WatchJob job);

// The watcher: waits for the helper to end, then, holding the lock, cleans the folder when
// "handoff" still names that helper. Only a failed clean-up is reported, on standard error.
void handoff_watch(const WatchJob& job, std::chrono::milliseconds helper_wait = kHelperExitWait);

}  // namespace qm::update
