/*
 * Decodes movement from a bit stream and hashes movement states. read_movement builds a record
 * either from nothing or as changes to a baseline, and both paths share the body and extra
 * readers. read_own_state decodes a second, floating-point form and reuses the nibble, mount,
 * platform and roll readers, then passes the result through check_own_state. Fields have no tags,
 * so the order of the reads is the format, and moving one would shift the bits of those after it.
 * Failures return early as errors, and the hashes at the end depend on their field order in the
 * same way.
 */
#include "qm_proto/wire/movement.hpp"

#include <bit>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm::wire {
namespace {

// Three bits can hold 0 to 7 but only 0 to 4 are modes. The check comes before the cast so that 5,
// 6 and 7 never become a MoveMode.
std::optional<MoveMode> mode_from_bits(std::uint64_t bits) {
    if (bits > 4) return std::nullopt;
    return static_cast<MoveMode>(bits);
}

// Reads the 4-bit mode-and-roll-flag nibble shared by the record body and the own state.
Result<std::pair<MoveMode, bool>> read_mode_nibble(BitReader& reader) {
    // The low three bits are the mode and the top bit is the roll flag: 0b1010 gives mode 2 with
    // the flag set. What follows a set flag differs by caller: ticks and a direction in the record
    // body, a roll state in the own state.
    QM_TRY_LET(nibble, reader.read_bits(4));
    auto mode = mode_from_bits(*nibble & 0x7);
    if (!mode) return std::unexpected(kUnknownMovementMode);
    return std::pair{*mode, (*nibble & 0x8) != 0};
}

// The narrowing cast loses nothing at the widths used here, 24 and 18 bits.
Result<std::int32_t> read_coordinate(BitReader& reader, std::uint32_t bits) {
    QM_TRY_LET(v, reader.read_signed(bits));
    return static_cast<std::int32_t>(*v);
}

// x and z in 24 bits, then y in 18, two's complement: the full form's position.
Result<void> read_absolute_position(BitReader& reader, MoveRecord& record) {
    // The wire order is x, z, y. The record is written only after all three reads succeed, so a
    // failure leaves its position as it was.
    QM_TRY_LET(x, read_coordinate(reader, 24));
    QM_TRY_LET(z, read_coordinate(reader, 24));
    QM_TRY_LET(y, read_coordinate(reader, 18));
    record.x = *x;
    record.z = *z;
    record.y = *y;
    return {};
}

// Adds a delta read from the wire to a baseline coordinate, refusing sums outside the field.
Result<std::int32_t> add_delta(BitReader& reader, std::uint32_t width, std::int32_t base,
                               std::int32_t min, std::int32_t max) {
    QM_TRY_LET(delta, reader.read_signed(width));
    // Added in 64 bits so that the sum cannot overflow before it is compared with the limits. A
    // baseline already at max with a delta of 1 is refused, not clamped.
    const std::int64_t sum = std::int64_t{base} + *delta;
    if (sum < min || sum > max) return std::unexpected(kPositionDeltaOutOfRange);
    return static_cast<std::int32_t>(sum);
}

// Takes the bits as they are, so NaN and infinity pass here; check_own_state refuses them later.
Result<float> read_f32(BitReader& reader) {
    QM_TRY_LET(bits, reader.read_bits(32));
    return std::bit_cast<float>(static_cast<std::uint32_t>(*bits));
}

// A presence bit comes before the 64-bit id, so an id of 0 is distinct from no platform.
Result<std::optional<std::uint64_t>> read_platform(BitReader& reader) {
    QM_TRY_LET(has, reader.read_bit());
    if (!*has) return std::optional<std::uint64_t>{};
    QM_TRY_LET(id, reader.read_bits(64));
    return std::optional<std::uint64_t>{*id};
}

Result<std::uint16_t> read_mount(BitReader& reader) {
    QM_TRY_LET(has, reader.read_bit());
    if (!*has) return std::uint16_t{0};
    QM_TRY_LET(code, reader.read_bits(16));
    // 0 is the result for a clear presence bit. An explicit zero code is refused, so "no mount"
    // has a single encoding.
    if (*code == 0) return std::unexpected(kZeroMountCode);
    return static_cast<std::uint16_t>(*code);
}

}  // namespace

// Reads everything into locals and writes the record last, so a failed read never leaves half a
// body in it. With the roll flag clear, the roll fields become 0 and do not keep the baseline's
// values.
Result<void> read_move_body(BitReader& reader, MoveRecord& record) {
    QM_TRY_LET(nibble, read_mode_nibble(reader));
    std::uint8_t roll_ticks = 0;
    std::uint16_t roll_direction = 0;
    if (nibble->second) {
        QM_TRY_LET(ticks, reader.read_bits(8));
        if (*ticks == 0) return std::unexpected(kZeroRollTicks);
        QM_TRY_LET(direction, reader.read_bits(10));
        roll_ticks = static_cast<std::uint8_t>(*ticks);
        roll_direction = static_cast<std::uint16_t>(*direction);
    }
    QM_TRY_LET(mount, read_mount(reader));
    QM_TRY_LET(platform, read_platform(reader));
    record.mode = nibble->first;
    record.roll_ticks = roll_ticks;
    record.roll_direction = roll_direction;
    record.mount_code = *mount;
    record.platform = *platform;
    return {};
}

// A clear link bit empties linked_slot even if the baseline had one. slot_bits is not checked
// here; read_movement keeps it within 1 to 16, which the cast to 16 bits needs.
Result<void> read_move_extra(BitReader& reader, MoveRecord& record, std::uint8_t slot_bits) {
    QM_TRY_LET(has_linked, reader.read_bit());
    std::optional<std::uint16_t> linked;
    if (*has_linked) {
        QM_TRY_LET(slot, reader.read_bits(slot_bits));
        linked = static_cast<std::uint16_t>(*slot);
    }
    QM_TRY_LET(aux_a, reader.read_bits(8));
    QM_TRY_LET(aux_b, reader.read_bits(8));
    record.linked_slot = linked;
    record.aux_a = static_cast<std::uint8_t>(*aux_a);
    record.aux_b = static_cast<std::uint8_t>(*aux_b);
    return {};
}

namespace {

Result<MoveRecord> read_full_record(BitReader& reader, std::uint8_t slot_bits) {
    MoveRecord record;
    QM_TRY_VOID(read_absolute_position(reader, record));
    QM_TRY_LET(heading, reader.read_bits(10));
    record.heading = static_cast<std::uint16_t>(*heading);
    QM_TRY_VOID(read_move_body(reader, record));
    // When this bit is clear, the extra fields keep the defaults of a new MoveRecord.
    QM_TRY_LET(has_extra, reader.read_bit());
    if (*has_extra) {
        QM_TRY_VOID(read_move_extra(reader, record, slot_bits));
    }
    return record;
}

Result<MoveRecord> read_changed_record(BitReader& reader, const MoveRecord& baseline,
                                       std::uint8_t slot_bits) {
    // Starts as a copy of the baseline, and each group replaces its part only when its bit is set.
    // Four clear bits therefore return the baseline unchanged.
    MoveRecord record = baseline;
    QM_TRY_LET(position_changed, reader.read_bit());
    if (*position_changed) {
        // Classes 0, 1 and 2 choose deltas of 6, 8 or 12 bits, and 3 sends the absolute position.
        // Class 0 reaches from -32 to 31 around the baseline.
        QM_TRY_LET(size_class, reader.read_bits(2));
        if (*size_class == 3) {
            QM_TRY_VOID(read_absolute_position(reader, record));
        } else {
            static constexpr std::uint32_t kWidths[3] = {6, 8, 12};
            const std::uint32_t width = kWidths[*size_class];
            QM_TRY_LET(x, add_delta(reader, width, baseline.x, kMinHorizontal, kMaxHorizontal));
            QM_TRY_LET(z, add_delta(reader, width, baseline.z, kMinHorizontal, kMaxHorizontal));
            record.x = *x;
            record.z = *z;
            // Height has its own bit in the delta forms, so level movement spends one bit on it.
            // The absolute form always carries y.
            QM_TRY_LET(y_changed, reader.read_bit());
            if (*y_changed) {
                QM_TRY_LET(y, add_delta(reader, width, baseline.y, kMinHeight, kMaxHeight));
                record.y = *y;
            }
        }
    }
    QM_TRY_LET(heading_changed, reader.read_bit());
    if (*heading_changed) {
        // The heading is sent as a new value, not as a delta.
        QM_TRY_LET(heading, reader.read_bits(10));
        record.heading = static_cast<std::uint16_t>(*heading);
    }
    QM_TRY_LET(body_changed, reader.read_bit());
    if (*body_changed) {
        QM_TRY_VOID(read_move_body(reader, record));
    }
    QM_TRY_LET(extra_changed, reader.read_bit());
    if (*extra_changed) {
        QM_TRY_VOID(read_move_extra(reader, record, slot_bits));
    }
    return record;
}

}  // namespace

Result<MoveRecord> read_movement(BitReader& reader, const MoveRecord* baseline,
                                 std::uint8_t slot_bits) {
    // Checked before any bit is read, because a slot wider than 16 bits would be cut by the cast
    // in read_move_extra.
    if (slot_bits == 0 || slot_bits > 16) return std::unexpected(kSlotOutOfRange);
    // No bit in the stream tells the two forms apart here. The caller's choice of a null baseline
    // must match how the record was written.
    if (baseline == nullptr) return read_full_record(reader, slot_bits);
    return read_changed_record(reader, *baseline, slot_bits);
}

// Two bits choose the form: 0 a roll in progress, 1 a cooldown, 2 a buffer, and 3 is refused. Each
// accepted form fills just its own counter, which must not be 0, in line with the rule in
// check_own_state that at most one is set. The direction takes 16 bits here but 10 in a record
// body.
Result<RollState> read_roll_state(BitReader& reader) {
    QM_TRY_LET(form, reader.read_bits(2));
    RollState roll;
    switch (*form) {
        case 0: {
            QM_TRY_LET(ticks, reader.read_bits(8));
            QM_TRY_LET(direction, reader.read_bits(16));
            if (*ticks == 0) return std::unexpected(kInvalidRollState);
            roll.ticks_left = static_cast<std::uint8_t>(*ticks);
            roll.direction = static_cast<std::uint16_t>(*direction);
            return roll;
        }
        case 1:
        case 2: {
            QM_TRY_LET(left, reader.read_bits(8));
            if (*left == 0) return std::unexpected(kInvalidRollState);
            (*form == 1 ? roll.cooldown_left : roll.buffer_left) = static_cast<std::uint8_t>(*left);
            return roll;
        }
        default:
            return std::unexpected(kUnknownRollState);
    }
}

}  // namespace qm::wire

namespace qm::replica {
namespace {

// The standard 32-bit FNV-1a offset basis and prime.
constexpr std::uint32_t kFnvOffset = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 0x01000193u;

// Each byte is mixed in by XOR and then a multiplication that wraps at 32 bits. Wider values go in
// low byte first by shifting, so the host's byte order does not matter. Floats are hashed by bit
// pattern, so 0.0 and -0.0 give different input.
struct Fnv1a {
    std::uint32_t hash = kFnvOffset;
    void byte(std::uint8_t b) { hash = (hash ^ b) * kFnvPrime; }
    void u16(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
};

// Returns the hasher and not the number, so that state_hash can go on and add the mount code.
Fnv1a hash_state(const MoveState& state) {
    Fnv1a h;
    h.f32(state.position.x);
    h.f32(state.position.y);
    h.f32(state.position.z);
    h.f32(state.vertical_speed);
    h.f32(state.slide_velocity.x);
    h.f32(state.slide_velocity.z);
    // Packs both values into one word: grounded in mode 2 gives 1 + 2 * 2 = 5.
    h.u32((state.grounded ? 1u : 0u) + 2u * static_cast<std::uint32_t>(state.mode));
    if (state.platform) {
        h.u32(static_cast<std::uint32_t>(*state.platform));
        // The XOR keeps platform id 0 apart from no platform, which feeds two zero words.
        h.u32(static_cast<std::uint32_t>(*state.platform >> 32) ^ 0x9e3779b9u);
    } else {
        h.u32(0);
        h.u32(0);
    }
    const RollState& roll = state.roll;
    // An idle roll adds no bytes at all. Once any field is set, all four go in, five bytes in
    // total.
    if (roll.ticks_left != 0 || roll.direction != 0 || roll.cooldown_left != 0 ||
        roll.buffer_left != 0) {
        h.byte(roll.ticks_left);
        h.u16(roll.direction);
        h.byte(roll.cooldown_left);
        h.byte(roll.buffer_left);
    }
    return h;
}

}  // namespace

Result<OwnState> read_own_state(wire::BitReader& reader) {
    QM_TRY_LET(form, reader.read_bits(2));
    switch (*form) {
        case 0:
            return OwnState{wire::own_state::None{}};
        case 1: {
            QM_TRY_LET(digest, reader.read_bits(32));
            return OwnState{wire::own_state::Digest{static_cast<std::uint32_t>(*digest)}};
        }
        case 2:
            // Leaves the switch for the full form, which is read below.
            break;
        default:
            return std::unexpected(wire::kUnknownOwnStateForm);
    }

    wire::own_state::Full full;
    // These helpers sit in wire's unnamed namespace, so they can be reached only from this source
    // file.
    QM_TRY_LET(mount, wire::read_mount(reader));
    full.mount_code = *mount;
    MoveState& state = full.state;
    // The wire order is x, y, z here, unlike the x, z, y of a movement record. The pointers let
    // one loop fill the six fields in that order.
    float* const floats[] = {&state.position.x,       &state.position.y,
                             &state.position.z,       &state.vertical_speed,
                             &state.slide_velocity.x, &state.slide_velocity.z};
    for (float* f : floats) {
        QM_TRY_LET(v, wire::read_f32(reader));
        *f = *v;
    }
    QM_TRY_LET(grounded, reader.read_bit());
    state.grounded = *grounded;
    QM_TRY_LET(nibble, wire::read_mode_nibble(reader));
    state.mode = nibble->first;
    // With the flag clear no roll bits follow, and the roll keeps its defaults.
    if (nibble->second) {
        QM_TRY_LET(roll, wire::read_roll_state(reader));
        state.roll = *roll;
    }
    QM_TRY_LET(platform, wire::read_platform(reader));
    state.platform = *platform;
    if (!check_own_state(state)) return std::unexpected(wire::kOwnStateNotFinite);
    return OwnState{full};
}

// Requires six finite floats, a direction only while roll ticks remain, and at most one running
// counter. For example, ticks_left 5 with cooldown_left 3 makes busy 2 and fails, while all
// counters at 0 pass.
bool check_own_state(const MoveState& state) {
    const float values[] = {state.position.x,     state.position.y,       state.position.z,
                            state.vertical_speed, state.slide_velocity.x, state.slide_velocity.z};
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    const RollState& roll = state.roll;
    if (roll.ticks_left == 0 && roll.direction != 0) return false;
    const int busy = (roll.ticks_left != 0) + (roll.cooldown_left != 0) + (roll.buffer_left != 0);
    return busy <= 1;
}

std::uint32_t move_state_hash(const MoveState& state) { return hash_state(state).hash; }

std::uint32_t state_hash(const MoveState& state, std::uint16_t mount_code) {
    Fnv1a h = hash_state(state);
    // A mount code of 0 adds nothing, so the result then equals move_state_hash of the same state.
    if (mount_code != 0) h.u16(mount_code);
    return h.hash;
}

}  // namespace qm::replica
