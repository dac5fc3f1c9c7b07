/*
 * Carries one sign-in request and its answer over a fresh bidirectional stream of an open
 * connection. The request is serialised, sent behind a four-byte big-endian length, and the answer
 * is read in the same framing and parsed into a LoginResponse. The whole transfer races a timer,
 * and failures come back as values. LoginConnection keeps the endpoint and the connection together
 * and closes the connection before either is replaced or released.
 */
#include "qm_net/login/login_exchange.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace qm::net {
namespace {

using namespace asio::experimental::awaitable_operators;

// Most significant byte first: 300 becomes 0, 0, 1, 44, and transfer rebuilds a length from the
// answer's four bytes the same way.
std::array<std::uint8_t, 4> length_prefix(std::size_t n) {
    const auto v = static_cast<std::uint32_t>(n);
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

// The span borrows the string's storage, so the string must stay alive and unchanged until the
// write is over.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Opens the stream, sends the request and reads the whole answer body. Runs under the
// exchange deadline: a lost race drops the stream, which abandons it.
asio::awaitable<Result<std::vector<std::uint8_t>>> transfer(Connection& connection, const std::string& body) {
    auto stream = co_await connection.open_bidi_stream();
    if (!stream) co_return std::unexpected(std::move(stream.error()));
    if (body.size() > kMaxLoginMessage) co_return std::unexpected(Failure::of(kLoginMessageExceedsLimit));

    const auto prefix = length_prefix(body.size());
    if (auto w = co_await stream->write(prefix); !w) co_return std::unexpected(std::move(w.error()));
    if (auto w = co_await stream->write(bytes_of(body)); !w) co_return std::unexpected(std::move(w.error()));
    if (auto f = stream->finish(); !f) co_return std::unexpected(std::move(f.error()));

    std::array<std::uint8_t, 4> head{};
    if (auto r = co_await stream->read_exact(head); !r) co_return std::unexpected(std::move(r.error()));
    const std::uint32_t length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                 (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
    // Checked before the vector is made, because four bytes can announce almost 4 GiB and the
    // allocation would follow the peer's number.
    if (length > kMaxLoginMessage) co_return std::unexpected(Failure::of(kLoginMessageExceedsLimit));

    std::vector<std::uint8_t> answer(length);
    if (auto r = co_await stream->read_exact(answer); !r) co_return std::unexpected(std::move(r.error()));

    std::array<std::uint8_t, 1> extra{};
    // Asks for one byte past the announced length. A count of 0 is taken as the end of the stream;
    // a peer that neither sends more nor ends it keeps this read waiting until the deadline.
    auto more = co_await stream->read(extra);
    if (!more) co_return std::unexpected(std::move(more.error()));
    if (*more != 0) co_return std::unexpected(Failure::of(kTrailingLoginMessageBytes));
    co_return answer;
}

}  // namespace

LoginConnection::LoginConnection(Endpoint endpoint_in, Connection connection_in)
    : endpoint(std::move(endpoint_in)), connection(std::move(connection_in)) {}

LoginConnection& LoginConnection::operator=(LoginConnection&& other) noexcept {
    if (this != &other) {
        // The old connection is closed and replaced while its own endpoint is still in place;
        // assigning the endpoint first would release it under a live connection.
        connection.close(kFinishedCode, kFinishedReason);
        connection = std::move(other.connection);
        endpoint = std::move(other.endpoint);
    }
    return *this;
}

LoginConnection::~LoginConnection() {
    // The close goes out before the endpoint (and its socket) is released below.
    connection.close(kFinishedCode, kFinishedReason);
}

asio::awaitable<Result<LoginResponse>> login_exchange(LoginConnection& connection, const LoginRequest& request) {
    co_return co_await internal::login_exchange(connection, request, kExchangeDeadline);
}

namespace internal {

asio::awaitable<Result<LoginResponse>> login_exchange(LoginConnection& connection, const LoginRequest& request,
                                                      std::chrono::milliseconds deadline) {
    std::string body;
    body.reserve(128);
    sign_in_value::write_envelope(request, body);

    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    // Errors of transfer are values, not exceptions, so a failed transfer also wins at index 0 and
    // is reported at once instead of after the deadline. The body lives in this frame, which
    // outlasts the race.
    auto raced = co_await (transfer(connection.connection, body) || timer.async_wait(asio::use_awaitable));
    if (raced.index() == 1) co_return std::unexpected(Failure::of(kLoginRequestTimedOut));
    auto answer = std::move(std::get<0>(raced));
    if (!answer) co_return std::unexpected(std::move(answer.error()));

    // A view into the answer's bytes, without a copy; answer must stay in place while the parser
    // reads it.
    const std::string_view text(reinterpret_cast<const char*>(answer->data()), answer->size());
    auto response = LoginResponse::deserialize(text);
    if (!response) co_return std::unexpected(login_client::invalid_response_error(response.error()));
    co_return std::move(*response);
}

}  // namespace internal
}  // namespace qm::net

namespace qm::login_client {

// The reader's text is dropped, so callers see the same failure whichever part of the answer could
// not be parsed.
net::Failure invalid_response_error(std::string_view /*reader_error*/) {
    return net::Failure::of(sign_in_value::kInvalidLoginResponse);
}

}  // namespace qm::login_client
