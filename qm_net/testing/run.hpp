#pragma once

// Runs one test coroutine on a private io_context until it finishes (or a safety limit
// passes), rethrowing what it threw.

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace qm::net::testing {

inline void run_test(asio::io_context& io, std::function<asio::awaitable<void>()> body,
                     std::chrono::seconds limit = std::chrono::seconds(60)) {
    bool done = false;
    std::exception_ptr error;
    asio::co_spawn(io, body(), [&](std::exception_ptr e) {
        done = true;
        error = e;
        io.stop();
    });
    io.run_for(limit);
    if (!done) throw std::runtime_error("test coroutine did not finish in time");
    if (error) std::rethrow_exception(error);
}

inline asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace qm::net::testing
