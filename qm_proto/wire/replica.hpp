#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/movement.hpp"

namespace qm::wire {

inline constexpr std::string_view kNotASnapshotDatagram = "not a snapshot datagram";
inline constexpr std::string_view kInvalidSnapshotHeader = "invalid snapshot header";
inline constexpr std::string_view kBaselineWithoutBasis = "baseline without a basis";
inline constexpr std::string_view kBasisReportUnknown = "basis report unknown";
inline constexpr std::string_view kBaselineMissing = "baseline missing";

inline constexpr std::size_t kMaxReports = 256;
inline constexpr std::size_t kMaxPending = 64;
inline constexpr std::size_t kMaxSlotHistory = 256;
inline constexpr std::uint32_t kHistoryReach = 1024;  // sequences behind latest
inline constexpr std::uint32_t kWindowBits = 64;

// The first 14 bytes of a snapshot datagram.
struct SnapshotHeader {
    std::uint8_t kind = 1;
    std::uint16_t sequence = 0;
    std::uint32_t tick = 0;
    std::uint8_t part_index = 0;
    std::uint8_t part_count = 1;
    std::uint16_t aux16 = 1;
    bool has_basis = false;
    bool aux_flag = false;
    std::uint16_t basis = 0;
    std::int8_t aux8 = 0;
};

// The acknowledgement carried by one client datagram.
struct AckReport {
    std::uint32_t client_sequence = 0;
    std::uint64_t received_mask = 0;
    std::uint32_t latest = 0;
    friend bool operator==(const AckReport&, const AckReport&) = default;
};

// A whole snapshot datagram, header included, held back until its slots are spawned.
struct PendingDatagram {
    std::uint32_t tick = 0;
    std::vector<std::uint8_t> bytes;
};

struct HistoryEntry {
    std::uint32_t sequence = 0;  // widened sequence of the snapshot that carried the record
    MoveRecord record;
};

// The records received for one slot, ascending by sequence, at most kMaxSlotHistory of them.
// A ring over storage that grows on demand, so the many idle slots of a wide table cost
// nothing and a full history drops its oldest entry without moving the others.
class SlotHistory {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Entry i counted from the oldest.
    const HistoryEntry& operator[](std::size_t i) const;
    const HistoryEntry& front() const { return (*this)[0]; }
    const HistoryEntry& back() const { return (*this)[size_ - 1]; }
    // Inserts before the first entry whose sequence is >= the new one, then drops entries from
    // the front while more than kMaxSlotHistory are held or the front is below floor.
    void insert(std::uint32_t sequence, const MoveRecord& record, std::uint32_t floor);
    // Empties the history and gives its storage back.
    void clear();
    std::size_t capacity() const { return storage_.size(); }

  private:
    HistoryEntry& at(std::size_t i) { return storage_[(head_ + i) & (storage_.size() - 1)]; }
    void pop_front();
    void grow();

    std::vector<HistoryEntry> storage_;  // size is 0 or a power of two
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

struct ReplicaSlot {
    bool live = false;
    std::uint64_t entity_id = 0;
    std::uint32_t spawn_tick = 0;
    std::uint32_t current_tick = 0;
    std::optional<MoveRecord> current;
    SlotHistory history;
    bool despawned = false;
    std::uint32_t despawn_tick = 0;
};

// The client's copy of the server's entity slots and what it needs to decode their changes.
struct Replica {
    std::vector<ReplicaSlot> slots;  // 2^slot_bits - 1 of them; the all-ones number is never a slot
    std::deque<AckReport> reports;   // oldest first
    std::deque<PendingDatagram> pending;  // oldest first
    bool window_valid = false;
    std::uint32_t latest = 0;
    std::uint64_t received_mask = 0;
    std::uint64_t applied = 0;
    std::uint64_t queued = 0;
    std::uint64_t dropped = 0;
    std::uint64_t stale = 0;
    std::uint64_t duplicate = 0;
    std::uint64_t rejected = 0;
    std::uint32_t next_client_sequence = 0;
    std::uint32_t newest_tick = 0;
    std::uint32_t events_received = 0;
    std::uint8_t slot_bits = 0;

    // slot_bits outside 1..16 stops the program.
    static Replica create(std::uint8_t slot_bits);
};

struct ChangedSlot {
    MoveRecord record;
    std::uint64_t entity_id = 0;
    std::uint32_t tick = 0;
    std::uint16_t slot = 0;
};

// What one applied snapshot changed; sequences are as received, not widened.
struct SnapshotUpdate {
    OwnState own_state;
    std::vector<ChangedSlot> changed;  // in the order of the move entries
    bool has_basis = false;
    std::uint16_t basis = 0;
    std::uint32_t tick = 0;
    std::uint16_t sequence = 0;
    std::uint16_t aux16 = 0;
    bool aux_flag = false;
    std::uint8_t part_index = 0;
    std::uint8_t part_count = 0;
    std::int8_t aux8 = 0;
};

namespace snapshot_outcome {
struct Applied {
    SnapshotUpdate update;
};
struct Queued {};
struct Stale {};
struct Duplicate {};
}  // namespace snapshot_outcome

using SnapshotOutcome = std::variant<snapshot_outcome::Applied, snapshot_outcome::Queued,
                                     snapshot_outcome::Stale, snapshot_outcome::Duplicate>;

}  // namespace qm::wire

namespace qm::replica {

using wire::Replica;
using wire::SnapshotOutcome;
using wire::SnapshotUpdate;

struct Spawn {
    std::uint64_t entity_id = 0;
    std::uint16_t slot = 0;
};

// The 32-bit number with low 16 bits `sequence` nearest to `reference`; a tie goes below.
std::uint32_t widen_sequence(std::uint16_t sequence, std::uint32_t reference);

// Decodes and applies one snapshot datagram. A refusal, Stale or Duplicate leaves the replica
// as it was; Queued touches only the pending queue, `dropped` and `newest_tick`. The caller
// counts the outcome of a fresh datagram (`from_queue` false) in the replica's counters.
Result<SnapshotOutcome> apply_snapshot(Replica& replica, std::span<const std::uint8_t> datagram,
                                       bool from_queue);

// Despawns, then spawns; a slot number out of range refuses the whole change untouched.
Result<void> apply_slot_changes(Replica& replica, std::uint32_t tick,
                                std::span<const std::uint16_t> despawned,
                                std::span<const Spawn> spawned);

// Retries every held-back datagram, oldest first, and gives the updates of those it applied.
std::vector<SnapshotUpdate> drain_pending(Replica& replica, std::uint32_t horizon);

// Starts sequence numbering again for a resumed connection; slots and counters stay.
void reset(Replica& replica);

}  // namespace qm::replica
