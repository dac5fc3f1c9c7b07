// test-labels: replica
#include "qm_proto/wire/replica.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "qm_proto/wire/datagram.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"

// Designated initialisers leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm::wire {
namespace {

namespace outcome = snapshot_outcome;
using Bytes = std::vector<std::uint8_t>;
using testing::MoveEntry;

// The record depends on x alone: y is fixed and z mirrors x, so two different x values give
// records that compare unequal in two fields, and record_at(-s) differs from record_at(s).
MoveRecord record_at(std::int32_t x, std::uint16_t heading = 0) {
    MoveRecord r;
    r.x = x;
    r.y = 10;
    r.z = -x;
    r.heading = heading;
    return r;
}

// What one test snapshot should say. Fields left out keep these defaults, so a plan without
// entries is a snapshot that only moves the window and the ticks.
struct SnapshotPlan {
    std::uint16_t sequence = 0;
    std::uint32_t tick = 0;
    std::vector<MoveEntry> entries;
    // An empty optional clears the header's basis flag, which keeps "no basis" apart from a basis
    // of 0.
    std::optional<std::uint16_t> basis;
};

// A comparable summary of everything a refused datagram must leave alone.
struct ReplicaView {
    // The brace list in view_of fills these members by position, so a new member or a changed
    // order must be matched there.
    bool window_valid;
    std::uint32_t latest;
    std::uint64_t received_mask;
    std::uint32_t newest_tick;
    std::uint64_t dropped;
    // Reports and pending datagrams are compared by count, not by content.
    std::size_t reports;
    std::size_t pending;
    // One tuple for each slot in table order: live flag, current record, its tick, and the length
    // of the history.
    std::vector<std::tuple<bool, std::optional<MoveRecord>, std::uint32_t, std::size_t>> slots;
    friend bool operator==(const ReplicaView&, const ReplicaView&) = default;
};

ReplicaView view_of(const Replica& r) {
    ReplicaView v{r.window_valid, r.latest,         r.received_mask,  r.newest_tick,
                  r.dropped,      r.reports.size(), r.pending.size(), {}};
    // The slots go in by index, so a change that merely moved state from one slot to another would
    // still make two views differ.
    for (const ReplicaSlot& s : r.slots)
        v.slots.emplace_back(s.live, s.current, s.current_tick, s.history.size());
    return v;
}

class ReplicaTest : public ::testing::Test {
  protected:
    // Four slot bits give 15 slots, 0 to 14. The all-ones number 15 can be written on the wire but
    // names no slot, and several tests use it as the out-of-range slot.
    explicit ReplicaTest(std::uint8_t slot_bits = 4) : replica_(Replica::create(slot_bits)) {}

    // Encodes the plan with the replica's own slot width. Writer and reader have to agree on that
    // width, or every field after the first slot number would be read from the wrong bits.
    Bytes datagram(const SnapshotPlan& plan, OwnState own = own_state::None{}) const {
        SnapshotHeader header;
        header.sequence = plan.sequence;
        header.tick = plan.tick;
        header.has_basis = plan.basis.has_value();
        header.basis = plan.basis.value_or(0);
        return testing::snapshot_datagram(header, own, plan.entries, replica_.slot_bits);
    }

    // Encodes and applies in one step, with the outcome left to the caller. from_queue tells
    // apply_snapshot whether this is a first arrival or a retry of a datagram that is already
    // held.
    Result<SnapshotOutcome> apply(const SnapshotPlan& plan, bool from_queue = false) {
        return replica::apply_snapshot(replica_, datagram(plan), from_queue);
    }

    // Applies a snapshot that must be Applied and gives its update.
    SnapshotUpdate applied(const SnapshotPlan& plan) {
        auto result = apply(plan);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
        // A queued, stale or duplicate snapshot has a value too, so has_value alone does not prove
        // that it was applied. The failure is recorded and an empty update returned, because
        // std::get on the wrong alternative would throw.
        if (!result || !std::holds_alternative<outcome::Applied>(*result)) {
            ADD_FAILURE() << "not applied";
            return {};
        }
        return std::get<outcome::Applied>(*result).update;
    }

    void spawn(std::uint32_t tick, std::vector<replica::Spawn> spawns,
               std::vector<std::uint16_t> despawns = {}) {
        // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failure
        // here.
        ASSERT_TRUE(replica::apply_slot_changes(replica_, tick, despawns, spawns).has_value());
    }

    Replica replica_;
};

// The widened number keeps the low 16 bits of the sequence and lies as near to the reference as a
// 32-bit number can.
TEST(WidenSequence, PicksTheNearestNumber) {
    struct Case {
        std::uint16_t sequence;
        std::uint32_t reference;
        std::uint32_t widened;
    };
    // 70000 is 65536 + 4464, so 4464 widens to 70000 itself. For 37231 the candidates are 37231,
    // at distance 32769, and 102767, at distance 32767, so the upper one wins. For 65535 near 100
    // the nearest candidate would be -1, which does not exist, so 65535 stays as it is.
    const Case cases[] = {
        {4464, 70000, 70000},
        {4463, 70000, 69999},
        {37232, 70000, 37232},  // exactly 32768 below wins the tie
        {37231, 70000, 102767},
        {65535, 100, 65535},  // never below zero
        {0, 32768, 0},        // tie at the bottom goes below as well
        {0, 65535, 65536},
        {0, 4294967295u, 4294901760u},  // never past the top
        {65535, 4294901760u, 4294901759u},
        {65535, 4294967000u, 4294967295u},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sequence << " near " << c.reference);
        EXPECT_EQ(replica::widen_sequence(c.sequence, c.reference), c.widened);
    }
}

// The window is the newest sequence plus a 64-bit mask of the ones before it: bit i stands for
// latest - 1 - i. The latest number has no bit of its own, which is why the mask is 0 after the
// first snapshot.
TEST_F(ReplicaTest, WindowTakesEachSequenceOnceWithin64) {
    applied({.sequence = 1000, .tick = 1});
    EXPECT_TRUE(replica_.window_valid);
    EXPECT_EQ(replica_.latest, 1000u);
    EXPECT_EQ(replica_.received_mask, 0u);

    const ReplicaView before = view_of(replica_);
    // 935 is 65 behind 1000, one more than the mask can describe. Whether it was seen before can't
    // be told, so it is stale rather than a duplicate.
    auto stale = apply({.sequence = 1000 - 65, .tick = 1});
    ASSERT_TRUE(stale.has_value());
    EXPECT_TRUE(std::holds_alternative<outcome::Stale>(*stale));
    EXPECT_EQ(view_of(replica_), before);

    // 936 is exactly 64 behind and takes the last bit, 63.
    applied({.sequence = 1000 - 64, .tick = 1});
    EXPECT_EQ(replica_.received_mask, std::uint64_t{1} << 63);
    // The two repeats are recognised in different ways: 936 by its mask bit, 1000 by being equal
    // to latest.
    for (std::uint16_t again : {std::uint16_t{1000 - 64}, std::uint16_t{1000}}) {
        SCOPED_TRACE(again);
        const ReplicaView seen = view_of(replica_);
        auto dup = apply({.sequence = again, .tick = 1});
        ASSERT_TRUE(dup.has_value());
        EXPECT_TRUE(std::holds_alternative<outcome::Duplicate>(*dup));
        EXPECT_EQ(view_of(replica_), seen);
    }

    // A late number inside the window sets its own bit, here bit 0, and leaves latest alone.
    applied({.sequence = 999, .tick = 1});
    EXPECT_EQ(replica_.received_mask, (std::uint64_t{1} << 63) | 1u);
    // Moving latest up by one shifts the mask by one and adds the old latest as bit 0. 999 goes
    // from bit 0 to bit 1, and 936, now 65 behind, is shifted out.
    applied({.sequence = 1001, .tick = 1});
    EXPECT_EQ(replica_.latest, 1001u);
    EXPECT_EQ(replica_.received_mask, 0b11u);  // 1000 and 999; 936 fell out of the window
    // A jump of exactly 64 is an edge of its own: all old bits leave, yet the previous latest
    // still lands on bit 63. Shifting a 64-bit value by 64 is undefined in C++, so this distance
    // can't be left to a plain shift.
    applied({.sequence = 1001 + 64, .tick = 1});
    EXPECT_EQ(replica_.received_mask, std::uint64_t{1} << 63);  // only 1001 is still in reach
    // With a jump of 70 even the previous latest is out of reach, so nothing is carried over.
    applied({.sequence = 1065 + 70, .tick = 1});
    EXPECT_EQ(replica_.latest, 1135u);
    EXPECT_EQ(replica_.received_mask, 0u);
}

// Sequence 3 after 65530 widens to 65539, 9 ahead, and not to 3, which is 65527 behind. The old
// latest then sits at bit 9 - 1 = 8, and a repeat of 65530 widens against 65539 and finds that
// bit.
TEST_F(ReplicaTest, WindowWidensAcrossTheSixteenBitWrap) {
    applied({.sequence = 65530, .tick = 1});
    applied({.sequence = 3, .tick = 2});
    EXPECT_EQ(replica_.latest, 65539u);
    EXPECT_EQ(replica_.received_mask, std::uint64_t{1} << 8);
    auto dup = apply({.sequence = 65530, .tick = 1});
    ASSERT_TRUE(dup.has_value());
    EXPECT_TRUE(std::holds_alternative<outcome::Duplicate>(*dup));
}

TEST_F(ReplicaTest, RefusedDatagramsLeaveTheReplicaAsItWas) {
    spawn(1, {{.entity_id = 7, .slot = 2}});
    // The replica gets a window, a current record and a history entry first, so that a refused
    // datagram has something to disturb.
    applied({.sequence = 10, .tick = 5, .entries = {{.slot = 2, .record = record_at(64)}}});
    // The datagram from which most cases are made by one change. Its sequence and tick are newer
    // than those applied, so if it were let through it would alter the view.
    const Bytes good =
        datagram({.sequence = 11, .tick = 6, .entries = {{.slot = 2, .record = record_at(128)}}});
    const ReplicaView before = view_of(replica_);

    struct Case {
        const char* name;
        Bytes bytes;
        std::string_view error;
    };
    // Works on a copy, so that no case sees the damage done by another.
    auto patched = [&](std::size_t index, std::uint8_t value) {
        Bytes b = good;
        b[index] = value;
        return b;
    };
    auto with_tail = [&](std::vector<std::uint8_t> tail) {
        Bytes b = good;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    Bytes padding = good;
    padding.back() |= 0x80;  // the record ends mid-byte, so the top bit is padding
    SnapshotHeader header;
    header.sequence = 12;
    // Slot 15 is written with four bits, so it reads back as a well-formed number and only the
    // check against the table of 15 slots can refuse it.
    const Bytes out_of_range =
        testing::snapshot_datagram(header, own_state::None{}, {{.slot = 15}}, 4);
    // Put together bit by bit: after the header comes a zero byte, then the two-bit own state form
    // with the value 3.
    const Bytes bad_own = [&] {
        BitWriter w;
        testing::write_snapshot_header(w, header);
        w.write_bits(0, 8);
        w.write_bits(3, 2);
        return std::move(w).take();
    }();
    // The 13-byte and 14-byte cuts lie on either side of the header's end: the first lacks the
    // last header byte, the second has the whole header and nothing after it.
    const Case cases[] = {
        {"empty", {}, kTruncated},
        {"kind 2", {2}, kNotASnapshotDatagram},
        {"kind only", {1}, kTruncated},
        {"header short", Bytes(good.begin(), good.begin() + 13), kTruncated},
        {"aux16 zero",
         [&] {
             Bytes b = patched(8, 0);
             b[9] = 0;
             return b;
         }(),
         kInvalidSnapshotHeader},
        {"flags 4", patched(10, 4), kInvalidSnapshotHeader},
        {"part index past count", patched(7, 0x12), kInvalidSnapshotHeader},
        {"no move count", Bytes(good.begin(), good.begin() + 14), kTruncated},
        {"slot out of range", out_of_range, kSlotOutOfRange},
        {"own state form 3", bad_own, kUnknownOwnStateForm},
        {"trailing byte", with_tail({0}), kTrailingBytes},
        {"nonzero padding", padding, kNonzeroPadding},
    };
    // All cases run against the same replica without a rebuild, so a change that slips through in
    // one of them also breaks the comparison in those that follow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = replica::apply_snapshot(replica_, c.bytes, false);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(view_of(replica_), before);
    }
    // Cuts the datagram at each length from 0 to one byte short. Only the refusal and the
    // unchanged view are checked, since the error may depend on where the cut falls.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "prefix " << n);
        auto result = replica::apply_snapshot(replica_, std::span(good).first(n), false);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(view_of(replica_), before);
    }
    // The unmodified bytes are still taken, which shows that the refusals came from the damage and
    // not from the datagram they were made from.
    ASSERT_TRUE(replica::apply_snapshot(replica_, good, false).has_value());
}

// Each header field gets a value unlike its default, so a field that was dropped or swapped on the
// way into the update shows up.
TEST_F(ReplicaTest, UpdateCarriesHeaderOwnStateAndChanges) {
    spawn(1, {{.entity_id = 70, .slot = 3}, {.entity_id = 80, .slot = 4}});
    SnapshotHeader header;
    header.sequence = 5;
    header.tick = 9;
    header.part_index = 2;
    header.part_count = 3;
    header.aux16 = 0xbeef;
    header.aux_flag = true;
    // A negative value shows that the sign survives the trip through the wire.
    header.aux8 = -3;
    const Bytes bytes = testing::snapshot_datagram(
        header, own_state::Digest{0x1234},
        {{.slot = 4, .record = record_at(1)}, {.slot = 3, .record = record_at(2)}}, 4);
    auto result = replica::apply_snapshot(replica_, bytes, false);
    ASSERT_TRUE(result.has_value()) << result.error();
    // The reference points into result, which has to outlive every check below.
    const SnapshotUpdate& u = std::get<outcome::Applied>(*result).update;
    EXPECT_EQ(u.own_state, OwnState{own_state::Digest{0x1234}});
    EXPECT_EQ(u.sequence, 5);
    EXPECT_EQ(u.tick, 9u);
    EXPECT_EQ(u.part_index, 2);
    EXPECT_EQ(u.part_count, 3);
    EXPECT_EQ(u.aux16, 0xbeef);
    EXPECT_TRUE(u.aux_flag);
    EXPECT_EQ(u.aux8, -3);
    EXPECT_FALSE(u.has_basis);
    // Changes come in the order of the entries on the wire, slot 4 before slot 3, and not in slot
    // order. The entity ids are looked up from the spawns, as the entries name slots only.
    ASSERT_EQ(u.changed.size(), 2u);
    EXPECT_EQ(u.changed[0].slot, 4);
    EXPECT_EQ(u.changed[0].entity_id, 80u);
    EXPECT_EQ(u.changed[0].record, record_at(1));
    EXPECT_EQ(u.changed[1].slot, 3);
    EXPECT_EQ(u.changed[1].entity_id, 70u);
    EXPECT_EQ(replica_.slots[3].current, record_at(2));
}

// The tick decides what becomes current, while the sequence decides the place in the history. A
// record that is not newer than the current one is still stored, because the sender may later use
// it as a baseline.
TEST_F(ReplicaTest, LateSnapshotFillsHistoryButNotCurrent) {
    spawn(1, {{.entity_id = 7, .slot = 1}});
    applied({.sequence = 20, .tick = 20, .entries = {{.slot = 1, .record = record_at(20)}}});
    const SnapshotUpdate late =
        applied({.sequence = 19, .tick = 19, .entries = {{.slot = 1, .record = record_at(19)}}});
    EXPECT_TRUE(late.changed.empty());
    // Sequence 21 is newer than 20 but has the same tick, and only a strictly newer tick replaces
    // the current record.
    const SnapshotUpdate same_tick =
        applied({.sequence = 21, .tick = 20, .entries = {{.slot = 1, .record = record_at(21)}}});
    EXPECT_TRUE(same_tick.changed.empty());
    EXPECT_EQ(replica_.slots[1].current, record_at(20));
    const SlotHistory& h = replica_.slots[1].history;
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].sequence, 19u);
    EXPECT_EQ(h[1].sequence, 20u);
    EXPECT_EQ(h[2].sequence, 21u);

    // The late record serves as a baseline for a report that acknowledged only it.
    replica_.reports.push_back(AckReport{0, 0, 19});
    // The report above was added by hand under number 0, so the counter moves past it as if it had
    // been sent. The basis of 0 below refers to that report.
    replica_.next_client_sequence = 1;
    // The baseline is the record of sequence 19, although the slot's current record is that of 20
    // and its newest history entry that of 21.
    MoveRecord moved = record_at(19);
    moved.x += 5;
    const SnapshotUpdate next =
        applied({.sequence = 22,
                 .tick = 22,
                 .entries = {{.slot = 1, .record = moved, .baseline = record_at(19)}},
                 .basis = 0});
    ASSERT_EQ(next.changed.size(), 1u);
    EXPECT_EQ(next.changed[0].record, moved);
}

// Two limits apply to a history: the number of entries, and the distance in sequences behind the
// newest one stored.
TEST_F(ReplicaTest, HistoryKeeps256EntriesWithin1024Sequences) {
    // Both slots spawn at tick 0, because a record from before its slot's spawn tick would be
    // stale. The same tick is accepted.
    spawn(0, {{.entity_id = 7, .slot = 1}, {.entity_id = 8, .slot = 2}});
    applied({.sequence = 0, .tick = 0, .entries = {{.slot = 2, .record = record_at(0)}}});
    // 300 records for one slot overflow the 256 places by 44, so sequences 1 to 44 go and 45 is
    // the oldest left.
    for (std::uint16_t s = 1; s <= 300; ++s) {
        applied({.sequence = s, .tick = s, .entries = {{.slot = 1, .record = record_at(s)}}});
    }
    const SlotHistory& h = replica_.slots[1].history;
    ASSERT_EQ(h.size(), 256u);
    EXPECT_EQ(h.front().sequence, 45u);
    EXPECT_EQ(h.back().sequence, 300u);
    // An untouched slot keeps its old entry until a record of its own arrives.
    EXPECT_EQ(replica_.slots[2].history.size(), 1u);
    // Snapshots without entries move the window on but add nothing to any history, so slot 2 still
    // holds its record of sequence 0 after them.
    for (std::uint16_t s = 301; s < 1100; ++s) applied({.sequence = s, .tick = s});
    // 1100 - 1024 = 76 is the oldest sequence that may stay, so storing this record pushes out the
    // one of sequence 0.
    applied({.sequence = 1100, .tick = 1100, .entries = {{.slot = 2, .record = record_at(1)}}});
    ASSERT_EQ(replica_.slots[2].history.size(), 1u);  // sequence 0 is more than 1024 behind
    EXPECT_EQ(replica_.slots[2].history.front().sequence, 1100u);
}

// The third argument of insert is the lowest sequence to keep; with 0 nothing is dropped for its
// age.
TEST(SlotHistory, InsertsInOrderAndDropsTheOldestWhenFull) {
    SlotHistory h;
    // Arrival order does not matter, and an equal sequence is stored again rather than replaced,
    // which is why 7 appears twice.
    for (std::uint32_t s : {10u, 5u, 7u, 12u, 7u})
        h.insert(s, record_at(static_cast<std::int32_t>(s)), 0);
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < h.size(); ++i) order.push_back(h[i].sequence);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{5, 7, 7, 10, 12}));

    SlotHistory full;
    for (std::uint32_t s = 100; s < 100 + 256; ++s) full.insert(s, record_at(1), 0);
    full.insert(50, record_at(2), 0);  // older than all: it is the one dropped
    EXPECT_EQ(full.size(), 256u);
    EXPECT_EQ(full.front().sequence, 100u);
    // The history holds 100 to 355 at this point. A second 200 goes in and 100 goes out, so the
    // size stays at 256 and the front becomes 101.
    full.insert(200, record_at(3), 0);  // in the middle: the oldest goes
    EXPECT_EQ(full.size(), 256u);
    EXPECT_EQ(full.front().sequence, 101u);
    EXPECT_EQ(full.back().sequence, 355u);
    // A floor of 300 removes everything below it in one insert, not just a single entry to make
    // room.
    full.insert(400, record_at(4), 300);
    EXPECT_EQ(full.front().sequence, 300u);
    full.clear();
    EXPECT_EQ(full.size(), 0u);
    // Clearing gives the storage back as well, so a cleared slot does not hold on to room for its
    // old entries.
    EXPECT_EQ(full.capacity(), 0u);
}

// Spawns and snapshots can arrive in either order, so a record for an empty slot is held until the
// slot is filled.
TEST_F(ReplicaTest, SnapshotForAnUnspawnedSlotWaitsForItsSpawn) {
    const Bytes early =
        datagram({.sequence = 1, .tick = 100, .entries = {{.slot = 5, .record = record_at(3)}}});
    auto first = replica::apply_snapshot(replica_, early, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(std::holds_alternative<outcome::Queued>(*first));
    EXPECT_EQ(replica_.pending.size(), 1u);
    // Queuing raises newest_tick but leaves the window alone. If the sequence were marked as
    // received here, the later retry would be refused as a duplicate.
    EXPECT_EQ(replica_.newest_tick, 100u);
    EXPECT_FALSE(replica_.window_valid);

    // A retry from the queue changes nothing while the slot is still empty.
    auto retry = replica::apply_snapshot(replica_, early, true);
    ASSERT_TRUE(retry.has_value());
    EXPECT_TRUE(std::holds_alternative<outcome::Queued>(*retry));
    EXPECT_EQ(replica_.pending.size(), 1u);

    // The second argument is how many ticks a held datagram may lag behind newest_tick before it
    // is dropped. Here the lag is 0, so it stays.
    EXPECT_TRUE(replica::drain_pending(replica_, 10).empty());
    EXPECT_EQ(replica_.pending.size(), 1u);

    // The spawn has the same tick as the held snapshot, the earliest at which the record counts
    // for this entity.
    spawn(100, {{.entity_id = 55, .slot = 5}});
    const auto updates = replica::drain_pending(replica_, 10);
    ASSERT_EQ(updates.size(), 1u);
    ASSERT_EQ(updates[0].changed.size(), 1u);
    EXPECT_EQ(updates[0].changed[0].entity_id, 55u);
    EXPECT_EQ(updates[0].changed[0].record, record_at(3));
    EXPECT_TRUE(replica_.pending.empty());
    // Counted once, when the datagram took effect; neither the queuing nor the fruitless retries
    // add to it.
    EXPECT_EQ(replica_.applied, 1u);
    EXPECT_EQ(replica_.dropped, 0u);
    EXPECT_TRUE(replica_.window_valid);
}

TEST_F(ReplicaTest, DrainDropsWhatTheSpawnMadeStaleOrTheHorizonLeftBehind) {
    // Slot 5 spawns after the snapshot's tick; slot 6 never spawns.
    ASSERT_TRUE(
        apply({.sequence = 1, .tick = 100, .entries = {{.slot = 5, .record = record_at(1)}}})
            .has_value());
    ASSERT_TRUE(
        apply({.sequence = 2, .tick = 100, .entries = {{.slot = 6, .record = record_at(2)}}})
            .has_value());
    ASSERT_TRUE(
        apply({.sequence = 3, .tick = 105, .entries = {{.slot = 6, .record = record_at(3)}}})
            .has_value());
    ASSERT_EQ(replica_.pending.size(), 3u);
    // This snapshot has no entries, so it applies at once and moves newest_tick to 111 while the
    // three earlier ones are still held.
    applied({.sequence = 4, .tick = 111});  // newest_tick 111
    // Sequence 1 fails on two grounds, as its tick 100 is before this spawn and also beyond the
    // horizon. Sequence 2 goes for the horizon alone.
    spawn(101, {{.entity_id = 9, .slot = 5}});
    EXPECT_TRUE(replica::drain_pending(replica_, 10).empty());
    // Tick 100 + 10 < 111 goes; tick 105 + 10 stays.
    ASSERT_EQ(replica_.pending.size(), 1u);
    EXPECT_EQ(replica_.pending.front().tick, 105u);
    EXPECT_EQ(replica_.dropped, 2u);
}

// The queue holds 64 datagrams. The one that doesn't fit is still accepted, and the oldest makes
// way for it and counts as dropped.
TEST_F(ReplicaTest, SixtyFifthHeldDatagramEvictsTheOldest) {
    for (std::uint16_t s = 0; s < 65; ++s) {
        auto r = apply(
            {.sequence = s, .tick = 1000u + s, .entries = {{.slot = 5, .record = record_at(s)}}});
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(std::holds_alternative<outcome::Queued>(*r));
    }
    EXPECT_EQ(replica_.pending.size(), 64u);
    EXPECT_EQ(replica_.dropped, 1u);
    // The datagram of tick 1000 came first and was evicted, so the queue now starts with sequence
    // 1.
    EXPECT_EQ(replica_.pending.front().tick, 1001u);
    EXPECT_EQ(replica_.newest_tick, 1064u);

    // Tick 900 is before every held tick, so none of them turns stale through the spawn.
    spawn(900, {{.entity_id = 1, .slot = 5}});
    // With a horizon of 100 the oldest one, at tick 1001, is still within reach of newest_tick
    // 1064. Both spawn and horizon are chosen so that all 64 survive.
    const auto updates = replica::drain_pending(replica_, 100);
    // All apply, in order; each later tick replaces the current record.
    ASSERT_EQ(updates.size(), 64u);
    EXPECT_EQ(updates.front().sequence, 1);
    EXPECT_EQ(updates.back().sequence, 64);
    EXPECT_EQ(replica_.slots[5].current, record_at(64));
    EXPECT_EQ(replica_.applied, 64u);
    EXPECT_TRUE(replica_.pending.empty());
}

// For an empty slot the despawn tick marks the boundary: records up to and including it belong to
// the entity that left, later ones may belong to one that has yet to spawn.
TEST_F(ReplicaTest, DespawnedSlotIsStaleAtItsTickAndWaitsAfterIt) {
    spawn(100, {{.entity_id = 1, .slot = 2}});
    spawn(500, {}, {2});
    const ReplicaView before = view_of(replica_);
    auto at = apply({.sequence = 1, .tick = 500, .entries = {{.slot = 2, .record = record_at(1)}}});
    ASSERT_TRUE(at.has_value());
    EXPECT_TRUE(std::holds_alternative<outcome::Stale>(*at));
    EXPECT_EQ(view_of(replica_), before);
    // Sequence 1 is used a second time, which works because a stale snapshot does not mark its
    // sequence as received.
    auto after =
        apply({.sequence = 1, .tick = 501, .entries = {{.slot = 2, .record = record_at(1)}}});
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(std::holds_alternative<outcome::Queued>(*after));

    // A live slot spawned after the snapshot's tick is stale too.
    spawn(600, {{.entity_id = 3, .slot = 3}});
    auto early =
        apply({.sequence = 2, .tick = 599, .entries = {{.slot = 3, .record = record_at(1)}}});
    ASSERT_TRUE(early.has_value());
    EXPECT_TRUE(std::holds_alternative<outcome::Stale>(*early));
}

// Slot changes are all or nothing: one bad number in either list refuses the whole call.
TEST_F(ReplicaTest, SlotChangesCheckEveryNumberBeforeTouchingAny) {
    spawn(10, {{.entity_id = 1, .slot = 1}});
    applied({.sequence = 1, .tick = 11, .entries = {{.slot = 1, .record = record_at(1)}}});
    const ReplicaView before = view_of(replica_);
    // The valid changes come before the bad slot 15, so code that applied them while still
    // checking would already have despawned slot 1 and filled slot 2, and the view would show it.
    const std::vector<std::uint16_t> despawns = {1};
    const std::vector<replica::Spawn> spawns = {{.entity_id = 2, .slot = 2},
                                                {.entity_id = 3, .slot = 15}};
    auto result = replica::apply_slot_changes(replica_, 20, despawns, spawns);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kSlotOutOfRange);
    EXPECT_EQ(view_of(replica_), before);

    const std::vector<std::uint16_t> bad_despawn = {15};
    EXPECT_FALSE(replica::apply_slot_changes(replica_, 20, bad_despawn, {}).has_value());

    // Named in both lists, a slot ends up spawned with nothing kept from before.
    const std::vector<replica::Spawn> respawn = {{.entity_id = 4, .slot = 1}};
    // The despawn takes effect before the spawn. In the other order slot 1 would end up empty.
    ASSERT_TRUE(replica::apply_slot_changes(replica_, 30, despawns, respawn).has_value());
    const ReplicaSlot& slot = replica_.slots[1];
    EXPECT_TRUE(slot.live);
    EXPECT_FALSE(slot.despawned);
    EXPECT_EQ(slot.entity_id, 4u);
    EXPECT_EQ(slot.spawn_tick, 30u);
    EXPECT_FALSE(slot.current.has_value());
    EXPECT_TRUE(slot.history.empty());
}

// Flips random bits in a valid datagram and checks each outcome against what it may change. An
// accepted one is only counted, as damaged data can still be a well-formed snapshot.
TEST_F(ReplicaTest, DamagedDatagramsNeverChangeTheReplicaUnlessAccepted) {
    spawn(1,
          {{.entity_id = 1, .slot = 1}, {.entity_id = 2, .slot = 2}, {.entity_id = 3, .slot = 3}});
    for (std::uint16_t s = 1; s <= 3; ++s) {
        applied({.sequence = s,
                 .tick = s,
                 .entries = {{.slot = 1, .record = record_at(s)},
                             {.slot = 2, .record = record_at(-s)}}});
    }
    // Taken after the three snapshots, so that its report acknowledges them and the seed can refer
    // to sequence 3's record as a baseline.
    const SequenceTicket ticket = next_datagram_sequence(replica_);
    MoveRecord moved = record_at(3);
    moved.platform = 99;
    // Mixes changed and whole entries, a basis and a full own state, so that the flips reach many
    // different branches of the reader.
    const Bytes seed =
        datagram({.sequence = 4,
                  .tick = 4,
                  .entries = {{.slot = 1, .record = moved, .baseline = record_at(3)},
                              {.slot = 2, .record = record_at(40)},
                              {.slot = 3, .record = moved, .baseline = std::nullopt}},
                  .basis = ticket.sequence},
                 own_state::Full{5, {}});
    // The standard fixes the output of mt19937 for a given seed, so a round number in a failure
    // message leads back to the same bytes on each run.
    std::mt19937 random(12345);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = seed;
        // One to four flips. The same bit can be drawn twice, which undoes the first flip.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const std::size_t bit = random() % (bytes.size() * 8);
            bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        // About one round in eight is also cut short, to any length from 0 to one byte less than
        // the whole.
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        // Each round starts from a fresh copy, so a datagram accepted in one round can't change
        // what the next one meets.
        Replica copy = replica_;
        const ReplicaView before = view_of(copy);
        auto result = replica::apply_snapshot(copy, bytes, false);
        // The test for an error has to come first, since reading the alternative of a result that
        // holds none is undefined.
        if (!result || std::holds_alternative<outcome::Stale>(*result) ||
            std::holds_alternative<outcome::Duplicate>(*result)) {
            // Only real errors count as refused; stale and duplicate outcomes hold a value and add
            // nothing.
            refused += result ? 0 : 1;
            ASSERT_EQ(view_of(copy), before) << "round " << round;
        } else if (std::holds_alternative<outcome::Queued>(*result)) {
            // Queuing may change two things, the pending count and newest_tick. These are set back
            // in the view, and everything else must then be equal.
            ReplicaView after = view_of(copy);
            ASSERT_EQ(after.pending, before.pending + 1) << "round " << round;
            after.pending = before.pending;
            after.newest_tick = before.newest_tick;
            ASSERT_EQ(after, before) << "round " << round;
        } else {
            ++accepted;
        }
    }
    // Both sides were exercised.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

// The same fixture at the widest slot width, where the table has 65535 slots and the highest valid
// number is 65534.
class WideReplicaTest : public ReplicaTest {
  protected:
    WideReplicaTest() : ReplicaTest(16) {}
};

TEST_F(WideReplicaTest, AllOnesSlotIsOutOfRange) {
    EXPECT_EQ(replica_.slots.size(), 65535u);
    auto r =
        apply({.sequence = 1, .tick = 1, .entries = {{.slot = 65535, .record = record_at(1)}}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kSlotOutOfRange);
    const std::vector<replica::Spawn> spawns = {{.entity_id = 1, .slot = 65535}};
    EXPECT_FALSE(replica::apply_slot_changes(replica_, 1, {}, spawns).has_value());
    // The number just below the refused one has to work, for the spawn as well as for the record.
    spawn(1, {{.entity_id = 1, .slot = 65534}});
    EXPECT_EQ(
        applied({.sequence = 1, .tick = 1, .entries = {{.slot = 65534, .record = record_at(1)}}})
            .changed.size(),
        1u);
}

// The table has 2^bits - 1 slots, since the all-ones number is left out: one bit gives 1 slot,
// eight bits give 255.
TEST(ReplicaCreate, SizesTheSlotTable) {
    EXPECT_EQ(Replica::create(1).slots.size(), 1u);
    EXPECT_EQ(Replica::create(8).slots.size(), 255u);
    // A width outside 1 to 16 ends the process instead of returning an error, so it is checked in
    // a child process by its message.
    EXPECT_DEATH(Replica::create(0), "slot bits out of range");
    EXPECT_DEATH(Replica::create(17), "slot bits out of range");
}

// With no slots each slot number is out of range. The entry must be refused and not queued,
// because no spawn could ever fill its slot.
TEST(ReplicaCreate, AReplicaNotSizedByCreateRefusesEveryMoveEntry) {
    Replica unsized;  // slot bits 0, no slots
    SnapshotHeader header;
    header.sequence = 1;
    header.tick = 1;
    MoveRecord record;
    record.x = 5;
    const auto with_entry =
        testing::snapshot_datagram(header, own_state::None{}, {{.slot = 0, .record = record}}, 1);
    auto refused = replica::apply_snapshot(unsized, with_entry, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kSlotOutOfRange);
    EXPECT_FALSE(unsized.window_valid);
    EXPECT_TRUE(unsized.pending.empty());

    // Without move entries there is nothing to refuse.
    const auto empty = testing::snapshot_datagram(header, own_state::None{}, {}, 1);
    auto applied = replica::apply_snapshot(unsized, empty, false);
    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_TRUE(std::holds_alternative<snapshot_outcome::Applied>(*applied));
}

// Starts each test with slot 1 holding the record of snapshot 1, and with one report that
// acknowledges that snapshot.
class BaselineTest : public ReplicaTest {
  protected:
    // The order matters: the spawn must precede the snapshot or it would be queued, and the ticket
    // must follow it or its report would not cover it.
    void SetUp() override {
        spawn(1, {{.entity_id = 7, .slot = 1}});
        applied({.sequence = 1, .tick = 1, .entries = {{.slot = 1, .record = record_at(100)}}});
        ticket_ = next_datagram_sequence(replica_);  // acknowledges snapshot 1
    }

    // Builds a snapshot whose only entry is the base record with x raised by 3, written as a
    // change from that base. The tick is 100 + sequence, newer than those the tests use for whole
    // records, so an applied change also becomes current.
    SnapshotPlan changed_from(std::uint16_t sequence, const MoveRecord& base,
                              std::optional<std::uint16_t> basis) {
        MoveRecord moved = base;
        moved.x += 3;
        return {.sequence = sequence,
                .tick = 100u + sequence,
                .entries = {{.slot = 1, .record = moved, .baseline = base}},
                .basis = basis};
    }

    SequenceTicket ticket_;
};

TEST_F(BaselineTest, ChangesApplyAgainstTheNewestAcknowledgedRecord) {
    applied({.sequence = 2, .tick = 2, .entries = {{.slot = 1, .record = record_at(200)}}});
    // Each ticket fixes what its report acknowledges at the moment it is taken, so snapshot 3,
    // applied afterwards, is not part of this one.
    const SequenceTicket second = next_datagram_sequence(replica_);  // acknowledges 1 and 2
    applied({.sequence = 3,
             .tick = 3,
             .entries = {{.slot = 1, .record = record_at(300)}}});  // not acknowledged
    // The baseline has to be found through the report: the slot's newest record is that of
    // snapshot 3, but the newest one this report names is that of snapshot 2.
    SnapshotUpdate u = applied(changed_from(4, record_at(200), second.sequence));
    ASSERT_EQ(u.changed.size(), 1u);
    EXPECT_EQ(u.changed[0].record.x, 203);
    // The older report still names snapshot 1.
    u = applied(changed_from(5, record_at(100), ticket_.sequence));
    ASSERT_EQ(u.changed.size(), 1u);
    EXPECT_EQ(u.changed[0].record.x, 103);
}

// A baseline can be missing in three ways, each with its own error: no basis at all, a basis that
// matches no report, and a report that covers no record of the slot.
TEST_F(BaselineTest, RefusesBaselinesItCannotFind) {
    const ReplicaView before = view_of(replica_);
    struct Case {
        const char* name;
        std::optional<std::uint16_t> basis;
        std::string_view error;
    };
    const Case cases[] = {
        {"no basis in the header", std::nullopt, kBaselineWithoutBasis},
        {"unknown report", static_cast<std::uint16_t>(ticket_.sequence + 1), kBasisReportUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = apply(changed_from(2, record_at(100), c.basis));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(view_of(replica_), before);
    }
    // A report that acknowledges no record of this slot.
    spawn(2, {{.entity_id = 8, .slot = 2}});
    // Arrives after ticket_ was taken. The record is in the slot's history, but the report of that
    // ticket does not cover it.
    applied({.sequence = 2, .tick = 2, .entries = {{.slot = 2, .record = record_at(5)}}});
    auto r = apply({.sequence = 3,
                    .tick = 3,
                    .entries = {{.slot = 2, .record = record_at(6), .baseline = record_at(5)}},
                    .basis = ticket_.sequence});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kBaselineMissing);
}

// After a reset the numbering of both directions starts again, so whatever is tied to old sequence
// numbers goes: window, reports, client counter and history. Live slots and their current records
// stay.
TEST_F(BaselineTest, ResetForgetsReportsButNotSlots) {
    replica::reset(replica_);
    EXPECT_FALSE(replica_.window_valid);
    EXPECT_TRUE(replica_.reports.empty());
    EXPECT_EQ(replica_.next_client_sequence, 0u);
    EXPECT_TRUE(replica_.slots[1].live);
    EXPECT_EQ(replica_.slots[1].current, record_at(100));
    EXPECT_TRUE(replica_.slots[1].history.empty());

    struct Case {
        const char* name;
        std::optional<std::uint16_t> basis;
        std::string_view error;
    };
    const Case cases[] = {
        {"with basis", ticket_.sequence, kBasisReportUnknown},
        {"without basis", std::nullopt, kBaselineWithoutBasis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sequence 1 was applied before the reset and is not taken for a duplicate now. The
        // refusals also leave it unused, so the whole record below can take it.
        auto r = apply(changed_from(1, record_at(100), c.basis));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
    // No report is recorded until a snapshot makes the window valid again.
    EXPECT_FALSE(next_datagram_sequence(replica_).report.has_value());
    EXPECT_TRUE(replica_.reports.empty());
    // A whole record needs no baseline, which makes it the way to start again after a reset. It
    // becomes current because tick 2 is newer than the tick 1 the slot kept.
    applied({.sequence = 1, .tick = 2, .entries = {{.slot = 1, .record = record_at(400)}}});
    EXPECT_EQ(replica_.latest, 1u);
    // The ticket taken without a report still used up client sequence 0, so this one is number 1.
    const SequenceTicket fresh = next_datagram_sequence(replica_);
    ASSERT_TRUE(fresh.report.has_value());
    EXPECT_EQ(fresh.sequence, 1);
    const SnapshotUpdate u = applied(changed_from(2, record_at(400), fresh.sequence));
    ASSERT_EQ(u.changed.size(), 1u);
    EXPECT_EQ(u.changed[0].record.x, 403);
}

}  // namespace
}  // namespace qm::wire
