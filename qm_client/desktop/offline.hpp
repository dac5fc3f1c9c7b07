#pragma once

// "--offline": a walk on the local planet pack with no server at all. Nothing of the front
// is built, so no sign-in, notice or update thread starts and no certificate is read. Until
// the window's world road exists the walk runs headless: its frames take in what the session
// reports, and it ends when the session stops or after "--exit-after-frames" frames.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <thread>

#include "qm_client/desktop/error.hpp"
#include "qm_client/desktop/options.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::desktop {

// Where an offline walk starts: x = 0 at this height and z, heading 0 walks along +x. The built-in
// sample content puts its spawn there, on flat ground.
inline constexpr double kOfflineStartHeight = 10.0;
inline constexpr float kOfflineStartZ = 100.0f;

// "quillmoor world could not start: {}" and "quillmoor world ended: {}".
inline constexpr std::string_view kWorldCouldNotStart = "quillmoor world could not start: ";
inline constexpr std::string_view kWorldEnded = "quillmoor world ended: ";

inline constexpr std::chrono::milliseconds kOfflineFramePeriod{16};

// The walk's start parameters for the options' packs folder.
std::expected<walk::WalkEntry, Error> offline_walk_entry(const DesktopOptions& options);

struct OfflineLoop {
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
};

// Builds, starts and runs the walk; a walk that cannot start is the run's error.
std::expected<void, Error> run_offline(const DesktopOptions& options, std::FILE* err,
                                       const OfflineLoop& loop = {});

// One headless frame: what the session reported since the last one. Returns the stop that
// ended the session, if it did.
std::optional<walk::Stopped> offline_frame(walk::Walk& walk);

}  // namespace qm::desktop
