#pragma once

// What the world client takes its orders as (WorldCommand) and reports with
// (WorldClientEvent), and the reason its last report carries (WorldEndReason).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_core/content_stamp.hpp"
#include "qm_core/input_command.hpp"
#include "qm_net/quic/transport.hpp"
#include "qm_proto/play/play_request.hpp"
#include "qm_proto/services/market_reply.hpp"
#include "qm_proto/services/market_request.hpp"
#include "qm_proto/settings/settings_sync.hpp"
#include "qm_proto/wire/chat_frames.hpp"
#include "qm_proto/wire/datagram.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/hello.hpp"
#include "qm_proto/wire/play_frames.hpp"
#include "qm_proto/wire/replica.hpp"

namespace qm::world_client {

namespace command {

// Variants 0 to 20: the service request whose action has the same number; its frame kind
// follows from the action.
struct Service {
    MarketRequest request;
    channel::OneshotSender<MarketReply> reply;
};
// Variant 21: one tick of movement input.
struct Input {
    std::uint32_t tick = 0;
    InputCommand command;
    bool resync = false;  // the session is resynchronising its prediction
};
// Variant 22.
struct Press {
    wire::ActionPress press;
};
// Variant 23: a play request and the number the session gave it.
struct Play {
    PlayRequest request;
    std::uint32_t number = 0;
};
// Variant 24.
struct TownsfolkRequest {
    wire::TownsfolkRequestEntry entry;
};
// Variant 25: a service request that always travels as a mail and shrine frame.
struct MailFrameService {
    MarketRequest request;
    channel::OneshotSender<MarketReply> reply;
};
// Variant 26.
struct AuctionSearch {
    AuctionQuery query;
    channel::OneshotSender<AuctionPage> reply;
};
// Variant 27.
struct SettingsSync {
    settings_sync::SyncRequest request;
    channel::OneshotSender<settings_sync::Reply> reply;
};
// Variant 28: close with code 0 "finished" and end with Left.
struct Leave {};
// Variant 29: the client fell behind what the world sent; close with code 0 "resync" and
// start a new session, whose full state replaces what was lost.
struct Resync {};

}  // namespace command

using WorldCommand =
    std::variant<command::Service, command::Input, command::Press, command::Play, command::TownsfolkRequest,
                 command::MailFrameService, command::AuctionSearch, command::SettingsSync, command::Leave,
                 command::Resync>;

// The command's number in the world protocol's command list (0 to 29).
std::uint32_t variant_number(const WorldCommand& command);

namespace end_reason {
struct Left {};
struct Banned {};
struct Elsewhere {};
struct SessionEnded {};
struct Protocol {};
struct Replaced {};
struct NotReading {};
struct TicketStaleContent {};
struct TicketSessionEnded {};
struct Refused {
    wire::WorldRefusal refusal;
};
struct Failed {
    std::string text;
};
}  // namespace end_reason

// The variant index is the reason's code.
using WorldEndReason =
    std::variant<end_reason::Left, end_reason::Banned, end_reason::Elsewhere, end_reason::SessionEnded,
                 end_reason::Protocol, end_reason::Replaced, end_reason::NotReading,
                 end_reason::TicketStaleContent, end_reason::TicketSessionEnded, end_reason::Refused,
                 end_reason::Failed>;

inline std::uint32_t code(const WorldEndReason& reason) { return static_cast<std::uint32_t>(reason.index()); }

struct SnapshotCounters {
    std::uint64_t applied = 0;
    std::uint64_t held = 0;
    std::uint64_t held_dropped = 0;
    std::uint64_t stale = 0;
    std::uint64_t duplicate = 0;
    std::uint64_t undecodable = 0;
    friend bool operator==(const SnapshotCounters&, const SnapshotCounters&) = default;
};

SnapshotCounters counters_of(const wire::Replica& replica);

// 32 bytes of transport statistics, four u64 little-endian: smoothed round trip in
// nanoseconds, packets sent, packets received, packets lost.
using LinkStats = std::array<std::uint8_t, 32>;

struct LinkStatsFields {
    std::chrono::nanoseconds smoothed_rtt{0};
    std::uint64_t packets_sent = 0;
    std::uint64_t packets_received = 0;
    std::uint64_t lost_packets = 0;
};

LinkStats write_link_stats(const net::ConnectionStats& stats);
LinkStatsFields read_link_stats(const LinkStats& bytes);

namespace event {
// At the start of every session loop.
struct Connected {
    wire::ServerHello hello;
    ContentStamp stamp;  // of the last ticket
    bool resumed = false;
};
struct World {
    wire::ServerEvent event;
};
struct Play {
    wire::PlayEvent event;
};
struct Townsfolk {
    wire::TownsfolkEvent event;
};
struct Chat {
    wire::ChatEvent event;
    std::uint32_t request = 0;  // the play request it answers, 0 for none
};
struct NewMail {
    std::uint64_t value = 0;
};
struct ServicePanel {
    qm::ServicePanel panel;
};
struct ReplicaSample {
    wire::SnapshotUpdate sample;
    std::chrono::steady_clock::time_point received;
    std::size_t length = 0;  // datagram bytes; 0 for a sample released from the replica's queue
};
struct Reconnecting {
    bool restarting = false;  // the server closed with code 1
};
struct Queued {
    std::uint32_t place = 0;
};
struct LinkStats {
    world_client::LinkStats stats;
};
// Exactly once, the client's last event.
struct Ended {
    WorldEndReason reason;
    SnapshotCounters counters;
};
// A play request (by its number) or a townsfolk request (by its press) that was never sent,
// its writer having refused it or its frame being too small for it: no world answers it, so
// this answers it at once.
struct NotSent {
    std::uint32_t request = 0;
    bool townsfolk = false;
    std::string reason;
};
}  // namespace event

using WorldClientEvent =
    std::variant<event::Connected, event::World, event::Play, event::Townsfolk, event::Chat, event::NewMail,
                 event::ServicePanel, event::ReplicaSample, event::Reconnecting, event::Queued, event::LinkStats,
                 event::Ended, event::NotSent>;

using EventSender = channel::Sender<WorldClientEvent>;
using CommandReceiver = channel::Receiver<WorldCommand>;

// A send to a channel without receiver drops the event.
void send_event(const EventSender& events, WorldClientEvent event);

// The last inputs, oldest first; it lasts for the client's whole run.
using InputRing = wire::InputHistory;

// The commands of the newest run of consecutive ticks ending at `tick`, newest first.
std::vector<InputCommand> recent_inputs(const InputRing& ring, std::uint32_t tick);

// Appends an input to the ring and writes the client datagram that carries it.
std::vector<std::uint8_t> input_datagram(InputRing& ring, wire::Replica& replica, const command::Input& input);

}  // namespace qm::world_client
