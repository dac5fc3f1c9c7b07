#pragma once

// Resolving a server's "host:port" text the way both clients do: a literal socket address
// stands as it is, a name goes to the system resolver, whose order is kept.

#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/failure.hpp"

namespace qm::net {

asio::awaitable<Result<std::vector<asio::ip::udp::endpoint>>> resolve_server(std::string_view server);

// "0.0.0.0:0" for an IPv4 server, "[::]:0" for an IPv6 one.
asio::ip::udp::endpoint bind_address_for(const asio::ip::udp::endpoint& remote);

}  // namespace qm::net
