#include "qm_net/testing/login_server.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

namespace qm::net::testing {
namespace {

asio::awaitable<void> serve_stream(std::shared_ptr<Connection> connection, Stream stream,
                                   std::shared_ptr<LoginServerLog> log, LoginResponder responder) {
    std::string in;
    std::vector<std::uint8_t> buf(64 * 1024);
    for (;;) {
        auto n = co_await stream.read(buf);
        if (!n) co_return;
        if (*n == 0) break;
        in.append(reinterpret_cast<const char*>(buf.data()), *n);
    }
    const std::size_t announced =
        in.size() < 4 ? 0
                      : (std::size_t{static_cast<std::uint8_t>(in[0])} << 24) |
                            (std::size_t{static_cast<std::uint8_t>(in[1])} << 16) |
                            (std::size_t{static_cast<std::uint8_t>(in[2])} << 8) | static_cast<std::uint8_t>(in[3]);
    if (in.size() < 4 || announced != in.size() - 4) {
        ++log->unframed;
        co_return;
    }
    const std::string body = in.substr(4);
    log->requests.push_back(body);
    log->stream_ids.push_back(stream.id());
    const LoginReply reply = responder(body);
    const auto* data = reinterpret_cast<const std::uint8_t*>(reply.bytes.data());
    if (!(co_await stream.write(std::span(data, reply.bytes.size())))) co_return;
    if (reply.finish) {
        (void)stream.finish();
        // Keeps the stream until its data is through; the client reads it to the end.
        co_await connection->wait_closed();
        co_return;
    }
    co_await connection->wait_closed();
}

}  // namespace

std::string login_frame(std::string_view body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
    out.append(body);
    return out;
}

LoginReply framed(std::string_view body) { return LoginReply{login_frame(body), true}; }

ConnectionHandler login_handler(std::shared_ptr<LoginServerLog> log, LoginResponder responder) {
    return [log, responder](Connection connection) -> asio::awaitable<void> {
        auto executor = co_await asio::this_coro::executor;
        auto shared = std::make_shared<Connection>(std::move(connection));
        for (;;) {
            auto stream = co_await shared->accept_bidi_stream();
            if (!stream) break;
            asio::co_spawn(executor, serve_stream(shared, std::move(*stream), log, responder), asio::detached);
        }
        log->end = co_await shared->wait_closed();
    };
}

}  // namespace qm::net::testing
