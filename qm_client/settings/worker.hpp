#pragma once

// The settings worker: a thread of its own per signed-in session that does the session's
// runs one after another. A run loads the account copy, hands it to the front at once,
// optionally reads the account through the login server, sends the copy's pending changes
// one by one, writes each answer into the file and finally hands the front the resulting
// copy. The login connection stays open from one run to the next while it lasts.
// Character-scope changes are never sent from here; they wait in the file for the walk.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "qm_client/settings/account_copy.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/client_config.hpp"
#include "qm_net/failure.hpp"
#include "qm_net/login/login_exchange.hpp"

namespace qm::settings {

// What one run is given.
struct SettingsWorkerStart {
    channel::Sender<AccountCopy> replies;  // the front drains the other end
    net::ClientConfig config;
    std::string session_token;
    std::uint64_t account = 0;  // names the copy's file
    bool read_first = false;    // read the account before sending the pending changes
};

// The sections read one by one when the server refuses to read the whole account at once.
inline constexpr std::string_view kFallbackSections[] = {
    "bindings.keyboard_mouse", "bindings.gamepad", "bindings.remote",
    "bindings.touch",          "interface",        "action_bar",
};

// The name the worker's thread carries (as `top -H` shows it).
inline constexpr std::string_view kWorkerThreadName = "qm-settings";

namespace internal {
struct RunAsk;
}

// The handle of one session's worker thread. Dropping it lets the thread finish the runs
// already asked for, close its connection and end; nothing waits for that.
class SettingsWorker {
public:
    // None when no thread can be started.
    static std::optional<SettingsWorker> spawn(std::uint64_t account, net::ClientConfig config,
                                               std::string session_token);

    SettingsWorker(SettingsWorker&&) noexcept;
    SettingsWorker& operator=(SettingsWorker&&) noexcept;
    ~SettingsWorker();

    // Asks for one run; its copies arrive on the returned end, which closes after the run's
    // last one. Runs go in the order they were asked for, across every worker.
    channel::Receiver<AccountCopy> run(bool read_first);

    std::uint64_t account() const { return account_; }
    const std::string& session_token() const { return session_token_; }

private:
    SettingsWorker(channel::Sender<internal::RunAsk> asks, std::uint64_t account, std::string session_token);
    std::unique_ptr<channel::Sender<internal::RunAsk>> asks_;
    std::uint64_t account_ = 0;
    std::string session_token_;
};

// What the front starts its runs through: the worker of the session whose account and token
// are asked for, started on the first run. Another session gets a worker of its own; the
// earlier one finishes its runs and ends.
class SessionWorkers {
public:
    channel::Receiver<AccountCopy> spawn_worker(std::uint64_t account, net::ClientConfig config,
                                                std::string session_token, bool read_first);

private:
    std::optional<SettingsWorker> current_;
};

// What a run works on.
struct SyncRun {
    const SettingsWorkerStart* start = nullptr;
    std::filesystem::path path;
    AccountCopy copy;
    std::vector<settings_sync::Operation> to_send;  // snapshot taken when the run began
    std::uint64_t request_counter = 0;              // shared by every request of the run
    // The worker's connection, kept from run to run; none until the first run connects and
    // again after an exchange that got no answer.
    std::optional<net::LoginConnection>* connection = nullptr;
    // The connection came from an earlier run and has not answered in this one yet.
    bool connection_untried = false;
};

// The network part of a run, on the worker's own single-threaded runtime.
asio::awaitable<void> sync_job(SyncRun& run);

// One settings request on the run's connection with the next request number.
asio::awaitable<net::Result<net::LoginResponse>> sync_request_future(
    net::LoginConnection& connection, SyncRun& run, settings_sync::Operation operation);

// The operations a worker sends: all pending ones but those of the character scope.
std::vector<settings_sync::Operation> account_operations(
    const std::vector<settings_sync::Operation>& pending);

}  // namespace qm::settings
