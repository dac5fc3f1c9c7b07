#include "qm_proto/wire/movement.hpp"

#include <bit>
#include <cmath>

namespace qm::wire {
namespace {

std::optional<MoveMode> mode_from_bits(std::uint64_t bits) {
    if (bits > 4) return std::nullopt;
    return static_cast<MoveMode>(bits);
}

// Reads the 4-bit mode-and-roll-flag nibble shared by the record body and the own state.
Result<std::pair<MoveMode, bool>> read_mode_nibble(BitReader& reader) {
    auto nibble = reader.read_bits(4);
    if (!nibble) return std::unexpected(nibble.error());
    auto mode = mode_from_bits(*nibble & 0x7);
    if (!mode) return std::unexpected(kUnknownMovementMode);
    return std::pair{*mode, (*nibble & 0x8) != 0};
}

Result<std::int32_t> read_coordinate(BitReader& reader, std::uint32_t bits) {
    auto v = reader.read_signed(bits);
    if (!v) return std::unexpected(v.error());
    return static_cast<std::int32_t>(*v);
}

// x and z in 24 bits, then y in 18, two's complement: the full form's position.
Result<void> read_absolute_position(BitReader& reader, MoveRecord& record) {
    auto x = read_coordinate(reader, 24);
    if (!x) return std::unexpected(x.error());
    auto z = read_coordinate(reader, 24);
    if (!z) return std::unexpected(z.error());
    auto y = read_coordinate(reader, 18);
    if (!y) return std::unexpected(y.error());
    record.x = *x;
    record.z = *z;
    record.y = *y;
    return {};
}

// Adds a delta read from the wire to a baseline coordinate, refusing sums outside the field.
Result<std::int32_t> add_delta(BitReader& reader, std::uint32_t width, std::int32_t base,
                               std::int32_t min, std::int32_t max) {
    auto delta = reader.read_signed(width);
    if (!delta) return std::unexpected(delta.error());
    const std::int64_t sum = std::int64_t{base} + *delta;
    if (sum < min || sum > max) return std::unexpected(kPositionDeltaOutOfRange);
    return static_cast<std::int32_t>(sum);
}

Result<float> read_f32(BitReader& reader) {
    auto bits = reader.read_bits(32);
    if (!bits) return std::unexpected(bits.error());
    return std::bit_cast<float>(static_cast<std::uint32_t>(*bits));
}

Result<std::optional<std::uint64_t>> read_platform(BitReader& reader) {
    auto has = reader.read_bit();
    if (!has) return std::unexpected(has.error());
    if (!*has) return std::optional<std::uint64_t>{};
    auto id = reader.read_bits(64);
    if (!id) return std::unexpected(id.error());
    return std::optional<std::uint64_t>{*id};
}

Result<std::uint16_t> read_mount(BitReader& reader) {
    auto has = reader.read_bit();
    if (!has) return std::unexpected(has.error());
    if (!*has) return std::uint16_t{0};
    auto code = reader.read_bits(16);
    if (!code) return std::unexpected(code.error());
    if (*code == 0) return std::unexpected(kZeroMountCode);
    return static_cast<std::uint16_t>(*code);
}

}  // namespace

Result<void> read_move_body(BitReader& reader, MoveRecord& record) {
    auto nibble = read_mode_nibble(reader);
    if (!nibble) return std::unexpected(nibble.error());
    std::uint8_t roll_ticks = 0;
    std::uint16_t roll_direction = 0;
    if (nibble->second) {
        auto ticks = reader.read_bits(8);
        if (!ticks) return std::unexpected(ticks.error());
        if (*ticks == 0) return std::unexpected(kZeroRollTicks);
        auto direction = reader.read_bits(10);
        if (!direction) return std::unexpected(direction.error());
        roll_ticks = static_cast<std::uint8_t>(*ticks);
        roll_direction = static_cast<std::uint16_t>(*direction);
    }
    auto mount = read_mount(reader);
    if (!mount) return std::unexpected(mount.error());
    auto platform = read_platform(reader);
    if (!platform) return std::unexpected(platform.error());
    record.mode = nibble->first;
    record.roll_ticks = roll_ticks;
    record.roll_direction = roll_direction;
    record.mount_code = *mount;
    record.platform = *platform;
    return {};
}

Result<void> read_move_extra(BitReader& reader, MoveRecord& record, std::uint8_t slot_bits) {
    auto has_linked = reader.read_bit();
    if (!has_linked) return std::unexpected(has_linked.error());
    std::optional<std::uint16_t> linked;
    if (*has_linked) {
        auto slot = reader.read_bits(slot_bits);
        if (!slot) return std::unexpected(slot.error());
        linked = static_cast<std::uint16_t>(*slot);
    }
    auto aux_a = reader.read_bits(8);
    if (!aux_a) return std::unexpected(aux_a.error());
    auto aux_b = reader.read_bits(8);
    if (!aux_b) return std::unexpected(aux_b.error());
    record.linked_slot = linked;
    record.aux_a = static_cast<std::uint8_t>(*aux_a);
    record.aux_b = static_cast<std::uint8_t>(*aux_b);
    return {};
}

namespace {

Result<MoveRecord> read_full_record(BitReader& reader, std::uint8_t slot_bits) {
    MoveRecord record;
    if (auto position = read_absolute_position(reader, record); !position)
        return std::unexpected(position.error());
    auto heading = reader.read_bits(10);
    if (!heading) return std::unexpected(heading.error());
    record.heading = static_cast<std::uint16_t>(*heading);
    if (auto body = read_move_body(reader, record); !body) return std::unexpected(body.error());
    auto has_extra = reader.read_bit();
    if (!has_extra) return std::unexpected(has_extra.error());
    if (*has_extra) {
        if (auto extra = read_move_extra(reader, record, slot_bits); !extra)
            return std::unexpected(extra.error());
    }
    return record;
}

Result<MoveRecord> read_changed_record(BitReader& reader, const MoveRecord& baseline,
                                       std::uint8_t slot_bits) {
    MoveRecord record = baseline;
    auto position_changed = reader.read_bit();
    if (!position_changed) return std::unexpected(position_changed.error());
    if (*position_changed) {
        auto size_class = reader.read_bits(2);
        if (!size_class) return std::unexpected(size_class.error());
        if (*size_class == 3) {
            if (auto position = read_absolute_position(reader, record); !position)
                return std::unexpected(position.error());
        } else {
            static constexpr std::uint32_t kWidths[3] = {6, 8, 12};
            const std::uint32_t width = kWidths[*size_class];
            auto x = add_delta(reader, width, baseline.x, kMinHorizontal, kMaxHorizontal);
            if (!x) return std::unexpected(x.error());
            auto z = add_delta(reader, width, baseline.z, kMinHorizontal, kMaxHorizontal);
            if (!z) return std::unexpected(z.error());
            record.x = *x;
            record.z = *z;
            auto y_changed = reader.read_bit();
            if (!y_changed) return std::unexpected(y_changed.error());
            if (*y_changed) {
                auto y = add_delta(reader, width, baseline.y, kMinHeight, kMaxHeight);
                if (!y) return std::unexpected(y.error());
                record.y = *y;
            }
        }
    }
    auto heading_changed = reader.read_bit();
    if (!heading_changed) return std::unexpected(heading_changed.error());
    if (*heading_changed) {
        auto heading = reader.read_bits(10);
        if (!heading) return std::unexpected(heading.error());
        record.heading = static_cast<std::uint16_t>(*heading);
    }
    auto body_changed = reader.read_bit();
    if (!body_changed) return std::unexpected(body_changed.error());
    if (*body_changed) {
        if (auto body = read_move_body(reader, record); !body) return std::unexpected(body.error());
    }
    auto extra_changed = reader.read_bit();
    if (!extra_changed) return std::unexpected(extra_changed.error());
    if (*extra_changed) {
        if (auto extra = read_move_extra(reader, record, slot_bits); !extra)
            return std::unexpected(extra.error());
    }
    return record;
}

}  // namespace

Result<MoveRecord> read_movement(BitReader& reader, const MoveRecord* baseline,
                                 std::uint8_t slot_bits) {
    if (baseline == nullptr) return read_full_record(reader, slot_bits);
    return read_changed_record(reader, *baseline, slot_bits);
}

Result<RollState> read_roll_state(BitReader& reader) {
    auto form = reader.read_bits(2);
    if (!form) return std::unexpected(form.error());
    RollState roll;
    switch (*form) {
        case 0: {
            auto ticks = reader.read_bits(8);
            if (!ticks) return std::unexpected(ticks.error());
            auto direction = reader.read_bits(16);
            if (!direction) return std::unexpected(direction.error());
            if (*ticks == 0) return std::unexpected(kInvalidRollState);
            roll.ticks_left = static_cast<std::uint8_t>(*ticks);
            roll.direction = static_cast<std::uint16_t>(*direction);
            return roll;
        }
        case 1:
        case 2: {
            auto left = reader.read_bits(8);
            if (!left) return std::unexpected(left.error());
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

constexpr std::uint32_t kFnvOffset = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 0x01000193u;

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

Fnv1a hash_state(const MoveState& state) {
    Fnv1a h;
    h.f32(state.position.x);
    h.f32(state.position.y);
    h.f32(state.position.z);
    h.f32(state.vertical_speed);
    h.f32(state.slide_velocity.x);
    h.f32(state.slide_velocity.z);
    h.u32((state.grounded ? 1u : 0u) + 2u * static_cast<std::uint32_t>(state.mode));
    if (state.platform) {
        h.u32(static_cast<std::uint32_t>(*state.platform));
        h.u32(static_cast<std::uint32_t>(*state.platform >> 32) ^ 0x9e3779b9u);
    } else {
        h.u32(0);
        h.u32(0);
    }
    const RollState& roll = state.roll;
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
    auto form = reader.read_bits(2);
    if (!form) return std::unexpected(form.error());
    switch (*form) {
        case 0:
            return OwnState{wire::own_state::None{}};
        case 1: {
            auto digest = reader.read_bits(32);
            if (!digest) return std::unexpected(digest.error());
            return OwnState{wire::own_state::Digest{static_cast<std::uint32_t>(*digest)}};
        }
        case 2:
            break;
        default:
            return std::unexpected(wire::kUnknownOwnStateForm);
    }

    wire::own_state::Full full;
    auto mount = wire::read_mount(reader);
    if (!mount) return std::unexpected(mount.error());
    full.mount_code = *mount;
    MoveState& state = full.state;
    float* const floats[] = {&state.position.x,       &state.position.y,
                             &state.position.z,       &state.vertical_speed,
                             &state.slide_velocity.x, &state.slide_velocity.z};
    for (float* f : floats) {
        auto v = wire::read_f32(reader);
        if (!v) return std::unexpected(v.error());
        *f = *v;
    }
    auto grounded = reader.read_bit();
    if (!grounded) return std::unexpected(grounded.error());
    state.grounded = *grounded;
    auto nibble = wire::read_mode_nibble(reader);
    if (!nibble) return std::unexpected(nibble.error());
    state.mode = nibble->first;
    if (nibble->second) {
        auto roll = wire::read_roll_state(reader);
        if (!roll) return std::unexpected(roll.error());
        state.roll = *roll;
    }
    auto platform = wire::read_platform(reader);
    if (!platform) return std::unexpected(platform.error());
    state.platform = *platform;
    if (!check_own_state(state)) return std::unexpected(wire::kOwnStateNotFinite);
    return OwnState{full};
}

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
    if (mount_code != 0) h.u16(mount_code);
    return h.hash;
}

}  // namespace qm::replica
