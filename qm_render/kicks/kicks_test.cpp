// test-labels: litter
#include "qm_render/kicks/kicks.hpp"

#include <gtest/gtest.h>

#include "qm_render/scene/testing/ground_fixture.hpp"

namespace qm::kicks {
namespace {

constexpr std::uint16_t kOak = 40;
constexpr std::uint16_t kAsh = 41;
constexpr std::uint32_t kRate = 20;
constexpr std::uint64_t kCentre = 4;  // slot of tile (0, 0) among the nine

std::uint64_t cell(std::uint64_t x, std::uint64_t z) { return z * 256 + x; }

// Nine flat tiles round (0, 0) with empty litter maps.
struct Kicks : ::testing::Test {
    std::vector<scene::SceneTile> tiles = testing::flat_tiles(-1, 1);
    std::vector<litter::LitterMap> maps = std::vector<litter::LitterMap>(9);
    LitterKicks state;

    void lay(std::uint64_t slot, std::uint64_t c, std::uint16_t density,
             std::uint16_t species = kOak) {
        maps[slot].density[c] = density;
        maps[slot].species[c] = species;
    }
    void block(std::uint64_t slot, std::uint64_t c) {
        maps[slot].density[c] = 0;
        maps[slot].blocked[c] = 1;
    }
    void confirm(std::int32_t x, std::int32_t z, std::uint64_t c, KickValue value,
                 std::uint32_t tick = 1000) {
        const ServerKick kick{x, z, static_cast<std::uint16_t>(c), 0, value};
        state.begin(tiles, tick, kRate, std::span(&kick, 1));
    }
    std::pair<std::uint16_t, std::uint16_t> after(std::uint64_t slot, std::uint64_t c) {
        return cell_after_kicks(state, tiles, maps, slot, c);
    }
};

TEST_F(Kicks, AFreshKickSendsHalfStraightOnAndAQuarterToEachSide) {
    lay(kCentre, cell(100, 100), 1024);
    lay(kCentre, cell(99, 100), 7, kAsh);
    confirm(0, 0, cell(100, 100), {1000, 255, 0});
    EXPECT_EQ(after(kCentre, cell(100, 100)), (std::pair<std::uint16_t, std::uint16_t>{4, kOak}));
    // The neighbours had no litter: they take the kicked cell's species.
    EXPECT_EQ(after(kCentre, cell(101, 100)), (std::pair<std::uint16_t, std::uint16_t>{510, kOak}));
    EXPECT_EQ(after(kCentre, cell(101, 101)), (std::pair<std::uint16_t, std::uint16_t>{255, kOak}));
    EXPECT_EQ(after(kCentre, cell(101, 99)), (std::pair<std::uint16_t, std::uint16_t>{255, kOak}));
    EXPECT_EQ(after(kCentre, cell(100, 101)), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
    EXPECT_EQ(after(kCentre, cell(99, 100)), (std::pair<std::uint16_t, std::uint16_t>{7, kAsh}));
    // Half way through the fade the shares halve.
    state.begin(tiles, 1000 + 6000, kRate, {});
    EXPECT_EQ(after(kCentre, cell(100, 100)).first, 1024 - 254 - 127 - 127);

    // Straight on blocked: the half share stays.
    block(kCentre, cell(101, 100));
    confirm(0, 0, cell(100, 100), {1000, 255, 0});
    EXPECT_EQ(after(kCentre, cell(100, 100)).first, 514);
    EXPECT_EQ(after(kCentre, cell(101, 100)), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
}

TEST_F(Kicks, UntouchedCellsKeepTheirRawValues) {
    lay(kCentre, cell(100, 100), 1024);
    lay(kCentre, cell(10, 10), 33, kAsh);
    EXPECT_EQ(after(kCentre, cell(10, 10)), (std::pair<std::uint16_t, std::uint16_t>{33, kAsh}));
    confirm(0, 0, cell(100, 100), {1000, 255, 0});
    EXPECT_EQ(after(kCentre, cell(10, 10)), (std::pair<std::uint16_t, std::uint16_t>{33, kAsh}));
    // A blocked cell by a kick shows nothing at all.
    block(kCentre, cell(99, 99));
    maps[kCentre].species[cell(99, 99)] = kAsh;
    EXPECT_EQ(after(kCentre, cell(99, 99)), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
}

TEST_F(Kicks, LitterCrossesTileBordersAndTakesTheBiggestSendersSpecies) {
    // Column 255 of (0, 0) kicked straight on lands in column 0 of (1, 0), slot 7.
    lay(kCentre, cell(255, 40), 1024);
    confirm(0, 0, cell(255, 40), {1000, 255, 0});
    EXPECT_EQ(after(7, cell(0, 40)), (std::pair<std::uint16_t, std::uint16_t>{510, kOak}));
    EXPECT_EQ(after(kCentre, cell(255, 40)).first, 4);

    // Two equal senders: the first in direction order (direction 0, from (51, 50)) names it.
    LitterKicks both;
    lay(kCentre, cell(51, 50), 1024, kAsh);
    lay(kCentre, cell(49, 50), 1024, kOak);
    const std::array<ServerKick, 2> kicks{
        {{0, 0, static_cast<std::uint16_t>(cell(51, 50)), 0, {1000, 255, 4}},
         {0, 0, static_cast<std::uint16_t>(cell(49, 50)), 0, {1000, 255, 0}}}};
    both.begin(tiles, 1000, kRate, kicks);
    EXPECT_EQ(cell_after_kicks(both, tiles, maps, kCentre, cell(50, 50)),
              (std::pair<std::uint16_t, std::uint16_t>{1020, kAsh}));
}

TEST_F(Kicks, BeginTakesLoadedKicksAndPrunesFadedOnes) {
    // Strength 255 over 12,000 ticks: 47 ticks before the end it rounds to nothing.
    confirm(0, 0, cell(1, 1), {0, 255, 3}, 0);
    confirm(5, 5, cell(2, 2), {0, 255, 3}, 0);  // no such tile
    EXPECT_EQ(state.server.size(), 1u);
    EXPECT_EQ(state.period, 12'000u);
    state.begin(tiles, 11'952, kRate, {});
    EXPECT_EQ(state.server.size(), 1u);
    state.begin(tiles, 11'953, kRate, {});
    EXPECT_TRUE(state.server.empty());
    // A kick from after the state's tick has faded already.
    confirm(0, 0, cell(1, 1), {2000, 255, 3}, 1000);
    EXPECT_TRUE(state.server.empty());

    // No rate, or a period past 32 bits, changes nothing; the largest that fits works.
    confirm(0, 0, cell(1, 1), {1000, 255, 3}, 1000);
    const LitterKicks before = state;
    const ServerKick more{0, 0, 9, 0, {1000, 255, 3}};
    for (const std::uint32_t rate : {0u, 7'158'279u, 4'000'000'000u}) {
        state.begin(tiles, 1500, rate, std::span(&more, 1));
        EXPECT_EQ(state.server, before.server) << rate;
        EXPECT_EQ(state.tick, 1000u);
        EXPECT_EQ(state.period, 12'000u);
    }
    state.begin(tiles, 1500, 7'158'278, {});
    EXPECT_EQ(state.period, 4'294'966'800u);

    // The first begin after a reset starts from an empty server map.
    LitterKicks reset;
    reset.server[{0, 0}] = {1000, 255, 3};
    reset.begin(tiles, 1000, kRate, {});
    EXPECT_TRUE(reset.server.empty());
}

TEST_F(Kicks, TheWalkersOwnKicksShowUntilTheWorldConfirmsThem) {
    std::vector<WalkKick> list(4);
    list[0] = {7, {}, {1000, 200, 2}, 1000, 0, 0, static_cast<std::uint16_t>(cell(3, 3))};
    list[1] = {
        8, {}, {1000, 200, 2}, 1000, 0, 0, static_cast<std::uint16_t>(cell(4, 4))};  // someone else
    list[2] = {7, {}, {1000, 200, 2}, 1000, 9, 9, 5};                                // not loaded
    list[3] = {7, {}, {1100, 100, 6}, 1100, 0, 0, static_cast<std::uint16_t>(cell(5, 5))};
    state.apply_kick_list(tiles, list, 7, 1000);
    EXPECT_TRUE(state.own.empty());  // before any begin

    state.begin(tiles, 4000, kRate, {});
    state.apply_kick_list(tiles, list, 7, 7000);
    // Faded to the walker's tick, stamped with the state's: 6,000 and 6,100 of 12,000 left.
    EXPECT_EQ(state.own.size(), 2u);
    EXPECT_EQ(state.own.at({kCentre, cell(3, 3)}), (KickValue{4000, 100, 2}));
    EXPECT_EQ(state.own.at({kCentre, cell(5, 5)}), (KickValue{4000, 100 * 6100 / 12000, 6}));
    // Before its tick a kick counts at full strength; once faded it leaves a zero entry.
    state.apply_kick_list(tiles, list, 7, 900);
    EXPECT_EQ(state.own.at({kCentre, cell(3, 3)}), (KickValue{4000, 200, 2}));
    state.apply_kick_list(tiles, list, 7, 20'000);
    EXPECT_EQ(state.own.at({kCentre, cell(3, 3)}), KickValue{});

    // Confirmed with the same or a later tick: not shown again; an earlier one: shown.
    confirm(0, 0, cell(3, 3), {1000, 50, 1}, 4000);
    confirm(0, 0, cell(5, 5), {1099, 50, 1}, 4000);
    state.apply_kick_list(tiles, list, 7, 4000);
    EXPECT_FALSE(state.own.contains({kCentre, cell(3, 3)}));
    EXPECT_TRUE(state.own.contains({kCentre, cell(5, 5)}));
    // The own kick wins over the confirmed one in a cell query.
    EXPECT_EQ(cell_state(maps, state, {true, kCentre, cell(5, 5)}).value,
              state.own.at({kCentre, cell(5, 5)}));
    EXPECT_EQ(cell_state(maps, state, {true, kCentre, cell(3, 3)}).value, (KickValue{1000, 50, 1}));
    EXPECT_EQ(cell_state(maps, state, {}), (CellState{{}, 0, true}));
}

// A walker's fresh kick straight on (direction 0) from cell (100, 100) of the centre tile,
// 24 items there and three open neighbours ahead.
struct Flight : Kicks {
    std::vector<WalkKick> list;
    std::map<std::uint64_t, std::uint32_t> shown;
    KickedLitter out;

    void SetUp() override {
        lay(kCentre, cell(100, 100), 1024);
        WalkKick kick{
            7, {}, {1000, 255, 0}, 1000, 0, 0, static_cast<std::uint16_t>(cell(100, 100))};
        list.push_back(kick);
    }
    void fly(std::int32_t age, std::uint32_t rate = kRate) {
        shown[7] = 1000 + static_cast<std::uint32_t>(age);
        kicked_litter_instances(tiles, maps, list, 5000, rate, shown, 0.0f, out);
    }
};

TEST_F(Flight, ItemsLeavingTheCellFlyToTheTargetsFreshItems) {
    fly(8);
    // 24 items before, 1 after (density 4): items 1 to 23 fly, all to the first target's
    // arrivals (direction 7 gains 255: 24 new items).
    ASSERT_EQ(out.instances.size(), 23u);
    EXPECT_EQ(out.hidden.size(), 46u);
    const KickedLitterInstance& first = out.instances[0];
    const auto source = litter::place_litter(
        tiles[kCentre], static_cast<std::uint16_t>(cell(100, 100)), 1, 1000, kRate, 0.0f);
    const auto landing = litter::place_litter(
        tiles[kCentre], static_cast<std::uint16_t>(cell(101, 99)), 0, 5000, kRate, 0.0f);
    EXPECT_EQ(first.slot, kCentre);
    EXPECT_EQ(first.hash, source.hash);
    EXPECT_FLOAT_EQ(first.x, (source.x + landing.x) / 2);
    EXPECT_FLOAT_EQ(first.y, (source.y + landing.y) / 2 + 0.8f);  // top of the arc
    EXPECT_FLOAT_EQ(first.tilt, 1.0f);
    EXPECT_EQ(first.thin, source.thin);
    EXPECT_EQ(first.species, kOak);
    EXPECT_EQ(first.started, 1);
    EXPECT_TRUE(out.hidden.contains({kCentre, cell(100, 100), 1}));
    EXPECT_TRUE(out.hidden.contains({kCentre, cell(101, 99), 0}));
    EXPECT_FALSE(out.hidden.contains({kCentre, cell(100, 100), 0}));  // stays put
}

TEST_F(Flight, AgeDecidesWhatIsDrawn) {
    fly(20);
    EXPECT_TRUE(out.instances.empty());
    EXPECT_TRUE(out.hidden.empty());
    fly(16);  // arrivals are shown by the ordinary draw from tick 16
    EXPECT_TRUE(out.instances.empty());
    // Not started yet: at the source, placed at the walker's own tick.
    fly(-3);
    ASSERT_EQ(out.instances.size(), 23u);
    const auto source = litter::place_litter(
        tiles[kCentre], static_cast<std::uint16_t>(cell(100, 100)), 1, 997, kRate, 0.0f);
    EXPECT_EQ(out.instances[0].x, source.x);
    EXPECT_EQ(out.instances[0].z, source.z);
    EXPECT_EQ(out.instances[0].started, 0);
    // The frame tick stands in for a walker the map does not know.
    shown.clear();
    kicked_litter_instances(tiles, maps, list, 1008, kRate, shown, 0.0f, out);
    EXPECT_EQ(out.instances.size(), 23u);
}

TEST_F(Flight, ItemsWithNoRoomAheadSinkAndShrinkAfterLanding) {
    for (const auto c : {cell(101, 99), cell(101, 100), cell(101, 101)}) lay(kCentre, c, 1000);
    fly(18);
    ASSERT_EQ(out.instances.size(), 23u);
    EXPECT_EQ(out.hidden.size(), 23u);  // only the sources
    const auto landing = litter::place_litter(
        tiles[kCentre], static_cast<std::uint16_t>(cell(101, 99)), 1, 1016, kRate, 0.0f);
    const KickedLitterInstance& first = out.instances[0];
    EXPECT_FLOAT_EQ(first.x, landing.x);
    EXPECT_FLOAT_EQ(first.y, 0.02f - 0.12f * 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(first.scale, landing.scale * 0.5f);
}

TEST_F(Flight, NothingFliesWithoutATargetARateOrLitterMaps) {
    fly(8, 0);
    EXPECT_TRUE(out.instances.empty());
    fly(8, 7'158'279);
    EXPECT_TRUE(out.instances.empty());
    for (const auto c : {cell(101, 99), cell(101, 100), cell(101, 101)}) block(kCentre, c);
    fly(8);
    EXPECT_TRUE(out.instances.empty());
    EXPECT_TRUE(out.hidden.empty());
    maps.pop_back();
    fly(8);
    EXPECT_TRUE(out.instances.empty());
}

}  // namespace
}  // namespace qm::kicks
