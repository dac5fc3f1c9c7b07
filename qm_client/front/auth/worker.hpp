#pragma once

// qm_client/front/auth holds the sign-in worker thread and its jobs.
//
// The sign-in worker: the thread that talks to the login server for the front. It runs the
// jobs one after another in the order they were sent, keeps at most one login connection
// open between them, and answers every exchange, a failed one with no response. It ends
// when the front's job sender is gone (after the jobs already queued) or when its reply
// cannot be delivered.

#include <functional>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "qm_client/front/auth/runtime.hpp"
#include "qm_net/login_client.hpp"

namespace qm::auth {

// The thread's body, on the login client.
void run_worker(WorkerStart start);

namespace internal {

// One open connection of a link. Destroying it closes the connection with code 0 and
// "finished".
struct LinkConnection {
    virtual ~LinkConnection() = default;
};

// The network as the worker uses it: connect, then exchanges on the connection. Both run on
// the worker's runtime, and so does every destruction of a connection.
struct Link {
    // None when the connection could not be made; the reason is not kept.
    std::function<asio::awaitable<std::unique_ptr<LinkConnection>>(const net::ClientConfig&)> connect;
    // None when the exchange failed; the worker then drops the connection.
    std::function<asio::awaitable<std::optional<LoginResponse>>(LinkConnection&, const LoginRequest&)> exchange;
};

// The login client with the given limits.
Link network_link(login_client::internal::Deadlines deadlines = {});

void run_worker(WorkerStart start, Link link);

}  // namespace internal
}  // namespace qm::auth
