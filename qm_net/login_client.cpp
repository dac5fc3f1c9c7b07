/*
 * Opens a QUIC connection to the login server that trusts two pinned roots and, for a whole
 * sign-in, runs one exchange on it. The public functions forward to their namesakes in internal
 * with the default deadlines and the system resolver. A connect checks the configuration, reads
 * the roots, builds the TLS configuration, resolves the server and then tries the addresses in
 * turn. A failure before the addresses ends it at once; a failed address gives way to the next.
 * One absolute deadline, taken at the start, covers resolution and handshakes together.
 */
#include "qm_net/login_client.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_net/resolve.hpp"
#include "qm_net/tls/pem.hpp"
#include "qm_net/tls/tls_config.hpp"

namespace qm::login_client {
namespace {

using asio::ip::udp;
using net::Clock;
using net::Failure;
using net::Result;
using Addresses = std::vector<udp::endpoint>;

// Held through a shared_ptr by both the waiting coroutine and the detached lookup, so whichever
// ends last frees it. The timer is the wake-up signal as well as the deadline. Nothing here locks,
// so the two sides must not run in parallel.
struct PendingResolve {
    explicit PendingResolve(asio::any_io_executor ex) : timer(ex) {}
    asio::steady_timer timer;
    std::optional<Result<Addresses>> result;
};

// Runs the resolver until `deadline`; none when the deadline passed first. The lookup goes
// on in the background after a lost race and its answer is dropped.
asio::awaitable<std::optional<Result<Addresses>>> resolve_until(const internal::Resolver& resolve,
                                                                std::string_view server, Clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    auto pending = std::make_shared<PendingResolve>(executor);
    pending->timer.expires_at(deadline);
    // The lookup can outlive this call after a lost race, so it owns copies of the resolver and
    // the server text instead of the caller's references.
    asio::co_spawn(
        executor,
        [pending, resolve, text = std::string(server)]() -> asio::awaitable<void> {
            auto got = co_await resolve(text);
            pending->result = std::move(got);
            // Comes after the result is stored, so the woken waiter finds it.
            pending->timer.cancel();
        },
        asio::detached);
    // The lookup may finish before the wait starts (a literal address, a cached answer).
    if (!pending->result) {
        std::error_code ec;
        // A cancelled wait reports an error, which would be thrown without redirect_error. The
        // code itself is ignored: the stored result tells which side won.
        co_await pending->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    co_return std::move(pending->result);
}

}  // namespace

asio::awaitable<Result<LoginConnection>> connect(const ClientConfig& config) {
    // internal::connect takes the temporary deadlines and resolver by reference. Awaiting it here
    // keeps them alive until it ends; returning its awaitable directly would leave them dangling.
    co_return co_await internal::connect(config, internal::Deadlines{}, internal::system_resolve);
}

asio::awaitable<Result<LoginResponse>> sign_in_session(const ClientConfig& config, const LoginRequest& request) {
    co_return co_await internal::sign_in_session(config, request, internal::Deadlines{}, internal::system_resolve);
}

namespace internal {

asio::awaitable<Result<Addresses>> system_resolve(std::string_view server) {
    co_return co_await net::resolve_server(server);
}

asio::awaitable<Result<LoginConnection>> connect(const ClientConfig& config, const Deadlines& deadlines,
                                                 const Resolver& resolve) {
    const auto deadline = Clock::now() + deadlines.connect;
    auto timed_out = [] { return std::unexpected(Failure::of(kConnectTimedOut)); };

    if (config.server.empty() || config.server.size() > kMaxServerLength) {
        co_return std::unexpected(Failure::of(kConfigureServer));
    }
    if (config.server_name.empty() || config.server_name.size() > kMaxServerNameLength) {
        co_return std::unexpected(Failure::of(kConfigureServerName));
    }

    // Read afresh on every connect, so a root replaced on disk counts from the next one.
    auto active = net::read_pem_certificates(config.active_root);
    if (!active) co_return std::unexpected(std::move(active.error()));
    auto backup = net::read_pem_certificates(config.backup_root);
    if (!backup) co_return std::unexpected(std::move(backup.error()));
    // Looked at after both reads, so an unreadable backup is reported even when the active file
    // holds two roots. It also makes the [0] below valid.
    if (active->size() != 1 || backup->size() != 1) co_return std::unexpected(Failure::of(kOneRootPerPinFile));
    auto tls = net::login_tls_config(std::move((*active)[0]), std::move((*backup)[0]));
    if (!tls) co_return std::unexpected(std::move(tls.error()));

    auto resolved = co_await resolve_until(resolve, config.server, deadline);
    if (!resolved) co_return timed_out();
    // The outer optional is empty on a timeout; the inner Result holds the resolver's own failure,
    // kept as the cause.
    if (!*resolved) co_return std::unexpected(Failure::with_cause(kResolveServer, std::move(resolved->error())));
    Addresses& addresses = **resolved;
    if (addresses.size() > kMaxAddressesTried) addresses.resize(kMaxAddressesTried);
    if (addresses.empty()) co_return std::unexpected(Failure::of(kNoAddresses));

    auto executor = co_await asio::this_coro::executor;
    std::optional<Failure> last;
    for (const udp::endpoint& address : addresses) {
        if (Clock::now() >= deadline) co_return timed_out();
        auto endpoint = net::Endpoint::client(executor, net::bind_address_for(address), *tls);
        if (!endpoint) {
            last = std::move(endpoint.error());
            continue;
        }
        const auto own_deadline = Clock::now() + deadlines.handshake;
        // With the defaults, a handshake begun 12 s into the connect would end at 17 s, past the
        // 15 s limit. It gets the remaining 3 s, and its timeout ends the whole attempt. A tie
        // counts as cut too.
        const bool cut_by_connect_deadline = own_deadline >= deadline;
        auto connection =
            co_await endpoint->connect(address, config.server_name, cut_by_connect_deadline ? deadline : own_deadline);
        if (connection) co_return LoginConnection(std::move(*endpoint), std::move(*connection));
        if (connection.error().timed_out) {
            if (cut_by_connect_deadline) co_return timed_out();
            last = Failure::of(kHandshakeTimedOut);
        } else {
            last = std::move(connection.error().failure);
        }
        // The endpoint of this address goes with this iteration.
    }
    // The list was not empty and an iteration that does not return sets last, so it holds a value
    // here.
    co_return std::unexpected(Failure::with_cause(kConnectFailed, std::move(*last)));
}

asio::awaitable<Result<LoginResponse>> sign_in_session(const ClientConfig& config, const LoginRequest& request,
                                                       const Deadlines& deadlines, const Resolver& resolve) {
    auto connection = co_await connect(config, deadlines, resolve);
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    // A failed exchange discards the connection without waiting for its close.
    auto response = co_await net::internal::login_exchange(*connection, request, deadlines.exchange);
    if (!response) co_return std::unexpected(std::move(response.error()));
    connection->connection.close(net::kFinishedCode, net::kFinishedReason);
    // Holds the answer back until the endpoint is idle, so the close has run its course before
    // both are destroyed.
    co_await connection->endpoint.wait_idle();
    co_return std::move(*response);
}

}  // namespace internal
}  // namespace qm::login_client
