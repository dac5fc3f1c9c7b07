#pragma once

// Immutable QUIC configurations for both roles. The TLS parts are opaque here so that only
// the transport's own sources see GnuTLS.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_net/failure.hpp"
#include "qm_net/tls/pem.hpp"

namespace qm::net {

// TLS 1.3 only, the library's default cryptography otherwise.
inline constexpr std::string_view kTlsPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";

// The transport settings a configuration sets; every other one keeps the QUIC library's
// default.
struct TransportSettings {
    std::chrono::milliseconds max_idle_timeout{30'000};
    std::chrono::milliseconds keep_alive_interval{0};  // 0: no keep-alive
    std::uint64_t max_remote_bidi_streams = 100;
    std::uint64_t max_remote_uni_streams = 0;
    std::uint64_t stream_receive_window = 1 << 20;
    std::uint64_t connection_receive_window = 8 << 20;
    std::optional<std::uint64_t> connection_send_window;  // none: the library default
    std::optional<std::size_t> datagram_receive_buffer;   // none: datagrams are not accepted
    std::optional<std::size_t> datagram_send_buffer;      // none: the library default
};

// Outgoing bytes held for sending when a configuration leaves the send windows open.
inline constexpr std::uint64_t kDefaultConnectionSendWindow = 8 << 20;
inline constexpr std::size_t kDefaultDatagramSendBuffer = 1 << 20;

namespace internal {
struct ClientTls;
struct ServerTls;
}  // namespace internal

struct QuicClientConfig {
    std::shared_ptr<const internal::ClientTls> tls;
    std::string alpn;
    TransportSettings transport;
};

struct QuicServerConfig {
    std::shared_ptr<const internal::ServerTls> tls;
    std::string alpn;
    // When set the TLS layer aborts a handshake that offers no matching identifier; a test
    // peer clears it to act as a server of another protocol.
    bool alpn_required = true;
    TransportSettings transport;
};

using ClientConfigRef = std::shared_ptr<const QuicClientConfig>;
using ServerConfigRef = std::shared_ptr<const QuicServerConfig>;

// A client configuration that trusts exactly the given DER roots (no system store) and
// offers one ALPN identifier. Refuses nothing about the roots themselves beyond what the
// TLS library refuses.
Result<ClientConfigRef> make_client_config(const std::vector<Certificate>& roots,
                                           std::string_view alpn, const TransportSettings& transport);

// A server configuration from a PEM certificate chain and its PEM private key.
Result<ServerConfigRef> make_server_config(const std::filesystem::path& chain_pem,
                                           const std::filesystem::path& key_pem, std::string_view alpn,
                                           bool alpn_required, const TransportSettings& transport);

}  // namespace qm::net
