/*
 * Answers length-prefixed login requests on the streams of a loopback connection. login_handler
 * accepts streams and starts serve_stream for each, which reads to the end of the client's
 * direction, checks the frame, records the body and writes what the responder returns.
 * scripted_responder is such a responder: it picks the answer by the request's op and by how often
 * that op came before. The answer builders at the end make the JSON bodies that a script hands
 * out.
 */
#include "qm_net/testing/login_server.hpp"

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

#include "qm_net/tls/tls_config.hpp"
#include "qm_proto/json/record.hpp"

namespace qm::net::testing {
namespace {

// Nothing is answered until the client has finished its sending direction, because the frame is
// checked against all the bytes of the stream.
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
    // The cast to an unsigned byte keeps a value of 0x80 or more from being sign-extended where
    // char is signed. The bytes 0, 0, 1, 2 announce 1 * 256 + 2 = 258.
    const std::size_t announced =
        in.size() < 4 ? 0
                      : (std::size_t{static_cast<std::uint8_t>(in[0])} << 24) |
                            (std::size_t{static_cast<std::uint8_t>(in[1])} << 16) |
                            (std::size_t{static_cast<std::uint8_t>(in[2])} << 8) | static_cast<std::uint8_t>(in[3]);
    // The length must match exactly: a short body, trailing bytes or a second message on the
    // stream all count as unframed, and the responder is not called.
    if (in.size() < 4 || announced != in.size() - 4) {
        ++log->unframed;
        co_return;
    }
    const std::string body = in.substr(4);
    // requests and stream_ids grow together with no suspension in between, so equal indexes belong
    // to the same request.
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
    // The reply asked for no end of stream, so the stream is held open, unfinished, until the
    // connection closes.
    co_await connection->wait_closed();
}

}  // namespace

// A body of 258 bytes gets the prefix 0, 0, 1, 2, the form that serve_stream checks on requests.
std::string login_frame(std::string_view body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
    out.append(body);
    return out;
}

LoginReply framed(std::string_view body) { return LoginReply{login_frame(body), true}; }

// The handler stays unset here; a loopback server started without one echoes instead of answering
// logins.
ServerOptions login_server_options(const LeafFiles& leaf) {
    ServerOptions options;
    options.chain_pem = leaf.chain;
    options.key_pem = leaf.key;
    options.alpn = std::string(kLoginAlpn);
    options.transport = permissive_server_transport();
    return options;
}

ConnectionHandler login_handler(std::shared_ptr<LoginServerLog> log, LoginResponder responder) {
    return [log, responder](Connection connection) -> asio::awaitable<void> {
        auto executor = co_await asio::this_coro::executor;
        auto shared = std::make_shared<Connection>(std::move(connection));
        // Streams are served side by side, so a slow one does not hold up the next. The loop ends
        // when no more streams can be accepted, and only then is the connection's end recorded.
        for (;;) {
            auto stream = co_await shared->accept_bidi_stream();
            if (!stream) break;
            asio::co_spawn(executor, serve_stream(shared, std::move(*stream), log, responder), asio::detached);
        }
        log->end = co_await shared->wait_closed();
    };
}

}  // namespace qm::net::testing

namespace qm::net::testing {
namespace {

// The text of a string value that follows `"key":"` in a compact request body.
std::string string_after(std::string_view body, std::string_view key) {
    // The marker has no space after the colon, so only compact JSON matches. In {"op":"ticket"} it
    // is found at 1, the value starts at 7 and the next quote is at 13, which gives "ticket".
    // Escapes are not decoded, and a missing key gives an empty string.
    const std::string marker = "\"" + std::string(key) + "\":\"";
    const auto at = body.find(marker);
    if (at == std::string_view::npos) return {};
    const auto start = at + marker.size();
    return std::string(body.substr(start, body.find('"', start) - start));
}

// Reads the hash as a compact JSON array of 32 decimal numbers: "[1,255," sets out[0] to 1 and
// out[1] to 255. Without the marker the result is all zeros.
std::array<std::uint8_t, 32> hash_after(std::string_view body) {
    std::array<std::uint8_t, 32> out{};
    const std::string_view marker = "\"manifest_hash\":[";
    auto at = body.find(marker);
    if (at == std::string_view::npos) return out;
    at += marker.size();
    for (std::size_t i = 0; i < out.size() && at < body.size(); ++i) {
        unsigned value = 0;
        while (at < body.size() && body[at] >= '0' && body[at] <= '9') value = value * 10 + (body[at++] - '0');
        out[i] = static_cast<std::uint8_t>(value);
        ++at;  // the comma or the closing bracket
    }
    return out;
}

}  // namespace

// Replaces the whole list of an op but does not reset its turn, which is counted from ops. After
// two "pack" requests, a new list of three is therefore read from its third answer.
void LoginScript::answer(const std::string& op, std::vector<std::string> list) {
    for (auto& [name, bodies_of_op] : answers) {
        if (name == op) {
            bodies_of_op = std::move(list);
            return;
        }
    }
    answers.emplace_back(op, std::move(list));
}

LoginResponder scripted_responder(std::shared_ptr<LoginScript> script) {
    return [script](std::string_view body) {
        const std::string op = string_after(body, "op");
        // Counted before this request is added, so the first request of an op has turn 0. With
        // answers A and B, turns 0, 1 and 2 give A, B and B.
        const std::size_t turn = static_cast<std::size_t>(std::count(script->ops.begin(), script->ops.end(), op));
        script->ops.push_back(op);
        script->bodies.emplace_back(body);
        if (op == "ticket") script->manifest_hashes.push_back(hash_after(body));
        for (const auto& [name, list] : script->answers) {
            if (name == op && !list.empty()) return framed(list[std::min(turn, list.size() - 1)]);
        }
        // Reached when the op has no entry, has an empty list or is absent from the body.
        return framed(R"({"status":"rejected","reason":"invalid_request"})");
    };
}

std::string pack_answer(const std::optional<sign_in_value::PackOffer>& offer) {
    return R"({"status":"pack","pack":)" + json::write(offer) + "}";
}

// Without a world the "world" key is left out altogether rather than written with an empty value.
std::string ticket_answer(const sign_in_value::SignedWorldTicket& ticket,
                          const std::optional<sign_in_value::WorldAddress>& world) {
    std::string out = R"({"status":"ticket","ticket":)" + json::write(ticket);
    if (world) out += R"(,"world":)" + json::write(*world);
    return out + "}";
}

std::string stale_content_answer(const sign_in_value::PackOffer& offer) {
    return R"({"status":"stale_content","pack":)" + json::write(offer) + "}";
}

// The reason is inserted as it is, so it must not contain quotes or backslashes.
std::string rejected_answer(std::string_view reason) {
    return R"({"status":"rejected","reason":")" + std::string(reason) + "\"}";
}

Result<std::unique_ptr<LoopbackServer>> start_scripted_login_server(asio::any_io_executor executor,
                                                                   const LeafFiles& leaf,
                                                                   std::shared_ptr<LoginScript> script) {
    ServerOptions options = login_server_options(leaf);
    // The LoginServerLog made here is not handed to the caller; a test sees what arrived through
    // script, which the responder shares.
    options.handler = login_handler(std::make_shared<LoginServerLog>(), scripted_responder(std::move(script)));
    return LoopbackServer::start(std::move(executor), std::move(options));
}

}  // namespace qm::net::testing
