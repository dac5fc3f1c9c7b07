/*
 * Turns "host:port" text into UDP endpoints and picks a matching local address to bind.
 * resolve_server splits the text first, answers an address literal at once and asks the resolver
 * only for names; failures come back as a Failure.
 */
#include "qm_net/resolve.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include <asio/ip/address.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace qm::net {
namespace {

using asio::ip::udp;

struct HostPort {
    std::string host;  // without the brackets of an IPv6 literal
    std::uint16_t port = 0;
};

Result<HostPort> split_host_port(std::string_view server) {
    // The last colon separates the port, so "[::1]:443" gives the host "[::1]" and the port text
    // "443".
    const auto colon = server.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(Failure::of("missing port"));
    std::string_view host = server.substr(0, colon);
    const std::string_view port_text = server.substr(colon + 1);
    std::uint16_t port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first character it cannot use, so the end is compared as well: "80x"
    // is refused there, and "70000" by the range error.
    if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size()) {
        return std::unexpected(Failure::of("invalid port"));
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::unexpected(Failure::of("missing host"));
    return HostPort{std::string(host), port};
}

}  // namespace

asio::awaitable<Result<std::vector<udp::endpoint>>> resolve_server(std::string_view server) {
    // The text is copied into `split` before the first suspension; `server` is not read after
    // that.
    auto split = split_host_port(server);
    if (!split) co_return std::unexpected(std::move(split.error()));
    std::error_code ec;
    const auto literal = asio::ip::make_address(split->host, ec);
    if (!ec) co_return std::vector<udp::endpoint>{udp::endpoint(literal, split->port)};

    udp::resolver resolver(co_await asio::this_coro::executor);
    // numeric_service keeps the port from being looked up as a service name. redirect_error stores
    // a failed lookup in `ec`, where it would otherwise be thrown.
    auto results = co_await resolver.async_resolve(split->host, std::to_string(split->port),
                                                   udp::resolver::numeric_service,
                                                   asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(Failure::from_error(ec));
    std::vector<udp::endpoint> out;
    for (const auto& entry : results) out.push_back(entry.endpoint());
    co_return out;
}

// The socket must be of the remote's address family; port 0 lets the system choose a free one.
udp::endpoint bind_address_for(const udp::endpoint& remote) {
    return remote.address().is_v6() ? udp::endpoint(asio::ip::address_v6::any(), 0)
                                    : udp::endpoint(asio::ip::address_v4::any(), 0);
}

}  // namespace qm::net
