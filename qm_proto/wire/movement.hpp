#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "qm_core/move_state.hpp"
#include "qm_proto/wire/bits.hpp"

namespace qm::wire {

inline constexpr std::string_view kPositionDeltaOutOfRange = "position delta out of range";
inline constexpr std::string_view kUnknownMovementMode = "unknown movement mode";
inline constexpr std::string_view kZeroRollTicks = "zero roll ticks";
inline constexpr std::string_view kZeroMountCode = "zero mount code";
inline constexpr std::string_view kUnknownOwnStateForm = "unknown own-state form";
inline constexpr std::string_view kUnknownRollState = "unknown roll state";
inline constexpr std::string_view kInvalidRollState = "invalid roll state";
inline constexpr std::string_view kOwnStateNotFinite = "own state is not finite";

// The replicated movement of one slot. Positions are in 1/64 m.
struct MoveRecord {
    std::int32_t x = 0;         // 24-bit range
    std::int32_t y = 0;         // 18-bit range
    std::int32_t z = 0;         // 24-bit range
    std::uint16_t heading = 0;  // 10 bits
    MoveMode mode = MoveMode::Walk;
    std::uint8_t roll_ticks = 0;
    std::uint16_t roll_direction = 0;  // 10 bits
    std::uint16_t mount_code = 0;
    std::optional<std::uint64_t> platform;
    std::optional<std::uint16_t> linked_slot;
    std::uint8_t aux_a = 0;
    std::uint8_t aux_b = 0;
    friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

inline constexpr std::int32_t kMinHorizontal = -(1 << 23);
inline constexpr std::int32_t kMaxHorizontal = (1 << 23) - 1;
inline constexpr std::int32_t kMinHeight = -(1 << 17);
inline constexpr std::int32_t kMaxHeight = (1 << 17) - 1;

namespace own_state {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
// The server's fingerprint of its own state, as replica::state_hash computes it.
struct Digest {
    std::uint32_t digest = 0;
    friend bool operator==(const Digest&, const Digest&) = default;
};
struct Full {
    std::uint16_t mount_code = 0;  // 0 = not mounted
    MoveState state;
    friend bool operator==(const Full&, const Full&) = default;
};
}  // namespace own_state

// The own-character block of a snapshot.
using OwnState = std::variant<own_state::None, own_state::Digest, own_state::Full>;

inline constexpr std::string_view kSlotOutOfRange = "slot out of range";

// Reads one record in full (no baseline) or as changes against the baseline. Slot numbers
// are 1 to 16 bits wide; any other width is refused.
Result<MoveRecord> read_movement(BitReader& reader, const MoveRecord* baseline,
                                 std::uint8_t slot_bits);
// Replaces mode, roll, mount code and platform of the record.
Result<void> read_move_body(BitReader& reader, MoveRecord& record);
// Replaces linked_slot, aux_a and aux_b of the record.
Result<void> read_move_extra(BitReader& reader, MoveRecord& record, std::uint8_t slot_bits);
Result<RollState> read_roll_state(BitReader& reader);

}  // namespace qm::wire

namespace qm::replica {

using wire::OwnState;

Result<OwnState> read_own_state(wire::BitReader& reader);
bool check_own_state(const MoveState& state);
// 32-bit FNV-1a over the state's fixed byte form.
std::uint32_t move_state_hash(const MoveState& state);
// The fingerprint with the mount code folded in when it is not 0.
std::uint32_t state_hash(const MoveState& state, std::uint16_t mount_code);

}  // namespace qm::replica
