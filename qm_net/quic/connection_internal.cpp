#include "qm_net/quic/connection_internal.hpp"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/result.hpp"
#include "qm_net/quic/tls_internal.hpp"

namespace qm::net::internal {

namespace {

constexpr std::size_t kMaxPacket = 1500;
constexpr std::size_t kMaxBurst = 64;
// A batch is one UDP datagram when the kernel segments it: at most 64 segments and the
// largest UDP payload.
constexpr std::size_t kMaxSegments = 64;
constexpr std::size_t kMaxBatchBytes = 65507;
// Receiving takes up to this many datagrams a call, each up to a whole coalesced batch.
constexpr std::size_t kReceiveMessages = 8;
constexpr std::size_t kReceiveBytes = 65536;
// Socket buffers with room for the bursts of both ends of a fast path; the kernel caps them
// at its own limit.
constexpr int kSocketBuffer = 4 << 20;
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

void set_path_addr(ngtcp2_addr& addr, const udp::endpoint& ep) {
    addr.addr = const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(ep.data()));
    addr.addrlen = static_cast<ngtcp2_socklen>(ep.size());
}

// The address of a path written by the QUIC library; `fallback` when it holds none.
udp::endpoint endpoint_of(const ngtcp2_addr& addr, const udp::endpoint& fallback) {
    udp::endpoint ep;
    if (addr.addr == nullptr || addr.addrlen == 0 || addr.addrlen > ep.capacity()) return fallback;
    std::memcpy(ep.data(), addr.addr, addr.addrlen);
    ep.resize(addr.addrlen);
    return ep;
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

int path_validation_cb(ngtcp2_conn*, std::uint32_t, const ngtcp2_path* path, ngtcp2_path_validation_result res,
                       void* user_data) {
    ConnImpl* self = self_of(user_data);
    if (res == NGTCP2_PATH_VALIDATION_RESULT_SUCCESS) self->remote = endpoint_of(path->remote, self->remote);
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
    cb.path_validation = path_validation_cb;
    return cb;
}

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

void ConnImpl::send_packet(const std::uint8_t* data, std::size_t n, const udp::endpoint& to) {
    if (endpoint->closed) return;
    endpoint->send(*this, to, data, n, n);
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

void ConnImpl::on_packet(const std::uint8_t* data, std::size_t n, const udp::endpoint& from) {
    ++counters.packets_received;
    counters.bytes_received += n;
    if (state == ConnState::closing) {
        if (!close_packet.empty() && close_resends < kMaxCloseResends) {
            ++close_resends;
            send_packet(close_packet.data(), close_packet.size(), close_remote);
        }
        return;
    }
    if (!alive()) return;
    ngtcp2_path path{};
    set_path_addr(path.local, local);
    set_path_addr(path.remote, from);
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
        close_remote = endpoint_of(ps.path.remote, remote);
        send_packet(close_packet.data(), close_packet.size(), close_remote);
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

bool ConnImpl::flush() {
    if (!alive() || endpoint->closed) return false;
    if (endpoint->blocked()) {
        endpoint->defer(shared_from_this());
        return false;
    }
    auto keep = shared_from_this();
    EndpointImpl& ep = *endpoint;
    std::vector<std::uint8_t>& buf = ep.batch;
    buf.resize(kMaxBatchBytes + kMaxPacket);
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

    // The batch: `segments` packets of `segment` bytes in buf[0, used), the last maybe shorter.
    std::size_t used = 0;
    std::size_t segment = 0;
    std::size_t segments = 0;
    udp::endpoint batch_to = remote;  // each packet goes to the path it was written for
    const auto send_batch = [&] {
        if (used != 0) ep.send(*this, batch_to, buf.data(), used, segment);
        used = 0;
        segments = 0;
    };
    // Takes the packet just written at buf[used]; false when the socket is full.
    const auto add_packet = [&](std::size_t n, const udp::endpoint& to) {
        if (segments != 0 && (n > segment || to != batch_to)) {
            // Only the last segment may be shorter, and a batch has one destination: what
            // came before leaves first.
            ep.send(*this, batch_to, buf.data(), used, segment);
            std::memmove(buf.data(), buf.data() + used, n);
            used = 0;
            segments = 0;
        }
        if (segments == 0) {
            segment = n;
            batch_to = to;
        }
        used += n;
        ++segments;
        if (n < segment || segments == kMaxSegments || used + max_udp > kMaxBatchBytes) send_batch();
        return !ep.blocked();
    };

    bool more = false;
    for (;;) {
        std::uint8_t* out = buf.data() + used;
        if (!datagrams_out.empty() && can_stream) {
            const auto& dgram = datagrams_out.front();
            ngtcp2_vec vec{const_cast<std::uint8_t*>(dgram.data()), dgram.size()};
            int accepted = 0;
            const ngtcp2_ssize n = ngtcp2_conn_writev_datagram(conn, &ps.path, &pi, out, max_udp, &accepted,
                                                               NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &vec, 1, ts);
            if (accepted) {
                datagrams_out_bytes -= dgram.size();
                datagrams_out.pop_front();
            }
            if (n == NGTCP2_ERR_WRITE_MORE) continue;
            if (n < 0) {
                send_batch();
                fail(static_cast<int>(n));
                return false;
            }
            if (n == 0) break;
            if (!add_packet(static_cast<std::size_t>(n), endpoint_of(ps.path.remote, remote))) break;
            if (++packets >= max_packets) {
                more = true;
                break;
            }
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
        const ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn, &ps.path, &pi, out, max_udp, &datalen, flags,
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
            send_batch();
            fail(static_cast<int>(n));
            return false;
        }
        if (n == 0) break;
        if (!add_packet(static_cast<std::size_t>(n), endpoint_of(ps.path.remote, remote))) break;
        if (++packets >= max_packets) {
            more = true;
            break;
        }
    }
    send_batch();
    ngtcp2_conn_update_pkt_tx_time(conn, ts);
    schedule();
    if (ep.blocked()) {
        ep.defer(keep);
        return false;
    }
    return more;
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

namespace {

// What one send call made of its bytes.
struct SendOutcome {
    std::size_t done = 0;     // bytes from the front that the socket took or refused for good
    std::size_t taken = 0;    // bytes the socket took
    std::size_t packets = 0;  // datagrams the socket took
    bool full = false;        // stopped at `done` for want of room
};

// Sends `size` bytes to `to` as datagrams of `segment` bytes, the last maybe shorter: all of
// them, or whole segments up to where the socket was full. A datagram the socket refuses for
// another reason is dropped and not counted: QUIC finds it lost and recovers it.
SendOutcome send_segments(int fd, bool& segmentation, const std::function<bool()>& refuse,
                          const udp::endpoint& to, const std::uint8_t* data, std::size_t size,
                          std::size_t segment) {
    const auto call = [&](auto&& system_call) -> long {
        if (refuse && refuse()) {
            errno = EAGAIN;
            return -1;
        }
        return static_cast<long>(system_call());
    };
    if (segmentation && size > segment) {
        iovec iov{const_cast<std::uint8_t*>(data), size};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(std::uint16_t))> control{};
        msghdr msg{};
        msg.msg_name = const_cast<sockaddr*>(to.data());
        msg.msg_namelen = static_cast<socklen_t>(to.size());
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        const auto gso_size = static_cast<std::uint16_t>(segment);
        std::memcpy(CMSG_DATA(c), &gso_size, sizeof gso_size);
        for (;;) {
            if (call([&] { return ::sendmsg(fd, &msg, 0); }) >= 0)
                return {size, size, (size + segment - 1) / segment, false};
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, 0, 0, true};
            break;
        }
        // The path cannot take segmented sends (no checksum offload, a smaller MTU): one
        // datagram at a time from now on.
        if (errno != EIO && errno != EINVAL && errno != EMSGSIZE && errno != EOPNOTSUPP) return {size, 0, 0, false};
        segmentation = false;
    }
    std::array<mmsghdr, kMaxSegments> msgs{};
    std::array<iovec, kMaxSegments> iovs{};
    SendOutcome out;
    while (out.done < size) {
        std::size_t count = 0;
        for (std::size_t at = out.done; at < size && count < kMaxSegments; at += segment, ++count) {
            iovs[count] = iovec{const_cast<std::uint8_t*>(data + at), std::min(segment, size - at)};
            msgs[count] = mmsghdr{};
            msgs[count].msg_hdr.msg_name = const_cast<sockaddr*>(to.data());
            msgs[count].msg_hdr.msg_namelen = static_cast<socklen_t>(to.size());
            msgs[count].msg_hdr.msg_iov = &iovs[count];
            msgs[count].msg_hdr.msg_iovlen = 1;
        }
        const long n = call([&] { return ::sendmmsg(fd, msgs.data(), static_cast<unsigned>(count), 0); });
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                out.full = true;
                return out;
            }
            out.done = std::min(size, out.done + segment);  // refused: drop this one, go on
            continue;
        }
        for (long i = 0; i < n; ++i) out.taken += iovs[static_cast<std::size_t>(i)].iov_len;
        out.packets += static_cast<std::size_t>(n);
        out.done = std::min(size, out.done + static_cast<std::size_t>(n) * segment);
    }
    return out;
}

void count_sent(ConnImpl& conn, const SendOutcome& sent) {
    conn.counters.packets_sent += sent.packets;
    conn.counters.bytes_sent += sent.taken;
}

}  // namespace

void EndpointImpl::send(ConnImpl& from, const udp::endpoint& to, const std::uint8_t* data, std::size_t size,
                        std::size_t segment) {
    if (closed || size == 0) return;
    std::size_t done = 0;
    if (held.empty()) {
        const SendOutcome sent =
            send_segments(socket.native_handle(), segmentation, refuse_send, to, data, size, segment);
        count_sent(from, sent);
        if (!sent.full) return;
        done = sent.done;
    }
    held.push_back(Held{from.weak_from_this(), to, std::vector<std::uint8_t>(data + done, data + size), segment, 0});
    wait_writable();
}

void EndpointImpl::wait_writable() {
    if (write_waiting || closed) return;
    write_waiting = true;
    socket.async_wait(udp::socket::wait_write, [self = shared_from_this()](std::error_code) {
        self->write_waiting = false;
        if (!self->closed) self->drain_held();
    });
}

void EndpointImpl::drain_held() {
    while (!held.empty()) {
        Held& h = held.front();
        const SendOutcome sent = send_segments(socket.native_handle(), segmentation, refuse_send, h.to,
                                               h.bytes.data() + h.sent, h.bytes.size() - h.sent, h.segment);
        h.sent += sent.done;
        if (auto conn = h.from.lock()) count_sent(*conn, sent);
        if (sent.full) {
            wait_writable();
            return;
        }
        held.pop_front();
    }
    auto waiting = std::move(deferred);
    deferred.clear();
    for (auto& conn : waiting) conn->flush();
}

void EndpointImpl::start_reading() {
    asio::co_spawn(
        executor,
        [self = shared_from_this()]() -> asio::awaitable<void> {
            std::vector<std::uint8_t> buf(kReceiveMessages * kReceiveBytes);
            std::array<mmsghdr, kReceiveMessages> msgs{};
            std::array<iovec, kReceiveMessages> iovs{};
            std::array<sockaddr_storage, kReceiveMessages> names{};
            struct alignas(cmsghdr) Control {
                std::array<char, CMSG_SPACE(sizeof(int))> bytes;
            };
            std::array<Control, kReceiveMessages> controls{};
            udp::endpoint from;
            while (!self->closed) {
                std::error_code ec;
                co_await self->socket.async_wait(udp::socket::wait_read,
                                                 asio::redirect_error(asio::use_awaitable, ec));
                if (self->closed) break;
                if (ec) continue;
                // Take what else is queued before answering, so acknowledgements coalesce.
                std::size_t packets = 0;
                while (packets < kMaxBurst && !self->closed) {
                    for (std::size_t i = 0; i < kReceiveMessages; ++i) {
                        iovs[i] = iovec{buf.data() + i * kReceiveBytes, kReceiveBytes};
                        msgs[i] = mmsghdr{};
                        msgs[i].msg_hdr.msg_name = &names[i];
                        msgs[i].msg_hdr.msg_namelen = sizeof names[i];
                        msgs[i].msg_hdr.msg_iov = &iovs[i];
                        msgs[i].msg_hdr.msg_iovlen = 1;
                        msgs[i].msg_hdr.msg_control = controls[i].bytes.data();
                        msgs[i].msg_hdr.msg_controllen = controls[i].bytes.size();
                    }
                    const int n = ::recvmmsg(self->socket.native_handle(), msgs.data(), kReceiveMessages,
                                             MSG_DONTWAIT, nullptr);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;  // drained, or an error the socket reported once
                    for (std::size_t i = 0; i < static_cast<std::size_t>(n) && !self->closed; ++i) {
                        const msghdr& hdr = msgs[i].msg_hdr;
                        if ((hdr.msg_flags & MSG_TRUNC) != 0 || hdr.msg_namelen > from.capacity()) continue;
                        std::memcpy(from.data(), &names[i], hdr.msg_namelen);
                        from.resize(hdr.msg_namelen);
                        const std::size_t size = msgs[i].msg_len;
                        // A coalesced batch says the size of its segments.
                        std::size_t segment = size;
                        for (cmsghdr* c = CMSG_FIRSTHDR(&hdr); c != nullptr;
                             c = CMSG_NXTHDR(const_cast<msghdr*>(&hdr), c)) {
                            if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
                                int gro_size = 0;
                                std::memcpy(&gro_size, CMSG_DATA(c), sizeof gro_size);
                                if (gro_size > 0) segment = static_cast<std::size_t>(gro_size);
                            }
                        }
                        const std::uint8_t* data = buf.data() + i * kReceiveBytes;
                        for (std::size_t at = 0; at < size && !self->closed; at += segment) {
                            self->on_datagram(data + at, std::min(segment, size - at), from);
                            ++packets;
                        }
                    }
                    if (static_cast<std::size_t>(n) < kReceiveMessages) break;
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
    if (!conn) return;
    conn->on_packet(data, n, from);
    if (std::find(touched.begin(), touched.end(), conn) == touched.end()) touched.push_back(conn);
}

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
    held.clear();
    deferred.clear();
    std::error_code ec;
    socket.close(ec);
    waiters.notify_all();
}

Result<std::shared_ptr<ConnImpl>> EndpointImpl::connect_new(const udp::endpoint& remote, std::string_view server_name) {
    const QuicClientConfig& config = *client_config;

    std::error_code ec;
    auto conn = std::make_shared<ConnImpl>(shared_from_this(), false, config.transport, socket.local_endpoint(ec), remote);
    conn->client_config = client_config;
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
    const ngtcp2_callbacks callbacks = make_callbacks(false);
    int rv = ngtcp2_conn_client_new(&conn->conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &callbacks, &settings,
                                    &params, nullptr, conn.get());
    if (rv != 0) return std::unexpected(Failure::of(ngtcp2_strerror(rv)));

    QM_TRY_LET(session, make_session(GNUTLS_CLIENT, config.tls->priority, config.tls->credentials, &conn->conn_ref,
                                     false, config.alpn, 0));
    conn->session = *session;
    conn->server_name = server_name;
    const std::string& name = conn->server_name;
    if ((rv = gnutls_server_name_set(conn->session, GNUTLS_NAME_DNS, name.data(), name.size())) != 0) {
        return std::unexpected(Failure::of(gnutls_strerror(rv)));
    }
    // Path validation to one of the configured roots, and the name checked against the leaf.
    gnutls_session_set_verify_cert(conn->session, name.c_str(), 0);
    ngtcp2_conn_set_tls_native_handle(conn->conn, conn->session);
    if (config.transport.keep_alive_interval.count() > 0) {
        ngtcp2_conn_set_keep_alive_timeout(
            conn->conn, static_cast<ngtcp2_duration>(config.transport.keep_alive_interval.count()) * NGTCP2_MILLISECONDS);
    }

    connections.insert(conn);
    register_cid(cid_key(scid.data, scid.datalen), conn);

    return conn;
}

Result<std::shared_ptr<EndpointImpl>> bind_endpoint(asio::any_io_executor executor, const udp::endpoint& bind) {
    auto impl = std::make_shared<EndpointImpl>(executor);
    std::error_code ec;
    impl->socket.open(bind.protocol(), ec);
    if (!ec) impl->socket.bind(bind, ec);
    if (!ec) impl->socket.non_blocking(true, ec);
    if (ec) return std::unexpected(Failure::with_cause("bind the QUIC endpoint", Failure::from_error(ec)));
    const int fd = impl->socket.native_handle();
    // Larger buffers and batching are speed only: an endpoint works without them.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    int segment_size = 0;
    socklen_t length = sizeof segment_size;
    impl->segmentation = ::getsockopt(fd, SOL_UDP, UDP_SEGMENT, &segment_size, &length) == 0;
    const int on = 1;
    ::setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof on);
    random_bytes(impl->reset_secret.data(), impl->reset_secret.size());
    return impl;
}

}  // namespace qm::net::internal
