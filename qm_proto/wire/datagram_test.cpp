// test-labels: wire
#include "qm_proto/wire/datagram.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qm_proto/wire/replica.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives every command the same non-default fields, with negative values in pitch and side so that
// a lost sign shows up on reading. Commands made with different headings compare unequal.
InputCommand command(std::uint16_t heading) {
    InputCommand c;
    c.heading = heading;
    c.pitch = -1234;
    c.forward = 127;
    c.side = -127;
    c.vertical = 3;
    c.jump = true;
    return c;
}

// The client datagram the world client builds for one input.
Bytes client_datagram(Replica& replica, std::uint32_t tick, std::span<const InputCommand> commands,
                      bool resync) {
    // Taken once per datagram: each call uses up a number and, with a valid window, stores another
    // report.
    const SequenceTicket ticket = next_datagram_sequence(replica);
    DatagramHeader header;
    header.sequence = ticket.sequence;
    header.report_present = ticket.report.has_value();
    header.resync = resync;
    // Without a report, latest and received_mask keep their zero defaults and are still written.
    if (ticket.report) {
        header.latest = ticket.report->latest;
        header.received_mask = ticket.report->received_mask;
    }
    header.events_received = replica.events_received;
    header.tick = tick;
    BitWriter writer;
    write_datagram_header(header, writer);
    write_input_commands(commands, writer);
    return std::move(writer).take();
}

// Mirrors write_input_command field by field, so both must change together. The signed reads
// restore values such as side -127 from the byte 0x81. Results are dereferenced unchecked, so the
// reader must still hold 60 bits.
InputCommand read_command(BitReader& r) {
    InputCommand c;
    c.heading = static_cast<std::uint16_t>(*r.read_bits(16));
    c.pitch = static_cast<std::int16_t>(*r.read_signed(16));
    c.forward = static_cast<std::int8_t>(*r.read_signed(8));
    c.side = static_cast<std::int8_t>(*r.read_signed(8));
    c.vertical = static_cast<std::int8_t>(*r.read_signed(8));
    c.jump = *r.read_bit();
    c.flag_a = *r.read_bit();
    c.flag_b = *r.read_bit();
    c.roll = *r.read_bit();
    return c;
}

// Applies a snapshot without entities so that the replica has a received sequence to report. A
// failed ASSERT_TRUE here returns from this helper only; the calling test goes on.
void make_window_valid(Replica& replica, std::uint16_t sequence) {
    SnapshotHeader header;
    header.sequence = sequence;
    const Bytes snapshot =
        testing::snapshot_datagram(header, own_state::None{}, {}, replica.slot_bits);
    ASSERT_TRUE(replica::apply_snapshot(replica, snapshot, false).has_value());
}

TEST(ClientDatagram, HeaderBeforeAnySnapshotCarriesNoReport) {
    for (bool resync : {false, true}) {
        SCOPED_TRACE(resync);
        Replica replica = Replica::create(8);
        // Four different bytes in each 32-bit field make the byte order visible: 0x01020304 must
        // appear as 4, 3, 2, 1.
        replica.events_received = 0x01020304;
        const InputCommand one[] = {command(7)};
        const Bytes bytes = client_datagram(replica, 0xa0b0c0d0, one, resync);
        // The header takes 22 bytes; the 3-bit count and one 60-bit command make 63 bits, which
        // round up to 8 bytes.
        ASSERT_EQ(bytes.size(), 30u);
        const Bytes header(bytes.begin(), bytes.begin() + 22);
        const Bytes expected = {2,    0,   0,    std::uint8_t(resync ? 2 : 0),
                                0,    0,   0,    0,
                                0,    0,   0,    0,
                                0,    0,   4,    3,
                                2,    1,   0xd0, 0xc0,
                                0xb0, 0xa0};
        EXPECT_EQ(header, expected);
        // The number advances although no report is stored, because next_datagram_sequence returns
        // early while the window is invalid.
        EXPECT_TRUE(replica.reports.empty());
        EXPECT_EQ(replica.next_client_sequence, 1u);
    }
}

TEST(ClientDatagram, HeaderCarriesTheReplicaWindow) {
    Replica replica = Replica::create(8);
    make_window_valid(replica, 0x1234);
    // An older sequence arriving second leaves latest at 0x1234 and only marks the mask. Bit 0
    // stands for 0x1233 and bit 1 for 0x1232, hence the expected 0b10.
    make_window_valid(replica, 0x1232);
    const InputCommand one[] = {command(7)};
    const Bytes bytes = client_datagram(replica, 9, one, false);
    BitReader r(bytes);
    EXPECT_EQ(*r.read_bits(8), 2u);
    EXPECT_EQ(*r.read_bits(16), 0u);
    EXPECT_EQ(*r.read_bits(8), 1u);
    EXPECT_EQ(*r.read_bits(16), 0x1234u);
    EXPECT_EQ(*r.read_bits(64), 0b10u);
    ASSERT_EQ(replica.reports.size(), 1u);
    EXPECT_EQ(replica.reports.back(), (AckReport{0, 0b10, 0x1234}));
}

TEST(ClientDatagram, CommandListSizes) {
    // The two commands differ in roll alone, so the equal-to-previous test has to compare that
    // flag as well.
    const InputCommand a = command(100);
    InputCommand b = a;
    b.roll = true;
    struct Case {
        const char* name;
        std::vector<InputCommand> commands;
        std::size_t bytes;
        std::vector<bool> marks;  // the same-as-previous bits after the first command
    };
    // Sizes after the 22 header bytes: five identical commands take 3 + 60 + 4 = 67 bits, or 9
    // bytes. One differing command adds 60 more, 127 bits or 16 bytes. The alternating list takes
    // 3 + 60 + 2 * 61 = 185 bits, or 24 bytes, since each command is compared with its direct
    // neighbour and not with the first.
    const Case cases[] = {
        {"one command: 22 + 63 bits", {a}, 30, {}},
        {"five identical: 22 + 67 bits", {a, a, a, a, a}, 31, {true, true, true, true}},
        {"only the oldest differs", {a, a, a, a, b}, 38, {true, true, true, false}},
        {"alternating", {a, b, a}, 46, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replica replica = Replica::create(8);
        const Bytes bytes = client_datagram(replica, 50, c.commands, false);
        EXPECT_EQ(bytes.size(), c.bytes);
        // Starts past the header, at the 3-bit count.
        BitReader r{std::span<const std::uint8_t>(bytes).subspan(22)};
        EXPECT_EQ(*r.read_bits(3), c.commands.size() - 1);
        EXPECT_EQ(read_command(r), c.commands[0]);
        for (std::size_t i = 1; i < c.commands.size(); ++i) {
            SCOPED_TRACE(i);
            const bool same = *r.read_bit();
            EXPECT_EQ(same, c.marks[i - 1]);
            if (!same) {
                EXPECT_EQ(read_command(r), c.commands[i]);
            }
        }
        // Only the padding of the last byte may be left here, for example one bit after the 63
        // bits of a single command.
        EXPECT_TRUE(r.finish().has_value());
    }
}

// Checks the layout against hand-placed bits, which a round trip alone could not do: a writer and
// reader with the same wrong order would still agree. Heading, pitch and the three axes fill bits
// 0 to 55, so jump is bit 56, flag_a 57, flag_b 58 and roll 59.
TEST(InputCommandBits, FieldsAndFlagOrder) {
    struct Case {
        const char* name;
        InputCommand command;
        std::uint64_t bits;  // the 60 bits, least significant first
    };
    InputCommand roll_only;
    roll_only.roll = true;
    InputCommand flags;
    flags.jump = true;
    flags.flag_b = true;
    InputCommand idle;  // not a movement, sent all the same
    idle.pitch = -32768;
    idle.forward = -128;
    InputCommand axes;
    axes.heading = 0xabcd;
    axes.pitch = 32767;
    axes.forward = -1;
    axes.side = 1;
    axes.vertical = -127;
    const Case cases[] = {
        {"roll only", roll_only, std::uint64_t{0b1000} << 56},
        {"jump and flag_b", flags, std::uint64_t{0b0101} << 56},
        {"pitch -32768 and forward -128", idle,
         (std::uint64_t{0x80} << 32) | (std::uint64_t{0x8000} << 16)},
        {"axes", axes,
         0xabcdull | (0x7fffull << 16) | (0xffull << 32) | (0x01ull << 40) | (0x81ull << 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        write_input_command(c.command, w);
        // 60 bits fill seven bytes and four bits of the eighth.
        EXPECT_EQ(w.used_bits(), 4u);
        const Bytes bytes = std::move(w).take();
        ASSERT_EQ(bytes.size(), 8u);
        BitReader r(bytes);
        EXPECT_EQ(*r.read_bits(60), c.bits);
        // A second reader starts again at bit 0, because the first has consumed all 60 bits.
        BitReader again(bytes);
        EXPECT_EQ(read_command(again), c.command);
    }
}

TEST(ClientDatagram, CommandCountOutsideOneToEightStops) {
    // Death tests run their statement in a child process, so this writer is still empty when the
    // eight commands are written below.
    BitWriter w;
    EXPECT_DEATH(write_input_commands({}, w), "input command count out of range");
    const std::vector<InputCommand> nine(9);
    EXPECT_DEATH(write_input_commands(nine, w), "input command count out of range");
    const std::vector<InputCommand> eight(8, command(1));
    write_input_commands(eight, w);
    // One full command and seven single same-as-previous bits make 70 bits, which leaves 6 in the
    // last byte.
    EXPECT_EQ(w.used_bits(), (3 + 60 + 7) % 8);
}

// 300 calls store numbers 0 to 299. With room for 256, the first 44 are dropped and 44 becomes the
// oldest.
TEST(DatagramSequence, KeepsTheNewest256Reports) {
    Replica replica = Replica::create(8);
    make_window_valid(replica, 40);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const SequenceTicket t = next_datagram_sequence(replica);
        EXPECT_EQ(t.sequence, i);
        ASSERT_TRUE(t.report.has_value());
        EXPECT_EQ(t.report->latest, 40);
    }
    ASSERT_EQ(replica.reports.size(), 256u);
    EXPECT_EQ(replica.reports.front().client_sequence, 44u);
    EXPECT_EQ(replica.reports.back().client_sequence, 299u);
    EXPECT_EQ(replica.next_client_sequence, 300u);
}

TEST(DatagramSequence, SixteenBitsWrapWhileTheReportKeepsTheFullNumber) {
    Replica replica = Replica::create(8);
    make_window_valid(replica, 3);
    replica.next_client_sequence = 65535;
    EXPECT_EQ(next_datagram_sequence(replica).sequence, 65535);
    EXPECT_EQ(next_datagram_sequence(replica).sequence, 0);
    EXPECT_EQ(replica.reports.back().client_sequence, 65536u);

    // At the top of the 32-bit range the counter itself wraps to 0, while the report still holds
    // the number before the wrap.
    replica.next_client_sequence = 0xffffffffu;
    EXPECT_EQ(next_datagram_sequence(replica).sequence, 65535);
    EXPECT_EQ(replica.reports.back().client_sequence, 0xffffffffu);
    EXPECT_EQ(replica.next_client_sequence, 0u);

    // After a reset the window is no longer valid, so this call stores nothing, and the earlier
    // reports are gone too.
    replica::reset(replica);
    EXPECT_EQ(next_datagram_sequence(replica).sequence, 0);
    EXPECT_EQ(replica.reports.size(), 0u);
}

// Seven pushes, ticks 10 to 16, go into five places, so 10 and 11 fall out. Tick 15 has no command
// but still takes a place.
TEST(InputHistory, KeepsTheLastFiveOldestFirst) {
    InputHistory history;
    for (std::uint32_t tick = 10; tick < 17; ++tick) {
        history.push(tick, tick == 15 ? std::nullopt
                                      : std::optional{command(static_cast<std::uint16_t>(tick))});
    }
    const auto entries = history.view();
    ASSERT_EQ(entries.size(), 5u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].tick, 12 + i);
        EXPECT_EQ(entries[i].command.has_value(), entries[i].tick != 15);
    }
}

}  // namespace
}  // namespace qm::wire
