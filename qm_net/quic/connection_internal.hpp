#pragma once

// The transport's inside: stream buffers, the connection around its ngtcp2 state and the
// endpoint's socket with its connection table. Seen by the transport's sources only.

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "qm_net/quic/transport.hpp"
#include "qm_net/quic/waiters.hpp"

namespace qm::net::internal {

using asio::ip::udp;

inline constexpr std::size_t kCidLength = 18;
inline constexpr std::size_t kChunkSize = 16 * 1024;

struct StreamImpl {
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t len = 0;
        std::uint64_t start = 0;
    };

    explicit StreamImpl(std::int64_t stream_id) : id(stream_id) {}

    std::int64_t id;
    // Sending: bytes [acked, written) are held; [sent, written) not yet handed to QUIC.
    std::deque<Chunk> chunks;
    std::uint64_t acked = 0;
    std::uint64_t sent = 0;
    std::uint64_t written = 0;
    bool fin_requested = false;
    bool fin_sent = false;
    std::optional<std::uint64_t> stop_code;  // the peer asked us to stop sending
    bool write_abandoned = false;
    // Receiving.
    std::vector<std::uint8_t> received;
    std::size_t read_pos = 0;
    bool recv_fin = false;
    std::optional<std::uint64_t> reset_code;  // the peer reset its direction
    bool read_abandoned = false;
    bool closed = false;

    bool sendable() const {
        return !stop_code && !write_abandoned && !closed &&
               (sent < written || (fin_requested && !fin_sent));
    }

    void append(std::span<const std::uint8_t> data) {
        while (!data.empty()) {
            if (chunks.empty() || chunks.back().len == kChunkSize) {
                Chunk chunk;
                chunk.data = std::make_unique<std::uint8_t[]>(kChunkSize);
                chunk.start = written;
                chunks.push_back(std::move(chunk));
            }
            Chunk& last = chunks.back();
            const std::size_t n = std::min(data.size(), kChunkSize - last.len);
            std::memcpy(last.data.get() + last.len, data.data(), n);
            last.len += n;
            written += n;
            data = data.subspan(n);
        }
    }

    // Unacknowledged bytes still held.
    std::uint64_t held() const { return written - acked; }

    void release_acked() {
        while (!chunks.empty() && chunks.front().start + chunks.front().len <= acked) chunks.pop_front();
    }

    std::size_t unsent_vectors(ngtcp2_vec* out, std::size_t max) const {
        std::size_t n = 0;
        for (const Chunk& c : chunks) {
            if (n == max) break;
            const std::uint64_t end = c.start + c.len;
            if (end <= sent) continue;
            const std::uint64_t from = std::max(c.start, sent);
            out[n].base = c.data.get() + (from - c.start);
            out[n].len = static_cast<std::size_t>(end - from);
            ++n;
        }
        return n;
    }

    std::size_t readable() const { return received.size() - read_pos; }
};

enum class ConnState { handshaking, established, closing, draining, closed };

struct EndpointImpl;

struct ConnImpl : std::enable_shared_from_this<ConnImpl> {
    ConnImpl(std::shared_ptr<EndpointImpl> owner, bool server_role, const TransportSettings& settings,
             udp::endpoint local_ep, udp::endpoint remote_ep);
    ~ConnImpl();

    std::shared_ptr<EndpointImpl> endpoint;
    bool server;
    TransportSettings transport;
    ClientConfigRef client_config;
    ServerConfigRef server_config;
    std::string alpn;
    // The name the server's certificate must carry; the TLS session keeps a pointer to it.
    std::string server_name;
    udp::endpoint local;
    // Where packets go when no path says otherwise; follows a validated migration.
    udp::endpoint remote;
    ngtcp2_conn* conn = nullptr;
    gnutls_session_t session = nullptr;
    ngtcp2_crypto_conn_ref conn_ref{};
    asio::steady_timer timer;
    ngtcp2_tstamp armed_expiry = UINT64_MAX;
    ConnState state = ConnState::handshaking;
    std::optional<ConnectionEnd> end;
    bool alpn_mismatch = false;
    std::vector<std::uint8_t> close_packet;
    udp::endpoint close_remote;
    std::size_t close_resends = 0;
    std::vector<std::string> cids;

    std::map<std::int64_t, std::shared_ptr<StreamImpl>> streams;
    std::deque<std::shared_ptr<StreamImpl>> incoming;
    std::uint64_t pending_remote_bidi_credit = 0;
    std::uint64_t pending_remote_uni_credit = 0;
    std::uint64_t pending_connection_credit = 0;
    std::uint64_t send_held = 0;
    std::uint64_t send_window = kDefaultConnectionSendWindow;

    std::deque<std::vector<std::uint8_t>> datagrams_in;
    std::size_t datagrams_in_bytes = 0;
    std::deque<std::vector<std::uint8_t>> datagrams_out;
    std::size_t datagrams_out_bytes = 0;
    std::size_t datagram_send_buffer = kDefaultDatagramSendBuffer;

    ConnectionStats counters;
    std::uint64_t closed_stream_losses = 0;
    std::uint64_t lost_datagrams = 0;

    Waiters waiters;

    bool open() const { return state == ConnState::handshaking || state == ConnState::established; }
    bool alive() const { return conn != nullptr && open(); }

    // `from` is the packet's own source: a peer behind a rebinding NAT arrives from a new
    // one, which the QUIC library validates before it sends there for long.
    void on_packet(const std::uint8_t* data, std::size_t n, const udp::endpoint& from);
    void after_read();
    // Writes what the connection has to send, one burst at most. True when it stopped at the
    // burst's end with more to send: a writer then gives the event loop a turn, so that the
    // peer can read (both ends may share this thread) before the next burst.
    bool flush();
    // Each packet goes to the path it was written for.
    void send_packet(const std::uint8_t* data, std::size_t n, const udp::endpoint& to);
    void schedule();
    void on_timer();
    void close_with(const ngtcp2_connection_close_error& ccerr, ConnectionEnd why);
    void close_application(std::uint64_t code, std::string_view reason);
    void fail(int liberr);
    void enter_draining();
    void start_closing_timer();
    void remove(std::optional<ConnectionEnd> why);
    std::string tls_failure_text(int liberr) const;
    std::optional<Failure> end_failure() const {
        if (!end) return std::nullopt;
        return Failure::of(end->text());
    }
    std::shared_ptr<StreamImpl> stream(std::int64_t id) {
        auto it = streams.find(id);
        return it == streams.end() ? nullptr : it->second;
    }
    void consumed(StreamImpl& s, std::size_t n) {
        if (alive()) {
            if (!s.closed) ngtcp2_conn_extend_max_stream_offset(conn, s.id, n);
            ngtcp2_conn_extend_max_offset(conn, n);
        }
    }
    void abandon(StreamImpl& s, std::uint64_t code);
};

struct EndpointImpl : std::enable_shared_from_this<EndpointImpl> {
    explicit EndpointImpl(asio::any_io_executor ex) : executor(ex), socket(ex) {}

    asio::any_io_executor executor;
    udp::socket socket;
    bool server = false;
    bool closed = false;
    ClientConfigRef client_config;
    ServerConfigRef server_config;
    std::unordered_map<std::string, std::shared_ptr<ConnImpl>> by_cid;
    std::unordered_set<std::shared_ptr<ConnImpl>> connections;
    std::deque<std::shared_ptr<ConnImpl>> accept_queue;
    std::vector<std::shared_ptr<ConnImpl>> touched;
    std::array<std::uint8_t, 32> reset_secret{};
    Waiters waiters;

    // Sending. A connection's packets leave in batches of equal segments, one system call a
    // batch (UDP segmentation offload where the kernel has it). What the socket has no room
    // for waits in `held`, in order, until it is writable; meanwhile connections write no new
    // packets and their flushes wait in `deferred`. A connection's sent counters grow only by
    // what the socket took.
    struct Held {
        std::weak_ptr<ConnImpl> from;
        udp::endpoint to;
        std::vector<std::uint8_t> bytes;
        std::size_t segment = 0;
        std::size_t sent = 0;
    };
    std::deque<Held> held;
    std::vector<std::shared_ptr<ConnImpl>> deferred;
    bool write_waiting = false;
    bool segmentation = false;  // the kernel sends a batch as one datagram of segments
    std::vector<std::uint8_t> batch;  // the batch a flush is writing, reused

    // Tests only: asked before each send call; true fails the call as a full socket buffer
    // does (EAGAIN), which loopback never does on its own.
    std::function<bool()> refuse_send;

    bool blocked() const { return !held.empty(); }
    // Sends `from`'s `size` bytes as datagrams of `segment` bytes each (the last may be shorter).
    void send(ConnImpl& from, const udp::endpoint& to, const std::uint8_t* data, std::size_t size,
              std::size_t segment);
    void defer(const std::shared_ptr<ConnImpl>& conn) {
        if (std::find(deferred.begin(), deferred.end(), conn) == deferred.end()) deferred.push_back(conn);
    }
    void wait_writable();
    void drain_held();

    void start_reading();
    void on_datagram(const std::uint8_t* data, std::size_t n, const udp::endpoint& from);
    std::shared_ptr<ConnImpl> accept_new(const std::uint8_t* data, std::size_t n, const udp::endpoint& from);
    // A client connection to `remote`, registered and ready for its first flush.
    Result<std::shared_ptr<ConnImpl>> connect_new(const udp::endpoint& remote, std::string_view server_name);
    void register_cid(const std::string& key, const std::shared_ptr<ConnImpl>& conn) {
        by_cid[key] = conn;
        conn->cids.push_back(key);
    }
    void unregister(ConnImpl& conn) {
        for (const std::string& key : conn.cids) {
            auto it = by_cid.find(key);
            if (it != by_cid.end() && it->second.get() == &conn) by_cid.erase(it);
        }
        conn.cids.clear();
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (it->get() == &conn) {
                connections.erase(it);
                break;
            }
        }
        std::erase_if(accept_queue, [&](const auto& c) { return c.get() == &conn; });
        std::erase_if(deferred, [&](const auto& c) { return c.get() == &conn; });
        waiters.notify_all();
    }
    void shut();
};

// The test hook's way in.
struct EndpointAccess {
    static EndpointImpl& of(Endpoint& endpoint) { return *endpoint.impl_; }
};

// A socket bound to `bind`, non-blocking, with room for bursts and a fresh stateless-reset
// secret.
Result<std::shared_ptr<EndpointImpl>> bind_endpoint(asio::any_io_executor executor, const udp::endpoint& bind);

}  // namespace qm::net::internal
