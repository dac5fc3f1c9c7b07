#pragma once

// A helper program that a test starts and stops by its process id.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm_net/failure.hpp"

namespace qm::net::testing {

class ChildProcess {
public:
    // Starts `args` (looked up on PATH) with stderr appended to `log`. With `read_stdout`, the
    // child's stdout is a pipe for read_line; otherwise it goes to the log too.
    static Result<ChildProcess> start(std::vector<std::string> args, const std::filesystem::path& log,
                                      bool read_stdout = false);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    // One line of its stdout, waiting at most `timeout_ms`; none at the end or on timeout.
    std::optional<std::string> read_line(int timeout_ms);
    // True while it runs.
    bool running();
    // SIGTERM, then SIGKILL when it has not ended after a few seconds; waits for it.
    void stop();
    pid_t pid() const { return pid_; }

private:
    ChildProcess(pid_t pid, int out) : pid_(pid), out_(out) {}
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// Unsets every proxy variable that libcurl reads, so that loopback requests go direct.
void clear_proxy_variables();

// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t free_loopback_port();

}  // namespace qm::net::testing
