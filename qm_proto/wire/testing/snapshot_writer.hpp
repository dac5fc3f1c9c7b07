#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm_core/move_state.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/movement.hpp"
#include "qm_proto/wire/replica.hpp"

// Writers of the server's snapshot forms, for tests and benchmarks.
namespace qm::wire::testing {

void write_snapshot_header(BitWriter& writer, const SnapshotHeader& header);
void write_roll_state(BitWriter& writer, const RollState& roll);
void write_own_state(BitWriter& writer, const OwnState& own);
void write_move_body(BitWriter& writer, const MoveRecord& record);
void write_move_extra(BitWriter& writer, const MoveRecord& record, std::uint8_t slot_bits);
// The full form; has_extra is written as 1 only when the extra part is not all empty.
void write_move_full(BitWriter& writer, const MoveRecord& record, std::uint8_t slot_bits);
// The change form: each part is sent only when it differs, the position in the smallest class.
void write_move_changes(BitWriter& writer, const MoveRecord& baseline, const MoveRecord& record,
                        std::uint8_t slot_bits);

// One move entry of a snapshot, as the server writes it for a slot it holds live: a baseline
// given here is written as the change form after a 1 bit, else the full form after a 0 bit.
struct MoveEntry {
    std::uint16_t slot = 0;
    MoveRecord record;
    std::optional<MoveRecord> baseline;
};

std::vector<std::uint8_t> snapshot_datagram(const SnapshotHeader& header, const OwnState& own,
                                            const std::vector<MoveEntry>& entries,
                                            std::uint8_t slot_bits);

}  // namespace qm::wire::testing
