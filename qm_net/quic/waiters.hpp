#pragma once

// Wake-ups for coroutines of one executor: a waiter parks on a timer that a notification
// cancels. Waiters re-check their condition after every wake-up.

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace qm::net::internal {

class Waiters {
public:
    void notify_all() {
        for (asio::steady_timer* timer : timers_) timer->cancel();
    }

    // True when notified, false when `deadline` passed first. A cancelled caller (a lost
    // race) sees operation_aborted thrown.
    asio::awaitable<bool> wait(std::chrono::steady_clock::time_point deadline) {
        asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
        timers_.push_back(&timer);
        struct Remove {
            std::vector<asio::steady_timer*>& list;
            asio::steady_timer* timer;
            ~Remove() { list.erase(std::find(list.begin(), list.end(), timer)); }
        } remove{timers_, &timer};
        std::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) co_return false;
        const auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) {
            throw std::system_error(asio::error::operation_aborted);
        }
        co_return true;
    }

    asio::awaitable<void> wait() {
        co_await wait(std::chrono::steady_clock::time_point::max());
    }

private:
    std::vector<asio::steady_timer*> timers_;
};

}  // namespace qm::net::internal
