#pragma once

// The update helper's dealings with other processes and with the installed files: waiting for
// a game to end, starting the installed game with the hand-off variables, and moving a file
// without ever replacing one.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_client/update/folder.hpp"

namespace qm::update {

inline constexpr std::string_view kInvalidGameProcessId = "invalid game process id";
inline constexpr std::string_view kWaitMustBeFinite = "update wait must have a finite timeout";
inline constexpr std::string_view kWaitTimeoutRange = "update wait timeout out of range";
inline constexpr std::string_view kOpenGameProcess = "open game process for update wait";
inline constexpr std::string_view kWaitForGame = "wait for game process to exit";
inline constexpr std::string_view kGameDidNotExit = "game did not exit before update timeout";
inline constexpr std::string_view kLaunchInstalledGame = "launch installed game";
inline constexpr std::string_view kAbsoluteDestinationRequired = "absolute update destination required";
inline constexpr std::string_view kDestinationFolder = "update destination folder";

inline constexpr std::string_view kHelperVariable = "QUILLMOOR_UPDATE_HELPER";
inline constexpr std::string_view kReadyVariable = "QUILLMOOR_UPDATE_READY";
inline constexpr std::string_view kRollbackVariable = "QUILLMOOR_UPDATE_ROLLBACK";
inline constexpr std::string_view kSigninVariable = "QUILLMOOR_UPDATE_SIGNIN";

// A process this program started: its id and a descriptor that stays bound to it even after
// the id is reused. Dropping it lets the process go on without being waited for.
class GameProcess {
  public:
    GameProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    GameProcess(GameProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)) {}
    GameProcess& operator=(GameProcess&& other) noexcept;
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess();

    pid_t pid() const { return pid_; }
    // Whether it has ended, without waiting.
    Outcome<bool> has_ended() const;
    Outcome<void> terminate() const;
    // Waits for its end and collects its exit status.
    Outcome<int> wait();

  private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

// Success once the process `pid` has ended, or when there is no such process; a timeout of
// zero only asks whether it still runs.
Outcome<void> wait_for_exit(std::uint32_t pid, std::chrono::nanoseconds timeout);

// Moves `from` to `to` in one rename: never over an existing file, never across file systems.
Outcome<void> move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The readiness marker that the game relaunched by helper `helper` creates.
std::filesystem::path readiness_marker(const std::filesystem::path& update_folder, std::uint32_t helper);

// This program's environment without the four hand-off variables.
std::vector<std::string> environment_without_handoff();

// Starts `executable` with `arguments` after its path and exactly `environment`, standard
// streams inherited.
Outcome<GameProcess> start_program(const std::filesystem::path& executable, std::span<const std::string> arguments,
                                   std::vector<std::string> environment);

// Starts `executable` with `arguments` and this program's environment, in which the hand-off
// variables say who started it: the helper's process id, and either the rollback release
// (`rollback`) or the readiness marker to create; "signin" asks for the sign-in screen.
Outcome<GameProcess> launch_installed_game(const std::filesystem::path& executable,
                                           const std::filesystem::path& update_folder, bool signin,
                                           std::span<const std::string> arguments, bool rollback);

}  // namespace qm::update
