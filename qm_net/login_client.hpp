#pragma once

// The one way the program talks to the login server: a QUIC connection that trusts only the
// two pinned roots, and length-prefixed JSON exchanges on it.

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/client_config.hpp"
#include "qm_net/failure.hpp"
#include "qm_net/login/login_exchange.hpp"

namespace qm::login_client {

using net::ClientConfig;
using net::LoginConnection;
using net::LoginRequest;
using net::LoginResponse;

inline constexpr std::string_view kConfigureServer = "configure the login server host and port";
inline constexpr std::string_view kConfigureServerName = "configure the login certificate hostname";
inline constexpr std::string_view kOneRootPerPinFile = "each pin file must contain exactly one root certificate";
inline constexpr std::string_view kResolveServer = "resolve configured login server";
inline constexpr std::string_view kNoAddresses = "login server resolved to no addresses";
inline constexpr std::string_view kHandshakeTimedOut = "login TLS handshake timed out";
inline constexpr std::string_view kConnectFailed = "connect to the pinned login endpoint";
inline constexpr std::string_view kConnectTimedOut = "sign-in connection timed out";

inline constexpr std::size_t kMaxServerLength = 512;
inline constexpr std::size_t kMaxServerNameLength = 253;
inline constexpr std::size_t kMaxAddressesTried = 8;
inline constexpr std::chrono::milliseconds kConnectDeadline{15'000};
inline constexpr std::chrono::milliseconds kHandshakeDeadline{5'000};

// Checks the configuration, reads the pinned roots afresh and connects to the first of the
// server's addresses that completes a handshake.
asio::awaitable<net::Result<LoginConnection>> connect(const ClientConfig& config);

// Connects, runs one exchange and returns its answer once the connection's close has run
// its course.
asio::awaitable<net::Result<LoginResponse>> sign_in_session(const ClientConfig& config, const LoginRequest& request);

namespace internal {

struct Deadlines {
    std::chrono::milliseconds connect = kConnectDeadline;
    std::chrono::milliseconds handshake = kHandshakeDeadline;
    std::chrono::milliseconds exchange = net::kExchangeDeadline;
};

// Resolves the "server" text into addresses in the resolver's order.
using Resolver = std::function<asio::awaitable<net::Result<std::vector<asio::ip::udp::endpoint>>>(std::string_view)>;

// The system resolver; a literal socket address is used as it stands.
asio::awaitable<net::Result<std::vector<asio::ip::udp::endpoint>>> system_resolve(std::string_view server);

// connect and sign_in_session with other deadlines or another resolver, for tests.
asio::awaitable<net::Result<LoginConnection>> connect(const ClientConfig& config, const Deadlines& deadlines,
                                                      const Resolver& resolve);
asio::awaitable<net::Result<LoginResponse>> sign_in_session(const ClientConfig& config, const LoginRequest& request,
                                                            const Deadlines& deadlines, const Resolver& resolve);

}  // namespace internal
}  // namespace qm::login_client
