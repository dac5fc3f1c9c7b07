/*
 * Numbers client datagrams and writes their header and input commands as bits. A caller takes one
 * ticket per datagram, copies it into a DatagramHeader, then writes the header and after it the
 * command list to the same BitWriter. The Replica holds the counter and the reports kept for
 * numbers already given out.
 */
#include "qm_proto/wire/datagram.hpp"

#include "qm_core/result.hpp"

namespace qm::wire {

SequenceTicket next_datagram_sequence(Replica& replica) {
    const std::uint32_t number = replica.next_client_sequence;
    ++replica.next_client_sequence;  // wraps as a u32
    SequenceTicket ticket;
    // Only the low 16 bits travel: 65536 goes out as 0, while the report below keeps 65536.
    ticket.sequence = static_cast<std::uint16_t>(number);
    if (!replica.window_valid) return ticket;
    // Dropping the oldest before appending keeps the list from growing past kMaxReports.
    if (replica.reports.size() >= kMaxReports) replica.reports.pop_front();
    replica.reports.push_back(AckReport{number, replica.received_mask, replica.latest});
    ticket.report =
        SequenceReport{static_cast<std::uint16_t>(replica.latest), replica.received_mask};
    return ticket;
}

// Every field is written even without a report, so the size is fixed: 176 bits, 22 bytes.
void write_datagram_header(const DatagramHeader& header, BitWriter& writer) {
    writer.write_bits(header.kind, 8);
    writer.write_bits(header.sequence, 16);
    writer.write_bits((header.report_present ? 1u : 0u) | (header.resync ? 2u : 0u), 8);
    writer.write_bits(header.latest, 16);
    writer.write_bits(header.received_mask, 64);
    writer.write_bits(header.events_received, 32);
    writer.write_bits(header.tick, 32);
}

void write_input_command(const InputCommand& command, BitWriter& writer) {
    writer.write_bits(command.heading, 16);
    // The unsigned casts keep the two's complement bits at field width: a pitch of -1 goes as
    // 0xffff.
    writer.write_bits(static_cast<std::uint16_t>(command.pitch), 16);
    writer.write_bits(static_cast<std::uint8_t>(command.forward), 8);
    writer.write_bits(static_cast<std::uint8_t>(command.side), 8);
    writer.write_bits(static_cast<std::uint8_t>(command.vertical), 8);
    writer.write_bool(command.jump);
    writer.write_bool(command.flag_a);
    writer.write_bool(command.flag_b);
    writer.write_bool(command.roll);
}

void write_input_commands(std::span<const InputCommand> commands, BitWriter& writer) {
    qm::check(!commands.empty() && commands.size() <= kMaxInputCommands,
              "input command count out of range");
    // The count less one fits three bits: 8 commands go as 7.
    writer.write_bits(commands.size() - 1, 3);
    write_input_command(commands[0], writer);
    for (std::size_t i = 1; i < commands.size(); ++i) {
        const bool same = commands[i] == commands[i - 1];
        writer.write_bool(same);
        if (!same) write_input_command(commands[i], writer);
    }
}

void InputHistory::push(std::uint32_t tick, std::optional<InputCommand> command) {
    if (size == kCapacity) {
        for (std::size_t i = 1; i < kCapacity; ++i) entries[i - 1] = entries[i];
        --size;
    }
    entries[size] = InputEntry{tick, command};
    ++size;
}

}  // namespace qm::wire
