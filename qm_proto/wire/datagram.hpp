#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "qm_core/input_command.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/replica.hpp"

namespace qm::wire {

inline constexpr std::uint8_t kClientDatagramKind = 2;
inline constexpr std::size_t kDatagramHeaderBytes = 22;
inline constexpr std::uint32_t kInputCommandBits = 60;
inline constexpr std::size_t kMaxInputCommands = 8;

// The header of a client datagram, fields in wire order; the two flags share one byte.
struct DatagramHeader {
    std::uint8_t kind = kClientDatagramKind;
    std::uint16_t sequence = 0;
    bool report_present = false;
    bool resync = false;
    std::uint16_t latest = 0;         // 0 without a report
    std::uint64_t received_mask = 0;  // 0 without a report
    std::uint32_t events_received = 0;
    std::uint32_t tick = 0;  // tick of the newest command
};

// The acknowledgement a datagram carries when the replica's window is valid.
struct SequenceReport {
    std::uint16_t latest = 0;
    std::uint64_t received_mask = 0;
};

struct SequenceTicket {
    std::uint16_t sequence = 0;
    std::optional<SequenceReport> report;
};

// Numbers the next client datagram and, while the window is valid, records its report.
SequenceTicket next_datagram_sequence(Replica& replica);

void write_datagram_header(const DatagramHeader& header, BitWriter& writer);
// One command in 60 bits; the flags go in the order jump, flag_a, flag_b, roll.
void write_input_command(const InputCommand& command, BitWriter& writer);
// 1 to 8 commands, newest first; a command equal to the one before it costs one bit.
void write_input_commands(std::span<const InputCommand> commands, BitWriter& writer);

struct InputEntry {
    std::uint32_t tick = 0;
    std::optional<InputCommand> command;
};

// The last inputs handed to the world client, oldest first.
struct InputHistory {
    static constexpr std::size_t kCapacity = 5;
    std::array<InputEntry, kCapacity> entries{};
    std::size_t size = 0;

    // Appends an input, dropping the oldest when the history is full.
    void push(std::uint32_t tick, std::optional<InputCommand> command);
    std::span<const InputEntry> view() const { return std::span(entries).first(size); }
};

}  // namespace qm::wire
