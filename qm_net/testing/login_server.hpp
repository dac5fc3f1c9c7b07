#pragma once

// The login side of the loopback server: every stream carries one length-prefixed request,
// answered with whatever the test's responder writes back.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_net/quic/transport.hpp"
#include "qm_net/testing/loopback_server.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_proto/login/login_records.hpp"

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

// A loopback login server's options: `leaf`'s chain and key, the login protocol and the
// permissive test transport. The caller sets the handler (and any faults).
ServerOptions login_server_options(const LeafFiles& leaf);

}  // namespace qm::net::testing

namespace qm::net::testing {

// A login peer scripted per op: the answers of each op ("pack", "ticket", ...) are given in
// turn, the last one again for every later request. It records the ops that arrived and the
// "manifest_hash" of every "ticket" request.
struct LoginScript {
    std::vector<std::pair<std::string, std::vector<std::string>>> answers;  // op, answer bodies
    std::vector<std::string> ops;
    std::vector<std::array<std::uint8_t, 32>> manifest_hashes;
    std::vector<std::string> bodies;

    void answer(const std::string& op, std::vector<std::string> bodies);
};

LoginResponder scripted_responder(std::shared_ptr<LoginScript> script);

// A loopback login server on `executor` with `leaf`'s certificate, answering as `script` says.
Result<std::unique_ptr<LoopbackServer>> start_scripted_login_server(asio::any_io_executor executor,
                                                                   const LeafFiles& leaf,
                                                                   std::shared_ptr<LoginScript> script);

// Answer bodies of the kinds the pack sync reads.
std::string pack_answer(const std::optional<sign_in_value::PackOffer>& offer);
std::string ticket_answer(const sign_in_value::SignedWorldTicket& ticket,
                          const std::optional<sign_in_value::WorldAddress>& world);
std::string stale_content_answer(const sign_in_value::PackOffer& offer);
std::string rejected_answer(std::string_view reason);

}  // namespace qm::net::testing
