/*
 * Runs sign-in jobs on the calling thread, one at a time, while the network work runs as
 * coroutines on the runtime's io_context. Each step is spawned there and its future waited for
 * here, so the loop reads as plain blocking code. A fresh job replaces the open connection, later
 * jobs reuse it, and a cancel or a failed exchange drops it. The loop must not run on the
 * runtime's own thread, since it blocks on futures which that thread completes.
 */
#include "qm_client/front/auth/worker.hpp"

#include <exception>
#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include "qm_net/async_channel.hpp"

namespace qm::auth {

namespace {

struct NetworkConnection final : internal::LinkConnection {
    explicit NetworkConnection(net::LoginConnection c) : connection(std::move(c)) {}
    net::LoginConnection connection;
};

// The config is held by reference across the suspension, so it has to outlive the coroutine;
// run_worker sees to that by blocking until the result is in.
asio::awaitable<std::unique_ptr<internal::LinkConnection>> connect_network(
    const net::ClientConfig& config, login_client::internal::Deadlines deadlines) {
    auto made = co_await login_client::internal::connect(config, deadlines,
                                                         login_client::internal::system_resolve);
    if (!made) co_return nullptr;
    co_return std::make_unique<NetworkConnection>(std::move(*made));
}

asio::awaitable<std::optional<LoginResponse>> exchange_network(internal::LinkConnection& link,
                                                               const LoginRequest& request,
                                                               std::chrono::milliseconds deadline) {
    // The cast is unchecked: the link passed in has to come from connect_network, which is why
    // network_link hands out the two functions as a pair.
    auto& open = static_cast<NetworkConnection&>(link).connection;
    auto answer = co_await net::internal::login_exchange(open, request, deadline);
    if (!answer) co_return std::nullopt;
    co_return std::move(*answer);
}

// Runs one step on the runtime and waits for it here. An exception is a failed step.
template <typename T>
std::optional<T> wait_on(asio::io_context& io, asio::awaitable<T> step) {
    try {
        return asio::co_spawn(io, std::move(step), asio::use_future).get();
    } catch (const std::exception&) {
        // Callers test two levels: this outer none stands for a step that threw, an empty inner
        // value for a step that reported failure itself.
        return std::nullopt;
    }
}

}  // namespace

void run_worker(WorkerStart start) { internal::run_worker(std::move(start), internal::network_link()); }

namespace internal {

Link network_link(login_client::internal::Deadlines deadlines) {
    return Link{
        [deadlines](const net::ClientConfig& config) { return connect_network(config, deadlines); },
        [deadline = deadlines.exchange](LinkConnection& connection, const LoginRequest& request) {
            return exchange_network(connection, request, deadline);
        }};
}

void run_worker(WorkerStart start, Link link) {
    asio::io_context& io = start.runtime.context();
    std::unique_ptr<LinkConnection> open;
    // The connection lives on the runtime's thread: it is dropped there too.
    auto close = [&] {
        if (!open) return;
        try {
            // Waiting for the future keeps the captured reference valid and lets the loop use the
            // pointer again without a race.
            asio::post(io, asio::use_future([&open] { open.reset(); })).get();
        } catch (const std::exception&) {
            open.reset();
        }
    };

    for (;;) {
        auto next = wait_on(io, net::receive(start.jobs));
        if (!next || !*next) break;  // every sender gone and nothing queued
        AuthJob job = std::move(**next);
        auto* exchange = std::get_if<AuthJob::Exchange>(&job.value);
        if (exchange == nullptr) {
            close();
            continue;
        }

        bool connected = open != nullptr;
        // The lowest bit alone decides: 1 and 3 ask for a new connection, 0 and 2 reuse the open
        // one. The old connection is closed before the new attempt, so a failed connect leaves
        // nothing to fall back on.
        if ((exchange->fresh & 1) != 0) {
            close();
            connected = false;
            if (start.config) {
                auto made = wait_on(io, link.connect(*start.config));
                if (made && *made) {
                    open = std::move(*made);
                    connected = true;
                }
            }
        }
        // The number is copied now because the emplace below destroys the exchange it is read
        // from.
        AuthReply reply{std::nullopt, exchange->number};
        if (connected) {
            auto answer = wait_on(io, link.exchange(*open, exchange->request));
            if (answer && *answer) {
                reply.response = std::move(**answer);
            } else {
                // Later jobs without the fresh bit now get empty replies until a fresh one
                // connects again.
                close();
            }
        }
        job.value.emplace<AuthJob::Cancel>();  // the request goes before the answer does
        if (!start.replies.send(std::move(reply))) break;
    }
    // Both breaks lead here while the runtime is still alive, so the connection can still be
    // dropped on its thread.
    close();
}

}  // namespace internal
}  // namespace qm::auth
