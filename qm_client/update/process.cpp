/*
 * Watches, starts and kills game processes through Linux pidfds, and renames files without
 * replacing one. A pidfd turns readable when its process ends, so has_ended and wait_for_exit both
 * rest on one poll helper and differ in where the descriptor comes from. launch_installed_game
 * strips old hand-off entries from the environment, adds its own and passes the result to
 * start_program, which returns a GameProcess owning the new pidfd. Polling does not collect a
 * child: wait still has to be called for its exit status.
 */
#include "qm_client/update/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "qm_client/program/release.hpp"

extern char** environ;

namespace qm::update {

namespace fs = std::filesystem;

namespace {

// Waits for a readable descriptor; a negative timeout has no end.
Outcome<bool> readable_within(int fd, std::chrono::nanoseconds timeout) {
    struct pollfd wanted {fd, POLLIN, 0};
    timespec limit{};
    // Splits the count into whole seconds and the rest: 1,500,000,000 ns becomes tv_sec 1 and
    // tv_nsec 500,000,000, since tv_nsec must stay below one second.
    limit.tv_sec = static_cast<std::time_t>(timeout.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    while (true) {
        const int ready = ::ppoll(&wanted, 1, timeout.count() < 0 ? nullptr : &limit, nullptr);
        // Zero ready descriptors means the time ran out, which is an answer of false and not an
        // error.
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return std::unexpected(system_failure(errno));
    }
}

bool is_handoff_variable(std::string_view entry) {
    for (const std::string_view name : {kHelperVariable, kReadyVariable, kRollbackVariable, kSigninVariable}) {
        // The "=" must follow the name directly, so QUILLMOOR_UPDATE_READY=/x matches while a
        // longer name such as QUILLMOOR_UPDATE_READYX=1 is kept.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') return true;
    }
    return false;
}

}  // namespace

GameProcess& GameProcess::operator=(GameProcess&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and leave both members at -1.
    if (this != &other) {
        if (pidfd_ >= 0) ::close(pidfd_);
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
    }
    return *this;
}

GameProcess::~GameProcess() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

Outcome<bool> GameProcess::has_ended() const { return readable_within(pidfd_, std::chrono::nanoseconds(0)); }

Outcome<void> GameProcess::terminate() const {
    // Signalling through the pidfd cannot hit another process that got the same id later. The
    // killed child stays uncollected until wait.
    if (::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0) != 0) return std::unexpected(system_failure(errno));
    return {};
}

Outcome<int> GameProcess::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(system_failure(errno));
    }
    // This is the raw waitpid status, to be read with WIFEXITED and WEXITSTATUS. Collecting it
    // frees the process id, so a second wait finds no such child and fails.
    return status;
}

Outcome<void> wait_for_exit(std::uint32_t pid, std::chrono::nanoseconds timeout) {
    if (pid == 0) return std::unexpected(Failure::of(kInvalidGameProcessId));
    // The cast drops fractions of a millisecond: 1.5 ms waits 1 ms, and anything under 1 ms
    // becomes a plain check without waiting.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    if (milliseconds < 0 || milliseconds > 0xFFFFFFFFll) return std::unexpected(Failure::of(kWaitTimeoutRange));
    // The largest count stands for "forever" where waits are counted in 32-bit milliseconds.
    if (milliseconds == 0xFFFFFFFFll) return std::unexpected(Failure::of(kWaitMustBeFinite));
    // Process ids are positive ints; a larger number names no process.
    if (pid > 0x7FFFFFFFu) return {};
    const int fd = ::pidfd_open(static_cast<pid_t>(pid), 0);
    if (fd < 0) {
        // The process had already gone before it could be opened, which is the result the caller
        // wants.
        if (errno == ESRCH) return {};
        return std::unexpected(Failure::with_cause(kOpenGameProcess, system_failure(errno)));
    }
    const auto ended = readable_within(fd, std::chrono::milliseconds(milliseconds));
    ::close(fd);
    if (!ended) return std::unexpected(Failure::with_cause(kWaitForGame, ended.error()));
    // The poll itself worked but the process was still running at the end of the timeout, so no
    // cause is attached.
    if (!*ended) return std::unexpected(Failure::of(kGameDidNotExit));
    return {};
}

Outcome<void> move_file(const fs::path& from, const fs::path& to) {
    QM_TRY_VOID(check_update_path(from));
    if (!to.is_absolute()) return std::unexpected(Failure::of(kAbsoluteDestinationRequired));
    const fs::path folder = to.parent_path();
    // The parent of "/" is "/" itself, so this refuses a destination that has no file name to move
    // to.
    if (folder.empty() || folder == to) return std::unexpected(Failure::of(kDestinationFolder));
    QM_TRY_VOID(check_update_path(folder));
    QM_TRY_BIND(const std::string source, system_path(from));
    QM_TRY_BIND(const std::string target, system_path(to));
    // RENAME_NOREPLACE makes the check for an existing target and the move one atomic step. A
    // separate check beforehand would leave a gap in which another process could create the
    // target.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        return std::unexpected(system_failure(errno));
    }
    return {};
}

fs::path readiness_marker(const fs::path& update_folder, std::uint32_t helper) {
    return update_folder / ("ready-" + std::to_string(helper));
}

std::vector<std::string> environment_without_handoff() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!is_handoff_variable(*entry)) environment.emplace_back(*entry);
    }
    return environment;
}

Outcome<GameProcess> start_program(const fs::path& executable, std::span<const std::string> arguments,
                                   std::vector<std::string> environment) {
    QM_TRY_BIND(const std::string program, system_path(executable));
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    // Pointers are taken only once argv_text is complete, because growing the vector could move
    // the strings and leave earlier pointers dangling.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    // posix_spawn returns its error number, so errno is not consulted here.
    if (spawned != 0) return std::unexpected(system_failure(spawned));
    const int pidfd = ::pidfd_open(pid, 0);
    if (pidfd < 0) {
        // Saved first, since kill and waitpid may overwrite errno. The child is then killed and
        // collected, so a failed start leaves no process behind.
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::unexpected(system_failure(error));
    }
    return Outcome<GameProcess>(std::in_place, pid, pidfd);
}

Outcome<GameProcess> launch_installed_game(const fs::path& executable, const fs::path& update_folder, bool signin,
                                           std::span<const std::string> arguments, bool rollback) {
    const auto own = static_cast<std::uint32_t>(::getpid());
    // Old entries go first, so a value this program was itself started with cannot reach the game
    // or stand beside a new one.
    std::vector<std::string> environment = environment_without_handoff();
    environment.push_back(std::string(kHelperVariable) + "=" + std::to_string(own));
    if (rollback) {
        environment.push_back(std::string(kRollbackVariable) + "=" + std::to_string(release::kNumber));
    } else {
        // For helper 42 the value ends in "ready-42", the same path readiness_marker gives to
        // anyone who looks for the marker.
        environment.push_back(std::string(kReadyVariable) + "=" + readiness_marker(update_folder, own).native());
    }
    if (signin) environment.push_back(std::string(kSigninVariable) + "=1");
    auto started = start_program(executable, arguments, std::move(environment));
    if (!started) return std::unexpected(Failure::with_cause(kLaunchInstalledGame, std::move(started).error()));
    return started;
}

}  // namespace qm::update
