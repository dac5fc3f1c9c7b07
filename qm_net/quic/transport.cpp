/*
 * Implements the public handles Stream, Connection and Endpoint as thin owners of shared internal
 * state. Sending calls put data into that state and then call flush(), which does the packet work.
 * Waiting calls are coroutines that copy the shared pointer, test their condition, sleep on a
 * waiters list and test again after each wake-up. Dropping or overwriting a handle abandons its
 * stream, closes its connection or shuts its endpoint. There is no locking, so the calls depend on
 * running on the one executor.
 */
#include "qm_net/quic/transport.hpp"

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/result.hpp"
#include "qm_net/quic/connection_internal.hpp"

namespace qm::net {

using asio::ip::udp;

namespace {

std::string hex(std::uint64_t v) {
    // The longest result is "0x" with 16 digits and the terminator, 19 bytes in all.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

std::string ConnectionEnd::text() const {
    switch (kind) {
        case EndKind::peer_application_close:
            return "connection closed by peer: application code " + std::to_string(code) +
                   (reason.empty() ? std::string() : " (" + reason + ")");
        case EndKind::peer_transport_close: {
            std::string out = "connection closed by peer: transport error " + hex(code);
            // QUIC carries a TLS alert as 0x100 plus the alert number: code 0x128 gives 0x28,
            // alert 40, a handshake failure. The name is null for an alert GnuTLS does not know,
            // and then only the hex code is shown.
            if (code >= 0x100 && code <= 0x1ff) {
                const char* alert = gnutls_alert_get_strname(static_cast<gnutls_alert_description_t>(code - 0x100));
                if (alert != nullptr) out += std::string(" (TLS alert ") + alert + ")";
            }
            return out;
        }
        case EndKind::local_close:
            return "connection closed: application code " + std::to_string(code);
        case EndKind::idle_timeout:
            return "connection timed out";
        case EndKind::local_error:
            return reason;
        case EndKind::endpoint_closed:
            return std::string(kEndpointClosed);
    }
    return reason;
}

using internal::ConnImpl;
using internal::ConnState;
using internal::EndpointImpl;
using internal::StreamImpl;

// ---- Stream ----

Stream::Stream(std::shared_ptr<ConnImpl> conn, std::shared_ptr<StreamImpl> stream)
    : conn_(std::move(conn)), stream_(std::move(stream)) {}
// Moving empties the source's pointers, so its destructor finds nothing to abandon.
Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        // The stream held so far is given up first; the check for self-assignment keeps this from
        // abandoning the very stream being assigned.
        abandon();
        conn_ = std::move(other.conn_);
        stream_ = std::move(other.stream_);
    }
    return *this;
}
Stream::~Stream() { abandon(); }

void Stream::abandon() {
    // Clearing both pointers afterwards makes a second call do nothing, so the destructor may
    // follow a reset().
    if (conn_ && stream_) conn_->abandon(*stream_, 0);
    conn_.reset();
    stream_.reset();
}

std::int64_t Stream::id() const { return stream_ ? stream_->id : -1; }

asio::awaitable<Result<void>> Stream::write(std::span<const std::uint8_t> data) {
    // The local copies keep both objects alive through the waits, even if the Stream is moved or
    // destroyed meanwhile. The caller's bytes must stay valid until completion, because they are
    // taken piece by piece.
    auto conn = conn_;
    auto s = stream_;
    if (!conn || !s) co_return std::unexpected(Failure::of("no stream"));
    while (!data.empty()) {
        // Tested on every round, since the connection or the stream can end during a wait.
        if (auto failure = conn->end_failure()) co_return std::unexpected(*failure);
        if (s->stop_code) {
            co_return std::unexpected(Failure::of("stream stopped by peer: code " + std::to_string(*s->stop_code)));
        }
        if (s->fin_requested || s->write_abandoned || s->closed) co_return std::unexpected(Failure::of("stream finished"));
        // The window is shared by all streams of the connection. With a window of 100 and 70 held
        // the room is 30; with 120 held it is 0, where a plain unsigned subtraction would wrap to
        // a huge number.
        const std::uint64_t room = conn->send_held < conn->send_window ? conn->send_window - conn->send_held : 0;
        if (room == 0) {
            co_await conn->waiters.wait();
            // Another writer may have taken the room first, so everything is tested again after
            // waking.
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size()));
        s->append(data.first(n));
        conn->send_held += n;
        data = data.subspan(n);
        if (conn->flush()) {
            // More than a burst is ready: the event loop (and a peer on this thread) runs first.
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
    }
    co_return Result<void>{};
}

Result<void> Stream::finish() {
    if (!conn_ || !stream_) return std::unexpected(Failure::of("no stream"));
    if (auto failure = conn_->end_failure()) return std::unexpected(*failure);
    if (stream_->write_abandoned || stream_->closed) return std::unexpected(Failure::of("stream finished"));
    // Only marks the end; bytes already buffered still go out before it. A repeated finish()
    // succeeds as long as the stream is neither abandoned nor closed, while write() refuses from
    // here on.
    stream_->fin_requested = true;
    conn_->flush();
    return {};
}

asio::awaitable<Result<std::size_t>> Stream::read(std::span<std::uint8_t> data) {
    auto conn = conn_;
    auto s = stream_;
    if (!conn || !s) co_return std::unexpected(Failure::of("no stream"));
    for (;;) {
        // Buffered bytes are delivered before a finish, a reset or the connection's end is
        // reported, so data that has arrived is not lost to a later failure.
        const std::size_t available = s->readable();
        if (available != 0 && !data.empty()) {
            const std::size_t n = std::min(available, data.size());
            std::memcpy(data.data(), s->received.data() + s->read_pos, n);
            s->read_pos += n;
            if (s->read_pos == s->received.size()) {
                s->received.clear();
                s->read_pos = 0;
            } else if (s->read_pos > 65536 && s->read_pos * 2 > s->received.size()) {
                // Dropping the read prefix moves the unread rest, so it waits until the prefix
                // passes 64 KiB and is more than half of the buffer. With 100000 of 150000 bytes
                // read, 50000 are moved; with 100000 of 300000 read, nothing is moved yet.
                s->received.erase(s->received.begin(), s->received.begin() + static_cast<std::ptrdiff_t>(s->read_pos));
                s->read_pos = 0;
            }
            conn->consumed(*s, n);
            // Sends the returned credit now, as a peer stopped by flow control may be waiting for
            // it.
            conn->flush();
            co_return n;
        }
        if (s->recv_fin && available == 0) co_return std::size_t{0};
        if (s->reset_code) {
            co_return std::unexpected(Failure::of("stream reset by peer: code " + std::to_string(*s->reset_code)));
        }
        if (auto failure = conn->end_failure()) co_return std::unexpected(*failure);
        // An empty buffer could never take data and would wait again and again. Its 0 looks the
        // same as the end of the stream.
        if (data.empty()) co_return std::size_t{0};
        co_await conn->waiters.wait();
    }
}

asio::awaitable<Result<void>> Stream::read_exact(std::span<std::uint8_t> data) {
    while (!data.empty()) {
        // Each round goes through this Stream, so unlike read() the handle itself must outlive the
        // call. Bytes read before a failure are already consumed and cannot be read again.
        auto n = co_await read(data);
        if (!n) co_return std::unexpected(std::move(n.error()));
        if (*n == 0) co_return std::unexpected(Failure::of(kStreamEndedEarly));
        data = data.subspan(*n);
    }
    co_return Result<void>{};
}

void Stream::reset(std::uint64_t code) {
    if (conn_ && stream_) conn_->abandon(*stream_, code);
    // The handle is empty afterwards: id() gives -1 and further calls fail with "no stream".
    conn_.reset();
    stream_.reset();
}

// ---- Connection ----

Connection::Connection(std::shared_ptr<ConnImpl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Closes the connection being replaced, unless it has already ended. Streams still holding
        // it keep the object in memory but see it closed.
        if (impl_ && impl_->alive()) impl_->close_application(0, {});
        impl_ = std::move(other.impl_);
    }
    return *this;
}
Connection::~Connection() {
    if (impl_ && impl_->alive()) impl_->close_application(0, {});
}

asio::awaitable<Result<Stream>> Connection::open_bidi_stream() {
    auto conn = impl_;
    if (!conn) co_return std::unexpected(Failure::of("no connection"));
    for (;;) {
        if (auto failure = conn->end_failure()) co_return std::unexpected(*failure);
        std::int64_t id = -1;
        const int rv = ngtcp2_conn_open_bidi_stream(conn->conn, &id, nullptr);
        if (rv == 0) {
            auto s = std::make_shared<StreamImpl>(id);
            // Registered by its ID in the connection's own map, as ngtcp2 is given no pointer for
            // the stream.
            conn->streams[id] = s;
            co_return Stream(conn, s);
        }
        // Only the peer's stream limit is worth waiting for; any other error is returned at once.
        if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) co_return std::unexpected(Failure::of(ngtcp2_strerror(rv)));
        co_await conn->waiters.wait();
    }
}

asio::awaitable<Result<Stream>> Connection::accept_bidi_stream() {
    auto conn = impl_;
    if (!conn) co_return std::unexpected(Failure::of("no connection"));
    for (;;) {
        // Looked at before the connection's end, so streams that were already queued are still
        // handed out after a close.
        if (!conn->incoming.empty()) {
            auto s = std::move(conn->incoming.front());
            conn->incoming.pop_front();
            co_return Stream(conn, s);
        }
        if (auto failure = conn->end_failure()) co_return std::unexpected(*failure);
        co_await conn->waiters.wait();
    }
}

std::size_t Connection::max_datagram_size() const {
    if (!impl_ || impl_->conn == nullptr) return 0;
    const ngtcp2_transport_params* remote = ngtcp2_conn_get_remote_transport_params(impl_->conn);
    if (remote == nullptr || remote->max_datagram_frame_size == 0) return 0;
    // The frame's type byte and its length field come out of the advertised size.
    const std::uint64_t room = remote->max_datagram_frame_size > 3 ? remote->max_datagram_frame_size - 3 : 0;
    // An advertised 1200 leaves 1197 and is capped at 1150; 500 gives 497; 3 or less gives 0,
    // which callers read as no datagram support.
    return static_cast<std::size_t>(std::min<std::uint64_t>(room, kMaxDatagramPayload));
}

Result<void> Connection::send_datagram(std::span<const std::uint8_t> data) {
    if (!impl_) return std::unexpected(Failure::of("no connection"));
    if (auto failure = impl_->end_failure()) return std::unexpected(*failure);
    const std::size_t limit = max_datagram_size();
    if (limit == 0) return std::unexpected(Failure::of(kDatagramsNotAccepted));
    if (data.size() > limit) return std::unexpected(Failure::of(kDatagramTooLarge));
    ConnImpl& c = *impl_;
    // With a buffer of 1000, two queued datagrams of 400 and a new one of 300, the first is
    // dropped and 700 bytes remain. The test for an empty queue ends the loop, so a datagram
    // larger than the whole buffer is still queued, alone.
    while (!c.datagrams_out.empty() && c.datagrams_out_bytes + data.size() > c.datagram_send_buffer) {
        c.datagrams_out_bytes -= c.datagrams_out.front().size();
        c.datagrams_out.pop_front();
    }
    c.datagrams_out.emplace_back(data.begin(), data.end());
    c.datagrams_out_bytes += data.size();
    c.flush();
    // Success means queued: a later call may still push this datagram out before it is sent.
    return {};
}

asio::awaitable<Result<std::vector<std::uint8_t>>> Connection::receive_datagram() {
    auto conn = impl_;
    if (!conn) co_return std::unexpected(Failure::of("no connection"));
    for (;;) {
        if (!conn->datagrams_in.empty()) {
            std::vector<std::uint8_t> out = std::move(conn->datagrams_in.front());
            conn->datagrams_in.pop_front();
            // Uses the size of the moved-out vector, since the queue entry is already gone. The
            // byte count must match the queue's contents at every step.
            conn->datagrams_in_bytes -= out.size();
            co_return out;
        }
        if (auto failure = conn->end_failure()) co_return std::unexpected(*failure);
        co_await conn->waiters.wait();
    }
}

void Connection::close(std::uint64_t code, std::string_view reason) {
    if (impl_) impl_->close_application(code, reason);
}

asio::awaitable<ConnectionEnd> Connection::wait_closed() {
    auto conn = impl_;
    if (!conn) co_return ConnectionEnd{EndKind::endpoint_closed, 0, {}};
    while (!conn->end) co_await conn->waiters.wait();
    // `end` is set by now, and a caller arriving after the end gets it without waiting.
    co_return *conn->end;
}

std::optional<ConnectionEnd> Connection::end() const { return impl_ ? impl_->end : std::nullopt; }

bool Connection::is_open() const { return impl_ && impl_->alive(); }

Result<std::array<std::uint8_t, kExporterLength>> Connection::export_keying_material(
    std::string_view label, std::span<const std::uint8_t> context) const {
    if (!impl_ || impl_->session == nullptr) return std::unexpected(Failure::of("no connection"));
    std::array<std::uint8_t, kExporterLength> out{};
    // Both ends derive the same bytes from the same session, label and context, so neither has to
    // send them.
    const int rv = gnutls_prf_rfc5705(impl_->session, label.size(), label.data(), context.size(),
                                      reinterpret_cast<const char*>(context.data()), out.size(),
                                      reinterpret_cast<char*>(out.data()));
    if (rv != 0) return std::unexpected(Failure::of(gnutls_strerror(rv)));
    return out;
}

ConnectionStats Connection::stats() const {
    ConnectionStats out;
    if (!impl_ || impl_->conn == nullptr) return out;
    // Copied first; the round-trip times, the window and the losses are then overwritten with
    // current values.
    out = impl_->counters;
    ngtcp2_conn_stat stat;
    ngtcp2_conn_get_conn_stat(impl_->conn, &stat);
    out.smoothed_rtt = std::chrono::nanoseconds(stat.smoothed_rtt);
    out.latest_rtt = std::chrono::nanoseconds(stat.latest_rtt);
    // ngtcp2 holds the maximum value until it has a first sample; that is reported as 0.
    out.min_rtt = std::chrono::nanoseconds(stat.min_rtt == UINT64_MAX ? 0 : stat.min_rtt);
    out.congestion_window = stat.cwnd;
    // Losses of closed streams are kept in a running sum, because the loop below can only ask
    // about streams still in the map. Without it the total would fall whenever a stream closed.
    std::uint64_t lost = impl_->closed_stream_losses + impl_->lost_datagrams;
    for (const auto& [id, s] : impl_->streams) lost += ngtcp2_conn_get_stream_loss_count(impl_->conn, id);
    out.lost_packets = lost;
    return out;
}

std::string Connection::alpn() const {
    if (!impl_ || impl_->session == nullptr) return {};
    gnutls_datum_t selected{};
    if (gnutls_alpn_get_selected_protocol(impl_->session, &selected) != 0) return {};
    // The name is not terminated by a zero byte, so it is copied by its length.
    return std::string(reinterpret_cast<const char*>(selected.data), selected.size);
}

udp::endpoint Connection::remote_endpoint() const { return impl_ ? impl_->remote : udp::endpoint(); }

// ---- Endpoint ----

Result<Endpoint> Endpoint::client(asio::any_io_executor executor, const udp::endpoint& bind, ClientConfigRef config) {
    // The configuration is set before reading starts, so no packet is handled by an endpoint that
    // lacks it.
    QM_TRY_LET(impl, internal::bind_endpoint(executor, bind));
    (*impl)->client_config = std::move(config);
    (*impl)->start_reading();
    return Endpoint(std::move(*impl));
}

Result<Endpoint> Endpoint::server(asio::any_io_executor executor, const udp::endpoint& bind, ServerConfigRef config) {
    // The role is also set before reading starts, since arriving packets can belong to new
    // connections.
    QM_TRY_LET(impl, internal::bind_endpoint(executor, bind));
    (*impl)->server = true;
    (*impl)->server_config = std::move(config);
    (*impl)->start_reading();
    return Endpoint(std::move(*impl));
}

Endpoint::Endpoint(std::shared_ptr<EndpointImpl> impl) : impl_(std::move(impl)) {}
Endpoint::Endpoint(Endpoint&&) noexcept = default;
Endpoint& Endpoint::operator=(Endpoint&& other) noexcept {
    if (this != &other) {
        close();
        impl_ = std::move(other.impl_);
    }
    return *this;
}
Endpoint::~Endpoint() { close(); }

void Endpoint::close() {
    // `impl_` is kept, so the destructor calls shut() again after an explicit close; shut() must
    // accept repeated calls.
    if (impl_) impl_->shut();
}

udp::endpoint Endpoint::local_endpoint() const {
    std::error_code ec;
    // The error code overload does not throw: a closed socket yields a default endpoint.
    return impl_ ? impl_->socket.local_endpoint(ec) : udp::endpoint();
}

std::size_t Endpoint::connection_count() const { return impl_ ? impl_->connections.size() : 0; }

asio::awaitable<void> Endpoint::wait_idle() {
    auto impl = impl_;
    if (!impl) co_return;
    while (!impl->connections.empty()) co_await impl->waiters.wait();
}

asio::awaitable<Result<Connection>> Endpoint::accept() {
    auto impl = impl_;
    if (!impl) co_return std::unexpected(Failure::of(kEndpointClosed));
    if (!impl->server) co_return std::unexpected(Failure::of(kNotAServer));
    for (;;) {
        // Tested before the queue, so a closed endpoint hands out no connection that was still
        // waiting there.
        if (impl->closed) co_return std::unexpected(Failure::of(kEndpointClosed));
        if (!impl->accept_queue.empty()) {
            auto conn = std::move(impl->accept_queue.front());
            impl->accept_queue.pop_front();
            co_return Connection(std::move(conn));
        }
        co_await impl->waiters.wait();
    }
}

asio::awaitable<std::expected<Connection, ConnectError>> Endpoint::connect(const udp::endpoint& remote,
                                                                           std::string_view server_name,
                                                                           Clock::time_point deadline) {
    auto impl = impl_;
    // Marks failures that are not time-outs, so the caller can tell the two apart.
    auto refused = [](Failure f) { return std::unexpected(ConnectError{false, std::move(f)}); };
    if (!impl || impl->closed) co_return refused(Failure::of(kEndpointClosed));
    if (impl->server || !impl->client_config) co_return refused(Failure::of(kNotAClient));
    auto made = impl->connect_new(remote, server_name);
    if (!made) co_return refused(std::move(made.error()));
    std::shared_ptr<ConnImpl> conn = std::move(*made);

    // Whatever ends this wait without handing the connection out closes it.
    struct Abandon {
        std::shared_ptr<ConnImpl> conn;
        // Also runs when the coroutine is destroyed or cancelled during the wait, where no return
        // statement is reached.
        ~Abandon() {
            if (conn && conn->alive()) {
                conn->close_application(0, {});
            }
        }
    } abandon{conn};

    // Sends the first handshake packet; the loop below only waits.
    conn->flush();
    for (;;) {
        if (conn->state == ConnState::established) {
            // Disarms the guard, which would otherwise close the connection being returned.
            abandon.conn.reset();
            co_return Connection(conn);
        }
        if (conn->end) co_return refused(Failure::of(conn->end->text()));
        if (!co_await conn->waiters.wait(deadline)) {
            // The handshake may complete just as the deadline passes; the next round then returns
            // the connection instead of a time-out.
            if (conn->state == ConnState::established) continue;
            // Disarmed here too, so that remove() alone ends the connection and no close is sent
            // by the guard.
            abandon.conn.reset();
            // Nothing useful came back: leave at once instead of holding a closing period.
            conn->remove(ConnectionEnd{EndKind::local_error, 0, std::string(kHandshakeTimedOut)});
            co_return std::unexpected(ConnectError{true, Failure::of(kHandshakeTimedOut)});
        }
    }
}

}  // namespace qm::net
