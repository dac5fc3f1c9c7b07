#pragma once

// One login exchange: a length-prefixed JSON request and answer on a new bidirectional
// stream of an open login connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <asio/awaitable.hpp>

#include "qm_net/failure.hpp"
#include "qm_net/quic/transport.hpp"
#include "qm_proto/login/login_request.hpp"
#include "qm_proto/login/login_response.hpp"

namespace qm::net {

using sign_in_value::LoginRequest;
using sign_in_value::LoginResponse;

inline constexpr std::string_view kLoginRequestTimedOut = "login request timed out";
inline constexpr std::string_view kLoginMessageExceedsLimit = "login message exceeds limit";
inline constexpr std::string_view kTrailingLoginMessageBytes = "trailing login message bytes";

// Largest body either way; a body of exactly this size is allowed.
inline constexpr std::size_t kMaxLoginMessage = 0x100000;
inline constexpr std::chrono::milliseconds kExchangeDeadline{5000};

inline constexpr std::uint64_t kFinishedCode = 0;
inline constexpr std::string_view kFinishedReason = "finished";

// An established login connection and the endpoint it runs on. Discarding it closes the
// connection with code 0 and "finished" without waiting, then releases the endpoint.
struct LoginConnection {
    Endpoint endpoint;
    Connection connection;

    LoginConnection(Endpoint endpoint, Connection connection);
    LoginConnection(LoginConnection&&) noexcept = default;
    LoginConnection& operator=(LoginConnection&& other) noexcept;
    ~LoginConnection();
};

// One exchange on a new stream. A failed exchange leaves the connection as it was.
asio::awaitable<Result<LoginResponse>> login_exchange(LoginConnection& connection, const LoginRequest& request);

namespace internal {
// The same with another deadline, for tests.
asio::awaitable<Result<LoginResponse>> login_exchange(LoginConnection& connection, const LoginRequest& request,
                                                      std::chrono::milliseconds deadline);
}  // namespace internal

}  // namespace qm::net

namespace qm::login_client {

// The one failure for an answer that does not read; the reader's own error, which may
// quote the body, is dropped.
net::Failure invalid_response_error(std::string_view reader_error);

}  // namespace qm::login_client
