// test-labels: quic world_client verification
// A send buffer that fills up: what the socket refuses waits and leaves later, and the
// connection counts only what the socket took.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/result.hpp"
#include "qm_net/quic/connection_internal.hpp"
#include "qm_net/quic/transport.hpp"
#include "qm_net/testing/loopback_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/tls/pem.hpp"
#include "qm_net/tls/tls_config.hpp"

namespace qm::net {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;
using testing::only_certificate;

// Runs a client and an echo server on one io_context and makes the client's socket refuse every
// send for a while. During the hold the test queues a stream and five datagrams, and the client's
// counters must not move. Then the hold is lifted, the echo is read back and the counters of both
// ends are compared. EchoPeer carries the server's connection out of its handler so that its
// statistics can be read. The order matters: the first exchange settles the counters before the
// snapshot is taken.
std::vector<std::uint8_t> ramp_pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> out(n);
    // Without the shifted term the bytes would repeat every 256. With seed 2, bytes 0 and 256 are
    // both 2 but byte 512 is 3, so exchanged blocks show up in the comparison.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed + (i >> 9));
    return out;
}

asio::awaitable<Result<std::vector<std::uint8_t>>> read_all_16k(Stream& stream) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buf(16 * 1024);
    for (;;) {
        auto n = co_await stream.read(buf);
        if (!n) co_return std::unexpected(n.error());
        // The buffer is never empty, so zero can only mean that the peer finished its direction.
        if (*n == 0) co_return out;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

// The server's side of the one connection: echoes the stream and every datagram, and keeps
// the connection so the test can read its counters.
struct EchoPeer {
    // Null until the handler has accepted a connection, so the test checks it before use.
    std::shared_ptr<Connection> connection;
};

testing::ConnectionHandler echo_keeping(std::shared_ptr<EchoPeer> peer) {
    return [peer](Connection accepted) -> asio::awaitable<void> {
        auto shared = std::make_shared<Connection>(std::move(accepted));
        peer->connection = shared;
        // Started before the wait for a stream, because the greeting datagram must be echoed
        // before any stream data exists.
        asio::co_spawn(co_await asio::this_coro::executor, testing::echo_connection_datagrams(shared),
                       asio::detached);
        auto stream = co_await shared->accept_bidi_stream();
        if (!stream) co_return;
        auto all = co_await read_all_16k(*stream);
        // The echo starts only after the client's finish has been read, and the client's own
        // reading ends with this finish.
        if (all && co_await stream->write(*all)) (void)stream->finish();
        // Keeps `stream` alive until the connection ends; destroying it earlier would abandon it
        // while the echo may still be under way.
        co_await shared->wait_closed();
    };
}

TEST(FullSendBuffer, InflatesNoStatistic) {
    asio::io_context io;
    auto pki = testing::TestPki::create();
    ASSERT_TRUE(pki.has_value()) << pki.error().full_text();
    auto peer = std::make_shared<EchoPeer>();
    testing::ServerOptions options;
    options.chain_pem = pki->leaf_a.chain;
    options.key_pem = pki->leaf_a.key;
    options.alpn = std::string(kWorldAlpn);
    options.transport = testing::permissive_server_transport();
    options.handler = echo_keeping(peer);
    auto server = testing::LoopbackServer::start(io.get_executor(), std::move(options));
    ASSERT_TRUE(server.has_value()) << server.error().full_text();
    auto config = world_tls_config(only_certificate(pki->root_a), only_certificate(pki->root_b));
    ASSERT_TRUE(config.has_value()) << config.error().full_text();

    testing::run_test(io, [&]() -> asio::awaitable<void> {
        auto ep = Endpoint::client(io.get_executor(), udp::endpoint(asio::ip::address_v4::any(), 0), *config);
        // EXPECT with co_return stands in for ASSERT, whose plain return is not allowed in a
        // coroutine.
        EXPECT_TRUE(ep.has_value());
        if (!ep) co_return;
        auto conn = co_await ep->connect((*server)->address(), testing::kServerName, Clock::now() + 5s);
        EXPECT_TRUE(conn.has_value());
        if (!conn) co_return;
        auto stream = co_await conn->open_bidi_stream();
        EXPECT_TRUE(stream.has_value());
        if (!stream) co_return;
        // A first exchange, so that the handshake's packets are all acknowledged.
        const auto greeting = ramp_pattern(100, 1);
        EXPECT_TRUE(conn->send_datagram(greeting).has_value());
        EXPECT_TRUE((co_await conn->receive_datagram()).has_value());

        // The socket refuses every send from here: nothing written now may count as sent.
        bool full = true;
        std::size_t refusals = 0;
        internal::EndpointAccess::of(*ep).refuse_send = [&] {
            // Counts only while the hold lasts, so the number tells how often a send was tried in
            // vain.
            if (full) ++refusals;
            return full;
        };
        const ConnectionStats before = conn->stats();
        const auto sent = ramp_pattern(256 * 1024, 2);
        // Completes although nothing leaves, since write needs only room in the send window and
        // not an acknowledgement.
        EXPECT_TRUE((co_await stream->write(sent)).has_value());
        EXPECT_TRUE(stream->finish().has_value());
        std::vector<std::vector<std::uint8_t>> datagrams;
        for (std::uint8_t i = 0; i < 5; ++i) {
            // Sizes 300 to 304 and seeds 10 to 14 make each datagram different.
            datagrams.push_back(ramp_pattern(300 + i, static_cast<std::uint8_t>(10 + i)));
            EXPECT_TRUE(conn->send_datagram(datagrams.back()).has_value());
        }
        // The probe timers fire into the hold and try it again.
        for (const auto give_up = Clock::now() + 30s; refusals <= 1 && Clock::now() < give_up;) {
            co_await testing::sleep_for(10ms);
        }
        const ConnectionStats held = conn->stats();
        EXPECT_GT(refusals, 1u) << "the hold was tried again while the socket was full";
        EXPECT_EQ(held.packets_sent, before.packets_sent);
        EXPECT_EQ(held.bytes_sent, before.bytes_sent);
        EXPECT_EQ(held.lost_packets, 0u);

        // Room again: what waited leaves, in order, and arrives whole.
        full = false;
        auto echoed = co_await read_all_16k(*stream);
        EXPECT_TRUE(echoed.has_value());
        EXPECT_TRUE(echoed && *echoed == sent);
        std::size_t datagrams_back = 0;
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            asio::steady_timer timer(co_await asio::this_coro::executor, 2s);
            // The timer bounds each wait, so a missing datagram costs two seconds and lowers the
            // count. Index 0 may still hold an error, hence the second check.
            auto got = co_await (conn->receive_datagram() || timer.async_wait(asio::use_awaitable));
            if (got.index() == 0 && std::get<0>(got)) ++datagrams_back;
        }
        EXPECT_EQ(datagrams_back, datagrams.size());

        // Once the path is quiet each end has received exactly what the other counted as
        // sent, and nothing was lost.
        EXPECT_TRUE(peer->connection != nullptr);
        if (!peer->connection) co_return;
        // Declared outside the lambda so that the checks after the loop see the last snapshots it
        // took.
        ConnectionStats ours;
        ConnectionStats theirs;
        const auto agree = [&] {
            ours = conn->stats();
            theirs = peer->connection->stats();
            return ours.packets_sent == theirs.packets_received && ours.bytes_sent == theirs.bytes_received &&
                   theirs.packets_sent == ours.packets_received && theirs.bytes_sent == ours.bytes_received;
        };
        for (const auto give_up = Clock::now() + 30s; !agree() && Clock::now() < give_up;) {
            co_await testing::sleep_for(10ms);
        }
        EXPECT_EQ(ours.packets_sent, theirs.packets_received);
        EXPECT_EQ(ours.bytes_sent, theirs.bytes_received);
        EXPECT_EQ(theirs.packets_sent, ours.packets_received);
        // Packet headers and the datagrams come on top of the 262144 stream bytes, so the held
        // data was counted once it really left.
        EXPECT_GT(ours.bytes_sent, before.bytes_sent + sent.size());
        EXPECT_EQ(ours.lost_packets, 0u);
        EXPECT_EQ(theirs.lost_packets, 0u);
    });
}

}  // namespace
}  // namespace qm::net
