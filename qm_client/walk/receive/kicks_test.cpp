// test-labels: walk_frame kicks
#include "qm_client/walk/receive/kicks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "qm_client/walk/frame/kicks.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/kicks/period.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/scene/testing/ground_fixture.hpp"

namespace qm::walk {
namespace {

namespace we = world_event;
using receive::kick_effect;
using receive::kick_list;

// The id given to the local character. No test here sets it as such on a bare FrameState; kicks
// are matched by the kicker that the stored prediction or effect carries.
constexpr std::uint64_t kOwn = 77;

// Cells are numbered row by row, 256 to a row: (10, 10) is 10 + 256 * 10 = 2570. Both coordinates
// must stay within 0 to 255, or the number would name another cell.
std::uint16_t cell_at(std::uint16_t x, std::uint16_t z) { return static_cast<std::uint16_t>(x + 256 * z); }

// A kick of weight 100 and direction 2 with no previous kick. The start is two ticks after the
// kick and wraps with the tick counter: a kick at 4294967295 starts at 1.
KickEffect effect_of(std::uint64_t kicker, std::uint32_t tick, KickKey key = {0, 0, cell_at(10, 10)}) {
    KickEffect e;
    e.kicker = kicker;
    e.value = kick_value(tick, 100, 2);
    e.start_tick = tick + 2;
    e.tile_x = key.tile_x;
    e.tile_z = key.tile_z;
    e.cell = key.cell;
    return e;
}

// A continent without GPU objects: nine flat tiles round (0, 0) and their kick state.
struct Continent {
    gpu::ContinentGpu gpu;
    // Tiles -1 to 1 on both axes. Kicks outside them can be kept by the walk but have no slot
    // here.
    Continent() { gpu.scene.tiles = testing::flat_tiles(-1, 1); }
    // Walks the slots because the server map knows tiles only by slot. Nullopt means either no
    // such tile or no kick in the cell.
    std::optional<Kick> server_kick(const KickKey& key) const {
        for (std::uint64_t slot = 0; slot < gpu.scene.tiles.size(); ++slot) {
            if (gpu.scene.tiles[slot].key != TileKey{key.tile_x, key.tile_z}) continue;
            const auto found = gpu.litter_kicks.server.find({slot, std::uint64_t{key.cell}});
            if (found == gpu.litter_kicks.server.end()) return std::nullopt;
            return found->second;
        }
        return std::nullopt;
    }
};

// The period is 600 times the rate and has to fit 32 bits: 7158278 * 600 = 4294966800 still does,
// one more gives 4294967400 and so no period. A rate of 0 has none either.
TEST(KickState, PeriodAndGraceFollowTheTickRate) {
    struct Case {
        std::uint32_t rate;
        std::optional<std::uint32_t> period;
    };
    for (const Case& c : {Case{20, 12000}, Case{1, 600}, Case{0, std::nullopt}, Case{7158278, 4294966800u},
                          Case{7158279, std::nullopt}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(kicks::kick_period(c.rate), c.period);
    }
    EXPECT_EQ(kick_grace(20), 235u);
    // The packed form holds the tick in the low 32 bits, the weight in the next byte (200 is 0xC8)
    // and the direction above it. The line after checks that the largest tick doesn't spill into
    // the weight.
    EXPECT_EQ(kick_value(7, 200, 3), 0x0000'03C8'0000'0007u);
    EXPECT_EQ(as_kick(kick_value(4294967295u, 255, 7)), (Kick{4294967295u, 255, 7}));
}

// The expected limits follow from the integer division: weight 1 fades after 12000 - 11999 = 1
// tick, weight 255 after 12000 - 47 = 11953, and weight 0 counts as faded at once. The last case
// wraps, 4294967290 + 235 being tick 229, so age must be taken as a wrapping difference.
TEST(KickState, ACellIsPrunedOnceItsFadeAndTheGraceHavePassed) {
    // At 20 Hz: P = 12000, G = 235; a weight w fades out P - (P - 1) / w ticks after its kick.
    struct Case {
        std::uint8_t weight;
        std::uint32_t kicked;
        std::uint32_t last_kept;  // the tick after it prunes the cell
    };
    for (const Case& c : {Case{0, 1000, 1000 + 235}, Case{1, 1000, 1000 + 1 + 235},
                          Case{255, 1000, 1000 + 11953 + 235}, Case{0, 4294967290u, 4294967290u + 235}}) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int{c.weight});
        KickCells cells{{KickKey{0, 0, 5}, kick_value(c.kicked, c.weight, 1)}};
        // Both calls work on the same map, so the order matters: the last tick that keeps the cell
        // has to come before the one that drops it.
        prune_kicks(cells, c.last_kept, 20);
        EXPECT_EQ(cells.size(), 1u);
        prune_kicks(cells, c.last_kept + 1, 20);
        EXPECT_TRUE(cells.empty());
    }
    // Without a period nothing is pruned.
    KickCells cells{{KickKey{0, 0, 5}, kick_value(0, 0, 0)}};
    // A weight of 0 kicked at tick 0 would be long gone by tick 100000 at any usual rate; it stays
    // only because rate 0 yields no period.
    prune_kicks(cells, 100000, 0);
    EXPECT_EQ(cells.size(), 1u);
}

// The snapshot is a 5 by 5 block round the kicked cell, indexed (dx + 2) + 5 * (dz + 2), with the
// centre at 12. Each entry packs the faded weight times 8 with the direction in the low three
// bits.
TEST(KickState, TheNeighbourSnapshotReachesIntoTheNextTileAndLeavesTheCentreEmpty) {
    const std::uint32_t t = 5000;
    KickCells cells{
        // The kicked cell itself: never in its own snapshot.
        {KickKey{0, 0, cell_at(255, 10)}, kick_value(t, 90, 1)},
        // One to the right: column 0 of the next tile east.
        {KickKey{1, 0, cell_at(0, 10)}, kick_value(t, 100, 3)},
        // Two down and two to the left, still in this tile, half faded.
        {KickKey{0, 0, cell_at(253, 8)}, kick_value(t - 6000, 200, 6)},
        // Two to the right and one up, in the next tile: weight 0 counts as none.
        {KickKey{1, 0, cell_at(1, 11)}, kick_value(t, 0, 5)},
    };
    const auto snapshot = neighbour_snapshot(cells, 0, 0, cell_at(255, 10), t, 12000);
    std::array<std::uint16_t, 25> expected{};
    // One column to the right in the same row is dx 1, dz 0, so index 3 + 5 * 2 = 13. The kick is
    // fresh and keeps its full weight of 100.
    expected[3 + 5 * 2] = 100 * 8 | 3;
    // Two back on both axes is index 0. At 6000 of 12000 ticks half of the weight 200 is left, so
    // 100 is packed with direction 6. The weightless kick at index 19 leaves a plain 0, its
    // direction 5 dropped as well.
    expected[0 + 5 * 0] = 100 * 8 | 6;
    EXPECT_EQ(snapshot, expected);

    // Across the corner below zero: cell (0, 0) sees (254, 254) of tile (-1, -1).
    const KickCells corner{{KickKey{-1, -1, cell_at(254, 254)}, kick_value(t, 10, 0)}};
    // Both lookups borrow from the tile before: column 0 - 2 becomes 254 of tile -1, and the row
    // likewise. Direction 0 leaves just 10 * 8 = 80.
    EXPECT_EQ(neighbour_snapshot(corner, 0, 0, cell_at(0, 0), t, 12000)[0], 10 * 8);
    // Past the i32 range of tiles there is nothing to look up.
    EXPECT_EQ(neighbour_snapshot(cells, std::numeric_limits<std::int32_t>::max(), 0, cell_at(255, 10), t, 12000),
              (std::array<std::uint16_t, 25>{}));
}

// An equal tick is refused, so a list that repeats a known kick starts no second effect. The last
// case crosses the wrap: tick 0 comes one after 4294967295 and is newer, which a plain comparison
// would get wrong.
TEST(KickEvents, AListEntryMustBeNewerThanItsCellsKick) {
    struct Case {
        std::uint32_t stored;
        std::uint32_t entry;
        bool accepted;
    };
    const KickKey key{0, 0, cell_at(3, 4)};
    for (const Case& c : {Case{500, 500, false}, Case{500, 501, true}, Case{500, 499, false},
                          Case{4294967295u, 0, true}}) {
        SCOPED_TRACE(c.entry);
        FrameState f;
        f.snapshot_tick = 600;
        f.kick_cells[key] = kick_value(c.stored, 50, 1);
        const KickEntry entry{key, kick_value(c.entry, 60, 2)};
        kick_list(f, nullptr, std::span(&entry, 1));
        EXPECT_EQ(f.kick_cells.at(key), c.accepted ? entry.value : kick_value(c.stored, 50, 1));
        ASSERT_EQ(f.kick_effects.size(), c.accepted ? 1u : 0u);
        // A refused entry leaves no effect, and begin() of the empty map must not be read.
        if (!c.accepted) continue;
        const KickEffect& e = f.kick_effects.begin()->second;
        // The effect is filed under the snapshot tick 600 and not under the entry's own tick, and
        // starts two ticks after it.
        EXPECT_EQ(f.kick_effects.begin()->first, (std::pair<std::uint32_t, std::uint64_t>{600, e.kicker}));
        // A list entry names no kicker, so its effect gets an id made from the cell. The
        // complement puts it at the top of the 64-bit range, away from small ids such as those
        // used in these tests.
        EXPECT_EQ(e.kicker, ~((std::uint64_t{1} << 32) + key.cell));
        EXPECT_EQ(e.previous, kick_value(c.stored, 50, 1));  // not faded yet
        EXPECT_EQ(e.start_tick, 602u);
    }
}

// Rate 0 and the first rate whose period overflows are treated alike. The unset kick clock shows
// that the list is dropped before the continent is touched at all.
TEST(KickEvents, AListWithoutAPeriodIsDroppedUnread) {
    for (const std::uint32_t rate : {0u, 7158279u}) {
        FrameState f;
        f.tick_rate = rate;
        Continent continent;
        const KickEntry entry{{0, 0, 1}, kick_value(10, 60, 2)};
        kick_list(f, &continent.gpu, std::span(&entry, 1));
        EXPECT_TRUE(f.kick_cells.empty());
        EXPECT_TRUE(f.kick_effects.empty());
        EXPECT_FALSE(continent.gpu.kick_clock);
    }
}

// One call has to do three things: remove what has faded, store the new kick and pass clock and
// kick to the continent.
TEST(KickEvents, AListPrunesFadedCellsAndHandsTheAcceptedKicksOn) {
    FrameState f;
    f.snapshot_tick = 20000;
    const KickKey old{0, 0, 1};
    const KickKey fresh{1, -1, cell_at(7, 7)};
    // Weight 0 leaves only the grace of 235 ticks, so this cell was last kept at tick 1235.
    f.kick_cells[old] = kick_value(1000, 0, 0);  // long gone at tick 20000
    Continent continent;
    const std::vector<KickEntry> entries{{fresh, kick_value(19990, 80, 4)}};
    kick_list(f, &continent.gpu, entries);
    // Comparing the whole map proves both that the faded cell is gone and that nothing else was
    // added.
    EXPECT_EQ(f.kick_cells, (KickCells{{fresh, kick_value(19990, 80, 4)}}));
    ASSERT_TRUE(continent.gpu.kick_clock);
    EXPECT_EQ(continent.gpu.kick_clock->tick, 20000u);
    EXPECT_EQ(continent.gpu.kick_clock->rate, 20u);
    EXPECT_EQ(continent.server_kick(fresh), (Kick{19990, 80, 4}));
}

// A confirmation has to match the prediction in tick and kicker. All the effects hit the same
// cell, so the test also shows which of several kicks the cell keeps.
TEST(KickEvents, AConfirmedKickReplacesOnlyItsOwnPrediction) {
    FrameState f;
    f.snapshot_tick = 110;
    // Each prediction is filed under its tick and carries its kicker. The frame's own report is
    // not set here, so that stored kicker is what tells a confirmation from a stranger's kick.
    f.predicted_kicks[100] = effect_of(kOwn, 100);
    f.predicted_kicks[101] = effect_of(kOwn, 101);
    Continent continent;
    kick_effect(f, &continent.gpu, effect_of(kOwn, 100));
    // Another kicker at the same tick confirms nothing of ours.
    kick_effect(f, &continent.gpu, effect_of(kOwn + 1, 101));
    EXPECT_EQ(f.predicted_kicks.size(), 1u);
    EXPECT_TRUE(f.predicted_kicks.contains(101));
    EXPECT_EQ(f.kick_effects.size(), 2u);
    EXPECT_TRUE(f.kick_effects.contains({100, kOwn}));
    // The stranger's kick at 101 is newer than the confirmed one at 100 and so takes the cell, in
    // the walk and in the continent alike.
    EXPECT_EQ(f.kick_cells.at(KickKey{0, 0, cell_at(10, 10)}), kick_value(101, 100, 2));
    EXPECT_EQ(continent.server_kick({0, 0, cell_at(10, 10)}), (Kick{101, 100, 2}));

    // An older kick of the cell keeps the newer one stored.
    kick_effect(f, &continent.gpu, effect_of(kOwn + 2, 99));
    EXPECT_EQ(f.kick_cells.at(KickKey{0, 0, cell_at(10, 10)}), kick_value(101, 100, 2));
}

// A prediction at the rewind tick itself stays. In the second case ticks 0 and 3 lie after
// 4294967295 across the wrap and must go, although they are smaller numbers.
TEST(KickEvents, ARewindKeepsItsTickAndDropsTheLaterOnes) {
    struct Case {
        std::uint32_t rewind;
        std::vector<std::uint32_t> predicted;
        std::vector<std::uint32_t> kept;
    };
    for (const Case& c : {Case{200, {199, 200, 201, 250}, {199, 200}},
                          Case{4294967295u, {4294967290u, 4294967295u, 0, 3}, {4294967290u, 4294967295u}}}) {
        SCOPED_TRACE(c.rewind);
        FrameState f;
        for (const std::uint32_t t : c.predicted) f.predicted_kicks[t] = effect_of(kOwn, t);
        receive::rewind_kicks(f, c.rewind);
        std::vector<std::uint32_t> kept;
        for (const auto& [t, e] : f.predicted_kicks) kept.push_back(t);
        // Sorted by plain value so that the comparison doesn't depend on the order in which the
        // map is walked.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
    }
}

// The new weight is speed / 4, at least 1 and at most 255, plus what is left of the cell's earlier
// kick, again capped at 255. The direction is that of the stronger part, the new kick winning a
// tie. So 400 gives 100; on top of 100 left that makes 200 with the new direction 4, on top of 180
// left it makes 255 with the old direction 6.
TEST(KickEvents, AnOwnKickAddsToWhatIsLeftOfTheCellsLastKick) {
    struct Case {
        std::uint32_t speed;
        std::optional<KickValue> before;  // an earlier predicted kick of the cell
        std::uint8_t weight;
        std::uint8_t direction;
    };
    const std::uint32_t t = 3000;
    for (const Case& c : {Case{0, std::nullopt, 1, 4}, Case{2000, std::nullopt, 255, 4},
                          Case{400, kick_value(t - 6000, 200, 6), 200, 4},  // 100 left: not above 100
                          Case{400, kick_value(t - 1200, 200, 6), 255, 6},  // 180 left beats 100
                          Case{400, kick_value(t, 200, 6), 100, 4}}) {      // same tick: not before
        SCOPED_TRACE(c.speed);
        FrameState f;
        f.snapshot_tick = t - 5;
        if (c.before) {
            KickEffect earlier = effect_of(kOwn, kick_tick(*c.before));
            earlier.value = *c.before;
            // Filed one tick below its own, so that in the same-tick case it doesn't occupy the
            // key t of the new prediction. What decides whether it came before is the tick inside
            // the value, not the key.
            f.predicted_kicks[kick_tick(*c.before) - 1] = earlier;
        }
        Continent continent;
        receive::own_kick(f, &continent.gpu, we::GroundCell{kOwn, t, 0, 0, cell_at(10, 10), c.speed, 4});
        ASSERT_TRUE(f.predicted_kicks.contains(t));
        const KickEffect& e = f.predicted_kicks.at(t);
        EXPECT_EQ(e.value, kick_value(t, c.weight, c.direction));
        // The previous kick is handed on as it was stored, with its own tick and full weight; the
        // fading enters only the new weight. A kick of the same tick doesn't count as previous.
        EXPECT_EQ(e.previous, c.before && kick_tick(*c.before) != t ? *c.before : 0);
        EXPECT_EQ(e.start_tick, t + 2);
        EXPECT_EQ(f.kick_cells.at(KickKey{0, 0, cell_at(10, 10)}), e.value);
        // The continent's clock gets the world's tick, which is five behind the predicted kick.
        EXPECT_EQ(continent.gpu.kick_clock->tick, t - 5);
    }

    // A kick the world already confirmed is not predicted again.
    FrameState f;
    // The confirmed effect lies in cell 2570 and the new kick in cell 5, so it is the pair of tick
    // and kicker that stops the prediction, whatever the cell.
    f.kick_effects[{3000, kOwn}] = effect_of(kOwn, 3000);
    receive::own_kick(f, nullptr, we::GroundCell{kOwn, 3000, 0, 0, 5, 400, 4});
    EXPECT_TRUE(f.predicted_kicks.empty());
    EXPECT_TRUE(f.kick_cells.empty());
}

// A snapshot carries state and not events: it fills cells but starts no effects. The comparison is
// made per cell, 850 losing to 900 and beating 800.
TEST(KickEvents, ASnapshotKeepsWhatTheWalkKnowsNewer) {
    FrameState f;
    const KickKey newer{0, 0, 1};
    const KickKey older{0, 0, 2};
    f.kick_cells[newer] = kick_value(900, 50, 1);
    f.kick_cells[older] = kick_value(800, 50, 1);
    Continent continent;
    receive::kick_snapshot(f, &continent.gpu,
                           {{newer, kick_value(850, 90, 2)}, {older, kick_value(850, 90, 2)}, {{0, 0, 3}, 0}}, 1000);
    EXPECT_EQ(f.kick_cells.at(newer), kick_value(900, 50, 1));
    EXPECT_EQ(f.kick_cells.at(older), kick_value(850, 90, 2));
    EXPECT_TRUE(f.kick_effects.empty());
    // The clock takes the tick passed with the snapshot, as this frame was given no snapshot tick
    // of its own.
    EXPECT_EQ(continent.gpu.kick_clock->tick, 1000u);
    EXPECT_EQ(continent.server_kick(older), (Kick{850, 90, 2}));
    // The refused entry isn't sent on either, so the continent never gets the outdated 850 for
    // that cell.
    EXPECT_FALSE(continent.server_kick(newer));
}

// A note gives just the cell within a tile, and the tile is the one that brings this cell nearest
// to the own character. The entity table is empty throughout, so no kicker can be found among
// entities.
TEST(KickEvents, NotesPlaceTheirCellsNearTheOwnCharacter) {
    FrameState f;
    f.snapshot_tick = 400;
    f.own = OwnReport{};
    // 100 m east, 300 m north of the origin: tile (0, 0).
    f.own->state.position = Position{100.0f, 0.0f, 300.0f};
    we::LitterKick notes;
    notes.tick = 390;
    // An unnamed kicker's kick in column 250 of the tile west of here is nearer than the one
    // in this tile.
    notes.kicks.entries.push_back(wire::litter_kick::Plain{false, false, cell_at(250, 149), 3, 40, 9, std::nullopt});
    // The own cell's state, kept without an effect.
    notes.kicks.entries.push_back(
        wire::litter_kick::Aged{false, false, cell_at(50, 150), 5, 30, false, wire::litter_kick::Age{10}});
    // A whole effect of a named kicker.
    wire::LitterMover mover;
    mover.mover_id = 12;
    mover.offset_a = 1;
    mover.offset_b = -1;
    mover.word16 = 7;
    mover.first_amount = 20;
    mover.first_code = 1;
    mover.first_tick = 388;
    mover.end_tick = 390;
    notes.kicks.entries.push_back(wire::litter_kick::MoverEntry{mover});
    receive::kick_notes(f, {}, nullptr, notes);

    const KickKey unnamed{-1, 0, cell_at(250, 149)};
    EXPECT_EQ(f.kick_cells.at(unnamed), kick_value(390, 40, 3));
    // With no entity to name, the kicker is built from the cell and the note's last number, 9, and
    // complemented. The effect is filed under the note's tick 390.
    EXPECT_TRUE(f.kick_effects.contains({390, ~(std::uint64_t{cell_at(250, 149)} * 256 + 9)}));
    // The age counts back from the note's tick: 390 - 10 = 380.
    EXPECT_EQ(f.kick_cells.at(KickKey{0, 0, cell_at(50, 150)}), kick_value(380, 30, 5));
    EXPECT_EQ(f.kick_cells.at(KickKey{1, -1, 7}), kick_value(388, 20, 1));
    EXPECT_TRUE(f.kick_effects.contains({388, 12}));
    // The plain note and the mover give one effect each; the aged one only sets its cell.
    EXPECT_EQ(f.kick_effects.size(), 2u);

    // Exactly half a tile from two cells: the parity bit picks the tile.
    struct Case {
        float x;
        bool odd;
        std::int32_t tile;
    };
    // The cell can't decide between two tiles at equal distance, so the note's first flag says
    // whether the tile number is odd. At -255 m the choice is between tile -1, centre at -511 m,
    // and tile 0, centre at 1 m.
    for (const Case& c : {Case{257.0f, false, 0}, Case{257.0f, true, 1}, Case{-255.0f, true, -1},
                          Case{-255.0f, false, 0}}) {
        SCOPED_TRACE(c.x);
        FrameState g;
        g.own = OwnReport{};
        // z = 1 m is exactly the centre of row 0, so only x is in doubt and the tile's z stays 0.
        g.own->state.position = Position{c.x, 0.0f, 1.0f};
        we::LitterKick one;
        one.tick = 50;
        // Column 0's centre is 1 m into a tile, so x = 257 m lies 256 m from tiles 0 and 1.
        one.kicks.entries.push_back(
            wire::litter_kick::Aged{c.odd, false, cell_at(0, 0), 0, 10, false, wire::litter_kick::WholeTick{50}});
        receive::kick_notes(g, {}, nullptr, one);
        EXPECT_EQ(g.kick_cells, (KickCells{{KickKey{c.tile, 0, 0}, kick_value(50, 10, 0)}}));
    }

    // Before the own character is known a note has no place.
    FrameState none;
    receive::kick_notes(none, {}, nullptr, notes);
    EXPECT_EQ(none.kick_cells.size(), 1u);  // only the named kicker's
}

// The key's halves are signed 32-bit numbers: 0xFFFFFFFD in the low half is x = -3, and 0xFFFFFFFF
// in the high half is z = -1. The extra lists direction before weight, while kick_value takes the
// weight first, so a swap would show here.
TEST(KickEvents, TheSessionsPayloadsMapOntoKicks) {
    const std::vector<we::FilteredEntry> entries{
        {std::uint64_t{7} << 32 | 0xFFFF'FFFDu, cell_at(1, 2), we::FilteredEntry::Extra{4000, 6, 120}},
        {std::uint64_t{0xFFFF'FFFFu} << 32 | 5, 9, std::nullopt},
    };
    EXPECT_EQ(receive::kick_entries_of(entries),
              (std::vector<KickEntry>{{{-3, 7, cell_at(1, 2)}, kick_value(4000, 120, 6)}, {{5, -1, 9}, 0}}));

    wire::LitterMover mover;
    // The top bit is set to show that the kicker's id is carried over in full width.
    mover.mover_id = std::uint64_t{1} << 63 | 44;
    mover.slots[4] = 0x321;
    mover.offset_a = -2;
    mover.offset_b = 3;
    mover.word16 = 513;
    mover.first_amount = 90;
    mover.first_code = 7;
    mover.first_tick = 1234;
    mover.end_tick = 1236;
    mover.second_amount = 15;
    mover.second_code = 2;
    mover.second_tick = 1000;
    const KickEffect e = receive::kick_effect_of(mover);
    EXPECT_EQ(e.kicker, mover.mover_id);
    EXPECT_EQ(e.value, kick_value(1234, 90, 7));
    EXPECT_EQ(e.previous, kick_value(1000, 15, 2));
    EXPECT_EQ(e.start_tick, 1236u);
    EXPECT_EQ((KickKey{e.tile_x, e.tile_z, e.cell}), (KickKey{-2, 3, 513}));
    EXPECT_EQ(e.neighbours, mover.slots);
    // An amount of 0 means that there was no kick before. The result must be a plain 0 although
    // the second mark's tick and code are still set.
    mover.second_amount = 0;
    EXPECT_EQ(receive::kick_effect_of(mover).previous, 0u);
}

// Three batches of 11 make 33 marks, one over the limit, so the third batch pushes out mark 0
// alone. The front is the oldest and the back the newest.
TEST(KickEvents, TheLaidGridCacheKeepsTheNewest32) {
    FrameState f;
    for (int batch = 0; batch < 3; ++batch) {
        we::LaidAreas laid;
        for (int i = 0; i < 11; ++i) laid.areas.push_back({static_cast<float>(batch * 11 + i)});
        receive::append_laid_areas(f, std::move(laid));
    }
    ASSERT_EQ(f.laid_grids.size(), 32u);
    EXPECT_EQ(f.laid_grids.front().x, 1.0f);
    EXPECT_EQ(f.laid_grids.back().x, 32.0f);
}

// Order is by distance from the world's tick and not by number: 4294967295 lies 5 ticks after it
// and tick 5 lies 11 after it, across the wrap. Confirmed and predicted kicks share one list.
TEST(KickEvents, TheWalkFrameHandsEveryEffectOnInKickOrder) {
    FrameState f;
    const std::uint32_t world = 4294967290u;
    f.kick_effects[{5, 9}] = effect_of(9, 5);
    f.kick_effects[{4294967295u, 8}] = effect_of(8, 4294967295u);
    f.predicted_kicks[4294967295u] = effect_of(kOwn, 4294967295u);
    f.predicted_kicks[4294967295u].previous = kick_value(4294967000u, 30, 1);
    const auto list = kick_records(f, world);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].walker, 8u);
    EXPECT_EQ(list[1].walker, kOwn);
    EXPECT_EQ(list[2].walker, 9u);
    EXPECT_EQ(list[1].before, (Kick{4294967000u, 30, 1}));
    EXPECT_EQ(list[1].after, (Kick{4294967295u, 100, 2}));
    // 4294967295 + 2 wraps to 1.
    EXPECT_EQ(list[1].start, 1u);
    EXPECT_EQ(list[1].cell, cell_at(10, 10));

    // Without an environment there is neither epoch nor wind, so there is no clock; the walk must
    // cope with that until one arrives.
    EXPECT_FALSE(litter_clock(f));
    auto environment = std::make_shared<qm::Environment>();
    environment->litter_epoch_unix = 1774017960;
    environment->wind_strength = 0.25f;
    f.environment = environment;
    ASSERT_TRUE(litter_clock(f));
    EXPECT_EQ(litter_clock(f)->epoch, 1774017960);
    EXPECT_EQ(litter_clock(f)->wind_strength, 0.25f);
}

// All events wait in the channel and are applied in the order sent by one call, so each may rely
// on those before it: the list needs the tick rate and the snapshot tick, the correction needs the
// predictions.
TEST(KickEvents, TheReceiveStepKeepsKicksCombatLinesAndMarksUntilAWorldReset) {
    const testing::TempFolder packs;
    Walk walk = walk_testing::make_walk(packs.path());
    auto [tx, rx] = channel::unbounded<WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    const KickKey listed{2, 3, cell_at(4, 5)};
    ASSERT_TRUE(tx.send(we::Welcome{20, 0, 0, 0}));
    ASSERT_TRUE(tx.send(we::SnapshotTick{FrameClock::now(), 1000}));
    ASSERT_TRUE(tx.send(we::FilteredEntries{
        {{std::uint64_t{3} << 32 | 2, listed.cell, we::FilteredEntry::Extra{995, 1, 70}}}}));
    ASSERT_TRUE(tx.send(we::GroundCell{kOwn, 1001, 0, 0, 5, 400, 2}));
    ASSERT_TRUE(tx.send(we::GroundCell{kOwn, 1002, 0, 0, 6, 400, 2}));
    // Takes back the prediction at 1002 and keeps the one at 1001, the corrected tick itself.
    ASSERT_TRUE(tx.send(we::Corrected{1001}));
    // Key 0 is tile (0, 0). As a snapshot it sets cell 9 without an effect, so the one effect
    // counted below comes from the list.
    ASSERT_TRUE(tx.send(we::FilteredEntriesAt{{{0, 9, we::FilteredEntry::Extra{990, 0, 10}}}, 1000}));
    we::CombatItems lines;
    lines.items.resize(2);
    lines.items[1].source = 5;
    ASSERT_TRUE(tx.send(std::move(lines)));
    ASSERT_TRUE(tx.send(we::LaidAreas{{we::LaidArea{1.0f}}}));
    ASSERT_TRUE(receive::apply_world_events(walk));

    // The reference stays valid across the reset, which empties the frame's containers in place.
    const FrameState& f = walk.frame;
    EXPECT_EQ(f.kick_cells.at(listed), kick_value(995, 70, 1));
    EXPECT_EQ(f.kick_cells.at(KickKey{0, 0, 9}), kick_value(990, 10, 0));
    EXPECT_EQ(f.kick_cells.at(KickKey{0, 0, 5}), kick_value(1001, 100, 2));
    EXPECT_EQ(f.kick_effects.size(), 1u);
    ASSERT_EQ(f.predicted_kicks.size(), 1u);
    EXPECT_TRUE(f.predicted_kicks.contains(1001));
    ASSERT_EQ(f.combat_lines.size(), 2u);
    EXPECT_EQ(f.combat_lines[1].source, 5u);
    EXPECT_EQ(f.laid_grids.size(), 1u);

    ASSERT_TRUE(tx.send(we::SessionReset{}));
    ASSERT_TRUE(receive::apply_world_events(walk));
    EXPECT_TRUE(f.kick_cells.empty());
    EXPECT_TRUE(f.kick_effects.empty());
    EXPECT_TRUE(f.predicted_kicks.empty());
    EXPECT_TRUE(f.combat_lines.empty());
    EXPECT_TRUE(f.laid_grids.empty());
}

}  // namespace
}  // namespace qm::walk
