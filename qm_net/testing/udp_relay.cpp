/*
 * Passes UDP packets between a client and one server through a front socket, where the client
 * sends, and outbound sockets, which the server sees. One coroutine reads the front and sends from
 * the newest outbound socket; each outbound socket has its own coroutine that sends back to the
 * client. They share a State that they own jointly with the relay, so it outlives the relay until
 * stop has closed the sockets and they have ended. Nothing is locked, so the relay's methods must
 * not run at the same time as its executor's work.
 */
#include "qm_net/testing/udp_relay.hpp"

#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace qm::net::testing {

using asio::ip::udp;

struct UdpRelay::State : std::enable_shared_from_this<State> {
    explicit State(asio::any_io_executor ex) : executor(ex), front(ex) {}

    asio::any_io_executor executor;
    udp::endpoint server;
    udp::socket front;
    // Every outbound socket stays open and read; the last one carries new client packets.
    std::vector<std::shared_ptr<udp::socket>> outbound;
    // The latest sender on the front. There is one slot, so a second client would take over the
    // answers of the first.
    std::optional<udp::endpoint> client;
    std::size_t forwarded = 0;
    bool stopped = false;

    // Opens a socket on a port the system picks and starts its reader. On failure the list is
    // unchanged, and packets go on leaving from the previous socket. The State must already be
    // held by a shared_ptr for shared_from_this to work.
    Result<void> open_outbound() {
        auto socket = std::make_shared<udp::socket>(executor);
        std::error_code ec;
        socket->open(udp::v4(), ec);
        if (!ec) socket->bind(udp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
        if (ec) return std::unexpected(Failure::from_error(ec));
        outbound.push_back(socket);
        asio::co_spawn(executor, back_to_client(shared_from_this(), socket), asio::detached);
        return {};
    }

    static asio::awaitable<void> to_server(std::shared_ptr<State> self) {
        // Large enough for any UDP datagram, whose length field has 16 bits, so none is cut short.
        std::vector<std::uint8_t> buf(65536);
        udp::endpoint from;
        while (!self->stopped) {
            std::error_code ec;
            const std::size_t n = co_await self->front.async_receive_from(
                asio::buffer(buf), from, asio::redirect_error(asio::use_awaitable, ec));
            // Checked after the wait, because stop may have run meanwhile; closing the socket ends
            // the wait with operation_aborted.
            if (self->stopped || ec == asio::error::operation_aborted) co_return;
            if (ec) continue;
            self->client = from;
            // The list is never empty here, since start opens the first outbound socket before it
            // spawns this coroutine.
            self->outbound.back()->send_to(asio::buffer(buf.data(), n), self->server, 0, ec);
            if (!ec) ++self->forwarded;
        }
    }

    static asio::awaitable<void> back_to_client(std::shared_ptr<State> self, std::shared_ptr<udp::socket> socket) {
        std::vector<std::uint8_t> buf(65536);
        udp::endpoint from;
        while (!self->stopped) {
            std::error_code ec;
            const std::size_t n = co_await socket->async_receive_from(asio::buffer(buf), from,
                                                                      asio::redirect_error(asio::use_awaitable, ec));
            if (self->stopped || ec == asio::error::operation_aborted) co_return;
            // Before the first client packet there is no address to send to, so a server packet is
            // dropped.
            if (ec || !self->client) continue;
            self->front.send_to(asio::buffer(buf.data(), n), *self->client, 0, ec);
        }
    }
};

// A failure on the way destroys the half-built relay, whose destructor closes whatever was opened.
Result<std::unique_ptr<UdpRelay>> UdpRelay::start(asio::any_io_executor executor, udp::endpoint server) {
    std::unique_ptr<UdpRelay> relay(new UdpRelay());
    relay->state_ = std::make_shared<State>(executor);
    State& s = *relay->state_;
    s.server = server;
    std::error_code ec;
    s.front.open(udp::v4(), ec);
    if (!ec) s.front.bind(udp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    if (auto opened = s.open_outbound(); !opened) return std::unexpected(std::move(opened.error()));
    asio::co_spawn(executor, State::to_server(relay->state_), asio::detached);
    return relay;
}

UdpRelay::~UdpRelay() { stop(); }

// After stop this gives an empty endpoint rather than throwing, as the error goes into ec.
udp::endpoint UdpRelay::address() const {
    std::error_code ec;
    return state_->front.local_endpoint(ec);
}

udp::endpoint UdpRelay::outbound_address() const {
    std::error_code ec;
    return state_->outbound.back()->local_endpoint(ec);
}

// The old socket stays in the list with its reader: after one rebind there are two, and only the
// second carries client packets.
Result<void> UdpRelay::rebind() { return state_->open_outbound(); }

std::size_t UdpRelay::forwarded_to_server() const { return state_->forwarded; }

// May be called twice, by a test and then by the destructor. The flag is set before the sockets
// close, so a coroutine that wakes with any result sees it and ends.
void UdpRelay::stop() {
    if (!state_ || state_->stopped) return;
    state_->stopped = true;
    std::error_code ec;
    state_->front.close(ec);
    for (auto& socket : state_->outbound) socket->close(ec);
}

}  // namespace qm::net::testing
