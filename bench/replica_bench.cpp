// Snapshot application speed and replica memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <variant>
#include <vector>

#include "qm_proto/wire/datagram.hpp"
#include "qm_proto/wire/replica.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"

namespace {

// Live heap bytes of this program, kept by the replaced global allocator below.
std::atomic<std::int64_t> g_live_bytes{0};
// Room in front of each block for its size. A whole max_align_t alignment, rather than
// sizeof(std::size_t), keeps the pointer handed out as aligned as malloc's own.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

// Counts the bytes asked for, not the prefix or malloc's overhead, so the figure does not depend
// on the allocator's bookkeeping. A request for 0 bytes still gets a distinct block and adds
// nothing.
void* counted_alloc(std::size_t size) {
    void* block = std::malloc(size + kPrefix);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    g_live_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    return static_cast<char*>(block) + kPrefix;
}

// Steps back to the start of the block to find its size, so it may only be given pointers from
// counted_alloc. Null has no prefix and must return first.
void counted_free(void* p) noexcept {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kPrefix;
    g_live_bytes.fetch_sub(static_cast<std::int64_t>(*static_cast<std::size_t*>(block)),
                           std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

// The plain, array and sized forms are replaced together: a block from counted_alloc released by
// the default delete would pass free() a pointer into the middle of its block. Allocations of
// over-aligned types use other operators and are not counted.
void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
// The size argument is ignored, as the prefix already holds it.
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

using namespace qm;
using wire::testing::MoveEntry;

constexpr std::size_t kMovesPerSnapshot = 255;

// Positions depend on slot and step alone: slot 3 at step 1 gives x = 193 and z = -193. One step
// moves x up by 1 and z down by 1 and changes nothing else, so a record against its neighbouring
// step differs very little.
wire::MoveRecord record_for(std::uint32_t slot, std::int32_t step) {
    wire::MoveRecord r;
    r.x = static_cast<std::int32_t>(slot * 64) + step;
    r.z = -static_cast<std::int32_t>(slot * 64) - step;
    r.y = 640;
    r.heading = static_cast<std::uint16_t>(slot % 1024);
    r.mode = MoveMode::Walk;
    // Every fourth slot rides a platform, which mixes records with and without that field.
    if (slot % 4 == 0) r.platform = 1000 + slot;
    return r;
}

// Fills the entire slot table, so that later moves address live entities.
void spawn_all(wire::Replica& replica) {
    std::vector<replica::Spawn> spawns;
    for (std::size_t s = 0; s < replica.slots.size(); ++s) {
        spawns.push_back({.entity_id = 1'000'000 + s, .slot = static_cast<std::uint16_t>(s)});
    }
    if (!replica::apply_slot_changes(replica, 0, {}, spawns)) std::abort();
}

// Rewrites sequence, tick and basis in place, low byte first, so the timed loop need not build
// datagrams again. Sequence 300 (0x012C) becomes 0x2C, 0x01. The offsets must match the header
// layout that snapshot_datagram writes.
void patch_header(std::vector<std::uint8_t>& bytes, std::uint16_t sequence, std::uint32_t tick,
                  std::uint16_t basis) {
    bytes[1] = static_cast<std::uint8_t>(sequence);
    bytes[2] = static_cast<std::uint8_t>(sequence >> 8);
    for (int i = 0; i < 4; ++i) bytes[3 + i] = static_cast<std::uint8_t>(tick >> (8 * i));
    bytes[11] = static_cast<std::uint8_t>(basis);
    bytes[12] = static_cast<std::uint8_t>(basis >> 8);
}

// Applies one snapshot of 255 slots to a replica in steady state: every slot live, its history
// and the report ring full. Arg 0 sends full records, arg 1 changes against the baseline.
void BM_ApplySnapshot255(benchmark::State& state) {
    const bool changes = state.range(0) == 1;
    const std::uint8_t slot_bits = 8;
    wire::Replica replica = wire::Replica::create(slot_bits);
    spawn_all(replica);

    wire::SnapshotHeader header;
    header.has_basis = changes;
    // Two bodies that undo each other, so positions never drift out of range.
    std::vector<std::uint8_t> bodies[2];
    for (int b = 0; b < 2; ++b) {
        std::vector<MoveEntry> entries;
        for (std::uint32_t s = 0; s < kMovesPerSnapshot; ++s) {
            MoveEntry e{.slot = static_cast<std::uint16_t>(s),
                        .record = record_for(s, b),
                        .baseline = std::nullopt};
            // Body 0 goes from step 1 to step 0 and body 1 from step 0 to step 1, so applying them
            // in turn adds one and takes it away again.
            if (changes) e.baseline = record_for(s, 1 - b);
            entries.push_back(e);
        }
        bodies[b] = wire::testing::snapshot_datagram(header, wire::own_state::Digest{0x5eed},
                                                     entries, slot_bits);
    }

    // Seed the histories with full records, then run to the steady state.
    std::vector<MoveEntry> seed;
    for (std::uint32_t s = 0; s < kMovesPerSnapshot; ++s) {
        seed.push_back({.slot = static_cast<std::uint16_t>(s),
                        .record = record_for(s, 1),
                        .baseline = std::nullopt});
    }
    wire::SnapshotHeader seed_header;
    const auto first =
        wire::testing::snapshot_datagram(seed_header, wire::own_state::None{}, seed, slot_bits);
    if (!replica::apply_snapshot(replica, first, false)) std::abort();

    std::uint32_t sequence = 0;
    auto step = [&]() -> bool {
        // Taken before the snapshot is applied, because its sequence goes into the header as the
        // basis.
        const wire::SequenceTicket ticket = wire::next_datagram_sequence(replica);
        ++sequence;
        // Alternates strictly, which is what makes the two bodies cancel out. The 16-bit sequence
        // wraps from 65,535 to 0 while the tick counts on.
        std::vector<std::uint8_t>& bytes = bodies[sequence % 2];
        patch_header(bytes, static_cast<std::uint16_t>(sequence), sequence, ticket.sequence);
        auto result = replica::apply_snapshot(replica, bytes, false);
        // A successful result is not enough: any outcome other than Applied would time some other
        // path than the one measured.
        if (!result || !std::holds_alternative<wire::snapshot_outcome::Applied>(*result))
            return false;
        benchmark::DoNotOptimize(result);
        return true;
    };
    // Untimed steps that fill the histories and the report ring; otherwise the first iterations
    // would measure a replica that is still growing.
    for (int i = 0; i < 300; ++i) {
        if (!step()) std::abort();
    }
    for (auto _ : state) {
        // Stops with a message where the setup above aborts, so the other benchmarks can still
        // run.
        if (!step()) {
            state.SkipWithError("snapshot not applied");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kMovesPerSnapshot));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bodies[0].size()));
    state.counters["datagram_bytes"] = static_cast<double>(bodies[0].size());
}
BENCHMARK(BM_ApplySnapshot255)->Arg(0)->Arg(1)->ArgName("changes");

// Heap held by a replica after 1024 snapshots of 255 slots each, every one answered by a client
// datagram. The snapshots walk over the slot table, so a wide table spreads its records thinly.
void BM_ReplicaMemory(benchmark::State& state) {
    const auto slot_bits = static_cast<std::uint8_t>(state.range(0));
    std::int64_t held = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        // Taken before the replica exists, so the difference later is what it holds, whatever the
        // program had allocated already.
        const std::int64_t before = g_live_bytes.load();
        {
            wire::Replica replica = wire::Replica::create(slot_bits);
            spawn_all(replica);
            const std::size_t slot_count = replica.slots.size();
            std::size_t next_slot = 0;
            for (std::uint32_t n = 0; n < 1024; ++n) {
                wire::SnapshotHeader header;
                header.sequence = static_cast<std::uint16_t>(n);
                header.tick = n + 1;
                std::vector<MoveEntry> moves;
                moves.reserve(kMovesPerSnapshot);
                for (std::size_t k = 0; k < kMovesPerSnapshot; ++k) {
                    const auto slot = static_cast<std::uint16_t>(next_slot);
                    // Goes on where the previous snapshot stopped and wraps at the table's end.
                    // The 1024 * 255 = 261,120 moves give 1,020 records per slot in a table of
                    // 256, but fewer than four in one of 65,536.
                    next_slot = (next_slot + 1) % slot_count;
                    moves.push_back({.slot = slot,
                                     .record = record_for(slot, static_cast<std::int32_t>(n)),
                                     .baseline = std::nullopt});
                }
                const auto bytes = wire::testing::snapshot_datagram(header, wire::own_state::None{},
                                                                    moves, slot_bits);
                if (!replica::apply_snapshot(replica, bytes, false)) std::abort();
                // Called for its effect on the replica; the ticket itself is not needed.
                wire::next_datagram_sequence(replica);
            }
            // Everything but the replica itself is gone by now.
            held = g_live_bytes.load() - before + static_cast<std::int64_t>(sizeof(wire::Replica));
            // Sums what the histories still keep, not what was sent, so the bytes held can be set
            // against the records kept.
            entries = 0;
            for (const wire::ReplicaSlot& slot : replica.slots) entries += slot.history.size();
            benchmark::DoNotOptimize(replica);
        }
    }
    state.counters["replica_bytes"] = static_cast<double>(held);
    state.counters["history_entries"] = static_cast<double>(entries);
}
// A single iteration is enough, as the result is the two counters and not the time.
BENCHMARK(BM_ReplicaMemory)
    ->Arg(8)
    ->Arg(16)
    ->ArgName("slot_bits")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
