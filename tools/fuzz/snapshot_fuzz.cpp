// Snapshot datagrams applied to one replica, with the slot changes, drains and client
// datagrams a world client interleaves (the form is in snapshot_script.hpp). Checks what the
// replica promises: a refusal, Stale or Duplicate leaves it as it was, Queued touches only
// the queue, and an applied record reads back the same from the writer's full form.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

#include "qm_proto/wire/datagram.hpp"
#include "qm_proto/wire/replica.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/snapshot_script.hpp"

namespace {

using namespace qm;
using wire::Replica;

// What a datagram may not change unless it is applied; the slots are those ever spawned,
// the only ones a datagram can touch.
struct View {
    // The window fields stay in the comparison for every outcome except Applied, so a datagram
    // that is refused, stale, duplicate or queued must leave all of them alone.
    bool window_valid;
    std::uint32_t latest;
    std::uint64_t received_mask;
    std::uint32_t newest_tick;
    std::uint64_t dropped;
    // For reports and pending records only the number held is kept, so equality of two views
    // speaks of their counts, not of their entries.
    std::size_t reports;
    std::size_t pending;
    std::vector<std::tuple<bool, std::optional<wire::MoveRecord>, std::uint32_t, std::size_t>> slots;
    friend bool operator==(const View&, const View&) = default;
};

// Two views compare equal only if built from the same slot list in the same order. The slots are
// indexed unchecked, so every entry of `touched` must be a valid index into the replica's slots.
View view_of(const Replica& r, const std::vector<std::uint16_t>& touched) {
    View v{r.window_valid, r.latest,         r.received_mask,  r.newest_tick,
           r.dropped,      r.reports.size(), r.pending.size(), {}};
    for (const std::uint16_t s : touched) {
        const wire::ReplicaSlot& slot = r.slots[s];
        v.slots.emplace_back(slot.live, slot.current, slot.current_tick, slot.history.size());
    }
    return v;
}

// Writes the decoded own state and each changed record with the test writer, then decodes them
// again. The movement reader gets a null pointer where an earlier record could go, so the written
// bytes alone must yield the record.
void check_round_trip(const wire::SnapshotUpdate& update, std::uint8_t slot_bits) {
    wire::BitWriter own;
    wire::testing::write_own_state(own, update.own_state);
    const auto own_bytes = std::move(own).take();
    wire::BitReader own_reader(own_bytes);
    const auto own_back = replica::read_own_state(own_reader);
    fuzz::require(own_back && *own_back == update.own_state);
    for (const wire::ChangedSlot& changed : update.changed) {
        wire::BitWriter w;
        wire::testing::write_move_full(w, changed.record, slot_bits);
        const auto bytes = std::move(w).take();
        wire::BitReader r(bytes);
        const auto back = wire::read_movement(r, nullptr, slot_bits);
        fuzz::require(back && *back == changed.record);
    }
}

// Starting at index 1 lets an empty or one-entry history pass. Equal neighbours pass too:
// sequences 4, 4, 7 are accepted, 4, 7, 6 are not.
void check_slots(const Replica& r, const std::vector<std::uint16_t>& touched) {
    fuzz::require(r.pending.size() <= wire::kMaxPending && r.reports.size() <= wire::kMaxReports);
    for (const std::uint16_t s : touched) {
        const wire::SlotHistory& history = r.slots[s].history;
        fuzz::require(history.size() <= wire::kMaxSlotHistory);
        for (std::size_t i = 1; i < history.size(); ++i) {
            fuzz::require(history[i - 1].sequence <= history[i].sequence);
        }
    }
}

// Takes a view before applying and picks the check by the outcome. The tallies raised here
// (rejected, applied, queued, stale, duplicate) are not part of the view, so raising them first
// does not upset the comparison.
void apply_datagram(Replica& replica, std::span<const std::uint8_t> datagram,
                    const std::vector<std::uint16_t>& touched) {
    namespace outcome = wire::snapshot_outcome;
    const View before = view_of(replica, touched);
    const auto result = replica::apply_snapshot(replica, datagram, false);
    if (!result) {
        ++replica.rejected;
        fuzz::require(view_of(replica, touched) == before);
        return;
    }
    if (const auto* applied = std::get_if<outcome::Applied>(&*result)) {
        ++replica.applied;
        for (const wire::ChangedSlot& changed : applied->update.changed) {
            const wire::ReplicaSlot& slot = replica.slots.at(changed.slot);
            // `current` is optional, and an empty one never equals a record, so this also demands
            // that the slot holds one. The check runs after the whole datagram is applied, so it
            // sees the final state of each slot.
            fuzz::require(slot.live && slot.current == changed.record);
        }
        check_round_trip(applied->update, replica.slot_bits);
    } else if (std::holds_alternative<outcome::Queued>(*result)) {
        ++replica.queued;
        View after = view_of(replica, touched);
        // Copying the old values over these three fields exempts them from the comparison:
        // queueing may change the pending count, the dropped count and the newest tick, while the
        // window, the reports and the slots must match.
        after.pending = before.pending;
        after.dropped = before.dropped;
        after.newest_tick = before.newest_tick;
        fuzz::require(after == before);
    } else {
        if (std::holds_alternative<outcome::Stale>(*result)) {
            ++replica.stale;
        } else {
            ++replica.duplicate;
        }
        fuzz::require(view_of(replica, touched) == before);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    Replica replica = Replica::create(fuzz::slot_bits_of(in.byte()));
    std::vector<bool> spawned_once(replica.slots.size() + 1);
    // Grows only after an accepted spawn and never shrinks, so a despawned slot stays under the
    // checks.
    std::vector<std::uint16_t> touched;
    while (!in.empty()) {
        switch (static_cast<fuzz::SnapshotStep>(in.byte() % fuzz::kSnapshotSteps)) {
            case fuzz::SnapshotStep::datagram: {
                const auto datagram = in.bytes(in.u16());
                apply_datagram(replica, datagram, touched);
                break;
            }
            case fuzz::SnapshotStep::slots: {
                const std::uint32_t tick = in.u32();
                // Both counts come before any entry: counts 1 and 2 are followed by one despawned
                // slot, then two pairs of entity id and slot.
                std::vector<std::uint16_t> despawned(in.byte());
                std::vector<replica::Spawn> spawned(in.byte());
                for (auto& slot : despawned) slot = in.u16();
                for (auto& spawn : spawned) {
                    spawn.entity_id = in.u32();
                    spawn.slot = in.u16();
                }
                // A refused change leaves the switch before its slots are recorded, but the checks
                // after the switch still run.
                if (!replica::apply_slot_changes(replica, tick, despawned, spawned)) break;
                for (const replica::Spawn& spawn : spawned) {
                    // A slot can be spawned again later; the flag keeps it from being listed
                    // twice.
                    if (!spawned_once[spawn.slot]) {
                        spawned_once[spawn.slot] = true;
                        touched.push_back(spawn.slot);
                    }
                }
                break;
            }
            case fuzz::SnapshotStep::drain:
                (void)replica::drain_pending(replica, in.u32());
                break;
            case fuzz::SnapshotStep::acknowledge:
                (void)wire::next_datagram_sequence(replica);
                break;
        }
        // Runs after every step, whatever its outcome, and is the only check on drains and
        // acknowledgements, whose results are discarded.
        check_slots(replica, touched);
    }
    return 0;
}
