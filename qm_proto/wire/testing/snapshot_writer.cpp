/*
 * Builds a snapshot datagram bit by bit: header, entry count, own state, then the move entries.
 * snapshot_datagram sets that order and picks the full or the change form for each entry; both
 * forms share the writers for the body and the extra part. Optional parts stand behind a presence
 * bit or a small form tag. Nothing is padded to a byte between parts, so the reader must follow
 * the same steps with the same slot_bits.
 */
#include "qm_proto/wire/testing/snapshot_writer.hpp"

#include <bit>
#include <cstdlib>
#include <variant>

namespace qm::wire::testing {

void write_snapshot_header(BitWriter& writer, const SnapshotHeader& header) {
    writer.write_bits(header.kind, 8);
    writer.write_bits(header.sequence, 16);
    writer.write_bits(header.tick, 32);
    // Index and count share a byte, and the count is stored less one so that 16 parts fit in four
    // bits. Part index 2 of 5 gives 2 + (4 << 4) = 66.
    writer.write_bits(static_cast<std::uint64_t>(header.part_index & 0x0f) |
                          (static_cast<std::uint64_t>((header.part_count - 1) & 0x0f) << 4),
                      8);
    writer.write_bits(header.aux16, 16);
    writer.write_bits((header.has_basis ? 1u : 0u) | (header.aux_flag ? 2u : 0u), 8);
    // The basis is written even when has_basis is false, which keeps the header at a fixed 14
    // bytes.
    writer.write_bits(header.basis, 16);
    writer.write_bits(static_cast<std::uint8_t>(header.aux8), 8);
}

// Sends one phase only, the first that is not zero in the order roll, cooldown, buffer. Values of
// the later phases are dropped: with ticks_left 3 and cooldown_left 9, the 9 is not sent.
void write_roll_state(BitWriter& writer, const RollState& roll) {
    if (roll.ticks_left != 0) {
        writer.write_bits(0, 2);
        writer.write_bits(roll.ticks_left, 8);
        writer.write_bits(roll.direction, 16);
    } else if (roll.cooldown_left != 0) {
        writer.write_bits(1, 2);
        writer.write_bits(roll.cooldown_left, 8);
    } else {
        writer.write_bits(2, 2);
        writer.write_bits(roll.buffer_left, 8);
    }
}

namespace {

void write_f32(BitWriter& writer, float v) {
    // Sends the bit pattern instead of a rounded number, so the reader gets back exactly the same
    // float.
    writer.write_bits(std::bit_cast<std::uint32_t>(v), 32);
}

void write_platform(BitWriter& writer, const std::optional<std::uint64_t>& platform) {
    writer.write_bool(platform.has_value());
    if (platform) writer.write_bits(*platform, 64);
}

// A mount code of 0 means no mount and costs a single bit.
void write_mount(BitWriter& writer, std::uint16_t mount_code) {
    writer.write_bool(mount_code != 0);
    if (mount_code != 0) writer.write_bits(mount_code, 16);
}

}  // namespace

// A 2-bit tag selects the form: 0 for none, 1 for a digest, 2 for the full state.
void write_own_state(BitWriter& writer, const OwnState& own) {
    if (std::holds_alternative<own_state::None>(own)) {
        writer.write_bits(0, 2);
        return;
    }
    if (const auto* digest = std::get_if<own_state::Digest>(&own)) {
        writer.write_bits(1, 2);
        writer.write_bits(digest->digest, 32);
        return;
    }
    const auto& full = std::get<own_state::Full>(own);
    const MoveState& s = full.state;
    writer.write_bits(2, 2);
    write_mount(writer, full.mount_code);
    for (float v : {s.position.x, s.position.y, s.position.z, s.vertical_speed, s.slide_velocity.x,
                    s.slide_velocity.z}) {
        write_f32(writer, v);
    }
    writer.write_bool(s.grounded);
    const RollState& r = s.roll;
    const bool has_roll = r.ticks_left != 0 || r.cooldown_left != 0 || r.buffer_left != 0;
    // The mode has the low three bits and bit 3 says that a roll state follows, so a mode must
    // stay below 8. Mode 2 with a roll gives 10.
    writer.write_bits(static_cast<std::uint64_t>(s.mode) | (has_roll ? 8u : 0u), 4);
    if (has_roll) write_roll_state(writer, r);
    write_platform(writer, s.platform);
}

void write_move_body(BitWriter& writer, const MoveRecord& record) {
    // Only an active roll counts here. With roll_ticks 0 the direction is not sent, and when sent
    // it has 10 bits, against 16 in write_roll_state.
    const bool has_roll = record.roll_ticks != 0;
    writer.write_bits(static_cast<std::uint64_t>(record.mode) | (has_roll ? 8u : 0u), 4);
    if (has_roll) {
        writer.write_bits(record.roll_ticks, 8);
        writer.write_bits(record.roll_direction, 10);
    }
    write_mount(writer, record.mount_code);
    write_platform(writer, record.platform);
}

void write_move_extra(BitWriter& writer, const MoveRecord& record, std::uint8_t slot_bits) {
    writer.write_bool(record.linked_slot.has_value());
    if (record.linked_slot) writer.write_bits(*record.linked_slot, slot_bits);
    writer.write_bits(record.aux_a, 8);
    writer.write_bits(record.aux_b, 8);
}

namespace {

bool extra_empty(const MoveRecord& r) { return !r.linked_slot && r.aux_a == 0 && r.aux_b == 0; }

// Has to compare each field that write_move_body can send; a field left out would change without
// the reader being told.
bool same_body(const MoveRecord& a, const MoveRecord& b) {
    return a.mode == b.mode && a.roll_ticks == b.roll_ticks &&
           a.roll_direction == b.roll_direction && a.mount_code == b.mount_code &&
           a.platform == b.platform;
}

bool same_extra(const MoveRecord& a, const MoveRecord& b) {
    return a.linked_slot == b.linked_slot && a.aux_a == b.aux_a && a.aux_b == b.aux_b;
}

// Tests for the range of a signed number of that width: 6 bits hold -32 to 31.
bool fits(std::int64_t delta, std::uint32_t width) {
    const std::int64_t half = std::int64_t{1} << (width - 1);
    return delta >= -half && delta < half;
}

}  // namespace

void write_move_full(BitWriter& writer, const MoveRecord& record, std::uint8_t slot_bits) {
    // Positions go out in the order x, z, y, with y narrower. The casts keep the two's complement
    // pattern, from which the low bits are sent.
    writer.write_bits(static_cast<std::uint32_t>(record.x), 24);
    writer.write_bits(static_cast<std::uint32_t>(record.z), 24);
    writer.write_bits(static_cast<std::uint32_t>(record.y), 18);
    writer.write_bits(record.heading, 10);
    write_move_body(writer, record);
    const bool has_extra = !extra_empty(record);
    writer.write_bool(has_extra);
    if (has_extra) write_move_extra(writer, record, slot_bits);
}

void write_move_changes(BitWriter& writer, const MoveRecord& baseline, const MoveRecord& record,
                        std::uint8_t slot_bits) {
    // Widening before the subtraction keeps the difference exact even for coordinates far apart.
    const std::int64_t dx = std::int64_t{record.x} - baseline.x;
    const std::int64_t dz = std::int64_t{record.z} - baseline.z;
    const std::int64_t dy = std::int64_t{record.y} - baseline.y;
    const bool position_changed = dx != 0 || dz != 0 || dy != 0;
    writer.write_bool(position_changed);
    if (position_changed) {
        static constexpr std::uint32_t kWidths[3] = {6, 8, 12};
        // Looks for the smallest width that holds all three differences. dx 40, dz -3, dy 0 fail
        // at 6 bits, where 31 is the limit, and fit at 8, so the class is 1. If 12 bits are too
        // few, class 3 stays and the position is sent whole, not as a difference.
        int size_class = 3;
        for (int c = 0; c < 3; ++c) {
            if (fits(dx, kWidths[c]) && fits(dz, kWidths[c]) && fits(dy, kWidths[c])) {
                size_class = c;
                break;
            }
        }
        writer.write_bits(static_cast<std::uint64_t>(size_class), 2);
        if (size_class == 3) {
            writer.write_bits(static_cast<std::uint32_t>(record.x), 24);
            writer.write_bits(static_cast<std::uint32_t>(record.z), 24);
            writer.write_bits(static_cast<std::uint32_t>(record.y), 18);
        } else {
            const std::uint32_t w = kWidths[size_class];
            writer.write_bits(static_cast<std::uint64_t>(dx), w);
            writer.write_bits(static_cast<std::uint64_t>(dz), w);
            // dy has a presence bit of its own, while dx and dz are both sent even if one of them
            // is 0.
            writer.write_bool(dy != 0);
            if (dy != 0) writer.write_bits(static_cast<std::uint64_t>(dy), w);
        }
    }
    writer.write_bool(record.heading != baseline.heading);
    if (record.heading != baseline.heading) writer.write_bits(record.heading, 10);
    const bool body_changed = !same_body(record, baseline);
    writer.write_bool(body_changed);
    // A change in one field sends the whole body again, and the extra part works the same way.
    if (body_changed) write_move_body(writer, record);
    const bool extra_changed = !same_extra(record, baseline);
    writer.write_bool(extra_changed);
    if (extra_changed) write_move_extra(writer, record, slot_bits);
}

std::vector<std::uint8_t> snapshot_datagram(const SnapshotHeader& header, const OwnState& own,
                                            const std::vector<MoveEntry>& entries,
                                            std::uint8_t slot_bits) {
    BitWriter writer;
    write_snapshot_header(writer, header);
    // The count has 8 bits, so one datagram can carry up to 255 entries.
    writer.write_bits(entries.size(), 8);
    write_own_state(writer, own);
    for (const MoveEntry& entry : entries) {
        writer.write_bits(entry.slot, slot_bits);
        writer.write_bool(entry.baseline.has_value());
        if (entry.baseline) {
            // The reader adds the differences to its own copy of the baseline, so both sides must
            // hold the same record.
            write_move_changes(writer, *entry.baseline, entry.record, slot_bits);
        } else {
            write_move_full(writer, entry.record, slot_bits);
        }
    }
    return std::move(writer).take();
}

}  // namespace qm::wire::testing
