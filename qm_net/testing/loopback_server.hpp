#pragma once

// An in-process QUIC server on 127.0.0.1 port 0 over the same transport as the clients, with
// switches for the faults the clients must survive. By default it echoes every stream and
// every datagram.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/failure.hpp"
#include "qm_net/quic/config.hpp"
#include "qm_net/quic/transport.hpp"

namespace qm::net::testing {

struct Faults {
    // Offers another ALPN identifier and completes the handshake without a common one.
    bool wrong_alpn = false;
    // Swallows every packet: the handshake never completes.
    bool stall_handshake = false;
    // Reads datagrams and never answers them.
    bool drop_datagrams = false;
    // Closes the connection once this many stream bytes have arrived, with the code below.
    std::optional<std::uint64_t> close_mid_stream_after;
    std::uint64_t close_code = 9;
    std::string close_reason = "closed mid-stream";
};

using ConnectionHandler = std::function<asio::awaitable<void>(Connection)>;

struct ServerOptions {
    std::filesystem::path chain_pem;
    std::filesystem::path key_pem;
    std::string alpn;
    TransportSettings transport;
    Faults faults;
    // Replaces the echo; runs once per accepted connection.
    ConnectionHandler handler;
};

// Peer-side transport settings that admit whatever the client configurations allow.
TransportSettings permissive_server_transport();

class LoopbackServer {
public:
    static Result<std::unique_ptr<LoopbackServer>> start(asio::any_io_executor executor, ServerOptions options);
    ~LoopbackServer();

    asio::ip::udp::endpoint address() const { return address_; }
    std::size_t accepted() const { return *accepted_; }
    std::uint64_t datagrams_received() const { return *datagrams_; }
    // Closes the endpoint; handlers see their connections end.
    void stop();

private:
    LoopbackServer() = default;
    struct Silent;
    ServerOptions options_;
    asio::ip::udp::endpoint address_;
    std::optional<Endpoint> endpoint_;
    std::shared_ptr<Silent> silent_;
    std::shared_ptr<std::size_t> accepted_ = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::uint64_t> datagrams_ = std::make_shared<std::uint64_t>(0);
};

// The echo behind the default handler, for handlers that add to it.
asio::awaitable<void> echo_connection(Connection connection, Faults faults, std::shared_ptr<std::uint64_t> datagrams);
// Its datagram half: every datagram back to the peer until the connection ends.
asio::awaitable<void> echo_connection_datagrams(std::shared_ptr<Connection> connection);

}  // namespace qm::net::testing
