#pragma once

// The settings worker: one run on a thread of its own that loads the account copy, hands it
// to the front at once, optionally reads the account through the login server, sends the
// copy's pending changes one by one, writes each answer into the file and finally hands the
// front the resulting copy. Character-scope changes are never sent from here; they wait in
// the file for the walk.

#include <cstdint>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "qm_client/settings/account_copy.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/client_config.hpp"
#include "qm_net/failure.hpp"
#include "qm_net/login/login_exchange.hpp"

namespace qm::settings {

struct SettingsWorkerStart {
    channel::Sender<AccountCopy> replies;  // the front drains the other end
    net::ClientConfig config;
    std::string session_token;
    std::uint64_t account = 0;  // names the copy's file
    bool read_first = false;    // read the account before sending the pending changes
    // The place in line among workers, taken when the worker is spawned: runs never overlap
    // and go in the order they were started, whatever order their threads wake in.
    std::uint64_t turn = 0;
};

// The sections read one by one when the server refuses to read the whole account at once.
inline constexpr std::string_view kFallbackSections[] = {
    "bindings.keyboard_mouse", "bindings.gamepad", "bindings.remote",
    "bindings.touch",          "interface",        "action_bar",
};

// Starts a worker on a detached thread and returns the end its copies arrive on.
channel::Receiver<AccountCopy> spawn_worker(std::uint64_t account, net::ClientConfig config,
                                            std::string session_token, bool read_first);

// The thread's body: one run, then the end (the channel closes with the last copy).
void worker_main(SettingsWorkerStart start);

// What a run works on besides the connection.
struct SyncRun {
    const SettingsWorkerStart* start = nullptr;
    std::filesystem::path path;
    AccountCopy copy;
    std::vector<settings_sync::Operation> to_send;  // snapshot taken when the run began
    std::uint64_t request_counter = 0;              // shared by every request of the run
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
