/*
 * Runs a QUIC server on a free loopback port for tests. start() opens the endpoint and spawns an
 * accept loop, which gives each connection to the handler from the options or, without one, to an
 * echo that can show faults. For a stalled handshake it opens a bare UDP socket instead and never
 * replies. Counters are shared with the detached coroutines through shared pointers, and stop()
 * ends the accept loop or the silent receiver by closing what it waits on.
 */
#include "qm_net/testing/loopback_server.hpp"

#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/result.hpp"

namespace qm::net::testing {

using asio::ip::udp;

// Held by shared pointer, because the detached receive loop uses the socket too and may finish
// after the server object is gone.
struct LoopbackServer::Silent {
    explicit Silent(asio::any_io_executor ex) : socket(ex) {}
    udp::socket socket;
};

// Windows are in bytes: 16 << 20 is 16 MiB per stream and 32 << 20 is 32 MiB per connection. A
// client may have 100 bidirectional streams open at once but no unidirectional ones.
TransportSettings permissive_server_transport() {
    TransportSettings t;
    t.max_idle_timeout = std::chrono::seconds(30);
    t.keep_alive_interval = std::chrono::milliseconds(0);
    t.max_remote_bidi_streams = 100;
    t.max_remote_uni_streams = 0;
    t.stream_receive_window = 16 << 20;
    t.connection_receive_window = 32 << 20;
    t.connection_send_window = 32 << 20;
    t.datagram_receive_buffer = 262'144;
    t.datagram_send_buffer = 262'144;
    return t;
}

namespace {

// One count serves all streams of a connection, so close_mid_stream_after refers to their sum.
struct SharedCount {
    std::uint64_t bytes = 0;
};

asio::awaitable<void> echo_stream(std::shared_ptr<Connection> connection, Stream stream, Faults faults,
                                  std::shared_ptr<SharedCount> count) {
    std::vector<std::uint8_t> buf(64 * 1024);
    for (;;) {
        auto n = co_await stream.read(buf);
        if (!n) co_return;
        // The client has finished its direction, so the echo finishes its own and the client can
        // read to the end.
        if (*n == 0) {
            (void)stream.finish();
            co_return;
        }
        count->bytes += *n;
        // Checked before the echo, so the chunk that reaches the limit is not sent back. With a
        // limit of 100000 and two reads of 65536 bytes, the first is echoed and the second, at
        // 131072, closes the connection.
        if (faults.close_mid_stream_after && count->bytes >= *faults.close_mid_stream_after) {
            connection->close(faults.close_code, faults.close_reason);
            co_return;
        }
        auto w = co_await stream.write(std::span(buf).first(*n));
        if (!w) co_return;
    }
}

asio::awaitable<void> echo_datagrams(std::shared_ptr<Connection> connection, Faults faults, std::shared_ptr<std::uint64_t> datagrams) {
    for (;;) {
        auto d = co_await connection->receive_datagram();
        if (!d) co_return;
        // Counted before the fault is applied, so dropped datagrams are included.
        ++*datagrams;
        if (!faults.drop_datagrams) (void)connection->send_datagram(*d);
    }
}

}  // namespace

// Serves datagrams alone and accepts no streams, so the caller can do that on the same connection.
// Its count is discarded.
asio::awaitable<void> echo_connection_datagrams(std::shared_ptr<Connection> connection) {
    // Named, not temporaries: g++ 12 frees temporaries of a co_await expression twice.
    const Faults none;
    auto count = std::make_shared<std::uint64_t>(0);
    co_await echo_datagrams(std::move(connection), none, count);
}

asio::awaitable<void> echo_connection(Connection connection, Faults faults, std::shared_ptr<std::uint64_t> datagrams) {
    auto executor = co_await asio::this_coro::executor;
    auto count = std::make_shared<SharedCount>();
    auto shared = std::make_shared<Connection>(std::move(connection));
    // Datagrams and streams are echoed side by side. The datagram counter comes from the caller
    // and may span several connections, while the byte count is new for each one.
    asio::co_spawn(executor, echo_datagrams(shared, faults, datagrams), asio::detached);
    for (;;) {
        auto stream = co_await shared->accept_bidi_stream();
        if (!stream) break;
        asio::co_spawn(executor, echo_stream(shared, std::move(*stream), faults, count), asio::detached);
    }
    co_await shared->wait_closed();
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(asio::any_io_executor executor, ServerOptions options) {
    std::unique_ptr<LoopbackServer> server(new LoopbackServer());
    server->options_ = std::move(options);
    // Port 0 lets the system choose; the port it chose is read back into address_.
    const udp::endpoint bind(asio::ip::address_v4::loopback(), 0);
    const ServerOptions& o = server->options_;

    // This branch returns before any certificate is loaded or endpoint made, so the other faults
    // and the handler have no effect with it.
    if (o.faults.stall_handshake) {
        server->silent_ = std::make_shared<Silent>(executor);
        std::error_code ec;
        server->silent_->socket.open(udp::v4(), ec);
        if (!ec) server->silent_->socket.bind(bind, ec);
        if (ec) return std::unexpected(Failure::from_error(ec));
        server->address_ = server->silent_->socket.local_endpoint(ec);
        asio::co_spawn(
            executor,
            [silent = server->silent_]() -> asio::awaitable<void> {
                std::vector<std::uint8_t> buf(65536);
                udp::endpoint from;
                for (;;) {
                    std::error_code rec;
                    co_await silent->socket.async_receive_from(asio::buffer(buf), from,
                                                               asio::redirect_error(asio::use_awaitable, rec));
                    // What arrives is dropped unread. Other receive errors do not end the loop;
                    // closing the socket in stop() does.
                    if (rec == asio::error::operation_aborted || !silent->socket.is_open()) co_return;
                }
            },
            asio::detached);
        return server;
    }

    const std::string alpn = o.faults.wrong_alpn ? std::string("quillmoor-other/1") : o.alpn;
    QM_TRY_LET(config, make_server_config(o.chain_pem, o.key_pem, alpn, !o.faults.wrong_alpn, o.transport));
    QM_TRY_LET(endpoint, Endpoint::server(executor, bind, *config));
    // The address is taken before the endpoint is moved into the server.
    server->address_ = endpoint->local_endpoint();
    server->endpoint_.emplace(std::move(*endpoint));

    // The accept loop borrows the endpoint; stop() ends it by closing the endpoint.
    Endpoint* ep = &*server->endpoint_;
    // ep stays valid when the unique_ptr is returned, since the server object itself does not
    // move, but endpoint_ must not be replaced while the loop runs. Handler, faults and counters
    // are copied into the loop instead of being read through the server.
    asio::co_spawn(
        executor,
        [ep, handler = o.handler, faults = o.faults, accepted = server->accepted_,
         datagrams = server->datagrams_]() -> asio::awaitable<void> {
            auto executor = co_await asio::this_coro::executor;
            for (;;) {
                auto conn = co_await ep->accept();
                if (!conn) co_return;
                ++*accepted;
                // A handler takes over the connection entirely: the echo's faults do not apply,
                // and the datagram counter is not advanced here.
                if (handler) {
                    asio::co_spawn(executor, handler(std::move(*conn)), asio::detached);
                } else {
                    asio::co_spawn(executor, echo_connection(std::move(*conn), faults, datagrams), asio::detached);
                }
            }
        },
        asio::detached);
    return server;
}

// start() sets either endpoint_ or silent_, so one branch applies. Closing the silent socket
// aborts its pending receive, which ends that loop. The destructor calls this again after an
// explicit stop.
void LoopbackServer::stop() {
    if (endpoint_) endpoint_->close();
    if (silent_) {
        std::error_code ec;
        silent_->socket.close(ec);
    }
}

LoopbackServer::~LoopbackServer() { stop(); }

}  // namespace qm::net::testing
