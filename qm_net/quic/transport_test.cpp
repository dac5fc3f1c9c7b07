// test-labels: quic verification
#include "qm_net/quic/transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/result.hpp"
#include "qm_net/tls/pem.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/testing/loopback_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/testing/udp_relay.hpp"

namespace qm::net {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;
using testing::Faults;
using testing::LeafFiles;
using testing::LoopbackServer;
using testing::only_certificate;
using testing::ServerOptions;

// Label both ends pass in the exporter test. Exported bytes depend on the label, so client and
// server must use exactly this one to arrive at equal secrets.
constexpr std::string_view kResumeLabel = "EXPORTER-quillmoor-world-resume";

// Repeatable pseudo-random bytes: the same size and seed give the same vector, so a test can
// compare an echo with what it sent without storing fixtures. Different seeds start from different
// states, which lets tests tell one sender's bytes from another's.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out(n);
    // The arithmetic wraps modulo 2^32. Adding 1 keeps seed 0 usable: the three shifts below would
    // turn a zero state into zero for ever. Seed 0 starts at x = 1, goes through 8193 to 270369
    // (0x42021), and so yields 0x21 as its first byte.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

// Reads until the peer finishes its direction.
asio::awaitable<Result<std::vector<std::uint8_t>>> read_all(Stream& stream) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buf(32 * 1024);
    for (;;) {
        // A read may return any part of the buffer. An error drops what was collected so far, so a
        // caller gets either the complete data or the failure, never a truncated vector that looks
        // whole.
        auto n = co_await stream.read(buf);
        if (!n) co_return std::unexpected(n.error());
        // Zero bytes read into a non-empty buffer means the peer has finished; this is the only
        // successful way out of the loop, so a peer that keeps its direction open keeps the caller
        // waiting.
        if (*n == 0) co_return out;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

// Waits at most `limit` for a datagram.
asio::awaitable<std::optional<std::vector<std::uint8_t>>> datagram_within(Connection& conn,
                                                                          std::chrono::milliseconds limit) {
    // The timer counts from its construction, so the limit covers the whole wait.
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    // The first operation to complete wins and the other is cancelled. Index 0 holds the receive
    // result, index 1 says that the timer ran out.
    auto got = co_await (conn.receive_datagram() || timer.async_wait(asio::use_awaitable));
    if (got.index() == 1) co_return std::nullopt;
    auto& d = std::get<0>(got);
    // A failed receive also completes the race, and is reported just like a time-out. A caller
    // that needs to know that the connection survived has to check is_open() as well.
    if (!d) co_return std::nullopt;
    co_return std::move(*d);
}

// Fixture shared by all tests here. GoogleTest builds a new one for each test, so each has its own
// io_context and its own certificates. The usual course is start_server, then run with a coroutine
// that makes a client endpoint, connects and checks; client and server work on the same
// io_context, which is why the bodies await or sleep instead of blocking.
class QuicTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so pki() is not reached with an
    // empty optional.
    void SetUp() override {
        auto made = testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
    }

    const testing::TestPki& pki() const { return *pki_; }

    // Pins both roots, so a server may present a leaf of root A or of root B. world_config does
    // the same with the world settings.
    ClientConfigRef login_config() const {
        auto c = login_tls_config(only_certificate(pki().root_a), only_certificate(pki().root_b));
        qm::check(c.has_value(), "login config");
        return *c;
    }
    ClientConfigRef world_config() const {
        auto c = world_tls_config(only_certificate(pki().root_a), only_certificate(pki().root_b));
        qm::check(c.has_value(), "world config");
        return *c;
    }

    // Starts a server on the fixture's io_context; it makes progress only while run() is driving
    // that context. Without a handler, the tests count on the server echoing streams and
    // datagrams. Keep the returned pointer alive for as long as clients use the server.
    std::unique_ptr<LoopbackServer> start_server(std::string_view alpn, const LeafFiles& leaf, Faults faults = {},
                                                 testing::ConnectionHandler handler = {},
                                                 std::optional<TransportSettings> transport = std::nullopt) {
        ServerOptions options;
        options.chain_pem = leaf.chain;
        options.key_pem = leaf.key;
        options.alpn = std::string(alpn);
        // The permissive settings apply unless a test brings its own, as the send-window test does
        // to make the server's receive windows the limit.
        options.transport = transport.value_or(testing::permissive_server_transport());
        options.faults = std::move(faults);
        options.handler = std::move(handler);
        auto server = LoopbackServer::start(io_.get_executor(), std::move(options));
        qm::check(server.has_value(), "loopback server");
        return std::move(*server);
    }

    Endpoint client_endpoint(ClientConfigRef config) {
        // Port 0 lets the operating system pick a free port, so several client endpoints can exist
        // side by side.
        auto ep = Endpoint::client(io_.get_executor(), udp::endpoint(asio::ip::address_v4::any(), 0), std::move(config));
        qm::check(ep.has_value(), "client endpoint");
        return std::move(*ep);
    }

    // A login configuration with its own idle time-out and keep-alive interval.
    ClientConfigRef login_config_timed(std::chrono::milliseconds idle, std::chrono::milliseconds keep_alive) const {
        // Starts from a copy of the login settings, so that only the two timing values differ from
        // what login_config uses.
        TransportSettings timed = kLoginTransport;
        timed.max_idle_timeout = idle;
        timed.keep_alive_interval = keep_alive;
        auto c = make_client_config({only_certificate(pki().root_a), only_certificate(pki().root_b)}, kLoginAlpn, timed);
        qm::check(c.has_value(), "timed login config");
        return *c;
    }

    // Connects with a deadline no loaded machine reaches; a failure fails the test.
    asio::awaitable<std::optional<Connection>> connect_to(Endpoint& ep, const LoopbackServer& server) {
        // The deadline is a point in time, not a duration, so it has to be computed at the call.
        auto conn = co_await ep.connect(server.address(), testing::kServerName, Clock::now() + 5s);
        // EXPECT, not ASSERT: the ASSERT macros leave with a plain return, which a coroutine does
        // not allow. That is why the coroutine bodies pair each needed EXPECT with an explicit
        // co_return.
        EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().failure.full_text());
        // The failure is already recorded at this point, so callers only have to test the optional
        // and leave.
        if (!conn) co_return std::nullopt;
        co_return std::move(*conn);
    }

    // Drives the body on the fixture's io_context. A context that has run out of work or been
    // stopped stays stopped, so a test that calls run() again must call io_.restart() in between.
    void run(std::function<asio::awaitable<void>()> body) { testing::run_test(io_, std::move(body)); }

    // Servers and relays are locals of the test bodies and hold this context's executor. As a
    // fixture member it outlives them.
    asio::io_context io_;
    std::optional<testing::TestPki> pki_;
};

// Each case starts its own server with one leaf, while the client always pins both roots. In
// "login, root B" the server presents leaf_b under the login protocol, and the connection must
// open with that protocol negotiated.
TEST_F(QuicTest, HandshakeSucceedsWithALeafOfEitherPinnedRoot) {
    struct Case {
        const char* name;
        bool world;
        bool leaf_of_b;
    };
    const Case cases[] = {{"login, root A", false, false}, {"login, root B", false, true}, {"world, root A", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto alpn = c.world ? kWorldAlpn : kLoginAlpn;
        auto server = start_server(alpn, c.leaf_of_b ? pki().leaf_b : pki().leaf_a);
        run([&]() -> asio::awaitable<void> {
            Endpoint ep = client_endpoint(c.world ? world_config() : login_config());
            auto conn = co_await ep.connect(server->address(), testing::kServerName, Clock::now() + 5s);
            EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().failure.full_text());
            if (!conn) co_return;
            EXPECT_EQ(conn->alpn(), alpn);
            EXPECT_TRUE(conn->is_open());
        });
        // Needed before the next case: without it the following run() would find the context
        // stopped and return with its body not run.
        io_.restart();
    }
}

TEST_F(QuicTest, ARootReplacedOnDiskCountsFromTheNextConfiguration) {
    // Configurations keep nothing between builds: each connect reads the files again.
    const auto active = pki().dir / "active.pem";
    const auto backup = pki().dir / "backup.pem";
    // The test works on copies because it overwrites one of them later; the fixture's own root
    // files stay as they were.
    std::filesystem::copy_file(pki().root_a, active);
    std::filesystem::copy_file(pki().root_b, backup);
    // Reads both files at the moment of the call, and takes the first certificate of each. Calling
    // it again is what picks up a changed file.
    auto build = [&] {
        auto a = read_pem_certificates(active);
        auto b = read_pem_certificates(backup);
        qm::check(a && b, "roots readable");
        auto config = login_tls_config((*a)[0], (*b)[0]);
        qm::check(config.has_value(), "login config");
        return *config;
    };
    auto server = start_server(kLoginAlpn, pki().leaf_a);
    run([&]() -> asio::awaitable<void> {
        Endpoint first = client_endpoint(build());
        EXPECT_TRUE((co_await first.connect(server->address(), testing::kServerName, Clock::now() + 5s)).has_value());
        // overwrite_existing is required, since copy_file otherwise throws when the target exists.
        // From here on the files hold the unpinned root and root B, neither of which vouches for
        // the server's leaf of root A.
        std::filesystem::copy_file(pki().root_unpinned, active, std::filesystem::copy_options::overwrite_existing);
        // The second endpoint gets a newly built configuration, and the same server that was
        // accepted a moment ago must now be refused.
        Endpoint second = client_endpoint(build());
        EXPECT_FALSE((co_await second.connect(server->address(), testing::kServerName, Clock::now() + 5s)).has_value());
    });
}

// Each case breaks one thing: the trusted roots, the root of the leaf, the name in the leaf or the
// name the client asks for. All of them must end in a certificate refusal, not in some other
// failure.
TEST_F(QuicTest, HandshakeRefusesServersOutsideThePinsOrTheName) {
    struct Case {
        const char* name;
        // Selects a client that trusts root B and the unpinned root, so a leaf of root A has no
        // trusted issuer.
        bool trust_only_b;
        const LeafFiles* leaf;
        std::string_view server_name;
    };
    const Case cases[] = {
        {"leaf of A while trusting only B", true, &pki().leaf_a, testing::kServerName},
        {"leaf of an unpinned root", false, &pki().leaf_unpinned, testing::kServerName},
        {"leaf with the wrong name", false, &pki().leaf_a_wrong_name, testing::kServerName},
        {"connect asks for another name", false, &pki().leaf_a, testing::kWrongServerName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = start_server(kLoginAlpn, *c.leaf);
        ClientConfigRef config =
            c.trust_only_b
                ? *make_client_config({only_certificate(pki().root_b), only_certificate(pki().root_unpinned)},
                                      kLoginAlpn, kLoginTransport)
                : login_config();
        run([&]() -> asio::awaitable<void> {
            Endpoint ep = client_endpoint(config);
            auto conn = co_await ep.connect(server->address(), c.server_name, Clock::now() + 5s);
            EXPECT_FALSE(conn.has_value());
            if (conn) co_return;
            // A refusal has to arrive as such. If the client merely gave up, the connect would
            // also fail, but only after its five seconds and with timed_out set.
            EXPECT_FALSE(conn.error().timed_out);
            EXPECT_NE(conn.error().failure.text.find("server certificate refused"), std::string::npos)
                << conn.error().failure.text;
            // The client checks the certificate before it completes its side of the handshake, so
            // the server must not have counted a connection.
            EXPECT_EQ(server->accepted(), 0u);
        });
        io_.restart();
    }
}

// Checks both directions of protocol disagreement. The certificates are good in both halves, which
// leaves the protocol as the only reason to fail. Each half has its own scope, so the first server
// is gone before the second one starts.
TEST_F(QuicTest, HandshakeRefusesAnotherApplicationProtocolOnEitherSide) {
    // The server offers another identifier and does not insist: the client refuses.
    {
        Faults faults;
        faults.wrong_alpn = true;
        auto server = start_server(kLoginAlpn, pki().leaf_a, faults);
        run([&]() -> asio::awaitable<void> {
            Endpoint ep = client_endpoint(login_config());
            auto conn = co_await ep.connect(server->address(), testing::kServerName, Clock::now() + 5s);
            EXPECT_FALSE(conn.has_value());
            if (!conn) {
                EXPECT_EQ(conn.error().failure.text, kAlpnNotSelected);
            }
        });
        io_.restart();
    }
    // The client offers another identifier: the server refuses.
    {
        auto server = start_server(kLoginAlpn, pki().leaf_a);
        // Same roots and transport settings as a login client; only the protocol identifier
        // differs.
        auto config = *make_client_config({only_certificate(pki().root_a), only_certificate(pki().root_b)},
                                          "quillmoor-other/1", kLoginTransport);
        run([&]() -> asio::awaitable<void> {
            Endpoint ep = client_endpoint(config);
            auto conn = co_await ep.connect(server->address(), testing::kServerName, Clock::now() + 5s);
            EXPECT_FALSE(conn.has_value());
            if (conn) co_return;
            // The server's refusal must reach the client as an error of its own rather than leave
            // it waiting until the deadline.
            EXPECT_FALSE(conn.error().timed_out);
            EXPECT_EQ(server->accepted(), 0u);
        });
    }
}

TEST_F(QuicTest, ConnectToASilentServerTimesOutAtTheDeadline) {
    Faults faults;
    faults.stall_handshake = true;
    auto server = start_server(kLoginAlpn, pki().leaf_a, faults);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(login_config());
        // The deadline and the elapsed time are both measured from this one reading. With two
        // separate readings, the lower bound of 400 ms could miss by the time between them.
        const auto start = Clock::now();
        auto conn = co_await ep.connect(server->address(), testing::kServerName, start + 400ms);
        EXPECT_GE(Clock::now() - start, 400ms);
        EXPECT_FALSE(conn.has_value());
        if (conn) co_return;
        EXPECT_TRUE(conn.error().timed_out);
        EXPECT_EQ(conn.error().failure.text, kHandshakeTimedOut);
        // An abandoned attempt must not stay behind in the endpoint, where it would still be
        // counted as a connection.
        EXPECT_EQ(ep.connection_count(), 0u);
    });
}

TEST_F(QuicTest, OneMebibyteStreamRoundTrip) {
    auto server = start_server(kLoginAlpn, pki().leaf_a);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(login_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        auto stream = co_await conn->open_bidi_stream();
        EXPECT_TRUE(stream.has_value());
        if (!stream) co_return;
        // 1 << 20 is 1,048,576 bytes. All of it is written before the first read, so the echo has
        // to wait in the client's receive window; at 0x100004 bytes, the login stream window used
        // in the credit test, it fits with four bytes to spare. A larger message would need
        // reading alongside the writing.
        const auto sent = pattern(1 << 20, 1);
        EXPECT_TRUE((co_await stream->write(sent)).has_value());
        // Must come before read_all, which returns only when the server finishes its direction;
        // the echoing server needs to learn that no more input follows.
        EXPECT_TRUE(stream->finish().has_value());
        auto echoed = co_await read_all(*stream);
        EXPECT_TRUE(echoed.has_value());
        if (!echoed) co_return;
        EXPECT_EQ(echoed->size(), sent.size());
        // Compared through a bool so that a mismatch does not print a megabyte of bytes; the size
        // check above gives the more readable hint.
        EXPECT_TRUE(*echoed == sent);

        const ConnectionStats stats = conn->stats();
        // Strictly greater in both directions, because the counters also include packet overhead
        // and the handshake on top of the stream data.
        EXPECT_GT(stats.bytes_sent, sent.size());
        EXPECT_GT(stats.bytes_received, sent.size());
        EXPECT_GT(stats.packets_sent, 0u);
        EXPECT_GT(stats.smoothed_rtt.count(), 0);
    });
}

TEST_F(QuicTest, OneServerKeepsConcurrentClientsApart) {
    auto server = start_server(kLoginAlpn, pki().leaf_a);
    run([&]() -> asio::awaitable<void> {
        auto executor = co_await asio::this_coro::executor;
        // The detached coroutines hold their own references to the results and the counter, so
        // both live until the last client has let go of them.
        auto results = std::make_shared<std::vector<bool>>(4, false);
        auto done = std::make_shared<int>(0);
        for (std::uint32_t i = 0; i < results->size(); ++i) {
            asio::co_spawn(
                executor,
                [&, i, results, done]() -> asio::awaitable<void> {
                    Endpoint ep = client_endpoint(login_config());
                    auto conn = co_await ep.connect(server->address(), testing::kServerName, Clock::now() + 5s);
                    if (conn) {
                        auto stream = co_await conn->open_bidi_stream();
                        // Size and content both depend on the client: i = 2 sends 100,002 bytes
                        // from seed 13. Data delivered to the wrong client would therefore fail
                        // the comparison.
                        const auto sent = pattern(100'000 + i, i + 11);
                        if (stream && (co_await stream->write(sent)) && stream->finish()) {
                            auto back = co_await read_all(*stream);
                            (*results)[i] = back && *back == sent;
                        }
                    }
                    // Reached after a failed connect or stream as well, so one failing client does
                    // not leave the waiting loop below spinning; its entry in results simply stays
                    // false.
                    ++*done;
                },
                asio::detached);
        }
        while (*done < static_cast<int>(results->size())) co_await testing::sleep_for(5ms);
        for (bool ok : *results) EXPECT_TRUE(ok);
        EXPECT_EQ(server->accepted(), results->size());
    });
}

TEST_F(QuicTest, StreamCreditComesBackAsThePeerReads) {
    // Eight times the login stream window one way: only returned credit lets it through.
    constexpr std::size_t kTotal = 8 * 0x100004;
    auto received = std::make_shared<std::vector<std::uint8_t>>();
    auto server = start_server(kLoginAlpn, pki().leaf_a, {}, [received](Connection conn) -> asio::awaitable<void> {
        auto stream = co_await conn.accept_bidi_stream();
        if (!stream) co_return;
        auto all = co_await read_all(*stream);
        // Stored before the server finishes its direction. The client takes that finish as the
        // sign that the bytes are there to compare, so swapping the two steps would let it look
        // too early.
        if (all) *received = std::move(*all);
        (void)stream->finish();
        co_await conn.wait_closed();
    });
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(login_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        auto stream = co_await conn->open_bidi_stream();
        const auto sent = pattern(kTotal, 7);
        EXPECT_TRUE((co_await stream->write(sent)).has_value());
        EXPECT_TRUE(stream->finish().has_value());
        // The buffer must not be empty: only with room for at least one byte does a result of 0
        // prove the peer's finish.
        std::vector<std::uint8_t> none(1);
        EXPECT_EQ(*(co_await stream->read(none)), 0u);  // the server's finish follows its full read
        EXPECT_TRUE(*received == sent);
    });
}

TEST_F(QuicTest, WritesWaitWhileTheSendWindowIsFull) {
    // The peer reads nothing until told and grants 1 MiB: a write beyond that and the
    // connection's send window waits.
    auto go = std::make_shared<bool>(false);
    // Both windows are lowered to 1 MiB, since whichever of the two is smaller limits a single
    // stream.
    TransportSettings narrow = testing::permissive_server_transport();
    narrow.stream_receive_window = 1 << 20;
    narrow.connection_receive_window = 1 << 20;
    auto server = start_server(
        kLoginAlpn, pki().leaf_a, {},
        [go](Connection conn) -> asio::awaitable<void> {
            auto stream = co_await conn.accept_bidi_stream();
            if (!stream) co_return;
            while (!*go) co_await testing::sleep_for(10ms);
            (void)co_await read_all(*stream);
            co_await conn.wait_closed();
        },
        narrow);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(login_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        auto stream = co_await conn->open_bidi_stream();
        // Four MiB more than the send window. The peer's credit takes 1 MiB and the send window
        // holds its own size, which leaves 3 MiB with nowhere to go, so the write cannot complete
        // while the peer is not reading.
        const auto data = pattern(kDefaultConnectionSendWindow + (4 << 20), 3);
        asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
        // The timer is expected to win, which also cancels the pending write. If the write ends
        // first, whether by success or by error, the index is 0 and the message below adds the
        // error text.
        auto first = co_await (stream->write(data) || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(first.index(), 1u) << "the write finished although the peer read nothing: "
                                     << (first.index() == 0 && !std::get<0>(first) ? std::get<0>(first).error().text : "");
        // What the lost race left unwritten goes out once the peer reads.
        *go = true;
        // Sends the first 1 KiB once more. The handler drains the stream without comparing it, so
        // all that counts is that a write completes again after a cancelled one.
        auto rest = co_await stream->write(std::span(data).first(1024));
        EXPECT_TRUE(rest.has_value());
    });
}

TEST_F(QuicTest, HundredDatagramsEachWay) {
    auto server = start_server(kWorldAlpn, pki().leaf_a);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(world_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        EXPECT_EQ(conn->max_datagram_size(), kMaxDatagramPayload);
        int echoed = 0;
        // One datagram is in flight at a time, and each has its own size and content, from 200
        // bytes with seed 0 to 299 bytes with seed 99. QUIC does not retransmit datagrams, so a
        // single loss shows up as an echoed count below 100.
        for (std::uint32_t i = 0; i < 100; ++i) {
            const auto d = pattern(200 + i, i);
            EXPECT_TRUE(conn->send_datagram(d).has_value());
            auto back = co_await datagram_within(*conn, 2000ms);
            if (back && *back == d) ++echoed;
        }
        EXPECT_EQ(echoed, 100);
        EXPECT_EQ(server->datagrams_received(), 100u);

        // One byte over the limit must be refused by the call itself, with the exact text, rather
        // than be cut or silently dropped.
        const auto too_large = conn->send_datagram(std::vector<std::uint8_t>(kMaxDatagramPayload + 1));
        EXPECT_FALSE(too_large.has_value());
        if (!too_large) {
            EXPECT_EQ(too_large.error().text, kDatagramTooLarge);
        }
    });
}

// For every byte read, the server writes back the port it sends to now.
asio::awaitable<void> answer_with_remote_port(Connection connection) {
    // Two coroutines use the connection: the datagram echo spawned below and this one. Shared
    // ownership keeps it alive until both are done.
    auto shared = std::make_shared<Connection>(std::move(connection));
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, testing::echo_connection_datagrams(shared), asio::detached);
    auto stream = co_await shared->accept_bidi_stream();
    if (!stream) co_return;
    // A one-byte buffer guarantees one answer for each ping; with a larger one, two pings could
    // arrive in a single read and get only one reply.
    std::array<std::uint8_t, 1> one{};
    for (;;) {
        auto n = co_await stream->read(one);
        if (!n || *n == 0) break;
        // Asked anew for each byte, because the peer's address can change during the connection.
        const std::uint16_t port = shared->remote_endpoint().port();
        // High byte first: port 50000 is 0xC350 and goes out as 0xC3, 0x50. The client puts it
        // together again as 195 * 256 + 80.
        const std::array<std::uint8_t, 2> out{static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
        if (!co_await stream->write(out)) break;
    }
    co_await shared->wait_closed();
}

// The client talks to a relay, which forwards to the server from an outbound port of its own.
// Changing that port looks to the server like a NAT giving the client a new address, while the
// client's own socket stays the same.
TEST_F(QuicTest, AClientWhoseNatRebindsKeepsItsConnection) {
    auto server = start_server(kWorldAlpn, pki().leaf_a, {}, answer_with_remote_port);
    auto relay = testing::UdpRelay::start(io_.get_executor(), server->address());
    ASSERT_TRUE(relay.has_value());
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(world_config());
        auto conn = co_await ep.connect((*relay)->address(), testing::kServerName, Clock::now() + 5s);
        EXPECT_TRUE(conn.has_value());
        if (!conn) co_return;
        auto stream = co_await conn->open_bidi_stream();
        if (!stream) co_return;
        // Sends one ping and returns the port the server answers with. Failure gives 0, which no
        // real peer port has, so the loop below can use it to stop early.
        auto port_seen = [&]() -> asio::awaitable<std::uint16_t> {
            const std::array<std::uint8_t, 1> ping{1};
            std::array<std::uint8_t, 2> answer{};
            if (!co_await stream->write(ping) || !co_await stream->read_exact(answer)) co_return 0;
            co_return static_cast<std::uint16_t>(answer[0] << 8 | answer[1]);
        };
        // Baseline before the change: the server must see the relay's port, which proves that the
        // traffic really goes through the relay.
        EXPECT_EQ(co_await port_seen(), (*relay)->outbound_address().port());

        EXPECT_TRUE((*relay)->rebind().has_value());
        // Must be read after rebind(), as the earlier value is the port that has just been given
        // up.
        const std::uint16_t new_port = (*relay)->outbound_address().port();
        // The server answers on the new path once the library has validated it: asked until
        // it does, however long the validation takes on a busy machine.
        std::uint16_t seen = 0;
        const auto give_up = Clock::now() + 30s;
        // Ends when the new port shows up, when a ping fails, or after 30 seconds. Only the first
        // of these satisfies the check that follows.
        for (seen = co_await port_seen(); seen != 0 && seen != new_port && Clock::now() < give_up;
             seen = co_await port_seen()) {
            co_await testing::sleep_for(10ms);
        }
        EXPECT_EQ(seen, new_port);
        // Streams have been shown to survive the move; this does the same for datagrams.
        const auto d = pattern(300, 7);
        EXPECT_TRUE(conn->send_datagram(d).has_value());
        auto back = co_await datagram_within(*conn, 2000ms);
        EXPECT_TRUE(back && *back == d);
        EXPECT_TRUE(conn->is_open());
    });
}

TEST_F(QuicTest, DroppedDatagramsAreNotAnswered) {
    Faults faults;
    faults.drop_datagrams = true;
    auto server = start_server(kWorldAlpn, pki().leaf_a, faults);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(world_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        // Sending succeeds although the server will discard them: the result covers only the local
        // side, not what the peer does.
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(conn->send_datagram(pattern(64, 9)).has_value());
        // Once the server has read all five, nothing comes back.
        const auto give_up = Clock::now() + 5s;
        while (server->datagrams_received() < 5 && Clock::now() < give_up) co_await testing::sleep_for(5ms);
        EXPECT_EQ(server->datagrams_received(), 5u);
        // Gives a late echo 300 ms to turn up. Since datagram_within also returns nothing when the
        // connection has failed, the is_open() check below is what rules that out.
        EXPECT_FALSE((co_await datagram_within(*conn, 300ms)).has_value());
        EXPECT_TRUE(conn->is_open());
    });
}

TEST_F(QuicTest, LoginConnectionsAcceptNoDatagramsFromTheServer) {
    auto refusal = std::make_shared<std::string>();
    auto server = start_server(kLoginAlpn, pki().leaf_a, {}, [refusal](Connection conn) -> asio::awaitable<void> {
        // It is the server's own call that has to fail, because the client's login settings do not
        // accept datagrams. An unexpected success is recorded too, so the client's wait ends
        // either way and the comparison reports it.
        auto sent = conn.send_datagram(pattern(16, 1));
        *refusal = sent ? "sent" : sent.error().text;
        co_await conn.wait_closed();
    });
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(login_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        while (refusal->empty()) co_await testing::sleep_for(5ms);
        EXPECT_EQ(*refusal, kDatagramsNotAccepted);
    });
}

TEST_F(QuicTest, ExporterGivesBothEndsTheSameBytes) {
    auto server = start_server(kWorldAlpn, pki().leaf_a, {}, [](Connection conn) -> asio::awaitable<void> {
        auto stream = co_await conn.accept_bidi_stream();
        if (!stream) co_return;
        auto secret = conn.export_keying_material(kResumeLabel, {});
        // If the export fails, nothing is written and the stream just ends, so the client's
        // read_exact fails instead of waiting.
        if (secret) (void)co_await stream->write(*secret);
        (void)stream->finish();
        co_await conn.wait_closed();
    });
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(world_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        auto stream = co_await conn->open_bidi_stream();
        // Opening a stream sends nothing by itself in QUIC. Finishing it at once, without data, is
        // what makes it visible to the server's accept_bidi_stream; without this both ends would
        // wait for each other.
        EXPECT_TRUE(stream->finish().has_value());
        std::array<std::uint8_t, kExporterLength> theirs{};
        EXPECT_TRUE((co_await stream->read_exact(theirs)).has_value());
        auto ours = conn->export_keying_material(kResumeLabel, {});
        EXPECT_TRUE(ours.has_value());
        if (!ours) co_return;
        EXPECT_EQ(*ours, theirs);
        // Same session and same context but another label must give other bytes, which shows that
        // the label really takes part in the derivation.
        EXPECT_NE(*conn->export_keying_material("EXPORTER-another-label", {}), *ours);
    });
}

TEST_F(QuicTest, IdleConnectionEndsWithinItsTimeout) {
    auto server = start_server(kLoginAlpn, pki().leaf_a);
    // The time-out runs from the last packet, a little before the handshake hands over the
    // connection; a loaded machine may take a while between the two.
    auto config = login_config_timed(1500ms, 0ms);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(config);
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        const auto start = Clock::now();
        // QUIC applies the smaller of the two ends' idle time-outs, so the client's 1.5 s decides
        // here. Nothing is sent after connecting, and the test passes no keep-alive interval, so
        // the connection has to end by itself.
        const ConnectionEnd end = co_await conn->wait_closed();
        const auto elapsed = Clock::now() - start;
        EXPECT_EQ(end.kind, EndKind::idle_timeout);
        // The clock starts only after connect_to has returned, when part of the 1500 ms may
        // already be used up; the bound leaves 500 ms for that.
        EXPECT_GE(elapsed, 1000ms);
        // The library waits at least three probe time-outs, which grow with the round trip of
        // a loaded machine; the server's own 30 s time-out is still far off.
        EXPECT_LT(elapsed, 10s);
    });
}

TEST_F(QuicTest, KeepAliveHoldsAnIdleConnectionOpen) {
    auto server = start_server(kLoginAlpn, pki().leaf_a);
    // Keep-alives every 250 ms against a 3 s idle time-out: only a stall of over two and a
    // half seconds on a loaded machine could end it.
    auto config = login_config_timed(3000ms, 250ms);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(config);
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        // More than twice the 3 s idle time-out, so without keep-alives the connection would have
        // ended well before the check.
        co_await testing::sleep_for(7s);
        EXPECT_TRUE(conn->is_open());
    });
}

TEST_F(QuicTest, ApplicationCloseCarriesCodeAndReasonAndEmptiesTheEndpoint) {
    // Filled by the server's handler when its side ends. The handler and the test share ownership,
    // and the test polls it at the end.
    auto seen = std::make_shared<std::optional<ConnectionEnd>>();
    auto server = start_server(kLoginAlpn, pki().leaf_a, {}, [seen](Connection conn) -> asio::awaitable<void> {
        *seen = co_await conn.wait_closed();
    });
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(login_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        // Once the server holds the connection too, so that the close finds it there.
        while (server->accepted() == 0) co_await testing::sleep_for(5ms);
        // The client's handle counts as closed straight away, while the endpoint goes on counting
        // the connection until its closing period is over. The waits below depend on that
        // difference.
        conn->close(0, "finished");
        EXPECT_FALSE(conn->is_open());
        // The closing period holds the connection for a while; a bounded wait gives up.
        EXPECT_FALSE(co_await ep.wait_idle(Clock::now()));
        EXPECT_TRUE(co_await ep.wait_idle(Clock::now() + 5s));
        // The overload without a deadline; the endpoint is already empty by now, so it has to
        // return rather than wait for another event.
        co_await ep.wait_idle();
        EXPECT_EQ(ep.connection_count(), 0u);
        while (!seen->has_value()) co_await testing::sleep_for(5ms);
        EXPECT_EQ((*seen)->kind, EndKind::peer_application_close);
        EXPECT_EQ((*seen)->code, 0u);
        EXPECT_EQ((*seen)->reason, "finished");
    });
}

TEST_F(QuicTest, ServerClosingMidStreamFailsTheStreamWithItsCode) {
    Faults faults;
    // The client sends 1 MiB, sixteen times this amount, so the close arrives well before the
    // exchange could complete.
    faults.close_mid_stream_after = 64 * 1024;
    faults.close_code = 5;
    faults.close_reason = "silent";
    auto server = start_server(kWorldAlpn, pki().leaf_a, faults);
    run([&]() -> asio::awaitable<void> {
        Endpoint ep = client_endpoint(world_config());
        auto conn = co_await connect_to(ep, *server);
        if (!conn) co_return;
        auto stream = co_await conn->open_bidi_stream();
        (void)co_await stream->write(pattern(1 << 20, 5));
        (void)stream->finish();
        // The results of the write and the finish are ignored above because the close may hit
        // either of them. The read is the step that has to fail in every case, since the full echo
        // can never arrive.
        auto echoed = co_await read_all(*stream);
        EXPECT_FALSE(echoed.has_value());
        const auto end = conn->end();
        EXPECT_TRUE(end.has_value());
        if (!end) co_return;
        EXPECT_EQ(end->kind, EndKind::peer_application_close);
        EXPECT_EQ(end->code, 5u);
        EXPECT_EQ(end->reason, "silent");
        // The stream reports the end of the connection in the same words as the connection itself,
        // so a caller that only reads the stream still learns the code and the reason.
        EXPECT_EQ(echoed.error().text, end->text());
    });
}

// The client's settings decide how many streams the server may open. The handler opens exactly
// that many, then tries one more, which must stay pending. For login that is the ninth; for world
// it is already the first.
TEST_F(QuicTest, ServerStreamsStopAtTheClientsLimit) {
    struct Case {
        const char* name;
        bool world;
        int limit;
    };
    const Case cases[] = {{"login: eight at once", false, 8}, {"world: none", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = std::make_shared<int>(0);
        // Empty until the extra attempt has been decided, then true if the timer ran out first.
        // The client polls for a value before it checks.
        auto next_waited = std::make_shared<std::optional<bool>>();
        auto server = start_server(
            c.world ? kWorldAlpn : kLoginAlpn, pki().leaf_a, {},
            [opened, next_waited, limit = c.limit](Connection conn) -> asio::awaitable<void> {
                // Keeps the opened streams alive together. The limit is on streams open at once,
                // so letting them go could free room for the extra one.
                std::vector<Stream> streams;
                for (int i = 0; i < limit; ++i) {
                    auto s = co_await conn.open_bidi_stream();
                    if (!s) co_return;
                    // One byte per stream, because the client's accept_bidi_stream notices a
                    // stream only once something has been sent on it.
                    const std::uint8_t byte = 1;
                    (void)co_await s->write(std::span(&byte, 1));
                    streams.push_back(std::move(*s));
                    ++*opened;
                }
                asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
                // Index 1 means that the open was still waiting after 300 ms. An open that failed
                // with an error would give index 0 and be reported as not having waited.
                auto next = co_await (conn.open_bidi_stream() || timer.async_wait(asio::use_awaitable));
                *next_waited = next.index() == 1;
                co_await conn.wait_closed();
            });
        run([&]() -> asio::awaitable<void> {
            Endpoint ep = client_endpoint(c.world ? world_config() : login_config());
            auto conn = co_await connect_to(ep, *server);
            if (!conn) co_return;
            // The client holds its ends too, so no stream is completed while the server tries the
            // extra one.
            std::vector<Stream> accepted;
            for (int i = 0; i < c.limit; ++i) {
                auto s = co_await conn->accept_bidi_stream();
                EXPECT_TRUE(s.has_value());
                if (s) accepted.push_back(std::move(*s));
            }
            while (!next_waited->has_value()) co_await testing::sleep_for(10ms);
            EXPECT_EQ(*opened, c.limit);
            EXPECT_TRUE(**next_waited);
        });
        io_.restart();
    }
}

}  // namespace
}  // namespace qm::net
