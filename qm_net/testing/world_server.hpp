#pragma once

// A loopback world server on LoopbackServer: it reads the client's frames under the server's
// 4096-byte rule, answers each hello as the test scripts it (a server hello, a refusal, another
// frame, a close or silence), checks tickets and resume proofs, sends an empty snapshot every
// period unless silenced, answers settings, auction and market requests, sends what the test
// hands it and records everything the client sends.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/failure.hpp"
#include "qm_net/quic/transport.hpp"
#include "qm_net/testing/loopback_server.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_proto/wire/datagram.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/hello.hpp"
#include "qm_proto/wire/play_frames.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"

namespace qm::net::testing {

namespace hello_answer {
// A server hello; a resume is accepted only with a valid proof, else ResumeUnknown.
struct Accept {
    std::optional<std::uint16_t> schema;  // none: the server's own
};
struct Refuse {
    wire::WorldRefusal refusal;
};
// Any other frame in place of an answer.
struct Frame {
    std::uint16_t kind = 0;
    std::vector<std::uint8_t> payload;
};
struct Close {
    std::uint64_t code = 0;
};
// Never answers.
struct Silent {};
}  // namespace hello_answer

using HelloAnswer =
    std::variant<hello_answer::Accept, hello_answer::Refuse, hello_answer::Frame, hello_answer::Close, hello_answer::Silent>;

// How a market or auction request of a given number is answered in place of the empty answer.
namespace request_answer {
// This frame, whatever it holds.
struct Frame {
    std::uint16_t kind = 0;
    std::vector<std::uint8_t> payload;
};
// Never answered: the request stays pending until the connection ends.
struct Hold {};
}  // namespace request_answer

using RequestAnswer = std::variant<request_answer::Frame, request_answer::Hold>;

struct WorldServerOptions {
    LeafFiles leaf;
    wire::ServerHello hello;  // the template of every server hello; token and secret are made per session
    // New-session tickets accepted (payload bytes); empty: any ticket.
    std::vector<std::vector<std::uint8_t>> tickets;
    std::chrono::milliseconds snapshot_period{200};
    // Answers requests of kinds 514, 528, 529, 530 and 532 at once.
    bool answer_requests = true;
    // When set, every client datagram is handed to it as it arrives, and the datagrams it
    // returns go back at once (a peer that answers inputs with the states they lead to).
    std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)> answer_datagram;
    // Character choice: the hello names no character; every play request is answered by its
    // press with the account's list (List, Create, DeleteCheck, Delete), and Select places the
    // chosen character, whose state the snapshots carry from then on.
    std::optional<std::vector<Character>> character_choice;
    Position spawn;  // where a created character stands
    // Outside character choice: every play request is answered by its press with this error
    // and no character, as a world refuses what it cannot do.
    std::optional<std::uint32_t> play_error;
};

// A world server's default hello: schema 35, 20 ticks a second, 8 slot bits.
wire::ServerHello default_server_hello();

// A world of the default hello whose character choice lists one standing character, Ana
// (number 1), at `spawn`, where Select places her.
WorldServerOptions one_character_choice(Position spawn);

struct WorldServerLog {
    std::vector<PlayRequest> play_requests;         // every play request that reads, in order
    std::vector<wire::ClientHello> hellos;          // every hello, in order
    std::vector<bool> resume_proof_valid;           // per hello; false for new sessions
    std::vector<wire::StreamFrame> frames;          // every later frame, every connection
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::vector<ConnectionEnd> ends;                // how each connection ended
    std::size_t snapshots_sent = 0;
    std::optional<Failure> read_failure;            // the last frame the server refused
};

// A client datagram taken apart: its header and its commands, newest first.
struct ClientDatagram {
    wire::DatagramHeader header;
    std::vector<InputCommand> commands;
};
qm::Result<ClientDatagram> read_client_datagram(std::span<const std::uint8_t> datagram);

// The payload of a kind-2 frame and of a kind-3 frame.
std::vector<std::uint8_t> server_hello_payload(const wire::ServerHello& hello);
std::vector<std::uint8_t> refusal_payload(const wire::WorldRefusal& refusal);
// The client hello of a kind-1 payload, or a refusal text.
qm::Result<wire::ClientHello> read_client_hello(std::span<const std::uint8_t> payload);

class WorldServer {
public:
    static Result<std::unique_ptr<WorldServer>> start(asio::any_io_executor executor, WorldServerOptions options);
    ~WorldServer();

    asio::ip::udp::endpoint address() const;
    std::size_t accepted() const;

    // How the next hellos are answered, in order; the rest are accepted.
    void script(std::vector<HelloAnswer> answers);
    void set_snapshots(bool on);
    // The other entities' moves every later snapshot of a placed character carries.
    void set_moves(std::vector<wire::testing::MoveEntry> moves);
    void set_answer_requests(bool on);
    void set_play_error(std::optional<std::uint32_t> code);
    // The answer to the settings, market or auction request of that number, once.
    void answer_request(std::uint32_t number, RequestAnswer answer);
    // The proofs of later resumes are checked against other secrets, so they fail.
    void forget_sessions();
    // A frame, or raw stream bytes, on the current connection.
    void send(std::uint16_t kind, std::span<const std::uint8_t> payload);
    void send_bytes(std::span<const std::uint8_t> bytes);
    void send_datagram(std::span<const std::uint8_t> datagram);
    void close(std::uint64_t code, std::string_view reason);
    // Closes the endpoint: every connection ends at once.
    void stop();

    const WorldServerLog& log() const;
    // True while a joined connection is open.
    bool joined() const;

    struct State;

private:
    WorldServer() = default;
    std::shared_ptr<State> state_;
    std::unique_ptr<LoopbackServer> server_;
};

}  // namespace qm::net::testing
