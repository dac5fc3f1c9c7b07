/*
 * Decodes snapshot datagrams against records received earlier and keeps the client's table of
 * slots up to date. apply_snapshot reads a whole datagram first, taking baselines from the slot
 * histories, and only then commits the receive window, the histories and the current records
 * together. A datagram that names a slot not yet live waits in the pending queue;
 * apply_slot_changes makes slots live, and a later drain_pending runs the held datagrams through
 * apply_snapshot again. Baselines resolve only while the caller keeps replica.reports and
 * next_client_sequence up to date, since the code here reads or resets them but adds nothing to
 * them.
 */
#include "qm_proto/wire/replica.hpp"

#include <algorithm>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::wire {

const HistoryEntry& SlotHistory::operator[](std::size_t i) const {
    qm::check(i < size_, "slot history index out of range");
    // The mask replaces a modulo and works only because the storage size is a power of two: with
    // head_ 3 and size 4, entry 2 is at (3 + 2) & 3 = 1.
    return storage_[(head_ + i) & (storage_.size() - 1)];
}

// Needs a history that is not empty, or size_ would wrap around. No entry moves; only the head
// advances.
void SlotHistory::pop_front() {
    head_ = (head_ + 1) & (storage_.size() - 1);
    --size_;
}

void SlotHistory::grow() {
    const std::size_t capacity = storage_.empty() ? 4 : 2 * storage_.size();
    std::vector<HistoryEntry> next(capacity);
    // at() still maps through the old storage and head_, so both are replaced only after this loop
    // has laid the entries out from index 0.
    for (std::size_t i = 0; i < size_; ++i) next[i] = std::move(at(i));
    storage_ = std::move(next);
    head_ = 0;
}

void SlotHistory::insert(std::uint32_t sequence, const MoveRecord& record, std::uint32_t floor) {
    // Bisection for the first entry whose sequence is >= the new one; records usually arrive
    // newest last, so the back is tried first.
    std::size_t lo = 0;
    std::size_t hi = size_;
    // With lo equal to hi the bisection is skipped and the new entry is appended.
    if (size_ != 0 && at(size_ - 1).sequence < sequence) lo = size_;
    // For held sequences 10, 12, 15 and a new 12, mid 1 gives hi = 1, then mid 0 gives lo = 1, so
    // the new entry lands before the equal one.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (at(mid).sequence < sequence) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    std::size_t index = lo;
    bool keep = true;
    if (size_ == kMaxSlotHistory) {
        // One entry must go from the front; when the new one would be the front, it goes itself.
        if (index == 0) {
            keep = false;
        } else {
            pop_front();
            // Removing the front moved every later entry down by one, and the insertion point with
            // them.
            --index;
        }
    }
    if (keep) {
        // The shift below writes to at(size_), one past the last entry, so there must be a free
        // place first. A full history has just lost its front, so storage never grows beyond
        // kMaxSlotHistory, itself a power of two.
        if (size_ == storage_.size()) grow();
        for (std::size_t j = size_; j > index; --j) at(j) = std::move(at(j - 1));
        at(index) = HistoryEntry{sequence, record};
        ++size_;
    }
    while (size_ > 0 && at(0).sequence < floor) pop_front();
}

// With the storage size at 0, the next insert finds size_ equal to it and grows before it touches
// an entry.
void SlotHistory::clear() {
    storage_ = {};
    head_ = 0;
    size_ = 0;
}

Replica Replica::create(std::uint8_t slot_bits) {
    qm::check(slot_bits >= 1 && slot_bits <= 16, "slot bits out of range");
    Replica replica;
    replica.slot_bits = slot_bits;
    // 4 bits give 15 slots, 0 to 14; number 15 can still be read from a datagram and is refused
    // there as out of range.
    replica.slots.resize((std::size_t{1} << slot_bits) - 1);
    return replica;
}

}  // namespace qm::wire

namespace qm::replica {
namespace {

using wire::BitReader;
using wire::MoveRecord;
using wire::SnapshotHeader;

Result<SnapshotHeader> read_header(BitReader& reader) {
    if (reader.remaining() < 8) return std::unexpected(wire::kTruncated);
    SnapshotHeader header;
    // The kind is judged before the remaining length, so a short datagram of another kind is
    // reported as not a snapshot and not as truncated. The reads are dereferenced unchecked
    // because the length tests come first.
    header.kind = static_cast<std::uint8_t>(*reader.read_bits(8));
    if (header.kind != 1) return std::unexpected(wire::kNotASnapshotDatagram);
    // Every later field is whole bytes: 13 of them.
    if (reader.remaining() < 13 * 8) return std::unexpected(wire::kTruncated);
    header.sequence = static_cast<std::uint16_t>(*reader.read_bits(16));
    header.tick = static_cast<std::uint32_t>(*reader.read_bits(32));
    const auto parts = static_cast<std::uint8_t>(*reader.read_bits(8));
    // The low four bits hold the index and the high four the count less one: 0x21 is index 1 of 3
    // parts, while 0x12 is index 2 of 2 and is refused below.
    header.part_index = parts & 0x0f;
    header.part_count = static_cast<std::uint8_t>((parts >> 4) + 1);
    header.aux16 = static_cast<std::uint16_t>(*reader.read_bits(16));
    const auto flags = static_cast<std::uint8_t>(*reader.read_bits(8));
    header.has_basis = (flags & 1) != 0;
    header.aux_flag = (flags & 2) != 0;
    header.basis = static_cast<std::uint16_t>(*reader.read_bits(16));
    header.aux8 = static_cast<std::int8_t>(*reader.read_signed(8));
    if (header.aux16 == 0 || flags >= 4 || header.part_index > header.part_count - 1) {
        return std::unexpected(wire::kInvalidSnapshotHeader);
    }
    return header;
}

// Whether a report acknowledges the snapshot with widened sequence k.
bool acknowledges(const wire::AckReport& report, std::uint32_t k) {
    if (k == report.latest) return true;
    if (k > report.latest) return false;
    const std::uint32_t back = report.latest - k;
    // Bit 0 stands for the sequence just before latest and bit 63 for the one 64 before it. The
    // range test comes first because a shift by 64 or more is undefined.
    return back <= wire::kWindowBits && ((report.received_mask >> (back - 1)) & 1) != 0;
}

struct KeptRecord {
    std::uint16_t slot;
    MoveRecord record;
};

}  // namespace

std::uint32_t widen_sequence(std::uint16_t sequence, std::uint32_t reference) {
    const std::int64_t r = reference;
    // Puts the new low 16 bits on the reference's high bits; the right number is this one or a
    // neighbour 65536 away. For reference 65530 and sequence 3 the candidates are 3 and 65539, at
    // distances 65527 and 9, so 65539 wins. The two range tests keep each candidate within 32
    // bits, and the signed 64-bit type keeps the differences from wrapping.
    const std::int64_t c = (r & ~std::int64_t{0xffff}) + sequence;
    std::int64_t candidates[3];
    int count = 0;
    if (r >= 65536) candidates[count++] = c - 65536;
    candidates[count++] = c;
    if (r < 4294901760LL) candidates[count++] = c + 65536;
    // Ascending order, strictly nearer wins: a tie stays with the lower candidate.
    std::int64_t best = candidates[0];
    for (int i = 1; i < count; ++i) {
        const std::int64_t d = candidates[i] > r ? candidates[i] - r : r - candidates[i];
        const std::int64_t best_d = best > r ? best - r : r - best;
        if (d < best_d) best = candidates[i];
    }
    return static_cast<std::uint32_t>(best);
}

Result<SnapshotOutcome> apply_snapshot(Replica& replica, std::span<const std::uint8_t> datagram,
                                       bool from_queue) {
    namespace outcome = wire::snapshot_outcome;
    BitReader reader(datagram);
    QM_TRY_LET(header, read_header(reader));

    // The first snapshot has nothing to be widened against, so its 16-bit number is taken as it is
    // and becomes the start of the window.
    std::uint32_t w = header->sequence;
    if (replica.window_valid) {
        w = widen_sequence(header->sequence, replica.latest);
        if (w <= replica.latest && replica.latest - w > wire::kWindowBits) return outcome::Stale{};
        if (w == replica.latest) return outcome::Duplicate{};
        if (w < replica.latest && ((replica.received_mask >> (replica.latest - w - 1)) & 1) != 0) {
            return outcome::Duplicate{};
        }
    }

    QM_TRY_LET(move_count, reader.read_bits(8));
    QM_TRY_LET(own, read_own_state(reader));

    // The basis names one of the client's own datagrams, so it is widened against the last client
    // sequence used, or 0 when there is none.
    const std::uint32_t b = widen_sequence(
        header->basis, replica.next_client_sequence == 0 ? 0 : replica.next_client_sequence - 1);
    const wire::AckReport* basis_report = nullptr;
    bool basis_searched = false;

    // Records wait here until the whole datagram has been read. As no history changes meanwhile,
    // baseline pointers into it stay valid, and a second entry for the same slot can't use the
    // first as its baseline.
    std::vector<KeptRecord> kept;
    kept.reserve(static_cast<std::size_t>(*move_count));
    for (std::uint64_t i = 0; i < *move_count; ++i) {
        QM_TRY_LET(slot_number, reader.read_bits(replica.slot_bits));
        if (*slot_number >= replica.slots.size()) return std::unexpected(wire::kSlotOutOfRange);
        const wire::ReplicaSlot& slot = replica.slots[static_cast<std::size_t>(*slot_number)];

        if (!slot.live) {
            // A snapshot no newer than the despawn describes the former occupant; a newer one may
            // belong to a spawn that has not been applied yet, so it is queued.
            if (slot.despawned && slot.despawn_tick >= header->tick) return outcome::Stale{};
            if (!from_queue) {
                if (replica.pending.size() >= wire::kMaxPending) {
                    replica.pending.pop_front();
                    ++replica.dropped;
                }
                replica.pending.push_back(wire::PendingDatagram{
                    header->tick, std::vector<std::uint8_t>(datagram.begin(), datagram.end())});
                replica.newest_tick = std::max(replica.newest_tick, header->tick);
            }
            // Entries decoded so far are discarded, and a retry starts again from the header. When
            // from_queue is set, drain_pending still holds the bytes and decides whether to keep
            // them.
            return outcome::Queued{};
        }
        // The slot has been taken over by a later spawn, so the record would be applied to the
        // wrong entity.
        if (slot.spawn_tick > header->tick) return outcome::Stale{};

        QM_TRY_LET(has_baseline, reader.read_bit());
        const MoveRecord* baseline = nullptr;
        if (*has_baseline) {
            if (!header->has_basis) return std::unexpected(wire::kBaselineWithoutBasis);
            if (!basis_searched) {
                basis_searched = true;
                for (auto it = replica.reports.rbegin(); it != replica.reports.rend(); ++it) {
                    if (it->client_sequence == b) {
                        basis_report = &*it;
                        break;
                    }
                }
            }
            if (basis_report == nullptr) return std::unexpected(wire::kBasisReportUnknown);
            // Newest first: the baseline is the latest held record whose snapshot the basis report
            // acknowledges.
            for (std::size_t k = slot.history.size(); k > 0; --k) {
                const wire::HistoryEntry& entry = slot.history[k - 1];
                if (acknowledges(*basis_report, entry.sequence)) {
                    baseline = &entry.record;
                    break;
                }
            }
            if (baseline == nullptr) return std::unexpected(wire::kBaselineMissing);
        }
        QM_TRY_LET(record, wire::read_movement(reader, baseline, replica.slot_bits));
        kept.push_back(KeptRecord{static_cast<std::uint16_t>(*slot_number), *record});
    }
    // This can still refuse the datagram, so it has to come before the first change to the
    // replica.
    QM_TRY_VOID(reader.finish());

    // Everything is read and checked; from here on the replica changes.
    if (!replica.window_valid) {
        replica.window_valid = true;
        replica.latest = w;
    } else if (w < replica.latest) {
        replica.received_mask |= std::uint64_t{1} << (replica.latest - w - 1);
    } else if (w > replica.latest) {
        const std::uint32_t d = w - replica.latest;
        if (d <= wire::kWindowBits) {
            // Moves the known bits to their distance from the new latest, then marks the old
            // latest. Going from 100 to 103, the bit for 99 moves from 0 to 3 and bit 2 is set for
            // 100. At a distance of 64 only the old latest remains in the window, and shifting by
            // 64 would be undefined.
            replica.received_mask = d == wire::kWindowBits ? 0 : replica.received_mask << d;
            replica.received_mask |= std::uint64_t{1} << (d - 1);
        } else {
            replica.received_mask = 0;
        }
        replica.latest = w;
    }
    replica.newest_tick = std::max(replica.newest_tick, header->tick);
    // Stays at 0 until latest reaches the history reach, because the unsigned subtraction would
    // wrap; with latest 5000 the floor is 3976.
    const std::uint32_t floor =
        replica.latest < wire::kHistoryReach ? 0 : replica.latest - wire::kHistoryReach;

    SnapshotUpdate update;
    update.own_state = std::move(*own);
    update.has_basis = header->has_basis;
    update.basis = header->basis;
    update.tick = header->tick;
    update.sequence = header->sequence;
    update.aux16 = header->aux16;
    update.aux_flag = header->aux_flag;
    update.part_index = header->part_index;
    update.part_count = header->part_count;
    update.aux8 = header->aux8;
    update.changed.reserve(kept.size());
    for (const KeptRecord& k : kept) {
        wire::ReplicaSlot& slot = replica.slots[k.slot];
        // A late snapshot is added to the history even when its tick is too old to become current,
        // as it may serve as a later baseline.
        slot.history.insert(w, k.record, floor);
        if (!slot.current || slot.current_tick < header->tick) {
            slot.current_tick = header->tick;
            slot.current = k.record;
            update.changed.push_back(
                wire::ChangedSlot{k.record, slot.entity_id, header->tick, k.slot});
        }
    }
    return outcome::Applied{std::move(update)};
}

Result<void> apply_slot_changes(Replica& replica, std::uint32_t tick,
                                std::span<const std::uint16_t> despawned,
                                std::span<const Spawn> spawned) {
    // Both lists are checked in full before either is applied, so a refusal leaves no half-made
    // change.
    for (std::uint16_t slot : despawned) {
        if (slot >= replica.slots.size()) return std::unexpected(wire::kSlotOutOfRange);
    }
    for (const Spawn& spawn : spawned) {
        if (spawn.slot >= replica.slots.size()) return std::unexpected(wire::kSlotOutOfRange);
    }
    for (std::uint16_t number : despawned) {
        wire::ReplicaSlot& slot = replica.slots[number];
        slot.live = false;
        slot.current.reset();
        slot.history.clear();
        slot.despawned = true;
        slot.despawn_tick = tick;
    }
    // Runs after the despawns, so a slot number in both lists ends up live with the new entity.
    for (const Spawn& spawn : spawned) {
        wire::ReplicaSlot& slot = replica.slots[spawn.slot];
        slot.live = true;
        slot.entity_id = spawn.entity_id;
        slot.spawn_tick = tick;
        // An empty current lets the next accepted record in whatever current_tick was left by the
        // previous entity.
        slot.current.reset();
        slot.history.clear();
        slot.despawned = false;
    }
    return {};
}

std::vector<SnapshotUpdate> drain_pending(Replica& replica, std::uint32_t horizon) {
    // The queue is taken out first because the loop puts datagrams back into replica.pending,
    // which must not change while it is being iterated.
    std::deque<wire::PendingDatagram> queue = std::exchange(replica.pending, {});
    std::vector<SnapshotUpdate> updates;
    for (wire::PendingDatagram& held : queue) {
        auto result = apply_snapshot(replica, held.bytes, true);
        if (!result) {
            ++replica.dropped;
            continue;
        }
        if (auto* applied = std::get_if<wire::snapshot_outcome::Applied>(&*result)) {
            ++replica.applied;
            updates.push_back(std::move(applied->update));
        } else if (std::holds_alternative<wire::snapshot_outcome::Queued>(*result)) {
            // Added in 64 bits so that a large horizon can't wrap. newest_tick may have risen
            // through datagrams applied earlier in this loop.
            if (std::uint64_t{held.tick} + horizon < replica.newest_tick) {
                ++replica.dropped;
            } else {
                replica.pending.push_back(std::move(held));
            }
        } else {
            // Stale and Duplicate both end here and count as dropped.
            ++replica.dropped;
        }
    }
    return updates;
}

void reset(Replica& replica) {
    // latest can keep its old value, as it is not read until the next snapshot sets it. The mask
    // must be zeroed here, because that first snapshot does not touch it.
    replica.window_valid = false;
    replica.received_mask = 0;
    replica.reports.clear();
    replica.next_client_sequence = 0;
    replica.pending.clear();
    // Old entries carry sequences from the previous numbering, which would be matched wrongly
    // against new reports.
    for (wire::ReplicaSlot& slot : replica.slots) slot.history.clear();
}

}  // namespace qm::replica
