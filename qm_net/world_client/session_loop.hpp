#pragma once

// The inside of the world client: what it keeps between connections and the session loop
// that runs on each of them. Only the client's own sources use it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "qm_net/quic/transport.hpp"
#include "qm_net/world/frame_reader.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_net/world_client/world_client.hpp"

namespace qm::world_client {

inline constexpr std::size_t kMaxPendingRequests = 64;
inline constexpr std::string_view kConnectionLost = "connection lost";
inline constexpr std::uint64_t kLeaveCode = 0;
inline constexpr std::string_view kLeaveReason = "finished";
inline constexpr std::uint64_t kSilentCode = 5;
inline constexpr std::string_view kSilentReason = "silent";
inline constexpr std::uint64_t kRestartCode = 1;
inline constexpr std::string_view kResyncReason = "resync";
// Resyncs allowed within the window; one more ends the world.
inline constexpr std::size_t kMostResyncs = 3;
inline constexpr std::chrono::minutes kResyncWindow{5};
inline constexpr std::string_view kResyncFlood = "the world sent more than the client could keep up with";

inline constexpr std::string_view kInvalidPlayEventPrefix = "the world sent an invalid play event: ";
inline constexpr std::string_view kInvalidChatLinePrefix = "the world sent an invalid chat line: ";
inline constexpr std::string_view kInvalidSettingsResponse = "invalid settings response";
inline constexpr std::string_view kInvalidAuctionPage = "invalid auction page";
inline constexpr std::string_view kInvalidMarketResponse = "invalid market response";
inline constexpr std::string_view kInvalidMarketService = "invalid market service";
inline constexpr std::string_view kInvalidTownsfolkEvent = "the world sent an invalid townsfolk event";
inline constexpr std::string_view kUnreadableEventPrefix = "the world sent an unreadable event: kind ";
inline constexpr std::string_view kSlotOutOfRange = "the world named a slot out of range";

// What a session keeps across reconnects and resumes.
struct WorldSession {
    wire::ServerHello hello;
    wire::Replica replica;                      // with the decoded-event count and the six counters
    std::vector<wire::ActionPress> presses;     // every press of the session, in order
    std::vector<command::Play> plays;           // sent and not yet answered, in order
};

namespace internal {

// One connection: its endpoint, the connection, the world stream and its frame reader, which
// reads from the stream beside it; never moved once made.
struct Link {
    net::Endpoint endpoint;
    net::Connection connection;
    net::Stream stream;
    world::FrameReader reader;
};

struct ClientState {
    EventSender events;
    net::ClientConfig config;
    HelloValues hello;
    TicketSource tickets;
    CommandReceiver commands;
    Options options;

    std::deque<WorldCommand> backlog;  // taken while no loop ran
    bool commands_closed = false;
    std::optional<WorldSession> session;
    InputRing inputs;
    ContentStamp last_stamp;
    std::unique_ptr<Link> link;
    std::deque<std::chrono::steady_clock::time_point> resyncs;  // within the window, oldest first
    std::mt19937 random{std::random_device{}()};
};

// Completes, meaning stop, when the backlog holds a Leave, a Leave arrives (and is dropped),
// or the command channel is closed; until then it moves commands into the backlog.
asio::awaitable<void> drain(ClientState& state);

// Runs one connection's session; none means reconnect and resume.
asio::awaitable<std::optional<WorldEndReason>> session_loop(ClientState& state, Link& link, bool resumed);

}  // namespace internal
}  // namespace qm::world_client
