/*
 * Replaces the installed game with the staged release and undoes the replacement when the new game
 * does not come up. `apply_update` checks its arguments, waits for the old game to end, confirms
 * the hand-off and takes the update lock before `install_staged_game` may touch the installation.
 * `InstallProgress` records the completed steps and decides what follows a failure: stop the new
 * game, move the files back with `roll_back`, mark the release rejected and start the previous
 * game. Once the new game is ready nothing is rolled back, since the backup may be gone by then.
 */
#include "qm_client/update/helper.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <system_error>
#include <thread>

#include "qm_client/program/decimal.hpp"
#include "qm_client/program/release.hpp"
#include "qm_client/update/handoff.hpp"
#include "qm_client/update/unpack.hpp"

namespace qm::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBufferBytes = 8192;

std::unexpected<Failure> refuse(std::string_view text) { return std::unexpected(Failure::of(text)); }

std::unexpected<Failure> fail_under(std::string_view context, Failure cause) {
    return std::unexpected(Failure::with_cause(context, std::move(cause)));
}

// Whether nothing stands at the path, not even a dangling link; none when that cannot be told.
Outcome<bool> is_free(const fs::path& path) {
    QM_TRY_BIND(const std::string native, system_path(path));
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0) return false;
    if (errno == ENOENT) return true;
    return std::unexpected(system_failure(errno));
}

// Moves an executable and, when it has one, its signature file; a signature that cannot
// follow takes the executable back, so the pair never comes apart.
Outcome<void> move_release(const fs::path& from, const fs::path& to) {
    QM_TRY_VOID(move_file(from, to));
    const fs::path signature = signature_path(from);
    const auto absent = is_free(signature);
    // An executable without a signature moves alone. When it cannot be told whether there is one,
    // the move counts as failed.
    if (absent && *absent) return {};
    auto moved = absent ? move_file(signature, signature_path(to)) : Outcome<void>(std::unexpected(absent.error()));
    if (!moved) {
        (void)move_file(to, from);
        return moved;
    }
    return {};
}

// Copies one file to a path where nothing may stand yet: O_EXCL turns an existing target, even a
// link, into an error instead of overwriting it.
Outcome<void> copy_file_new(const fs::path& from, const fs::path& to, mode_t mode) {
    QM_TRY_BIND(const std::string source, system_path(from));
    QM_TRY_BIND(const std::string target, system_path(to));
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::unexpected(system_failure(errno));
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        // close may change errno, so the reason open failed is kept first.
        const int error = errno;
        ::close(in);
        return std::unexpected(system_failure(error));
    }
    // Closes both descriptors on the ways out below. A failed close of the target turns success
    // into an error, but does not replace an error that came earlier.
    const auto closing = [&](Outcome<void> result) {
        ::close(in);
        if (::close(out) != 0 && result) return Outcome<void>(std::unexpected(system_failure(errno)));
        return result;
    };
    std::array<char, kCopyBufferBytes> buffer{};
    while (true) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return closing(std::unexpected(system_failure(errno)));
        if (got == 0) break;
        // write may take fewer bytes than asked: with 8192 read and 5000 written, the next call
        // starts at 5000 and asks for the remaining 3192.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return closing(std::unexpected(system_failure(errno)));
            done += put;
        }
    }
    // Write errors can show up only when the data reaches storage, so the copy counts as done
    // after fsync and not before.
    if (::fsync(out) != 0) return closing(std::unexpected(system_failure(errno)));
    return closing({});
}

Outcome<void> copy_release(const fs::path& from, const fs::path& to) {
    QM_TRY_VOID(copy_file_new(from, to, 0755));
    return copy_file_new(signature_path(from), signature_path(to), 0644);
}

// The signature may be missing, but the executable may not: unlink reports an absent file as an
// error.
Outcome<void> remove_release(const fs::path& path) {
    QM_TRY_VOID(remove_path_if_present(signature_path(path)));
    QM_TRY_BIND(const std::string native, system_path(path));
    if (::unlink(native.c_str()) != 0) return std::unexpected(system_failure(errno));
    return {};
}

// Also false when the path does not exist, because canonical then sets the error. A link or a ".."
// on the way makes the two paths differ.
bool is_own_canonical(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    return !ec && canonical == path;
}

Outcome<std::string> nanoseconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return refuse("system time before 1970");
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// Waits for the new game's marker while the game runs.
Outcome<void> wait_for_marker(InstallProgress& progress, const fs::path& marker, const HelperTimes& times) {
    // The steady clock keeps a change of the system time from shortening or stretching the wait.
    const auto start = std::chrono::steady_clock::now();
    QM_TRY_BIND(const std::string native, system_path(marker));
    while (true) {
        if (!progress.new_game) return refuse(kNewGameProcess);
        // Asked before the marker on each pass, so a game that made its marker but has already
        // ended counts as exited, not as ready.
        QM_TRY_BIND(const bool ended, progress.new_game->has_ended());
        if (ended) return refuse(kNewGameExited);
        struct stat st {};
        if (::lstat(native.c_str(), &st) != 0) {
            if (errno != ENOENT) return std::unexpected(system_failure(errno));
            // The deadline matters only while the marker is absent: one found late is still
            // accepted, and even a wait of zero looks at the path once.
            if (std::chrono::steady_clock::now() - start >= times.ready) return refuse(kNewGameNotReady);
            std::this_thread::sleep_for(times.poll);
            continue;
        }
        if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return refuse(kInvalidMarker);
        return {};
    }
}

std::string restart_rendering(const Outcome<GameProcess>& restarted) {
    if (restarted) return "started process " + std::to_string(restarted->pid());
    return "not started: " + restarted.error().full_text();
}

// `relaunch` is a view into the caller's arguments, which must outlive this value.
struct Arguments {
    fs::path installed;
    fs::path folder;
    std::uint32_t old_game = 0;
    bool signin = false;
    std::span<const std::string> relaunch;
};

// Takes the arguments in order, so the first one missing or malformed decides the error: a process
// id of "12 " is refused for its digits even when the return screen is missing as well.
Outcome<Arguments> read_arguments(std::span<const std::string> arguments) {
    // The first is the mode's own switch.
    if (!arguments.empty()) arguments = arguments.subspan(1);
    Arguments read;
    if (arguments.empty()) return refuse(kMissingInstalledGame);
    read.installed = arguments[0];
    if (arguments.size() < 2) return refuse(kMissingUpdateFolder);
    read.folder = arguments[1];
    if (arguments.size() < 3) return refuse(kMissingOriginalProcess);
    const auto pid =
        desktop::parse_unsigned(arguments[2], std::numeric_limits<std::uint32_t>::max());
    if (!pid) return refuse(pid.error());
    read.old_game = static_cast<std::uint32_t>(*pid);
    if (arguments.size() < 4 || (arguments[3] != "startup" && arguments[3] != "signin")) {
        return refuse(kInvalidReturnScreen);
    }
    read.signin = arguments[3] == "signin";
    read.relaunch = arguments.subspan(4);
    return read;
}

// Stops a new game that failed before its marker and collects it; an error says what could
// not be done, and then nothing may be rolled back.
Outcome<void> stop_new_game(GameProcess& game, const Failure& install_failure) {
    const auto ended = game.has_ended();
    if (!ended || !*ended) {
        const auto terminated = game.terminate();
        if (!terminated) {
            // terminate can fail because the game ended in the meantime, which is fine. A game
            // that still runs, or whose state cannot be told, is not.
            const auto again = game.has_ended();
            if (!again || !*again) {
                return fail_under(std::string(kCannotStop) + ": " + terminated.error().full_text(), install_failure);
            }
        }
    }
    // Collects the exit status, so that no zombie is left and the files are moved only after the
    // process is gone.
    const auto reaped = game.wait();
    if (!reaped) return fail_under(std::string(kCannotReap) + ": " + reaped.error().full_text(), install_failure);
    return {};
}

}  // namespace

// Comparing components instead of characters keeps "/ab" out of "/a". The folder "/a/b/" splits
// into "/", "a", "b" and an empty end, so "/a/b/c" has matched once that end is reached.
bool lies_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A trailing separator adds an empty last component, which names nothing more.
        if (f->empty() && std::next(f) == folder.end()) return true;
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

Outcome<void> install_staged_game(const InstallRequest& request, const Outcome<void>& early, InstallProgress& progress,
                                  const HelperSetting& setting) {
    // The early error surfaces here, with the old game gone and the lock held, so that the
    // caller's failure path starts the previous game again.
    if (!early) return std::unexpected(early.error());
    // Looked at again because the waits for the old game and the lock leave time for a path to
    // vanish or become a link.
    if (!is_own_canonical(request.staged) || !is_own_canonical(request.installed)) return refuse(kPathsChanged);
    QM_TRY_VOID(check_release_file(request.staged, request.installed, release::kNumber, setting.pinned));
    if (!installation_is_writable(request.installed)) return refuse(kInstallationNotWritable);
    const auto marker_free = is_free(request.marker);
    // A leftover marker would make the new game look ready at once. A path whose state cannot be
    // told counts as occupied.
    if (!marker_free || !*marker_free) return refuse(kMarkerExists);

    const fs::path parent = request.installed.parent_path();
    if (parent.empty() || parent == request.installed) return refuse(kInstallationParent);
    QM_TRY_BIND(const std::string stamp, nanoseconds_now());
    // Process id and time keep the name apart from folders of earlier runs. The folder stands
    // beside the installed game, so the moves below stay within one parent folder.
    const fs::path private_folder = parent / (".quillmoor-update-" + std::to_string(::getpid()) + "-" + stamp);
    QM_TRY_VOID(create_private_dir(private_folder));
    // Recorded only once the folder exists, because `roll_back` and the cleanup take a set path as
    // one they may work in.
    progress.private_folder = private_folder;

    const fs::path name = request.staged.filename();
    if (name.empty()) return refuse(kStagedGameName);
    const fs::path copy = private_folder / name;
    QM_TRY_VOID(copy_release(request.staged, copy));
    // The staged file could have changed between the first check and the copying, so the bytes
    // that will be installed are checked themselves.
    QM_TRY_VOID(check_release_file(copy, request.installed, release::kNumber, setting.pinned));

    const fs::path previous = private_folder / kPreviousName;
    if (auto moved = move_release(request.installed, previous); !moved) {
        return fail_under(kMovePreviousAside, moved.error());
    }
    // Set right after the move succeeds, as is the next flag, so that `roll_back` undoes just the
    // moves that took place.
    progress.previous_moved = true;
    if (auto moved = move_release(copy, request.installed); !moved) return fail_under(kPutNewInPlace, moved.error());
    progress.new_in_place = true;

    QM_TRY_BIND(GameProcess game, launch_installed_game(request.installed, request.update_folder, request.signin,
                                                        request.arguments, false));
    progress.new_game = std::move(game);
    QM_TRY_VOID(wait_for_marker(progress, request.marker, setting.times));
    // Set before the backup is removed: if one of the steps below fails, `apply_update` reports it
    // but leaves the new game in place and running.
    progress.new_game_ready = true;

    if (auto removed = remove_release(previous); !removed) return fail_under(kRemovePrevious, removed.error());
    // rmdir takes only an empty folder. By now the copy has moved out and the previous pair has
    // been deleted.
    if (::rmdir(private_folder.c_str()) != 0) return fail_under(kRemoveInstallFolder, system_failure(errno));
    return clear_rejected_marker(request.update_folder, request.installed);
}

// Clears each flag once its move is undone, so a second call with the same progress resumes after
// the last completed step. Without a private folder nothing was moved, and it succeeds at once.
Outcome<void> roll_back(InstallProgress& progress, const fs::path& installed) {
    if (!progress.private_folder) return {};
    if (progress.new_in_place) {
        if (auto moved = move_release(installed, *progress.private_folder / kFailedName); !moved) {
            return fail_under(kMoveFailedAside, moved.error());
        }
        progress.new_in_place = false;
    }
    if (!progress.previous_moved) return {};
    // Asked just before the move back, so that the previous game does not land on a file that is
    // not the failed release.
    const auto free = is_free(installed);
    if (!free || !*free) return refuse(kInstalledPathOccupied);
    if (auto moved = move_release(*progress.private_folder / kPreviousName, installed); !moved) {
        return fail_under(kRestorePrevious, moved.error());
    }
    progress.previous_moved = false;
    return {};
}

Outcome<void> apply_update(std::span<const std::string> arguments, const HelperSetting& setting) {
    QM_TRY_BIND(const Arguments args, read_arguments(arguments));
    const auto own = static_cast<std::uint32_t>(::getpid());
    // The helper would otherwise wait for its own end, and 0 does not name a single process.
    if (args.old_game == 0 || args.old_game == own) return refuse(kInvalidPreviousProcess);

    std::error_code ec;
    if (!args.installed.is_absolute()) return refuse(kInvalidInstalledPath);
    const fs::path installed = fs::canonical(args.installed, ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    // Links and "." or ".." components are refused, not resolved: "game/./quillmoor" has a
    // different canonical spelling and ends here.
    if (installed != args.installed) return refuse(kInvalidInstalledPath);
    if (!args.folder.is_absolute()) return refuse(kInvalidFolder);
    const fs::path folder = fs::canonical(args.folder, ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    if (folder != args.folder) return refuse(kInvalidFolder);

    fs::path running;
    if (setting.own_executable) {
        running = *setting.own_executable;
    } else {
        QM_TRY_SET(running, game_executable_path());
    }
    std::optional<fs::path> staged;
    // The program's own name first, then the game's.
    for (const std::string_view name : {kGameExecutableNames[1], kGameExecutableNames[0]}) {
        const fs::path candidate = folder / kStageName / name;
        if (running == candidate) {
            staged = candidate;
            break;
        }
    }
    if (!staged || !is_own_canonical(*staged)) return refuse(kHelperNotStaged);

    const fs::path installation = installed.parent_path();
    if (installation.empty() || installation == installed) return refuse(kInstallationFolder);
    // Both directions count: "/g/data/update" lies inside an installation at "/g", and an
    // installation may just as well lie inside the update folder.
    if (lies_inside(folder, installation) || lies_inside(installation, folder)) return refuse(kFolderOverlapsInstallation);

    const Outcome<void> early = check_release_file(*staged, installed, release::kNumber, setting.pinned);
    QM_TRY_VOID(wait_for_exit(args.old_game, setting.times.old_game_exit));
    if (folder.filename() != "update") return refuse(kInvalidFolderName);
    // The helper is registered only after it has been started, so "handoff" is read once the old
    // game has ended and can no longer be about to write it.
    QM_TRY_BIND(const std::optional<std::uint32_t> registered, read_handoff(folder));
    // An empty optional differs from any id, so a missing "handoff" is refused like one that names
    // another process.
    if (registered != own) return refuse(kHelperNotRegistered);

    auto lock = acquire_lock_with_retry(folder, setting.times.lock);
    if (!lock) {
        // Nothing has been moved yet, so the installed game is started as it stands, and the
        // outcome goes into the error beside the lock's own.
        const auto restarted = launch_installed_game(installed, folder, args.signin, args.relaunch, true);
        return fail_under(std::string(kRestartPreviousGame) + ": " + restart_rendering(restarted), lock.error());
    }

    InstallProgress progress;
    const InstallRequest request{*staged, installed, readiness_marker(folder, own), folder, args.signin, args.relaunch};
    auto installed_ok = install_staged_game(request, early, progress, setting);
    if (installed_ok) return {};
    const Failure failure = std::move(installed_ok).error();
    if (progress.new_game_ready) return std::unexpected(failure);

    if (progress.new_game) {
        // While the failed game may still be running, its files stay where they are and the
        // previous game is not started; only the release is marked.
        if (auto stopped = stop_new_game(*progress.new_game, failure); !stopped) {
            (void)write_rejected_marker(folder, installed);
            return stopped;
        }
        progress.new_game.reset();
    }
    const auto rolled_back = roll_back(progress, installed);
    // Marked before the rollback's result is looked at, so the release is rejected even when the
    // rollback failed.
    const auto marked = write_rejected_marker(folder, installed);
    if (!rolled_back) {
        return fail_under(std::string(kRollbackFailed) + ": " + rolled_back.error().full_text(), failure);
    }
    // Reached only after a successful rollback; before that the folder may hold the only copy of
    // the previous game.
    if (progress.private_folder) (void)remove_path_if_present(*progress.private_folder);
    const auto restarted = launch_installed_game(installed, folder, args.signin, args.relaunch, true);
    // The lock is held until the start of the previous game has been attempted.
    lock->close();
    // A marker that could not be saved is reported first, then a failed restart, then the reason
    // the install failed. A clean rollback therefore still ends in an error.
    if (!marked) return fail_under(kSaveFailedRelease, marked.error());
    if (!restarted) return std::unexpected(Failure::with_cause(kRestartPreviousGame, restarted.error()));
    return std::unexpected(failure);
}

}  // namespace qm::update
