/*
 * Starts a program with posix_spawnp and keeps its pid and, if asked, the reading end of a pipe
 * from its stdout. A pid_ of -1 means that the child was reaped or the object moved from;
 * running() then reports false and stop() returns at once. Whichever of those two reaps the child
 * resets pid_, and the destructor stops the child before closing the pipe. Two free helpers clear
 * proxy variables and pick a port.
 */
#include "qm_net/testing/child_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

extern char** environ;

namespace qm::net::testing {

Result<ChildProcess> ChildProcess::start(std::vector<std::string> args, const std::filesystem::path& log,
                                         bool read_stdout) {
    // posix_spawnp wants writable char pointers ended by a null. They point into the strings of
    // args, which therefore must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    if (read_stdout && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(Failure::of("cannot make a pipe"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (read_stdout) {
        // Descriptor 1 made by dup2 survives exec, while the pipe's own two descriptors close
        // there because of O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    } else {
        // File actions run in the order they were added, so descriptor 2 is already the log here.
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    pid_t pid = -1;
    const int rv = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's writing end left open, read would never report the end of the child's
    // output.
    if (read_stdout) ::close(pipe_fds[1]);
    if (rv != 0) {
        if (read_stdout) ::close(pipe_fds[0]);
        return std::unexpected(Failure::of("cannot start " + args[0]));
    }
    return ChildProcess(pid, read_stdout ? pipe_fds[0] : -1);
}

// Leaves -1 behind, so the moved-from object's destructor neither signals the child nor closes the
// pipe.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)), pending_(std::move(other.pending_)) {}

ChildProcess::~ChildProcess() {
    stop();
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
    if (out_ < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // One read may bring several lines: from "a\nb\n" this call returns "a" and the next one
        // returns "b" without polling.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::running() {
    if (pid_ < 0) return false;
    int status = 0;
    // WNOHANG gives 0 while the child runs. A reaped pid can be reused by the system, so it is
    // forgotten at once.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // 500 waits of 10 ms give the child about five seconds to end by itself.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void clear_proxy_variables() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
}

// Binding to port 0 lets the system choose, and getsockname tells what it chose. The socket is
// closed before the caller can bind, so another process may take the port in between. Returns 0 on
// failure.
std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace qm::net::testing
