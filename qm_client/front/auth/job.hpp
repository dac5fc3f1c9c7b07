#pragma once

// What the front and its sign-in worker say to each other: login jobs one way, their answers
// the other, each on an unbounded channel.

#include <cstdint>
#include <optional>
#include <variant>

#include "qm_proto/login/login_request.hpp"
#include "qm_proto/login/login_response.hpp"

namespace qm::auth {

using sign_in_value::LoginRequest;
using sign_in_value::LoginResponse;

struct AuthJob {
    // Send the request and answer with its number.
    struct Exchange {
        LoginRequest request;
        std::uint64_t number = 0;
        // Bit 0 set: close any open connection and connect anew first. Clear: use the open
        // connection, or fail at once when there is none.
        std::uint8_t fresh = 0;
    };
    // Close the open connection, if any; no answer.
    struct Cancel {};

    std::variant<Exchange, Cancel> value;
};

struct AuthReply {
    std::optional<LoginResponse> response;  // the server's answer as read; none: the job failed
    std::uint64_t number = 0;               // the job's
};

}  // namespace qm::auth
