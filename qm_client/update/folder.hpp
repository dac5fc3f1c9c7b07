#pragma once

// The update folder, where the three processes of a self-update meet: the game that staged a
// release, the helper that installs it and the game started again afterwards. They share only
// files there ("stage", the downloads, ".quillmoor-update.lock", "handoff", "ready-<pid>",
// "rejected"), and every party that changes the folder holds its lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qm_core/failure.hpp"
#include "qm_core/result.hpp"

namespace qm::update {

template <typename T>
using Outcome = std::expected<T, Failure>;

inline constexpr std::string_view kAbsolutePathRequired = "absolute update path required";
inline constexpr std::string_view kPathHasSymlink = "update path contains a symlink";
inline constexpr std::string_view kPathHasNul = "update path contains NUL";
inline constexpr std::string_view kInvalidFolder = "invalid update folder";
inline constexpr std::string_view kUpdateInProgress = "another update is in progress";
inline constexpr std::string_view kInvalidHandoff = "handoff holds no process id";
inline constexpr std::string_view kInvalidRejectedMarker = "invalid rejected marker";

inline constexpr std::string_view kLockFileName = ".quillmoor-update.lock";
inline constexpr std::string_view kStageName = "stage";
inline constexpr std::string_view kHandoffName = "handoff";
inline constexpr std::string_view kRejectedName = "rejected";

// The system's own text for an errno value.
Failure system_failure(int error);

// The path must be absolute, and neither it nor any folder above it may be a symbolic link.
// A component that cannot be examined (a missing one, say) fails with the system's error.
Outcome<void> check_update_path(const std::filesystem::path& path);

// The path's bytes for the system calls, which end a path at its first NUL: one with a NUL
// inside is refused.
Outcome<std::string> system_path(const std::filesystem::path& path);

// Removes what stands at the path: a file or a link as itself (never a link's target), a
// folder with everything in it. Nothing there is success.
Outcome<void> remove_path_if_present(const std::filesystem::path& path);

// The update folder's lock: held while the open lock file lives; released when it is
// destroyed or the process ends.
class UpdateLock {
  public:
    UpdateLock() = default;
    explicit UpdateLock(int fd) : fd_(fd) {}
    UpdateLock(UpdateLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UpdateLock& operator=(UpdateLock&& other) noexcept;
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    ~UpdateLock();

    bool held() const { return fd_ >= 0; }
    void close();

  private:
    int fd_ = -1;
};

// Makes the folder when it is missing (its parent must exist) and takes the lock in one try.
// An existing folder must be a real folder already given in its canonical form.
Outcome<UpdateLock> take_update_lock(const std::filesystem::path& folder);

struct LockRetry {
    std::chrono::milliseconds give_up_after{5000};
    std::chrono::milliseconds pause{100};
};

// Tries `take_update_lock` until it succeeds or `give_up_after` has passed since the first
// try, which returns the last failure; every kind of failure is tried again.
Outcome<UpdateLock> acquire_lock_with_retry(const std::filesystem::path& folder, const LockRetry& retry = {});

// The helper's process id from the folder's "handoff" (an optional "+" and decimal digits
// only, at most 4294967295, nothing else); none when there is no such file.
Outcome<std::optional<std::uint32_t>> read_handoff(const std::filesystem::path& folder);

struct RejectedMarker {
    std::string path;  // the installed game's executable
    std::uint32_t release = 0;
};

// "rejected": a JSON array of the installed game's path and a release number, white space
// allowed around and between the tokens.
Outcome<RejectedMarker> parse_rejected_marker(std::string_view bytes);

// The marker's compact form: ["<path>",<release>].
Outcome<std::string> rejected_marker_text(const std::filesystem::path& installed, std::uint32_t release);

// Clears what an update left behind (the stage, the downloads, the helper's readiness marker
// and "handoff"), for a holder of the lock; stops at the first failure. "handoff" must exist.
Outcome<void> clean_update_folder(const std::filesystem::path& folder, std::uint32_t helper);

// Records that this program's release failed to install over `installed`, replacing an
// older marker in one rename.
Outcome<void> write_rejected_marker(const std::filesystem::path& folder, const std::filesystem::path& installed);

// Removes the marker when it names `installed`; one naming another installation, or one that
// does not parse, stays.
Outcome<void> clear_rejected_marker(const std::filesystem::path& folder, const std::filesystem::path& installed);

}  // namespace qm::update
