#pragma once

// The two pinned-root QUIC client configurations: login and world.

#include <string_view>

#include "qm_net/failure.hpp"
#include "qm_net/tls/pem.hpp"
#include "qm_net/quic/config.hpp"

namespace qm::net {

inline constexpr std::string_view kRootsMustDiffer = "active and backup roots must differ";

inline constexpr std::string_view kLoginAlpn = "quillmoor-login/3";
inline constexpr std::string_view kWorldAlpn = "quillmoor-world/1";

// The largest login message (1,048,576 bytes) with its 4-byte length; eight such streams.
inline const TransportSettings kLoginTransport{
    .max_idle_timeout = std::chrono::seconds(10),
    .keep_alive_interval = std::chrono::seconds(3),
    .max_remote_bidi_streams = 8,
    .max_remote_uni_streams = 0,
    .stream_receive_window = 0x100004,
    .connection_receive_window = 0x800020,
    .connection_send_window = std::nullopt,
    .datagram_receive_buffer = std::nullopt,
    .datagram_send_buffer = std::nullopt,
};

// The largest world frame payload (16,777,216 bytes) with its 6-byte header; two such streams.
inline const TransportSettings kWorldTransport{
    .max_idle_timeout = std::chrono::seconds(15),
    .keep_alive_interval = std::chrono::milliseconds(1500),
    .max_remote_bidi_streams = 0,
    .max_remote_uni_streams = 0,
    .stream_receive_window = 0x1000006,
    .connection_receive_window = 0x200000C,
    .connection_send_window = 0x2000000,
    .datagram_receive_buffer = 262'144,
    .datagram_send_buffer = 8'800,
};

// Both take the active root, then the backup root; ownership passes to the configuration.
Result<ClientConfigRef> login_tls_config(Certificate active, Certificate backup);
Result<ClientConfigRef> world_tls_config(Certificate active, Certificate backup);

}  // namespace qm::net
