#pragma once

// The login side of the loopback server: every stream carries one length-prefixed request,
// answered with whatever the test's responder writes back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_net/quic/transport.hpp"
#include "qm_net/testing/loopback_server.hpp"

namespace qm::net::testing {

// The raw bytes written back on the request's stream, then the end of the server's
// direction unless told otherwise.
struct LoginReply {
    std::string bytes;
    bool finish = true;
};

// A 4-byte big-endian length and the body.
std::string login_frame(std::string_view body);
// A well-framed answer.
LoginReply framed(std::string_view body);

struct LoginServerLog {
    std::vector<std::string> requests;  // well-framed request bodies, in order of arrival
    std::vector<std::int64_t> stream_ids;
    std::size_t unframed = 0;                // streams whose bytes were not one framed message
    std::optional<ConnectionEnd> end;        // how the last connection ended
};

using LoginResponder = std::function<LoginReply(std::string_view request_body)>;

ConnectionHandler login_handler(std::shared_ptr<LoginServerLog> log, LoginResponder responder);

}  // namespace qm::net::testing
