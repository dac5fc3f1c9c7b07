#pragma once

// A loopback UDP relay between clients and one server, standing in for a NAT: clients send to
// its address, and it forwards from an outbound socket of its own. `rebind` moves the
// outbound side to a fresh port mid-session, so the server sees the same peer arrive from a
// new address; answers to the old port are still passed back.

#include <cstddef>
#include <memory>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/failure.hpp"

namespace qm::net::testing {

class UdpRelay {
public:
    static Result<std::unique_ptr<UdpRelay>> start(asio::any_io_executor executor, asio::ip::udp::endpoint server);
    ~UdpRelay();

    // Where clients send.
    asio::ip::udp::endpoint address() const;
    // The port the server currently sees packets come from.
    asio::ip::udp::endpoint outbound_address() const;
    // Later client packets leave from a new port.
    Result<void> rebind();
    std::size_t forwarded_to_server() const;
    void stop();

    struct State;

private:
    UdpRelay() = default;
    std::shared_ptr<State> state_;
};

}  // namespace qm::net::testing
