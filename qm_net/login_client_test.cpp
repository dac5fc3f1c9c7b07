// test-labels: login_client verification
#include "qm_net/login_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "qm_core/result.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace qm::login_client {
namespace {

using namespace std::chrono_literals;
using asio::ip::udp;
using net::Clock;
using net::Result;
using net::testing::Faults;
using net::testing::framed;
using net::testing::LeafFiles;
using net::testing::login_frame;
using net::testing::LoginReply;
using net::testing::LoginServerLog;
using net::testing::LoopbackServer;
using R = LoginResponse;

// The smallest good answer used here, 23 bytes long; the size cases below build on it.
constexpr std::string_view kLoggedOut = R"({"status":"logged_out"})";

// The world doubles as a marker: some responders look for "bad" in the request body to choose
// their reply.
LoginRequest notice(std::string world) { return LoginRequest{LoginRequest::Notice{std::move(world)}}; }

// The bytes of the request envelope around a notice for `world`.
std::size_t envelope_size(const std::string& world) {
    std::string out;
    // Measured with the real writer, so the limit test follows the envelope if its form changes.
    sign_in_value::write_envelope(notice(world), out);
    return out.size();
}

// Gives a test its own certificates, an io_context and helpers that start loopback servers on it.
// Client and servers share that io_context, so a server makes progress only while run drives it.
class LoginClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = net::testing::TestPki::create();
        // A fatal failure in SetUp makes gtest skip the test body, so pki() never dereferences an
        // empty optional there.
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
    }

    const net::testing::TestPki& pki() const { return *pki_; }

    // A login server that answers every request with `responder`, logging into `log`.
    std::unique_ptr<LoopbackServer> start_server(const LeafFiles& leaf, std::shared_ptr<LoginServerLog> log,
                                                 net::testing::LoginResponder responder, Faults faults = {}) {
        net::testing::ServerOptions options = net::testing::login_server_options(leaf);
        options.faults = std::move(faults);
        options.handler = net::testing::login_handler(std::move(log), std::move(responder));
        auto server = LoopbackServer::start(io_.get_executor(), std::move(options));
        // ASSERT_ macros return without a value and so cannot be used in a function that returns
        // the server; check guards the dereference below instead.
        qm::check(server.has_value(), "loopback login server");
        return std::move(*server);
    }

    // A null leaf stands for the leaf of the active root, which a client from config_for accepts.
    std::unique_ptr<LoopbackServer> start_logged_out_server(std::shared_ptr<LoginServerLog> log,
                                                            const LeafFiles* leaf = nullptr, Faults faults = {}) {
        return start_server(leaf ? *leaf : pki().leaf_a, std::move(log),
                            [](std::string_view) { return framed(kLoggedOut); }, std::move(faults));
    }

    ClientConfig config_for(const LoopbackServer& server) const {
        ClientConfig c;
        // A literal address with the server's real port, so no name lookup is involved and several
        // servers can run side by side in one test.
        c.server = "127.0.0.1:" + std::to_string(server.address().port());
        c.server_name = std::string(net::testing::kServerName);
        // Both roots are pinned in their proper places; tests of the pin files overwrite these two
        // fields.
        c.active_root = pki().root_a;
        c.backup_root = pki().root_b;
        return c;
    }

    // Connects with the real deadlines; a failure fails the test.
    asio::awaitable<std::optional<LoginConnection>> connect_to(const LoopbackServer& server) {
        auto conn = co_await connect(config_for(server));
        // ASSERT_ macros use a plain return, which a coroutine does not allow. Here and in the
        // test bodies an EXPECT_ is therefore followed by an explicit check and co_return before
        // the value is used.
        EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().full_text());
        if (!conn) co_return std::nullopt;
        co_return std::move(*conn);
    }

    void run(std::function<asio::awaitable<void>()> body) {
        net::testing::run_test(io_, std::move(body));
        // A stopped io_context returns from its run functions at once. Restarting it lets a test
        // call run again, as the loops over cases do.
        io_.restart();
    }

    // As a member of the fixture it outlives the servers, which are locals of the tests and run on
    // its executor.
    asio::io_context io_;
    std::optional<net::testing::TestPki> pki_;
};

// A resolver that hands out a fixed list.
internal::Resolver fixed(std::vector<udp::endpoint> addresses) {
    // Holds its own copy of the list, because connect copies the resolver into a lookup that may
    // outlast the caller. The list is handed out unchanged, duplicates and empty lists included.
    return [addresses](std::string_view) -> asio::awaitable<Result<std::vector<udp::endpoint>>> {
        co_return addresses;
    };
}

// Two exchanges of different kinds run on one connection, and the server's log is then checked for
// the exact request bytes and for the streams they came on.
TEST_F(LoginClientTest, ExchangesSendTheEnvelopeAndReturnTheAnswerOnNewStreams) {
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_server(pki().leaf_a, log, [](std::string_view body) {
        // The operation in the request picks the answer, so a mixed-up pair of answers would show
        // in the comparisons below.
        return framed(body.find("\"release\"") != std::string_view::npos
                          ? R"({"status":"rejected","reason":"busy","retry_after":30})"
                          : kLoggedOut);
    });
    run([&]() -> asio::awaitable<void> {
        auto conn = co_await connect_to(*server);
        if (!conn) co_return;
        EXPECT_EQ(conn->connection.alpn(), net::kLoginAlpn);
        // An IPv4 server is reached from an endpoint bound to 0.0.0.0 on an ephemeral port.
        const udp::endpoint local = conn->endpoint.local_endpoint();
        EXPECT_TRUE(local.address().is_v4() && local.address().is_unspecified()) << local.address().to_string();
        EXPECT_NE(local.port(), 0);

        auto first = co_await net::login_exchange(*conn, notice("north"));
        EXPECT_TRUE(first.has_value()) << (first ? "" : first.error().full_text());
        if (first) { EXPECT_EQ(*first, (R{R::LoggedOut{}})); }

        const LoginRequest release{LoginRequest::Release{sign_in_value::Platform::windows, 7}};
        auto second = co_await net::login_exchange(*conn, release);
        EXPECT_TRUE(second.has_value());
        // The 30 comes from retry_after in the reply; the last member is empty because the reply
        // has no field for it.
        if (second) { EXPECT_EQ(*second, (R{R::Rejected{sign_in_value::SignInRefusal::busy, 30, std::nullopt}})); }

        EXPECT_EQ(log->unframed, 0u);
        EXPECT_EQ(log->requests.size(), 2u);
        // Ends the test body before the indexing below could run past the log.
        if (log->requests.size() != 2) co_return;
        // Compares whole bodies, so a change of the version, a field name or the field order on
        // the wire fails here.
        EXPECT_EQ(log->requests[0], R"({"version":4,"request":{"op":"notice","world":"north"}})");
        EXPECT_EQ(log->requests[1], R"({"version":4,"request":{"op":"release","platform":"windows","number":7}})");
        // Different stream ids show that the second exchange opened a stream of its own, and the
        // single accepted connection shows that it did not reconnect.
        EXPECT_NE(log->stream_ids[0], log->stream_ids[1]);
        EXPECT_EQ(server->accepted(), 1u);
    });
}

// Sends one broken or borderline answer after another over the same connection and checks both the
// error and that a normal exchange still works afterwards.
TEST_F(LoginClientTest, AnswerFramingAndContentAreChecked) {
    std::string at_limit(kLoggedOut);
    // Pads the 23 bytes of JSON with 1,048,553 spaces to 1,048,576 bytes, exactly the limit.
    at_limit.resize(net::kMaxLoginMessage, ' ');
    std::string over_limit_prefix = login_frame(std::string(net::kMaxLoginMessage + 1, ' '));
    // The reply also ends its stream after these four bytes. A client that checked the length too
    // late would report kStreamEndedEarly instead of the limit.
    over_limit_prefix.resize(4);  // the announcement alone: the client must not wait for a body

    struct Case {
        const char* name;
        LoginReply reply;
        std::optional<std::string_view> error;  // none: the answer is read
    };
    // Framing and content fail differently. A length over the limit, a byte after the frame and an
    // early end have errors of their own, while a body that arrives whole but does not read gives
    // kInvalidLoginResponse. Trailing spaces, tabs and line ends inside the body pass, but a
    // vertical tab is not JSON white space. The shortened body is cut to 10 bytes: the 4-byte
    // prefix and 6 of the 23 announced bytes.
    const Case cases[] = {
        {"body of exactly the limit, padded with white space", framed(at_limit), std::nullopt},
        {"white space after the value inside the body", framed(std::string(kLoggedOut) + " \t\r\n"), std::nullopt},
        {"announced length over the limit", LoginReply{over_limit_prefix, true}, net::kLoginMessageExceedsLimit},
        {"one byte after the answer", LoginReply{login_frame(kLoggedOut) + "x", true}, net::kTrailingLoginMessageBytes},
        {"empty body", framed(""), sign_in_value::kInvalidLoginResponse},
        {"body that is not JSON", framed("logged_out"), sign_in_value::kInvalidLoginResponse},
        {"unknown status", framed(R"({"status":"welcome"})"), sign_in_value::kInvalidLoginResponse},
        {"two values", framed(std::string(kLoggedOut) + "{}"), sign_in_value::kInvalidLoginResponse},
        {"other bytes after the value", framed(std::string(kLoggedOut) + "\v"), sign_in_value::kInvalidLoginResponse},
        {"body shorter than announced", LoginReply{login_frame(kLoggedOut).substr(0, 10), true},
         net::kStreamEndedEarly},
        {"prefix cut short", LoginReply{std::string("\0\0", 2), true}, net::kStreamEndedEarly},
    };
    // The responder captures this pointer by reference, so it is declared before the server and
    // must be set before a "bad" request goes out.
    const Case* current = nullptr;
    auto log = std::make_shared<LoginServerLog>();
    // Requests for the world "bad" get the case's answer, every other one a good answer.
    auto server = start_server(pki().leaf_a, log, [&current](std::string_view body) {
        // The quotes belong to the search text, so this matches the complete JSON string and not a
        // longer world that contains it.
        if (body.find("\"bad\"") != std::string_view::npos) return current->reply;
        return framed(kLoggedOut);
    });
    run([&]() -> asio::awaitable<void> {
        auto conn = co_await connect_to(*server);
        if (!conn) co_return;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            current = &c;
            auto got = co_await net::login_exchange(*conn, notice("bad"));
            if (c.error) {
                EXPECT_FALSE(got.has_value());
                if (!got) {
                    EXPECT_EQ(got.error().text, *c.error);
                    // No cause is attached to any of these errors. For unreadable bodies this
                    // matters most, since the reader's own error may quote what the server sent.
                    EXPECT_EQ(got.error().cause, nullptr);
                }
            } else {
                EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().full_text());
                if (got) { EXPECT_EQ(*got, (R{R::LoggedOut{}})); }
            }
            // The failure leaves the connection usable for the next exchange.
            auto next = co_await net::login_exchange(*conn, notice("good"));
            EXPECT_TRUE(next.has_value()) << (next ? "" : next.error().full_text());
        }
    });
}

// Pins the request limit from both sides: a body of exactly the limit is sent, and one byte more
// is refused before anything is written.
TEST_F(LoginClientTest, RequestBodyOverTheLimitIsNotWritten) {
    // A 'w' needs no escaping, so it adds one byte to the envelope. An envelope around an empty
    // world takes 50 bytes, which leaves 1,048,526 letters.
    std::string at_limit_world(net::kMaxLoginMessage - envelope_size(""), 'w');
    // Proves the arithmetic before any connection is made; otherwise a wrong length could pass for
    // a fault in the client.
    ASSERT_EQ(envelope_size(at_limit_world), net::kMaxLoginMessage);
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_logged_out_server(log);
    run([&]() -> asio::awaitable<void> {
        auto conn = co_await connect_to(*server);
        if (!conn) co_return;
        auto at_limit = co_await net::login_exchange(*conn, notice(at_limit_world));
        EXPECT_TRUE(at_limit.has_value()) << (at_limit ? "" : at_limit.error().full_text());
        EXPECT_EQ(log->requests.size(), 1u);
        if (!log->requests.empty()) { EXPECT_EQ(log->requests[0].size(), net::kMaxLoginMessage); }

        // One more letter makes the body 1,048,577 bytes, the smallest size that must be refused.
        auto over = co_await net::login_exchange(*conn, notice(at_limit_world + "w"));
        EXPECT_FALSE(over.has_value());
        if (!over) { EXPECT_EQ(over.error().text, net::kLoginMessageExceedsLimit); }

        // A further exchange shows that the refusal left the connection usable, and it gives the
        // log its second and last entry.
        auto after = co_await net::login_exchange(*conn, notice("north"));
        EXPECT_TRUE(after.has_value());
        // Only the two requests within the limit reached the server, and no stray bytes.
        EXPECT_EQ(log->requests.size(), 2u);
        EXPECT_EQ(log->unframed, 0u);
    });
}

// An exchange that cannot finish must end at its own deadline and give up its stream, not the
// connection.
TEST_F(LoginClientTest, AnAnswerThatNeverEndsTimesOutAndLeavesTheConnectionOpen) {
    struct Case {
        const char* name;
        LoginReply reply;
    };
    // The first case has a complete, valid answer and still times out. The client needs the end of
    // the stream before it can rule out trailing bytes, so the body alone is not enough. The half
    // answer is 8 bytes: the prefix and 4 bytes of the body.
    const Case cases[] = {
        {"whole answer, direction never finished", LoginReply{login_frame(kLoggedOut), false}},
        {"no answer at all", LoginReply{"", false}},
        {"half an answer", LoginReply{login_frame(kLoggedOut).substr(0, 8), false}},
    };
    const Case* current = nullptr;
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_server(pki().leaf_a, log, [&current](std::string_view body) {
        if (body.find("\"bad\"") != std::string_view::npos) return current->reply;
        return framed(kLoggedOut);
    });
    run([&]() -> asio::awaitable<void> {
        auto conn = co_await connect_to(*server);
        if (!conn) co_return;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            current = &c;
            const auto start = Clock::now();
            // The internal overload takes a short deadline, so the three cases wait about 0.9 s in
            // all where the default of 5 s would take 15 s.
            auto got = co_await net::internal::login_exchange(*conn, notice("bad"), 300ms);
            // The lower bound tells a real timeout from an exchange that gave up early.
            EXPECT_GE(Clock::now() - start, 300ms);
            EXPECT_FALSE(got.has_value());
            if (!got) { EXPECT_EQ(got.error().text, net::kLoginRequestTimedOut); }
            // Checked before the next exchange, so a later failure there cannot be confused with a
            // connection that the timeout closed.
            EXPECT_TRUE(conn->connection.is_open());
            auto next = co_await net::login_exchange(*conn, notice("good"));
            EXPECT_TRUE(next.has_value()) << (next ? "" : next.error().full_text());
        }
    });
}

TEST_F(LoginClientTest, ConfigurationIsCheckedBeforeAnyFileIsRead) {
    // Neither pin file exists, which turns the error into a probe. A configuration that fails the
    // checks gives its own error, and one that passes them gets as far as kReadCertificateFile.
    const std::string missing = (pki().dir / "missing.pem").string();
    struct Case {
        const char* name;
        std::string server;
        std::string server_name;
        std::string_view error;
    };
    // Both limits are inclusive: 512 bytes pass and 513 fail for the server, 253 pass and 254 fail
    // for the name. The values that pass need not resolve, because the missing files end the
    // connect first.
    const Case cases[] = {
        {"empty server", "", "quic.test", kConfigureServer},
        {"server of 513 bytes", std::string(513, 'a'), "quic.test", kConfigureServer},
        {"server of 512 bytes passes", std::string(512, 'a'), "quic.test", net::kReadCertificateFile},
        {"empty server name", "127.0.0.1:1", "", kConfigureServerName},
        {"server name of 254 bytes", "127.0.0.1:1", std::string(254, 'n'), kConfigureServerName},
        {"server name of 253 bytes passes", "127.0.0.1:1", std::string(253, 'n'), net::kReadCertificateFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClientConfig config{c.server, c.server_name, missing, missing, std::nullopt};
        run([&]() -> asio::awaitable<void> {
            auto got = co_await connect(config);
            EXPECT_FALSE(got.has_value());
            if (!got) { EXPECT_EQ(got.error().text, c.error); }
        });
    }
}

TEST_F(LoginClientTest, PinFilesMustHoldOneDistinctRootEach) {
    const auto two = pki().dir / "two.pem";
    // PEM files can be joined end to end, so this yields one well-formed file with two
    // certificates.
    net::testing::write_text(two, net::testing::read_text(pki().root_a) + net::testing::read_text(pki().root_b));
    const auto missing = pki().dir / "missing.pem";
    struct Case {
        const char* name;
        std::filesystem::path active;
        std::filesystem::path backup;
        std::string_view error;
        bool has_cause;
    };
    // The order of the steps in connect decides the expected errors. Two roots in the active file
    // lose to a missing backup because both reads come before the counts. A file with only a key
    // fails in the reader, also before the counts. The same root twice passes the counts, one in
    // each file, and is refused when the TLS configuration is built. A cause is expected only
    // where a file could not be read.
    const Case cases[] = {
        {"missing active file", missing, pki().root_b, net::kReadCertificateFile, true},
        {"two roots in active, backup missing: both are read first", two, missing, net::kReadCertificateFile, true},
        {"two roots in active", two, pki().root_b, kOneRootPerPinFile, false},
        {"two roots in backup", pki().root_a, two, kOneRootPerPinFile, false},
        {"backup with only a key", pki().root_a, pki().root_a_key, net::kNoPemCertificates, false},
        {"the same root twice", pki().root_a, pki().root_a, net::kRootsMustDiffer, false},
    };
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_logged_out_server(log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a configuration that would connect, so the replaced pin files are the one
        // reason left for a failure.
        ClientConfig config = config_for(*server);
        config.active_root = c.active;
        config.backup_root = c.backup;
        run([&]() -> asio::awaitable<void> {
            auto got = co_await connect(config);
            EXPECT_FALSE(got.has_value());
            if (!got) {
                EXPECT_EQ(got.error().text, c.error);
                EXPECT_EQ(got.error().cause != nullptr, c.has_cause);
            }
        });
    }
    // The server was reachable throughout, so a count of zero shows that bad pin files stop the
    // connect before any handshake completes.
    EXPECT_EQ(server->accepted(), 0u);
}

// Checks who the client accepts: a leaf under either pinned root will do, but the name and the
// protocol must match as well.
TEST_F(LoginClientTest, OnlyServersOfThePinnedRootsWithTheRightNameAndProtocolAreAccepted) {
    struct Case {
        const char* name;
        const LeafFiles* leaf;
        bool wrong_alpn;
        // A part of the cause's text, not the whole of it; the outer text is the same for the
        // refusals and cannot tell them apart.
        std::optional<std::string_view> cause;  // none: the connect succeeds
    };
    const Case cases[] = {
        {"leaf of the active root", &pki().leaf_a, false, std::nullopt},
        {"leaf of the backup root", &pki().leaf_b, false, std::nullopt},
        {"leaf of an unpinned root", &pki().leaf_unpinned, false, "server certificate refused"},
        {"leaf for another name", &pki().leaf_a_wrong_name, false, "server certificate refused"},
        {"server of another protocol", &pki().leaf_a, true, net::kAlpnNotSelected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faults faults;
        faults.wrong_alpn = c.wrong_alpn;
        auto log = std::make_shared<LoginServerLog>();
        // The leaf and the faults are fixed when a server starts, so each case needs a server of
        // its own.
        auto server = start_logged_out_server(log, c.leaf, faults);
        run([&]() -> asio::awaitable<void> {
            auto got = co_await connect(config_for(*server));
            // One comparison covers both directions: success where no cause is listed, failure
            // where one is.
            EXPECT_EQ(got.has_value(), !c.cause.has_value()) << (got ? "" : got.error().full_text());
            if (!got && c.cause) {
                EXPECT_EQ(got.error().text, kConnectFailed);
                EXPECT_NE(got.error().cause, nullptr);
                if (got.error().cause) {
                    EXPECT_NE(got.error().cause->text.find(*c.cause), std::string::npos) << got.error().full_text();
                }
            }
        });
    }
}

TEST_F(LoginClientTest, ResolutionFailuresAreReportedInTheirOwnWords) {
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_logged_out_server(log);
    struct Case {
        const char* name;
        std::string server;
        internal::Resolver resolver;
        std::string_view error;
        bool has_cause;
    };
    // The first two texts fail in the system resolver, whose error becomes the cause; 65536 is one
    // above the highest port. An empty list is a success for the resolver, so connect makes that
    // error itself and there is nothing to attach as a cause.
    const Case cases[] = {
        {"no port", "127.0.0.1", internal::system_resolve, kResolveServer, true},
        {"port out of range", "127.0.0.1:65536", internal::system_resolve, kResolveServer, true},
        {"no address at all", "login.test:443", fixed({}), kNoAddresses, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientConfig config = config_for(*server);
        // Replaces only the server text; the name and the pin files stay valid, so connect gets as
        // far as resolution.
        config.server = c.server;
        run([&]() -> asio::awaitable<void> {
            auto got = co_await internal::connect(config, internal::Deadlines{}, c.resolver);
            EXPECT_FALSE(got.has_value());
            if (!got) {
                EXPECT_EQ(got.error().text, c.error);
                EXPECT_EQ(got.error().cause != nullptr, c.has_cause);
            }
        });
    }
}

TEST_F(LoginClientTest, AddressesAreTriedInOrderWithinTheDeadlines) {
    // Handshake and connect deadlines scaled down from 5 s and 15 s, with room for a loaded
    // machine's late timers and slow handshakes between them.
    constexpr std::chrono::milliseconds handshake = 1500ms;
    // Exactly three handshake limits long, 4500 ms. After two silent servers a third handshake
    // starts at 3000 ms or later, so its own limit falls at or after the connect deadline and the
    // timeout counts as the connect's.
    constexpr std::chrono::milliseconds connect = 3 * handshake;
    const internal::Deadlines deadlines{.connect = connect, .handshake = handshake, .exchange = 5s};
    Faults stall;
    stall.stall_handshake = true;
    Faults other_protocol;
    other_protocol.wrong_alpn = true;
    auto log = std::make_shared<LoginServerLog>();
    // Stalls its handshakes, so each attempt on it uses up the full handshake deadline.
    auto silent = start_logged_out_server(log, nullptr, stall);
    auto good = start_logged_out_server(log);
    // Listed after a failure that must end the attempt. A server of its own, because the good
    // server's count of accepted connections can still rise after the first case has ended.
    auto untried = start_logged_out_server(log);
    auto unpinned = start_logged_out_server(log, &pki().leaf_unpinned);
    auto wrong_alpn = start_logged_out_server(log, nullptr, other_protocol);
    const udp::endpoint s = silent->address(), g = good->address(), t = untried->address(),
                        u = unpinned->address(), w = wrong_alpn->address();

    struct Case {
        const char* name;
        std::vector<udp::endpoint> addresses;
        // Compared as a prefix of the failure's full text, so a case may leave the wording of the
        // cause open.
        std::optional<std::string> full_error;  // none: connected through the good server
        std::chrono::milliseconds at_least;
        std::chrono::milliseconds below;
    };
    // One silent server costs 1500 ms before the good one answers, and two cost 3000 ms, still
    // below the connect deadline of 4500 ms. With three the deadline falls during the third, and t
    // is never reached. In the list of ten, w is the eighth: its protocol error as the cause
    // proves that eight were tried, since after seven it would be a certificate refusal, and a
    // ninth attempt would reach t. The last case leaves its cause open here; it is checked after
    // the loop.
    const Case cases[] = {
        {"silent, then good", {s, g}, std::nullopt, handshake, connect},
        {"two silent", {s, s}, std::string(kConnectFailed) + ": " + std::string(kHandshakeTimedOut), 2 * handshake,
         connect},
        {"three silent: the connect deadline cuts the third", {s, s, s, t}, std::string(kConnectTimedOut), connect,
         connect + handshake},
        {"only the first eight are tried", {u, u, u, u, u, u, u, w, t, t},
         std::string(kConnectFailed) + ": " + std::string(net::kAlpnNotSelected), 0ms, connect},
        {"every address refuses: the last failure is the cause", {w, u},
         std::string(kConnectFailed) + ": ", 0ms, connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([&]() -> asio::awaitable<void> {
            const auto start = Clock::now();
            // The configuration supplies a valid name and valid pins; its server text goes unused
            // because the fixed resolver ignores its argument.
            auto got = co_await internal::connect(config_for(*good), deadlines, fixed(c.addresses));
            const auto elapsed = Clock::now() - start;
            EXPECT_GE(elapsed, c.at_least);
            EXPECT_LT(elapsed, c.below);
            if (!c.full_error) {
                EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().full_text());
                // The remote endpoint shows which address won, so a connection to another server
                // would not pass.
                if (got) { EXPECT_EQ(got->connection.remote_endpoint(), g); }
                co_return;
            }
            EXPECT_FALSE(got.has_value());
            if (got) co_return;
            EXPECT_EQ(got.error().full_text().substr(0, c.full_error->size()), *c.full_error);
            // Holds after each failing case: neither the connect deadline nor the cut after eight
            // addresses may let an attempt reach the servers listed behind them.
            EXPECT_EQ(untried->accepted(), 0u);
        });
    }
    // The last case: its cause is the unpinned server's refusal, not the wrong protocol.
    const internal::Resolver refusing = fixed({w, u});
    run([&]() -> asio::awaitable<void> {
        auto got = co_await internal::connect(config_for(*good), deadlines, refusing);
        EXPECT_FALSE(got.has_value());
        // Avoids dereferencing a missing error or cause.
        if (got || !got.error().cause) co_return;
        EXPECT_NE(got.error().cause->text.find("server certificate refused"), std::string::npos);
    });
}

TEST_F(LoginClientTest, AResolverThatHangsIsCutByTheConnectDeadline) {
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_logged_out_server(log);
    // Sleeps far beyond the connect deadline and then returns an empty list. If connect waited for
    // it, the error would be kNoAddresses instead of the timeout.
    const internal::Resolver hanging = [](std::string_view) -> asio::awaitable<Result<std::vector<udp::endpoint>>> {
        co_await net::testing::sleep_for(10s);
        co_return std::vector<udp::endpoint>{};
    };
    run([&]() -> asio::awaitable<void> {
        const auto start = Clock::now();
        // Only the connect deadline is shortened; the other members keep their defaults and play
        // no part, as no handshake starts.
        auto got = co_await internal::connect(config_for(*server), internal::Deadlines{.connect = 300ms}, hanging);
        EXPECT_GE(Clock::now() - start, 300ms);
        // Anything below the resolver's 10 s proves the cut. The bound is wide so that a slow
        // machine does not fail the test.
        EXPECT_LT(Clock::now() - start, 9s) << "not cut before the resolver came back";
        EXPECT_FALSE(got.has_value());
        if (!got) { EXPECT_EQ(got.error().text, kConnectTimedOut); }
    });
}

TEST_F(LoginClientTest, DiscardingAConnectionClosesItWithFinished) {
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_logged_out_server(log);
    run([&]() -> asio::awaitable<void> {
        {
            // Belongs to the inner scope, and leaving that scope runs the destructor under test.
            // The wait for the server's accept comes first, because the client may finish its
            // handshake before the server counts the connection.
            auto conn = co_await connect_to(*server);
            if (!conn) co_return;
            while (server->accepted() == 0) co_await net::testing::sleep_for(5ms);
        }
        // The destructor does not wait for its close to arrive, so the log is polled for up to 5 s
        // instead of being read at once.
        const auto give_up = Clock::now() + 5s;
        while (!log->end && Clock::now() < give_up) co_await net::testing::sleep_for(5ms);
        EXPECT_TRUE(log->end.has_value());
        if (!log->end) co_return;
        // Seen from the server, the client is the peer; this kind separates a deliberate close
        // from a connection that merely went silent.
        EXPECT_EQ(log->end->kind, net::EndKind::peer_application_close);
        EXPECT_EQ(log->end->code, 0u);
        EXPECT_EQ(log->end->reason, "finished");
    });
}

TEST_F(LoginClientTest, SignInSessionAnswersOnlyOnceTheCloseHasRunItsCourse) {
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_logged_out_server(log);
    run([&]() -> asio::awaitable<void> {
        // sign_in_session closes, waits for the endpoint to become idle and only then answers. The
        // log can therefore be checked right after this await, without the polling that the
        // discard test needs.
        auto got = co_await sign_in_session(config_for(*server), notice("north"));
        EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().full_text());
        if (got) { EXPECT_EQ(*got, (R{R::LoggedOut{}})); }
        // The server heard the close before the answer came back.
        EXPECT_TRUE(log->end.has_value());
        if (log->end) {
            EXPECT_EQ(log->end->kind, net::EndKind::peer_application_close);
            EXPECT_EQ(log->end->reason, "finished");
        }
    });
}

// The close's wait has its limit: one that has passed gives the answer back at once, while the
// close is still on its way, before the server could read it.
TEST_F(LoginClientTest, SignInSessionWaitsForTheCloseNoLongerThanItsLimit) {
    auto log = std::make_shared<LoginServerLog>();
    auto server = start_logged_out_server(log);
    internal::Deadlines deadlines;
    deadlines.close_wait = 0ms;
    run([&]() -> asio::awaitable<void> {
        auto got = co_await internal::sign_in_session(config_for(*server), notice("north"), deadlines,
                                                      internal::system_resolve);
        EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().full_text());
        if (got) { EXPECT_EQ(*got, (R{R::LoggedOut{}})); }
        EXPECT_FALSE(log->end.has_value()) << "the answer waited for the close";
    });
}

TEST_F(LoginClientTest, SignInSessionPassesOnTheFailureOfTheStepThatFailed) {
    auto log = std::make_shared<LoginServerLog>();
    // The reply is framed correctly and fails only when its content is read, so connect and the
    // framing both succeed before the error.
    auto garbled = start_server(pki().leaf_a, log, [](std::string_view) { return framed("<html>"); });
    auto unpinned = start_logged_out_server(log, &pki().leaf_unpinned);
    run([&]() -> asio::awaitable<void> {
        auto bad_answer = co_await sign_in_session(config_for(*garbled), notice("north"));
        EXPECT_FALSE(bad_answer.has_value());
        // Compares the full text, so neither a cause nor added context may appear: the exchange's
        // failure comes through unchanged.
        if (!bad_answer) { EXPECT_EQ(bad_answer.error().full_text(), sign_in_value::kInvalidLoginResponse); }

        auto bad_root = co_await sign_in_session(config_for(*unpinned), notice("north"));
        EXPECT_FALSE(bad_root.has_value());
        // The failure of connect keeps its own text too, although it came through sign_in_session.
        if (!bad_root) { EXPECT_EQ(bad_root.error().text, kConnectFailed); }
    });
}

TEST_F(LoginClientTest, ExchangeOnAConnectionTheServerClosedFailsWithItsEnd) {
    net::testing::ServerOptions options = net::testing::login_server_options(pki().leaf_a);
    // Takes the place of the login handler and closes the connection as soon as it is handed over,
    // without reading a request. The server is started directly because start_server would install
    // the login handler.
    options.handler = [](net::Connection conn) -> asio::awaitable<void> {
        conn.close(7, "maintenance");
        co_return;
    };
    auto server = LoopbackServer::start(io_.get_executor(), std::move(options));
    ASSERT_TRUE(server.has_value());
    run([&]() -> asio::awaitable<void> {
        auto conn = co_await connect_to(**server);
        if (!conn) co_return;
        // Waits until the client has noticed the close, so that the exchange starts on a
        // connection already closed. The limit of 5 s keeps a close that never arrives from
        // hanging the test.
        const auto give_up = Clock::now() + 5s;
        while (conn->connection.is_open() && Clock::now() < give_up) co_await net::testing::sleep_for(5ms);
        auto got = co_await net::login_exchange(*conn, notice("north"));
        EXPECT_FALSE(got.has_value());
        // The server's reason must show up in the error, so the caller learns why the connection
        // ended and not just that the exchange failed.
        if (!got) { EXPECT_NE(got.error().text.find("maintenance"), std::string::npos) << got.error().text; }
    });
}

}  // namespace
}  // namespace qm::login_client
