#include "qm_net/quic/transport.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/result.hpp"
#include "qm_net/quic/tls_internal.hpp"
#include "qm_net/quic/waiters.hpp"

namespace qm::net {

using asio::ip::udp;

namespace {

constexpr std::size_t kCidLength = 18;
constexpr std::size_t kMaxPacket = 1500;
constexpr std::size_t kMaxBurst = 64;
constexpr std::size_t kChunkSize = 16 * 1024;
constexpr std::size_t kAdvertisedDatagramFrame = 65535;
constexpr std::size_t kMaxCloseResends = 16;
// CRYPTO_ERROR for the TLS alert no_application_protocol.
constexpr std::uint64_t kNoApplicationProtocol = 0x100 + 120;

ngtcp2_tstamp now_ns() {
    return static_cast<ngtcp2_tstamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

Clock::time_point from_ns(ngtcp2_tstamp ts) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ts)));
}

void random_bytes(std::uint8_t* out, std::size_t n) {
    if (gnutls_rnd(GNUTLS_RND_RANDOM, out, n) != 0) qm::fail_invariant("random source failed");
}

std::string cid_key(const std::uint8_t* data, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(data), n);
}

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

void set_path_addr(ngtcp2_addr& addr, const udp::endpoint& ep) {
    addr.addr = const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(ep.data()));
    addr.addrlen = static_cast<ngtcp2_socklen>(ep.size());
}

void fill_params(ngtcp2_transport_params& p, const TransportSettings& t) {
    ngtcp2_transport_params_default(&p);
    p.initial_max_stream_data_bidi_local = t.stream_receive_window;
    p.initial_max_stream_data_bidi_remote = t.stream_receive_window;
    p.initial_max_stream_data_uni = t.stream_receive_window;
    p.initial_max_data = t.connection_receive_window;
    p.initial_max_streams_bidi = t.max_remote_bidi_streams;
    p.initial_max_streams_uni = t.max_remote_uni_streams;
    p.max_idle_timeout = static_cast<ngtcp2_duration>(t.max_idle_timeout.count()) * NGTCP2_MILLISECONDS;
    p.max_datagram_frame_size = t.datagram_receive_buffer ? kAdvertisedDatagramFrame : 0;
}

void fill_settings(ngtcp2_settings& s, const TransportSettings& t) {
    ngtcp2_settings_default(&s);
    s.initial_ts = now_ns();
    // The windows stay as configured: credit comes back only as data is consumed.
    s.max_window = t.connection_receive_window;
    s.max_stream_window = t.stream_receive_window;
}

}  // namespace

std::string ConnectionEnd::text() const {
    switch (kind) {
        case EndKind::peer_application_close:
            return "connection closed by peer: application code " + std::to_string(code) +
                   (reason.empty() ? std::string() : " (" + reason + ")");
        case EndKind::peer_transport_close: {
            std::string out = "connection closed by peer: transport error " + hex(code);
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

namespace internal {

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
    udp::endpoint local;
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

    void on_packet(const std::uint8_t* data, std::size_t n);
    void after_read();
    void flush();
    void send_packet(const std::uint8_t* data, std::size_t n);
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

    void start_reading();
    void on_datagram(const std::uint8_t* data, std::size_t n, const udp::endpoint& from);
    std::shared_ptr<ConnImpl> accept_new(const std::uint8_t* data, std::size_t n, const udp::endpoint& from);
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
        waiters.notify_all();
    }
    void shut();
};

namespace {

ConnImpl* self_of(void* user_data) { return static_cast<ConnImpl*>(user_data); }

ngtcp2_conn* get_conn(ngtcp2_crypto_conn_ref* ref) { return static_cast<ConnImpl*>(ref->user_data)->conn; }

void rand_cb(std::uint8_t* dest, std::size_t destlen, const ngtcp2_rand_ctx*) {
    if (gnutls_rnd(GNUTLS_RND_NONCE, dest, destlen) != 0) qm::fail_invariant("random source failed");
}

int get_new_connection_id_cb(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t cidlen,
                             void* user_data) {
    ConnImpl* self = self_of(user_data);
    random_bytes(cid->data, cidlen);
    cid->datalen = cidlen;
    const auto& secret = self->endpoint->reset_secret;
    if (ngtcp2_crypto_generate_stateless_reset_token(token, secret.data(), secret.size(), cid) != 0) {
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    self->endpoint->register_cid(cid_key(cid->data, cid->datalen), self->shared_from_this());
    return 0;
}

int remove_connection_id_cb(ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data) {
    ConnImpl* self = self_of(user_data);
    const std::string key = cid_key(cid->data, cid->datalen);
    auto& map = self->endpoint->by_cid;
    auto it = map.find(key);
    if (it != map.end() && it->second.get() == self) map.erase(it);
    std::erase(self->cids, key);
    return 0;
}

int handshake_completed_cb(ngtcp2_conn*, void* user_data) {
    ConnImpl* self = self_of(user_data);
    gnutls_datum_t selected{};
    const int rv = gnutls_alpn_get_selected_protocol(self->session, &selected);
    const bool matches = rv == 0 && std::string_view(reinterpret_cast<const char*>(selected.data), selected.size) ==
                                        self->alpn;
    if (!matches && (!self->server || self->server_config->alpn_required)) {
        self->alpn_mismatch = true;
        return 0;
    }
    self->state = ConnState::established;
    if (self->server) {
        self->endpoint->accept_queue.push_back(self->shared_from_this());
        self->endpoint->waiters.notify_all();
    }
    self->waiters.notify_all();
    return 0;
}

int recv_stream_data_cb(ngtcp2_conn*, std::uint32_t flags, std::int64_t stream_id, std::uint64_t,
                        const std::uint8_t* data, std::size_t datalen, void* user_data, void*) {
    ConnImpl* self = self_of(user_data);
    auto s = self->stream(stream_id);
    if (!s || s->read_abandoned) {
        self->pending_connection_credit += datalen;
        return 0;
    }
    s->received.insert(s->received.end(), data, data + datalen);
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) s->recv_fin = true;
    self->waiters.notify_all();
    return 0;
}

int stream_open_cb(ngtcp2_conn*, std::int64_t stream_id, void* user_data) {
    ConnImpl* self = self_of(user_data);
    auto s = std::make_shared<StreamImpl>(stream_id);
    self->streams[stream_id] = s;
    if (ngtcp2_is_bidi_stream(stream_id)) {
        self->incoming.push_back(s);
        self->waiters.notify_all();
    } else {
        // Unidirectional streams carry nothing we read.
        s->read_abandoned = true;
    }
    return 0;
}

int acked_stream_data_offset_cb(ngtcp2_conn*, std::int64_t stream_id, std::uint64_t offset, std::uint64_t datalen,
                                void* user_data, void*) {
    ConnImpl* self = self_of(user_data);
    auto s = self->stream(stream_id);
    if (!s) return 0;
    const std::uint64_t upto = offset + datalen;
    if (upto > s->acked) {
        self->send_held -= upto - s->acked;
        s->acked = upto;
        s->release_acked();
        self->waiters.notify_all();
    }
    return 0;
}

int stream_close_cb(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t stream_id, std::uint64_t app_error_code,
                    void* user_data, void*) {
    ConnImpl* self = self_of(user_data);
    auto s = self->stream(stream_id);
    if (s) {
        s->closed = true;
        if ((flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) && !s->recv_fin && !s->reset_code) {
            s->reset_code = app_error_code;
        }
        self->send_held -= s->held();
        s->acked = s->written;
        s->chunks.clear();
        self->streams.erase(stream_id);
    }
    self->closed_stream_losses += ngtcp2_conn_get_stream_loss_count(conn, stream_id);
    if (!ngtcp2_conn_is_local_stream(conn, stream_id)) {
        if (ngtcp2_is_bidi_stream(stream_id)) {
            ++self->pending_remote_bidi_credit;
        } else {
            ++self->pending_remote_uni_credit;
        }
    }
    self->waiters.notify_all();
    return 0;
}

int stream_reset_cb(ngtcp2_conn*, std::int64_t stream_id, std::uint64_t, std::uint64_t app_error_code,
                    void* user_data, void*) {
    ConnImpl* self = self_of(user_data);
    if (auto s = self->stream(stream_id)) {
        s->reset_code = app_error_code;
        // What was received but not read no longer holds the connection window.
        self->pending_connection_credit += s->readable();
        s->received.clear();
        s->read_pos = 0;
    }
    self->waiters.notify_all();
    return 0;
}

int stream_stop_sending_cb(ngtcp2_conn*, std::int64_t stream_id, std::uint64_t app_error_code, void* user_data,
                           void*) {
    ConnImpl* self = self_of(user_data);
    if (auto s = self->stream(stream_id)) s->stop_code = app_error_code;
    self->waiters.notify_all();
    return 0;
}

int extend_max_streams_cb(ngtcp2_conn*, std::uint64_t, void* user_data) {
    self_of(user_data)->waiters.notify_all();
    return 0;
}

int recv_datagram_cb(ngtcp2_conn*, std::uint32_t, const std::uint8_t* data, std::size_t datalen, void* user_data) {
    ConnImpl* self = self_of(user_data);
    if (!self->transport.datagram_receive_buffer) return 0;
    const std::size_t limit = *self->transport.datagram_receive_buffer;
    if (datalen > limit) return 0;
    // A full buffer drops the oldest: newer datagrams are worth more.
    while (self->datagrams_in_bytes + datalen > limit && !self->datagrams_in.empty()) {
        self->datagrams_in_bytes -= self->datagrams_in.front().size();
        self->datagrams_in.pop_front();
    }
    self->datagrams_in.emplace_back(data, data + datalen);
    self->datagrams_in_bytes += datalen;
    self->waiters.notify_all();
    return 0;
}

int lost_datagram_cb(ngtcp2_conn*, std::uint64_t, void* user_data) {
    ++self_of(user_data)->lost_datagrams;
    return 0;
}

ngtcp2_callbacks make_callbacks(bool server) {
    ngtcp2_callbacks cb{};
    if (server) {
        cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    } else {
        cb.client_initial = ngtcp2_crypto_client_initial_cb;
        cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
    }
    cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.rand = rand_cb;
    cb.get_new_connection_id = get_new_connection_id_cb;
    cb.remove_connection_id = remove_connection_id_cb;
    cb.handshake_completed = handshake_completed_cb;
    cb.recv_stream_data = recv_stream_data_cb;
    cb.stream_open = stream_open_cb;
    cb.acked_stream_data_offset = acked_stream_data_offset_cb;
    cb.stream_close = stream_close_cb;
    cb.stream_reset = stream_reset_cb;
    cb.stream_stop_sending = stream_stop_sending_cb;
    cb.extend_max_local_streams_bidi = extend_max_streams_cb;
    cb.recv_datagram = recv_datagram_cb;
    cb.lost_datagram = lost_datagram_cb;
    return cb;
}

}  // namespace

ConnImpl::ConnImpl(std::shared_ptr<EndpointImpl> owner, bool server_role, const TransportSettings& settings,
                   udp::endpoint local_ep, udp::endpoint remote_ep)
    : endpoint(std::move(owner)),
      server(server_role),
      transport(settings),
      local(local_ep),
      remote(remote_ep),
      timer(endpoint->executor) {
    send_window = settings.connection_send_window.value_or(kDefaultConnectionSendWindow);
    datagram_send_buffer = settings.datagram_send_buffer.value_or(kDefaultDatagramSendBuffer);
    conn_ref.get_conn = get_conn;
    conn_ref.user_data = this;
}

ConnImpl::~ConnImpl() {
    if (conn != nullptr) ngtcp2_conn_del(conn);
    if (session != nullptr) gnutls_deinit(session);
}

void ConnImpl::send_packet(const std::uint8_t* data, std::size_t n) {
    if (endpoint->closed) return;
    std::error_code ec;
    endpoint->socket.send_to(asio::buffer(data, n), remote, 0, ec);
    // A packet the socket refuses counts as lost; QUIC recovers it.
    ++counters.packets_sent;
    counters.bytes_sent += n;
}

std::string ConnImpl::tls_failure_text(int liberr) const {
    if (session != nullptr && !server) {
        const unsigned status = gnutls_session_get_verify_cert_status(session);
        if (status != 0) {
            gnutls_datum_t out{};
            if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &out, 0) == 0) {
                std::string text = "server certificate refused: " +
                                   std::string(reinterpret_cast<const char*>(out.data), out.size);
                gnutls_free(out.data);
                return text;
            }
        }
    }
    const int tls_error = conn != nullptr ? ngtcp2_conn_get_tls_error(conn) : 0;
    if (tls_error < 0) return std::string("TLS handshake failed: ") + gnutls_strerror(tls_error);
    return std::string("TLS handshake failed: ") + ngtcp2_strerror(liberr);
}

void ConnImpl::on_packet(const std::uint8_t* data, std::size_t n) {
    ++counters.packets_received;
    counters.bytes_received += n;
    if (state == ConnState::closing) {
        if (!close_packet.empty() && close_resends < kMaxCloseResends) {
            ++close_resends;
            send_packet(close_packet.data(), close_packet.size());
        }
        return;
    }
    if (!alive()) return;
    ngtcp2_path path{};
    set_path_addr(path.local, local);
    set_path_addr(path.remote, remote);
    ngtcp2_pkt_info pi{};
    const int rv = ngtcp2_conn_read_pkt(conn, &path, &pi, data, n, now_ns());
    if (rv == 0) {
        after_read();
        return;
    }
    if (rv == NGTCP2_ERR_DRAINING) {
        enter_draining();
    } else if (rv == NGTCP2_ERR_DROP_CONN) {
        remove(ConnectionEnd{EndKind::local_error, 0, ngtcp2_strerror(rv)});
    } else {
        fail(rv);
    }
}

void ConnImpl::after_read() {
    if (alpn_mismatch && state == ConnState::handshaking) {
        ngtcp2_connection_close_error ccerr;
        ngtcp2_connection_close_error_default(&ccerr);
        ngtcp2_connection_close_error_set_transport_error(&ccerr, kNoApplicationProtocol, nullptr, 0);
        close_with(ccerr, ConnectionEnd{EndKind::local_error, 0, std::string(kAlpnNotSelected)});
        return;
    }
    if (pending_remote_bidi_credit != 0) {
        ngtcp2_conn_extend_max_streams_bidi(conn, std::exchange(pending_remote_bidi_credit, 0));
    }
    if (pending_remote_uni_credit != 0) {
        ngtcp2_conn_extend_max_streams_uni(conn, std::exchange(pending_remote_uni_credit, 0));
    }
    if (pending_connection_credit != 0) {
        ngtcp2_conn_extend_max_offset(conn, std::exchange(pending_connection_credit, 0));
    }
}

void ConnImpl::fail(int liberr) {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    std::string text;
    if (liberr == NGTCP2_ERR_CRYPTO) {
        ngtcp2_connection_close_error_set_transport_error_tls_alert(&ccerr, ngtcp2_conn_get_tls_alert(conn), nullptr, 0);
        text = tls_failure_text(liberr);
    } else {
        ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, liberr, nullptr, 0);
        text = std::string("QUIC error: ") + ngtcp2_strerror(liberr);
    }
    close_with(ccerr, ConnectionEnd{EndKind::local_error, 0, std::move(text)});
}

void ConnImpl::close_with(const ngtcp2_connection_close_error& ccerr, ConnectionEnd why) {
    if (!alive()) return;
    std::array<std::uint8_t, kMaxPacket> buf;
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    const ngtcp2_ssize n =
        ngtcp2_conn_write_connection_close(conn, &ps.path, &pi, buf.data(), buf.size(), &ccerr, now_ns());
    end = std::move(why);
    state = ConnState::closing;
    if (n > 0) {
        close_packet.assign(buf.data(), buf.data() + n);
        send_packet(close_packet.data(), close_packet.size());
        start_closing_timer();
    } else {
        remove(std::nullopt);
    }
    waiters.notify_all();
}

void ConnImpl::close_application(std::uint64_t code, std::string_view reason) {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    ngtcp2_connection_close_error_set_application_error(
        &ccerr, code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
    close_with(ccerr, ConnectionEnd{EndKind::local_close, code, std::string(reason)});
}

void ConnImpl::enter_draining() {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    ngtcp2_conn_get_connection_close_error(conn, &ccerr);
    ConnectionEnd why;
    why.kind = ccerr.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION ? EndKind::peer_application_close
                                                                               : EndKind::peer_transport_close;
    why.code = ccerr.error_code;
    if (ccerr.reason != nullptr) why.reason.assign(reinterpret_cast<const char*>(ccerr.reason), ccerr.reasonlen);
    end = std::move(why);
    state = ConnState::draining;
    start_closing_timer();
    waiters.notify_all();
}

void ConnImpl::start_closing_timer() {
    const auto period = std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn));
    armed_expiry = UINT64_MAX;
    timer.expires_after(period);
    std::weak_ptr<ConnImpl> weak = shared_from_this();
    timer.async_wait([weak](std::error_code ec) {
        if (ec) return;
        if (auto self = weak.lock()) self->remove(std::nullopt);
    });
}

void ConnImpl::remove(std::optional<ConnectionEnd> why) {
    if (state == ConnState::closed) return;
    auto keep = shared_from_this();
    if (!end) end = why.value_or(ConnectionEnd{EndKind::endpoint_closed, 0, {}});
    state = ConnState::closed;
    timer.cancel();
    endpoint->unregister(*this);
    waiters.notify_all();
}

void ConnImpl::schedule() {
    if (!alive()) return;
    const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn);
    if (expiry == armed_expiry) return;
    armed_expiry = expiry;
    if (expiry == UINT64_MAX) {
        timer.cancel();
        return;
    }
    timer.expires_at(from_ns(expiry));
    std::weak_ptr<ConnImpl> weak = shared_from_this();
    timer.async_wait([weak](std::error_code ec) {
        if (ec) return;
        if (auto self = weak.lock()) self->on_timer();
    });
}

void ConnImpl::on_timer() {
    armed_expiry = UINT64_MAX;
    if (!alive()) return;
    const int rv = ngtcp2_conn_handle_expiry(conn, now_ns());
    if (rv == NGTCP2_ERR_IDLE_CLOSE) {
        remove(ConnectionEnd{EndKind::idle_timeout, 0, {}});
        return;
    }
    if (rv != 0) {
        fail(rv);
        return;
    }
    flush();
}

void ConnImpl::flush() {
    if (!alive() || endpoint->closed) return;
    auto keep = shared_from_this();
    std::array<std::uint8_t, kMaxPacket> buf;
    const std::size_t max_udp = std::min(kMaxPacket, ngtcp2_conn_get_max_tx_udp_payload_size(conn));
    const std::size_t quantum = ngtcp2_conn_get_send_quantum(conn);
    const std::size_t max_packets = std::clamp<std::size_t>(quantum / max_udp, 1, kMaxBurst);
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    const ngtcp2_tstamp ts = now_ns();
    std::size_t packets = 0;
    std::vector<StreamImpl*> skip;
    const bool can_stream = state == ConnState::established;

    for (;;) {
        if (!datagrams_out.empty() && can_stream) {
            const auto& dgram = datagrams_out.front();
            ngtcp2_vec vec{const_cast<std::uint8_t*>(dgram.data()), dgram.size()};
            int accepted = 0;
            const ngtcp2_ssize n = ngtcp2_conn_writev_datagram(conn, &ps.path, &pi, buf.data(), max_udp, &accepted,
                                                               NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &vec, 1, ts);
            if (accepted) {
                datagrams_out_bytes -= dgram.size();
                datagrams_out.pop_front();
            }
            if (n == NGTCP2_ERR_WRITE_MORE) continue;
            if (n < 0) {
                fail(static_cast<int>(n));
                return;
            }
            if (n == 0) break;
            send_packet(buf.data(), static_cast<std::size_t>(n));
            if (++packets >= max_packets) break;
            continue;
        }

        StreamImpl* s = nullptr;
        if (can_stream) {
            for (auto& [id, candidate] : streams) {
                if (candidate->sendable() && std::find(skip.begin(), skip.end(), candidate.get()) == skip.end()) {
                    s = candidate.get();
                    break;
                }
            }
        }
        std::array<ngtcp2_vec, 16> vecs;
        std::size_t nvec = 0;
        std::uint64_t offered = 0;
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        if (s != nullptr) {
            nvec = s->unsent_vectors(vecs.data(), vecs.size());
            for (std::size_t i = 0; i < nvec; ++i) offered += vecs[i].len;
            if (s->fin_requested && s->sent + offered == s->written) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        }
        ngtcp2_ssize datalen = -1;
        const ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn, &ps.path, &pi, buf.data(), max_udp, &datalen, flags,
                                                         s != nullptr ? s->id : -1, vecs.data(), nvec, ts);
        if (s != nullptr && datalen >= 0) {
            s->sent += static_cast<std::uint64_t>(datalen);
            if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && s->sent == s->written) s->fin_sent = true;
        }
        if (n < 0) {
            if (n == NGTCP2_ERR_WRITE_MORE) continue;
            // Flow control or a finished direction: this pass goes on with the other streams.
            if (s != nullptr && (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
                                 n == NGTCP2_ERR_STREAM_NOT_FOUND)) {
                skip.push_back(s);
                continue;
            }
            fail(static_cast<int>(n));
            return;
        }
        if (n == 0) break;
        send_packet(buf.data(), static_cast<std::size_t>(n));
        if (++packets >= max_packets) break;
    }
    ngtcp2_conn_update_pkt_tx_time(conn, ts);
    schedule();
}

void ConnImpl::abandon(StreamImpl& s, std::uint64_t code) {
    if (!alive() || s.closed) return;
    if (!s.fin_requested && !s.write_abandoned) {
        s.write_abandoned = true;
        ngtcp2_conn_shutdown_stream_write(conn, s.id, code);
    }
    if (!s.recv_fin && !s.reset_code && !s.read_abandoned) {
        s.read_abandoned = true;
        ngtcp2_conn_shutdown_stream_read(conn, s.id, code);
    }
    if (s.readable() != 0) {
        ngtcp2_conn_extend_max_offset(conn, s.readable());
        s.received.clear();
        s.read_pos = 0;
    }
    flush();
}

void EndpointImpl::start_reading() {
    asio::co_spawn(
        executor,
        [self = shared_from_this()]() -> asio::awaitable<void> {
            std::vector<std::uint8_t> buf(65536);
            udp::endpoint from;
            while (!self->closed) {
                std::error_code ec;
                std::size_t n = co_await self->socket.async_receive_from(
                    asio::buffer(buf), from, asio::redirect_error(asio::use_awaitable, ec));
                if (self->closed) break;
                if (ec) continue;
                self->on_datagram(buf.data(), n, from);
                // Take what else is queued before answering, so acknowledgements coalesce.
                for (std::size_t i = 0; i < kMaxBurst && !self->closed; ++i) {
                    n = self->socket.receive_from(asio::buffer(buf), from, 0, ec);
                    if (ec) break;
                    self->on_datagram(buf.data(), n, from);
                }
                auto touched = std::move(self->touched);
                self->touched.clear();
                for (auto& conn : touched) conn->flush();
            }
        },
        asio::detached);
}

void EndpointImpl::on_datagram(const std::uint8_t* data, std::size_t n, const udp::endpoint& from) {
    ngtcp2_version_cid vc;
    const int rv = ngtcp2_pkt_decode_version_cid(&vc, data, n, kCidLength);
    if (rv != 0) return;
    std::shared_ptr<ConnImpl> conn;
    auto it = by_cid.find(cid_key(vc.dcid, vc.dcidlen));
    if (it != by_cid.end()) {
        conn = it->second;
    } else if (server) {
        conn = accept_new(data, n, from);
    }
    if (!conn || conn->remote != from) return;
    conn->on_packet(data, n);
    if (std::find(touched.begin(), touched.end(), conn) == touched.end()) touched.push_back(conn);
}

namespace {

Result<gnutls_session_t> make_session(unsigned flags, gnutls_priority_t priority,
                                      gnutls_certificate_credentials_t credentials, ngtcp2_crypto_conn_ref* ref,
                                      bool server, std::string_view alpn, unsigned alpn_flags) {
    gnutls_session_t session = nullptr;
    int rv = gnutls_init(&session, flags | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA);
    if (rv != 0) return std::unexpected(Failure::of(gnutls_strerror(rv)));
    auto fail_with = [&](int code) {
        gnutls_deinit(session);
        return std::unexpected(Failure::of(gnutls_strerror(code)));
    };
    if ((rv = gnutls_priority_set(session, priority)) != 0) return fail_with(rv);
    rv = server ? ngtcp2_crypto_gnutls_configure_server_session(session)
                : ngtcp2_crypto_gnutls_configure_client_session(session);
    if (rv != 0) {
        gnutls_deinit(session);
        return std::unexpected(Failure::of("QUIC library refused the TLS session"));
    }
    gnutls_session_set_ptr(session, ref);
    if ((rv = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials)) != 0) return fail_with(rv);
    gnutls_datum_t proto{reinterpret_cast<unsigned char*>(const_cast<char*>(alpn.data())),
                         static_cast<unsigned int>(alpn.size())};
    if ((rv = gnutls_alpn_set_protocols(session, &proto, 1, alpn_flags)) != 0) return fail_with(rv);
    return session;
}

}  // namespace

std::shared_ptr<ConnImpl> EndpointImpl::accept_new(const std::uint8_t* data, std::size_t n, const udp::endpoint& from) {
    ngtcp2_pkt_hd hd;
    if (ngtcp2_accept(&hd, data, n) != 0) return nullptr;
    const QuicServerConfig& config = *server_config;
    auto conn = std::make_shared<ConnImpl>(shared_from_this(), true, config.transport, socket.local_endpoint(), from);
    conn->server_config = server_config;
    conn->alpn = config.alpn;

    ngtcp2_cid scid;
    scid.datalen = kCidLength;
    random_bytes(scid.data, scid.datalen);
    ngtcp2_transport_params params;
    fill_params(params, config.transport);
    params.original_dcid = hd.dcid;
    ngtcp2_settings settings;
    fill_settings(settings, config.transport);
    ngtcp2_path path{};
    set_path_addr(path.local, conn->local);
    set_path_addr(path.remote, conn->remote);
    const ngtcp2_callbacks callbacks = make_callbacks(true);
    if (ngtcp2_conn_server_new(&conn->conn, &hd.scid, &scid, &path, hd.version, &callbacks, &settings, &params, nullptr,
                               conn.get()) != 0) {
        return nullptr;
    }
    auto session = make_session(GNUTLS_SERVER, config.tls->priority, config.tls->credentials, &conn->conn_ref, true,
                                config.alpn, config.alpn_required ? GNUTLS_ALPN_MANDATORY : 0);
    if (!session) return nullptr;
    conn->session = *session;
    ngtcp2_conn_set_tls_native_handle(conn->conn, conn->session);
    if (config.transport.keep_alive_interval.count() > 0) {
        ngtcp2_conn_set_keep_alive_timeout(
            conn->conn, static_cast<ngtcp2_duration>(config.transport.keep_alive_interval.count()) * NGTCP2_MILLISECONDS);
    }
    connections.insert(conn);
    register_cid(cid_key(hd.dcid.data, hd.dcid.datalen), conn);
    register_cid(cid_key(scid.data, scid.datalen), conn);
    return conn;
}

void EndpointImpl::shut() {
    if (closed) return;
    auto keep = shared_from_this();
    auto all = connections;
    for (const auto& conn : all) {
        conn->close_application(0, {});
    }
    closed = true;
    for (const auto& conn : all) conn->remove(ConnectionEnd{EndKind::endpoint_closed, 0, {}});
    by_cid.clear();
    connections.clear();
    accept_queue.clear();
    std::error_code ec;
    socket.close(ec);
    waiters.notify_all();
}

}  // namespace internal

using internal::ConnImpl;
using internal::ConnState;
using internal::EndpointImpl;
using internal::StreamImpl;

// ---- Stream ----

Stream::Stream(std::shared_ptr<ConnImpl> conn, std::shared_ptr<StreamImpl> stream)
    : conn_(std::move(conn)), stream_(std::move(stream)) {}
Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        abandon();
        conn_ = std::move(other.conn_);
        stream_ = std::move(other.stream_);
    }
    return *this;
}
Stream::~Stream() { abandon(); }

void Stream::abandon() {
    if (conn_ && stream_) conn_->abandon(*stream_, 0);
    conn_.reset();
    stream_.reset();
}

std::int64_t Stream::id() const { return stream_ ? stream_->id : -1; }

asio::awaitable<Result<void>> Stream::write(std::span<const std::uint8_t> data) {
    auto conn = conn_;
    auto s = stream_;
    if (!conn || !s) co_return std::unexpected(Failure::of("no stream"));
    while (!data.empty()) {
        if (auto failure = conn->end_failure()) co_return std::unexpected(*failure);
        if (s->stop_code) {
            co_return std::unexpected(Failure::of("stream stopped by peer: code " + std::to_string(*s->stop_code)));
        }
        if (s->fin_requested || s->write_abandoned || s->closed) co_return std::unexpected(Failure::of("stream finished"));
        const std::uint64_t room = conn->send_held < conn->send_window ? conn->send_window - conn->send_held : 0;
        if (room == 0) {
            co_await conn->waiters.wait();
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size()));
        s->append(data.first(n));
        conn->send_held += n;
        data = data.subspan(n);
        conn->flush();
    }
    co_return Result<void>{};
}

Result<void> Stream::finish() {
    if (!conn_ || !stream_) return std::unexpected(Failure::of("no stream"));
    if (auto failure = conn_->end_failure()) return std::unexpected(*failure);
    if (stream_->write_abandoned || stream_->closed) return std::unexpected(Failure::of("stream finished"));
    stream_->fin_requested = true;
    conn_->flush();
    return {};
}

asio::awaitable<Result<std::size_t>> Stream::read(std::span<std::uint8_t> data) {
    auto conn = conn_;
    auto s = stream_;
    if (!conn || !s) co_return std::unexpected(Failure::of("no stream"));
    for (;;) {
        const std::size_t available = s->readable();
        if (available != 0 && !data.empty()) {
            const std::size_t n = std::min(available, data.size());
            std::memcpy(data.data(), s->received.data() + s->read_pos, n);
            s->read_pos += n;
            if (s->read_pos == s->received.size()) {
                s->received.clear();
                s->read_pos = 0;
            } else if (s->read_pos > 65536 && s->read_pos * 2 > s->received.size()) {
                s->received.erase(s->received.begin(), s->received.begin() + static_cast<std::ptrdiff_t>(s->read_pos));
                s->read_pos = 0;
            }
            conn->consumed(*s, n);
            conn->flush();
            co_return n;
        }
        if (s->recv_fin && available == 0) co_return std::size_t{0};
        if (s->reset_code) {
            co_return std::unexpected(Failure::of("stream reset by peer: code " + std::to_string(*s->reset_code)));
        }
        if (auto failure = conn->end_failure()) co_return std::unexpected(*failure);
        if (data.empty()) co_return std::size_t{0};
        co_await conn->waiters.wait();
    }
}

asio::awaitable<Result<void>> Stream::read_exact(std::span<std::uint8_t> data) {
    while (!data.empty()) {
        auto n = co_await read(data);
        if (!n) co_return std::unexpected(std::move(n.error()));
        if (*n == 0) co_return std::unexpected(Failure::of(kStreamEndedEarly));
        data = data.subspan(*n);
    }
    co_return Result<void>{};
}

void Stream::reset(std::uint64_t code) {
    if (conn_ && stream_) conn_->abandon(*stream_, code);
    conn_.reset();
    stream_.reset();
}

// ---- Connection ----

Connection::Connection(std::shared_ptr<ConnImpl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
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
            conn->streams[id] = s;
            co_return Stream(conn, s);
        }
        if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) co_return std::unexpected(Failure::of(ngtcp2_strerror(rv)));
        co_await conn->waiters.wait();
    }
}

asio::awaitable<Result<Stream>> Connection::accept_bidi_stream() {
    auto conn = impl_;
    if (!conn) co_return std::unexpected(Failure::of("no connection"));
    for (;;) {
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
    return static_cast<std::size_t>(std::min<std::uint64_t>(room, kMaxDatagramPayload));
}

Result<void> Connection::send_datagram(std::span<const std::uint8_t> data) {
    if (!impl_) return std::unexpected(Failure::of("no connection"));
    if (auto failure = impl_->end_failure()) return std::unexpected(*failure);
    const std::size_t limit = max_datagram_size();
    if (limit == 0) return std::unexpected(Failure::of(kDatagramsNotAccepted));
    if (data.size() > limit) return std::unexpected(Failure::of(kDatagramTooLarge));
    ConnImpl& c = *impl_;
    while (!c.datagrams_out.empty() && c.datagrams_out_bytes + data.size() > c.datagram_send_buffer) {
        c.datagrams_out_bytes -= c.datagrams_out.front().size();
        c.datagrams_out.pop_front();
    }
    c.datagrams_out.emplace_back(data.begin(), data.end());
    c.datagrams_out_bytes += data.size();
    c.flush();
    return {};
}

asio::awaitable<Result<std::vector<std::uint8_t>>> Connection::receive_datagram() {
    auto conn = impl_;
    if (!conn) co_return std::unexpected(Failure::of("no connection"));
    for (;;) {
        if (!conn->datagrams_in.empty()) {
            std::vector<std::uint8_t> out = std::move(conn->datagrams_in.front());
            conn->datagrams_in.pop_front();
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
    co_return *conn->end;
}

std::optional<ConnectionEnd> Connection::end() const { return impl_ ? impl_->end : std::nullopt; }

bool Connection::is_open() const { return impl_ && impl_->alive(); }

Result<std::array<std::uint8_t, kExporterLength>> Connection::export_keying_material(
    std::string_view label, std::span<const std::uint8_t> context) const {
    if (!impl_ || impl_->session == nullptr) return std::unexpected(Failure::of("no connection"));
    std::array<std::uint8_t, kExporterLength> out{};
    const int rv = gnutls_prf_rfc5705(impl_->session, label.size(), label.data(), context.size(),
                                      reinterpret_cast<const char*>(context.data()), out.size(),
                                      reinterpret_cast<char*>(out.data()));
    if (rv != 0) return std::unexpected(Failure::of(gnutls_strerror(rv)));
    return out;
}

ConnectionStats Connection::stats() const {
    ConnectionStats out;
    if (!impl_ || impl_->conn == nullptr) return out;
    out = impl_->counters;
    ngtcp2_conn_stat stat;
    ngtcp2_conn_get_conn_stat(impl_->conn, &stat);
    out.smoothed_rtt = std::chrono::nanoseconds(stat.smoothed_rtt);
    out.latest_rtt = std::chrono::nanoseconds(stat.latest_rtt);
    out.min_rtt = std::chrono::nanoseconds(stat.min_rtt == UINT64_MAX ? 0 : stat.min_rtt);
    out.congestion_window = stat.cwnd;
    std::uint64_t lost = impl_->closed_stream_losses + impl_->lost_datagrams;
    for (const auto& [id, s] : impl_->streams) lost += ngtcp2_conn_get_stream_loss_count(impl_->conn, id);
    out.lost_packets = lost;
    return out;
}

std::string Connection::alpn() const {
    if (!impl_ || impl_->session == nullptr) return {};
    gnutls_datum_t selected{};
    if (gnutls_alpn_get_selected_protocol(impl_->session, &selected) != 0) return {};
    return std::string(reinterpret_cast<const char*>(selected.data), selected.size);
}

udp::endpoint Connection::remote_endpoint() const { return impl_ ? impl_->remote : udp::endpoint(); }

// ---- Endpoint ----

namespace {

Result<std::shared_ptr<EndpointImpl>> bind_endpoint(asio::any_io_executor executor, const udp::endpoint& bind) {
    auto impl = std::make_shared<EndpointImpl>(executor);
    std::error_code ec;
    impl->socket.open(bind.protocol(), ec);
    if (!ec) impl->socket.bind(bind, ec);
    if (!ec) impl->socket.non_blocking(true, ec);
    if (ec) return std::unexpected(Failure::with_cause("bind the QUIC endpoint", Failure::from_error(ec)));
    random_bytes(impl->reset_secret.data(), impl->reset_secret.size());
    return impl;
}

}  // namespace

Result<Endpoint> Endpoint::client(asio::any_io_executor executor, const udp::endpoint& bind, ClientConfigRef config) {
    QM_TRY_LET(impl, bind_endpoint(executor, bind));
    (*impl)->client_config = std::move(config);
    (*impl)->start_reading();
    return Endpoint(std::move(*impl));
}

Result<Endpoint> Endpoint::server(asio::any_io_executor executor, const udp::endpoint& bind, ServerConfigRef config) {
    QM_TRY_LET(impl, bind_endpoint(executor, bind));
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
    if (impl_) impl_->shut();
}

udp::endpoint Endpoint::local_endpoint() const {
    std::error_code ec;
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
    auto refused = [](Failure f) { return std::unexpected(ConnectError{false, std::move(f)}); };
    if (!impl || impl->closed) co_return refused(Failure::of(kEndpointClosed));
    if (impl->server || !impl->client_config) co_return refused(Failure::of(kNotAClient));
    const QuicClientConfig& config = *impl->client_config;

    std::error_code ec;
    auto conn = std::make_shared<ConnImpl>(impl, false, config.transport, impl->socket.local_endpoint(ec), remote);
    conn->client_config = impl->client_config;
    conn->alpn = config.alpn;

    ngtcp2_cid dcid;
    ngtcp2_cid scid;
    dcid.datalen = kCidLength;
    scid.datalen = kCidLength;
    random_bytes(dcid.data, dcid.datalen);
    random_bytes(scid.data, scid.datalen);
    ngtcp2_transport_params params;
    fill_params(params, config.transport);
    ngtcp2_settings settings;
    fill_settings(settings, config.transport);
    ngtcp2_path path{};
    set_path_addr(path.local, conn->local);
    set_path_addr(path.remote, conn->remote);
    const ngtcp2_callbacks callbacks = internal::make_callbacks(false);
    int rv = ngtcp2_conn_client_new(&conn->conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &callbacks, &settings,
                                    &params, nullptr, conn.get());
    if (rv != 0) co_return refused(Failure::of(ngtcp2_strerror(rv)));

    auto session = internal::make_session(GNUTLS_CLIENT, config.tls->priority, config.tls->credentials,
                                          &conn->conn_ref, false, config.alpn, 0);
    if (!session) co_return refused(std::move(session.error()));
    conn->session = *session;
    const std::string name(server_name);
    if ((rv = gnutls_server_name_set(conn->session, GNUTLS_NAME_DNS, name.data(), name.size())) != 0) {
        co_return refused(Failure::of(gnutls_strerror(rv)));
    }
    // Path validation to one of the configured roots, and the name checked against the leaf.
    gnutls_session_set_verify_cert(conn->session, name.c_str(), 0);
    ngtcp2_conn_set_tls_native_handle(conn->conn, conn->session);
    if (config.transport.keep_alive_interval.count() > 0) {
        ngtcp2_conn_set_keep_alive_timeout(
            conn->conn, static_cast<ngtcp2_duration>(config.transport.keep_alive_interval.count()) * NGTCP2_MILLISECONDS);
    }

    impl->connections.insert(conn);
    impl->register_cid(cid_key(scid.data, scid.datalen), conn);

    // Whatever ends this wait without handing the connection out closes it.
    struct Abandon {
        std::shared_ptr<ConnImpl> conn;
        ~Abandon() {
            if (conn && conn->alive()) {
                conn->close_application(0, {});
            }
        }
    } abandon{conn};

    conn->flush();
    for (;;) {
        if (conn->state == ConnState::established) {
            abandon.conn.reset();
            co_return Connection(conn);
        }
        if (conn->end) co_return refused(Failure::of(conn->end->text()));
        if (!co_await conn->waiters.wait(deadline)) {
            if (conn->state == ConnState::established) continue;
            abandon.conn.reset();
            // Nothing useful came back: leave at once instead of holding a closing period.
            conn->remove(ConnectionEnd{EndKind::local_error, 0, std::string(kHandshakeTimedOut)});
            co_return std::unexpected(ConnectError{true, Failure::of(kHandshakeTimedOut)});
        }
    }
}

}  // namespace qm::net
