#pragma once

// qm_client/update holds the self-update: its folder, lock and hand-off files, release verification
// and unpacking, the game's process, the update check, the helper and the hand-off watcher.
//
// The update helper: the staged new executable started with "--apply-update". It waits for
// the old game to end, puts itself in place of the installed executable, starts the game from
// the installation path and waits for it to reach its front screen; when it does not, the
// previous executable goes back, the release is marked rejected for this installation and the
// previous game is started again.
//
// Each executable travels with its signature file ("<name>.sig"): every move and copy below
// moves or copies the pair, so that the installed game can be checked again later.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_client/update/folder.hpp"
#include "qm_client/update/process.hpp"
#include "qm_client/update/verify.hpp"

namespace qm::update {

inline constexpr std::string_view kApplyUpdateSwitch = "--apply-update";

inline constexpr std::string_view kMissingInstalledGame = "missing installed game";
inline constexpr std::string_view kMissingUpdateFolder = "missing update folder";
inline constexpr std::string_view kMissingOriginalProcess = "missing original game process";
inline constexpr std::string_view kInvalidReturnScreen = "invalid update return screen";
inline constexpr std::string_view kInvalidPreviousProcess = "invalid previous game process";
inline constexpr std::string_view kInvalidInstalledPath = "invalid installed game path";
inline constexpr std::string_view kHelperNotStaged = "update helper must run from the staged game";
inline constexpr std::string_view kInstallationFolder = "installation folder";
inline constexpr std::string_view kFolderOverlapsInstallation = "update folder overlaps installation";
inline constexpr std::string_view kInvalidFolderName = "invalid update folder name";
inline constexpr std::string_view kHelperNotRegistered = "update helper was not registered by the previous game";
inline constexpr std::string_view kRestartPreviousGame = "restart previous game";
inline constexpr std::string_view kPathsChanged = "update paths changed during handoff";
inline constexpr std::string_view kInstallationNotWritable = "installation is not writable";
inline constexpr std::string_view kMarkerExists = "readiness marker already exists";
inline constexpr std::string_view kInstallationParent = "installation parent";
inline constexpr std::string_view kStagedGameName = "staged game name";
inline constexpr std::string_view kMovePreviousAside = "move previous game aside";
inline constexpr std::string_view kPutNewInPlace = "put new game in place";
inline constexpr std::string_view kNewGameProcess = "new game process";
inline constexpr std::string_view kNewGameExited = "new game exited before its front screen";
inline constexpr std::string_view kNewGameNotReady = "new game did not reach its front screen in 30 seconds";
inline constexpr std::string_view kInvalidMarker = "invalid readiness marker";
inline constexpr std::string_view kRemovePrevious = "remove previous game";
inline constexpr std::string_view kRemoveInstallFolder = "remove installation staging folder";
inline constexpr std::string_view kCannotStop = "cannot stop failed game; backup preserved";
inline constexpr std::string_view kCannotReap = "cannot reap failed game; backup preserved";
inline constexpr std::string_view kRollbackFailed = "rollback failed; backup preserved";
inline constexpr std::string_view kSaveFailedRelease = "save failed release number";
inline constexpr std::string_view kMoveFailedAside = "move failed new game aside";
inline constexpr std::string_view kInstalledPathOccupied = "installation path is occupied; previous game preserved";
inline constexpr std::string_view kRestorePrevious = "restore previous game";

inline constexpr std::string_view kPreviousName = "previous.exe";
inline constexpr std::string_view kFailedName = "failed.exe";

// What the install step and the rollback have done so far.
struct InstallProgress {
    std::optional<std::filesystem::path> private_folder;
    bool previous_moved = false;
    bool new_in_place = false;
    std::optional<GameProcess> new_game;
    bool new_game_ready = false;
};

struct HelperTimes {
    std::chrono::milliseconds old_game_exit{30'000};
    std::chrono::milliseconds ready{30'000};
    std::chrono::milliseconds poll{100};
    LockRetry lock;
};

// The helper's surroundings; the defaults are the real ones.
struct HelperSetting {
    // The running executable; none asks the system.
    std::optional<std::filesystem::path> own_executable;
    std::span<const PublisherKey> pinned = builtin_publisher_keys();
    HelperTimes times;
};

// The helper mode with its arguments after the program path: "--apply-update", the installed
// game, the update folder, the old game's process id, "startup" or "signin", and the game's
// own arguments to start it with again.
Outcome<void> apply_update(std::span<const std::string> arguments, const HelperSetting& setting = {});

struct InstallRequest {
    std::filesystem::path staged;
    std::filesystem::path installed;
    std::filesystem::path marker;  // the readiness marker the new game creates
    std::filesystem::path update_folder;
    bool signin = false;
    std::span<const std::string> arguments;  // for the game started again
};

// Puts the staged game in place of the installed one, starts it and waits for its marker.
// `early` is the helper's first check of the staged game, acted on only here.
Outcome<void> install_staged_game(const InstallRequest& request, const Outcome<void>& early, InstallProgress& progress,
                                  const HelperSetting& setting = {});

// Puts the previous executable back where the install step found it; the failed one stays in
// the private folder as "failed.exe".
Outcome<void> roll_back(InstallProgress& progress, const std::filesystem::path& installed);

// Whether `path` lies inside `folder`, component by component (a path lies inside itself).
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace qm::update
