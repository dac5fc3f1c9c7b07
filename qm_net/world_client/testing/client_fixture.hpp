#pragma once

// A world client on the test's own io_context against a loopback world server: the client's
// channels, shortened time limits, a ticket factory that counts its calls, and waits for the
// client's events with a limit.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/testing/test_pki.hpp"
#include "qm_net/testing/world_server.hpp"
#include "qm_net/world_client/world_client.hpp"

namespace qm::world_client::testing {

// Every limit short enough for a test and long enough for a loaded machine.
WorldTimings fast_timings();

// The digests of the test PKI's roots A and B.
PinnedRoots test_pins(const net::testing::TestPki& pki);

std::vector<std::uint8_t> ticket_bytes(int n);

// A ticket factory: scripted answers first, then ticket n for its n-th call. A hanging factory
// never answers; `dropped` tells that its future was abandoned.
struct TestTickets {
    int calls = 0;
    std::deque<TicketResult> script;
    bool hang = false;
    bool dropped = false;
};

TicketFactory factory_of(std::shared_ptr<TestTickets> tickets);

class WorldClientFixture : public ::testing::Test {
protected:
    void SetUp() override;

    const net::testing::TestPki& pki() const { return *pki_; }

    net::testing::WorldServer& start_server(net::testing::WorldServerOptions options = {});
    net::ClientConfig config_for(const asio::ip::udp::endpoint& address) const;
    internal::Options options() const;

    // Starts the client with the factory's tickets (and a stored ticket when given).
    void start_client(internal::Options options, const asio::ip::udp::endpoint& address,
                      std::optional<WorldTicket> stored = std::nullopt);
    void start_client(const asio::ip::udp::endpoint& address) { start_client(options(), address); }

    void run(std::function<asio::awaitable<void>()> body);

    // The next event within `limit`.
    asio::awaitable<std::optional<WorldClientEvent>> next_event(std::chrono::milliseconds limit);
    // Waits for an event of kind T, passing over link statistics, samples and world events
    // (all kept in `seen`); none when `limit` passed or the client ended first.
    template <typename T>
    asio::awaitable<std::optional<T>> until(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) co_return std::nullopt;
            auto got = co_await next_event(left);
            if (!got) co_return std::nullopt;
            if (auto* wanted = std::get_if<T>(&*got)) co_return std::move(*wanted);
            if (std::holds_alternative<event::Ended>(*got)) co_return std::nullopt;
        }
    }
    // Polls `done` until it holds or `limit` passes.
    asio::awaitable<bool> eventually(std::function<bool()> done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Sends Leave and waits for the Ended event.
    asio::awaitable<std::optional<event::Ended>> leave();

    void command(WorldCommand c) { commands_.send(std::move(c)); }

    template <typename T>
    std::size_t count_seen() const {
        std::size_t n = 0;
        for (const auto& e : seen) n += std::holds_alternative<T>(e) ? 1 : 0;
        return n;
    }

    std::shared_ptr<TestTickets> tickets = std::make_shared<TestTickets>();
    std::vector<WorldClientEvent> seen;
    bool client_done = false;

    std::optional<net::testing::TestPki> pki_;
    asio::io_context io_;
    std::unique_ptr<net::testing::WorldServer> server_;
    channel::Receiver<WorldClientEvent> events_;
    channel::Sender<WorldCommand> commands_;
};

}  // namespace qm::world_client::testing
