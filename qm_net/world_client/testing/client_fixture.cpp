/*
 * Sets up the two ends of a world client test and joins them on one io_context. A test starts the
 * server, then the client, and awaits events inside a body given to run(); the spawned client
 * makes no progress until run() turns the context. Commands enter through commands_ and events
 * come back through events_. Whatever event next_event yields is also copied to seen, so a wait
 * that passes over an event still leaves a record of it.
 */
#include "qm_net/world_client/testing/client_fixture.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/result.hpp"
#include "qm_net/async_channel.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/tls/pem.hpp"

namespace qm::world_client::testing {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Fields not set here, such as give_up, keep the defaults of WorldTimings. The two backoff values
// give waits of 10, 20, 40 and again 40 ms.
WorldTimings fast_timings() {
    WorldTimings t;
    t.connect = 3s;
    t.hello = 3s;
    t.first_backoff = 10ms;
    t.backoff_cap = 40ms;
    t.stamp_wait = 10ms;
    t.queue_wait = 30ms;
    t.silence = 1500ms;
    t.stats_period = 200ms;
    t.leave_wait = 1s;
    return t;
}

// Digests the first certificate of each file, so the check insists on exactly one: with more, the
// pins would cover just part of the file.
PinnedRoots test_pins(const net::testing::TestPki& pki) {
    auto a = net::read_pem_certificates(pki.root_a);
    auto b = net::read_pem_certificates(pki.root_b);
    qm::check(a && b && a->size() == 1 && b->size() == 1, "test roots hold one certificate each");
    return PinnedRoots{root_digest((*a)[0]), root_digest((*b)[0])};
}

std::vector<std::uint8_t> ticket_bytes(int n) {
    const std::string text = "ticket-" + std::to_string(n);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TicketFactory factory_of(std::shared_ptr<TestTickets> tickets) {
    // The coroutine reads `tickets` from the lambda object, so the factory must outlive the
    // futures it returns. An awaitable starts when awaited, so that is when the call is counted.
    return [tickets]() -> TicketFuture {
        const int n = ++tickets->calls;
        if (tickets->hang) {
            // Destroyed when the waiting coroutine is unwound or its frame is freed, which is how
            // a test learns that the future was abandoned.
            struct Dropped {
                std::shared_ptr<TestTickets> tickets;
                ~Dropped() { tickets->dropped = true; }
            } dropped{tickets};
            // A timer at the end of time: the wait ends by cancellation.
            asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::steady_clock::time_point::max());
            co_await never.async_wait(asio::use_awaitable);
        }
        // Scripted answers count as calls too: after two of them the first generated ticket is
        // number 3.
        if (!tickets->script.empty()) {
            TicketResult answer = std::move(tickets->script.front());
            tickets->script.pop_front();
            co_return answer;
        }
        ContentStamp stamp;
        // The stamp follows the call number, so a test can tell grants apart; the cast wraps, and
        // call 256 gives 0 again.
        stamp.bytes[0] = static_cast<std::uint8_t>(n);
        co_return TicketGrant{SignedWorldTicket{ticket_bytes(n), {0x5a}}, stamp};
    };
}

void WorldClientFixture::SetUp() {
    auto made = net::testing::TestPki::create();
    ASSERT_TRUE(made.has_value()) << made.error().full_text();
    pki_.emplace(std::move(*made));
}

net::testing::WorldServer& WorldClientFixture::start_server(net::testing::WorldServerOptions o) {
    // An empty chain and a tick rate of 0 mean "not set by the test" and are filled with defaults.
    if (o.leaf.chain.empty()) o.leaf = pki().leaf_a;
    if (o.hello.tick_hz == 0) o.hello = net::testing::default_server_hello();
    // Caps the period but never raises it: 250 ms becomes 100 ms, 50 ms stays.
    o.snapshot_period = std::min(o.snapshot_period, std::chrono::milliseconds(100));
    auto server = net::testing::WorldServer::start(io_.get_executor(), std::move(o));
    qm::check(server.has_value(), "loopback world server");
    // Replaces and destroys an earlier server, so references from previous calls become invalid.
    server_ = std::move(*server);
    return *server_;
}

net::ClientConfig WorldClientFixture::config_for(const asio::ip::udp::endpoint& address) const {
    net::ClientConfig c;
    // Just the port of `address` is used; the host is fixed to loopback.
    c.server = "127.0.0.1:" + std::to_string(address.port());
    c.server_name = std::string(net::testing::kServerName);
    c.active_root = pki().root_a;
    c.backup_root = pki().root_b;
    return c;
}

internal::Options WorldClientFixture::options() const {
    internal::Options o;
    o.timings = fast_timings();
    o.pins = test_pins(pki());
    return o;
}

void WorldClientFixture::start_client(internal::Options o, const asio::ip::udp::endpoint& address,
                                      std::optional<WorldTicket> stored) {
    // Fresh channels for each start, so a second client neither sees old commands nor adds to the
    // old event stream.
    auto [event_tx, event_rx] = channel::unbounded<WorldClientEvent>();
    auto [command_tx, command_rx] = channel::unbounded<WorldCommand>();
    events_ = std::move(event_rx);
    commands_ = std::move(command_tx);
    client_done = false;
    TicketSource source(std::move(stored), factory_of(tickets));
    asio::co_spawn(io_,
                   internal::run(std::move(event_tx), config_for(address), HelloValues{}, std::move(source),
                                 std::move(command_rx), std::move(o)),
                   [this](std::exception_ptr e) {
                       // Set on a throw as well, so a test waiting for the client's end does not
                       // hang; the exception becomes a test failure.
                       client_done = true;
                       EXPECT_FALSE(e) << "the client threw";
                   });
}

void WorldClientFixture::run(std::function<asio::awaitable<void>()> body) {
    net::testing::run_test(io_, std::move(body), std::chrono::seconds(90));
    // A stopped io_context returns from run at once, so without this a second run() in the same
    // test would do nothing.
    io_.restart();
}

asio::awaitable<std::optional<WorldClientEvent>> WorldClientFixture::next_event(std::chrono::milliseconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto got = co_await (net::receive(events_) || timer.async_wait(asio::use_awaitable));
    // None stands for two cases, the limit passing and the channel closing; the caller cannot tell
    // them apart.
    if (got.index() != 0) co_return std::nullopt;
    auto& event = std::get<0>(got);
    if (event) seen.push_back(*event);
    co_return std::move(event);
}

asio::awaitable<bool> WorldClientFixture::eventually(std::function<bool()> done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so even a limit of zero checks it once.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) co_return false;
        co_await net::testing::sleep_for(10ms);
    }
    co_return true;
}

asio::awaitable<std::optional<event::Ended>> WorldClientFixture::leave() {
    command(command::Leave{});
    // Uses the default limit of until, so a client that does not end yields none after ten
    // seconds.
    co_return co_await until<event::Ended>();
}

}  // namespace qm::world_client::testing
