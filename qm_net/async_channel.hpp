#pragma once

// Awaitable receive for the channels of qm_core/channel.hpp. The wait parks on a timer that
// a send or the close cancels; a receive that loses a race leaves the value queued.

#include <chrono>
#include <memory>
#include <optional>
#include <system_error>

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/channel.hpp"

namespace qm::net {

// The next value, or none once the channel is closed and empty.
template <typename T>
asio::awaitable<std::optional<T>> receive(channel::Receiver<T>& rx) {
    auto executor = co_await asio::this_coro::executor;
    auto timer = std::make_shared<asio::steady_timer>(executor);
    for (;;) {
        auto got = rx.try_receive();
        if (got) co_return std::move(*got);
        if (got.error() == channel::ReceiveError::closed) co_return std::nullopt;
        auto* core = rx.core();
        struct Disarm {
            channel::detail::Core<T>* core;
            ~Disarm() { core->disarm(); }
        } disarm{core};
        std::error_code ec;
        auto token = asio::redirect_error(asio::use_awaitable, ec);
        // A named initiation: g++ 12 mishandles captured temporaries inside co_await.
        auto initiate = [timer, core](auto handler) {
            timer->expires_at(std::chrono::steady_clock::time_point::max());
            // The sender's thread does not touch the timer: the cancel runs on the timer's own
            // executor, which the waiting coroutine may share with other threads.
            const bool armed = core->arm(
                [timer] { asio::post(timer->get_executor(), [timer] { timer->cancel(); }); },
                [&] { timer->async_wait(std::move(handler)); });
            if (!armed) {
                // Something arrived meanwhile: complete at once.
                timer->expires_at(std::chrono::steady_clock::time_point::min());
                timer->async_wait(std::move(handler));
            }
        };
        co_await asio::async_initiate<decltype(token), void(std::error_code)>(initiate, token);
        const auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) {
            throw std::system_error(asio::error::operation_aborted);
        }
    }
}

}  // namespace qm::net
