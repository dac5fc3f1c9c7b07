#pragma once

// QUIC endpoints, connections and streams over UDP, for both roles.
//
// An endpoint and everything made from it belong to one executor: a single-threaded
// io_context, or a strand of a multi-threaded one. Every operation must run on it.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/failure.hpp"
#include "qm_net/quic/config.hpp"

namespace qm::net {

inline constexpr std::string_view kHandshakeTimedOut = "QUIC handshake timed out";
inline constexpr std::string_view kAlpnNotSelected = "peer did not select the application protocol";
inline constexpr std::string_view kDatagramTooLarge = "datagram too large";
inline constexpr std::string_view kDatagramsNotAccepted = "peer does not accept datagrams";
inline constexpr std::string_view kStreamEndedEarly = "stream ended early";
inline constexpr std::string_view kEndpointClosed = "endpoint closed";
inline constexpr std::string_view kNotAServer = "endpoint does not accept connections";
inline constexpr std::string_view kNotAClient = "endpoint does not start connections";

// Largest DATAGRAM payload sent: it must fit one packet beside the headers of the
// smallest packet size every path carries.
inline constexpr std::size_t kMaxDatagramPayload = 1150;

// The length of the exporter output the world's resume proof uses.
inline constexpr std::size_t kExporterLength = 32;

using Clock = std::chrono::steady_clock;

struct ConnectionStats {
    std::chrono::nanoseconds smoothed_rtt{0};
    std::chrono::nanoseconds latest_rtt{0};
    std::chrono::nanoseconds min_rtt{0};
    std::uint64_t bytes_sent = 0;  // UDP payload bytes
    std::uint64_t bytes_received = 0;
    std::uint64_t packets_sent = 0;
    std::uint64_t packets_received = 0;
    // Packets declared lost that carried stream data or datagrams.
    std::uint64_t lost_packets = 0;
    std::uint64_t congestion_window = 0;
};

enum class EndKind {
    peer_application_close,  // the peer closed with an application code
    peer_transport_close,    // the peer closed with a transport or TLS error
    local_close,             // closed here with an application code
    idle_timeout,            // nothing heard within the idle time-out
    local_error,             // a protocol or TLS failure found here
    endpoint_closed,         // the endpoint went away
};

struct ConnectionEnd {
    EndKind kind = EndKind::local_error;
    std::uint64_t code = 0;
    std::string reason;

    std::string text() const;
};

struct ConnectError {
    bool timed_out = false;
    Failure failure;
};

namespace internal {
struct EndpointImpl;
struct EndpointAccess;
struct ConnImpl;
struct StreamImpl;
}  // namespace internal

// One bidirectional stream. Dropping it abandons whichever direction is not finished.
class Stream {
public:
    Stream() = default;
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;
    ~Stream();

    std::int64_t id() const;

    // Completes once every byte is held for sending; waits while the connection's send
    // window is full (back-pressure). Data stays buffered until the peer acknowledges it.
    asio::awaitable<Result<void>> write(std::span<const std::uint8_t> data);
    // Ends the sending direction after what was written.
    Result<void> finish();
    // Up to data.size() bytes; 0 when the peer finished its direction. Consumed bytes give
    // the peer its flow-control credit back.
    asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> data);
    // Exactly data.size() bytes, or kStreamEndedEarly.
    asio::awaitable<Result<void>> read_exact(std::span<std::uint8_t> data);
    // Abandons both directions with an application code.
    void reset(std::uint64_t code);

private:
    friend class Connection;
    Stream(std::shared_ptr<internal::ConnImpl> conn, std::shared_ptr<internal::StreamImpl> stream);
    void abandon();
    std::shared_ptr<internal::ConnImpl> conn_;
    std::shared_ptr<internal::StreamImpl> stream_;
};

// An established connection. Dropping it while open closes it with code 0.
class Connection {
public:
    Connection() = default;
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

    // Waits for stream credit when the peer's limit is reached.
    asio::awaitable<Result<Stream>> open_bidi_stream();
    asio::awaitable<Result<Stream>> accept_bidi_stream();

    // Queues one unreliable datagram; refuses one larger than max_datagram_size(). When
    // the datagram send buffer is full the oldest queued datagrams give way.
    Result<void> send_datagram(std::span<const std::uint8_t> data);
    asio::awaitable<Result<std::vector<std::uint8_t>>> receive_datagram();
    // 0 when the peer accepts no datagrams.
    std::size_t max_datagram_size() const;

    // Application close: sends CONNECTION_CLOSE at once; the endpoint keeps the connection
    // for its closing period.
    void close(std::uint64_t code, std::string_view reason);
    // Completes when the connection has ended, however it ended.
    asio::awaitable<ConnectionEnd> wait_closed();
    std::optional<ConnectionEnd> end() const;
    bool is_open() const;

    // The TLS 1.3 exporter: kExporterLength bytes for a label and a context.
    Result<std::array<std::uint8_t, kExporterLength>> export_keying_material(
        std::string_view label, std::span<const std::uint8_t> context) const;

    ConnectionStats stats() const;
    std::string alpn() const;
    asio::ip::udp::endpoint remote_endpoint() const;

private:
    friend class Endpoint;
    explicit Connection(std::shared_ptr<internal::ConnImpl> impl);
    std::shared_ptr<internal::ConnImpl> impl_;
};

// One UDP socket with its connections, demultiplexed by connection ID.
class Endpoint {
public:
    static Result<Endpoint> client(asio::any_io_executor executor, const asio::ip::udp::endpoint& bind,
                                   ClientConfigRef config);
    static Result<Endpoint> server(asio::any_io_executor executor, const asio::ip::udp::endpoint& bind,
                                   ServerConfigRef config);

    Endpoint() = default;
    Endpoint(Endpoint&&) noexcept;
    Endpoint& operator=(Endpoint&&) noexcept;
    // Closes every connection at once (code 0) and the socket.
    ~Endpoint();

    asio::ip::udp::endpoint local_endpoint() const;

    // Starts a connection and waits for its handshake until `deadline`. The server's
    // certificate must chain to a configured root and carry `server_name`, which is also
    // sent as SNI; the server must select the configuration's ALPN identifier.
    asio::awaitable<std::expected<Connection, ConnectError>> connect(const asio::ip::udp::endpoint& remote,
                                                                     std::string_view server_name,
                                                                     Clock::time_point deadline);
    // The next connection whose handshake completed.
    asio::awaitable<Result<Connection>> accept();

    // Completes when no connection is left, closing periods included.
    asio::awaitable<void> wait_idle();
    // The same, giving up at `deadline`: true when no connection is left.
    asio::awaitable<bool> wait_idle(Clock::time_point deadline);
    std::size_t connection_count() const;

    void close();

private:
    friend struct internal::EndpointAccess;
    explicit Endpoint(std::shared_ptr<internal::EndpointImpl> impl);
    std::shared_ptr<internal::EndpointImpl> impl_;
};

}  // namespace qm::net
