/*
 * Converts the world client's commands, counters and statistics to their numbered or byte forms,
 * and builds the datagram that carries movement input. An input first enters the caller's ring;
 * the commands to send are then picked from that ring, and the header is filled from the replica.
 * Ring and replica belong to the caller and carry state from one datagram to the next, so the same
 * pair must be passed each time.
 */
#include "qm_net/world_client/messages.hpp"

#include "qm_core/overloaded.hpp"
#include "qm_proto/wire/bits.hpp"

namespace qm::world_client {
namespace {

void put_u64(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get_u64(const std::uint8_t* in) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return v;
}

}  // namespace

// The alternatives after Service are numbered by their place in the variant plus 20: Input, at
// index 1, is 21 and Resync, at index 9, is 29. Reordering WorldCommand needs matching care here.
std::uint32_t variant_number(const WorldCommand& command) {
    return std::visit(Overloaded{
                          [](const command::Service& s) { return static_cast<std::uint32_t>(s.request.action.value.index()); },
                          [](const command::Input&) { return 21u; },
                          [](const command::Press&) { return 22u; },
                          [](const command::Play&) { return 23u; },
                          [](const command::TownsfolkRequest&) { return 24u; },
                          [](const command::MailFrameService&) { return 25u; },
                          [](const command::AuctionSearch&) { return 26u; },
                          [](const command::SettingsSync&) { return 27u; },
                          [](const command::Leave&) { return 28u; },
                          [](const command::Resync&) { return 29u; },
                      },
                      command);
}

// The fields are filled by position and some change name: queued becomes held, dropped becomes
// held_dropped and rejected becomes undecodable. The order must follow SnapshotCounters.
SnapshotCounters counters_of(const wire::Replica& replica) {
    return SnapshotCounters{replica.applied, replica.queued, replica.dropped,
                            replica.stale,   replica.duplicate, replica.rejected};
}

LinkStats write_link_stats(const net::ConnectionStats& stats) {
    LinkStats out{};
    put_u64(out.data(), static_cast<std::uint64_t>(stats.smoothed_rtt.count()));
    put_u64(out.data() + 8, stats.packets_sent);
    put_u64(out.data() + 16, stats.packets_received);
    put_u64(out.data() + 24, stats.lost_packets);
    return out;
}

// Uses the same offsets as write_link_stats: 0, 8, 16 and 24. The signed round trip is stored as
// its unsigned bit pattern and cast back here.
LinkStatsFields read_link_stats(const LinkStats& bytes) {
    LinkStatsFields out;
    out.smoothed_rtt = std::chrono::nanoseconds(static_cast<std::int64_t>(get_u64(bytes.data())));
    out.packets_sent = get_u64(bytes.data() + 8);
    out.packets_received = get_u64(bytes.data() + 16);
    out.lost_packets = get_u64(bytes.data() + 24);
    return out;
}

void send_event(const EventSender& events, WorldClientEvent event) { (void)events.send(std::move(event)); }

std::vector<InputCommand> recent_inputs(const InputRing& ring, std::uint32_t tick) {
    std::vector<InputCommand> out;
    const auto entries = ring.view();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const wire::InputEntry& entry = entries[entries.size() - 1 - i];
        // Stops at the first gap or entry without a command. With ticks 7, 9 and 10 in the ring
        // and tick 10 asked for, it returns the commands of 10 and 9, since 8 was expected where 7
        // stands.
        if (entry.tick != tick - static_cast<std::uint32_t>(i) || !entry.command) break;
        out.push_back(*entry.command);
    }
    return out;
}

std::vector<std::uint8_t> input_datagram(InputRing& ring, wire::Replica& replica, const command::Input& input) {
    // The push must come first: recent_inputs expects the newest entry to carry this tick and
    // would otherwise return nothing.
    ring.push(input.tick, input.command);
    const std::vector<InputCommand> commands = recent_inputs(ring, input.tick);
    const wire::SequenceTicket ticket = wire::next_datagram_sequence(replica);
    wire::DatagramHeader header;
    header.sequence = ticket.sequence;
    header.report_present = ticket.report.has_value();
    header.resync = input.resync;
    // Without a report these two fields keep their defaults, and report_present tells the writer
    // so.
    if (ticket.report) {
        header.latest = ticket.report->latest;
        header.received_mask = ticket.report->received_mask;
    }
    header.events_received = replica.events_received;
    header.tick = input.tick;
    wire::BitWriter writer;
    wire::write_datagram_header(header, writer);
    // The command just appended always heads the list.
    wire::write_input_commands(commands, writer);
    return std::move(writer).take();
}

}  // namespace qm::world_client
