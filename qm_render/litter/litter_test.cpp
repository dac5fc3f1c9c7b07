// test-labels: litter
#include "qm_render/litter/litter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "qm_render/scene/testing/forest_fixture.hpp"
#include "qm_render/scene/testing/ground_fixture.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::litter {
namespace {

// Both codes are non-zero, since 0 in a map means that no species reached the cell.
constexpr std::uint16_t kOak = 40;
constexpr std::uint16_t kAsh = 41;

// The defaults describe a tree that sheds: stage 3, full scale and variant 0. Tests override only
// what they are about.
scene::PlacedFoliage placed(std::uint64_t slot, float x, float z, std::uint8_t stage = 3,
                            std::uint16_t code = kOak, float scale = 1.0f) {
    return {slot, x, 0.0f, z, 0.0f, scale, 0, code, 0, stage};
}

std::size_t cell(std::size_t x, std::size_t z) { return z * 256 + x; }

TEST(Litter, ItemCountIsOnePerFourOfDensityUpToTwentyFour) {
    // The pairs sit on both sides of each step: 4 and 5 where a second item appears, 92 and 93
    // where the cap of 24 is reached, and the largest density to show the cap holds.
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 1}, {4, 1}, {5, 2}, {92, 23}, {93, 24}, {96, 24}, {65'535, 24}};
    for (const auto& [density, items] : cases) EXPECT_EQ(item_count(density), items) << density;
}

// One tile, a tree of crown 2 (reach 200 hundredths) and strength 1,000 standing on the
// centre of cell (128, 128).
struct OneTree : ::testing::Test {
    std::vector<scene::SceneTile> tiles = {testing::bare_tile({0, 0})};
    scene::SpeciesMap species = {{kOak, testing::tree_species(kOak)}};
    std::vector<std::uint64_t> build = {0};

    // Builds the single map afresh from the fixture's current tiles and species, so a test may
    // change them between calls. The fallback to an empty map avoids indexing an empty vector
    // after the expectation has failed.
    LitterMap map(std::span<const scene::PlacedFoliage> trees, std::uint64_t season = 0) {
        auto maps = build_litter_maps(tiles, build, trees, species, season);
        EXPECT_EQ(maps.size(), 1u);
        return maps.empty() ? LitterMap{} : maps[0];
    }
};

TEST_F(OneTree, ShedsRoundItsFootByDistanceAndMarksItsSpecies) {
    const std::vector<scene::PlacedFoliage> trees = {placed(0, 257.0f, 257.0f)};
    const LitterMap m = map(trees);
    EXPECT_EQ(m.density[cell(128, 128)], 1000);
    // Centres 2 units off: d^2 = R^2, outside. Diagonal neighbours likewise.
    EXPECT_EQ(m.density[cell(127, 128)], 0);
    EXPECT_EQ(m.density[cell(128, 129)], 0);
    EXPECT_EQ(m.species[cell(128, 128)], kOak);
    EXPECT_EQ(m.species[cell(127, 128)], 0);
    // Counting over the whole tile also catches a share that lands in a cell not named above.
    EXPECT_EQ(
        std::count_if(m.density.begin(), m.density.end(), [](std::uint16_t d) { return d != 0; }),
        1);

    // A foot between four centres (1 unit off each, d^2 = R^2 / 2): each gets half.
    const LitterMap quarter = map(std::vector{placed(0, 258.0f, 258.0f)});
    // The foot at 258 is 1 unit from the centres 257 and 259 on both axes, so d^2 is 2 of 4 and
    // half of 1,000 remains.
    for (const auto c : {cell(128, 128), cell(129, 128), cell(128, 129), cell(129, 129)}) {
        EXPECT_EQ(quarter.density[c], 500) << c;
    }
    // Two trees add up; the larger share names the species.
    species[kAsh] = testing::tree_species(kAsh, {.litter = 3000});
    const LitterMap both =
        map(std::vector{placed(0, 257.0f, 257.0f), placed(0, 258.0f, 258.0f, 3, kAsh)});
    // The oak stands on this centre and gives its full 1,000, while the ash gives half of 3,000.
    EXPECT_EQ(both.density[cell(128, 128)], 1000 + 1500);
    EXPECT_EQ(both.species[cell(128, 128)], kAsh);
    // The oak's circle does not reach this cell, so the ash alone names it.
    EXPECT_EQ(both.species[cell(129, 129)], kAsh);
}

TEST_F(OneTree, OnlyTreesInStagesTwoToFourWithStrengthShed) {
    species[kAsh] = testing::tree_species(kAsh, {.plant_class = 2});
    // Only the second amount is 0, so the oak sheds in season 0 and not in season 1.
    species[kOak].litter_amounts = {1000, 0, 1000, 1000};
    struct Case {
        const char* what;
        scene::PlacedFoliage tree;
        std::uint64_t season;
        bool sheds;
    };
    // Each tree stands on the same cell centre, so a missing density can only come from the
    // condition named. The variant case spells out the whole placement because placed() always
    // uses variant 0.
    const Case cases[] = {
        {"stage 2", placed(0, 257, 257, 2), 0, true},
        {"stage 4", placed(0, 257, 257, 4), 0, true},
        {"stage 1", placed(0, 257, 257, 1), 0, false},
        {"stage 5", placed(0, 257, 257, 5), 0, false},
        {"no strength this season", placed(0, 257, 257, 3), 1, false},
        {"another plant class", placed(0, 257, 257, 3, kAsh), 0, false},
        {"an unknown species", placed(0, 257, 257, 3, 999), 0, false},
        {"a variant without discs", {0, 257, 0, 257, 0, 1, 0, kOak, 1, 3}, 0, false},
        {"scaled to nothing", placed(0, 257, 257, 3, kOak, 0.0f), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map(std::vector{c.tree}, c.season).density[cell(128, 128)] != 0, c.sheds);
    }
}

TEST_F(OneTree, LitterCrossesIntoATileBeingBuiltAndIsDroppedOtherwise) {
    tiles.push_back(testing::bare_tile({1, 0}));
    species[kOak] = testing::tree_species(kOak, {.crown = 3.0f});
    // Foot 1 unit from the border: its reach of 3 covers cell 0 of tile (1, 0).
    const std::vector<scene::PlacedFoliage> trees = {placed(0, 511.0f, 101.0f)};
    // The list names slot 1 before slot 0, so the maps must follow the list's order and not that
    // of the tiles.
    const std::vector<std::uint64_t> both = {1, 0};
    const auto maps = build_litter_maps(tiles, both, trees, species, 0);
    ASSERT_EQ(maps.size(), 2u);
    // The foot is at 51,100 hundredths with reach 300. The first cell over the border has its
    // centre at 51,300, so 50,000 of 90,000 remains and the share is 555.
    EXPECT_GT(maps[0].density[cell(0, 50)], 0);  // tile (1, 0), first in the list
    EXPECT_GT(maps[1].density[cell(255, 50)], 0);
    EXPECT_EQ(maps[0].density[cell(0, 50)], maps[1].density[cell(254, 50)]);  // 2 either side
    const auto alone = build_litter_maps(tiles, build, trees, species, 0);
    // Leaving the neighbour out of the list must not change what the tree's own tile receives.
    EXPECT_EQ(alone[0].density[cell(255, 50)], maps[1].density[cell(255, 50)]);
    // A tree on a tile outside the list still sheds into the listed one.
    const auto from_outside =
        build_litter_maps(tiles, std::vector<std::uint64_t>{1}, trees, species, 0);
    EXPECT_EQ(from_outside[0].density[cell(0, 50)], maps[0].density[cell(0, 50)]);
}

TEST_F(OneTree, HolesStoreysAndTheLitterGridBlockAndScale) {
    // A crown of 20 covers all cells looked at below. Even cell (121, 121), 14 units off on both
    // axes, has d^2 = 392 of 400, so its zero comes from the storey and not from distance.
    species[kOak] = testing::tree_species(kOak, {.crown = 20.0f});
    std::vector<scene::PlacedFoliage> trees = {placed(0, 257.0f, 257.0f)};
    packgen::set_cell(tiles[0].server.blocked, 64, 64);  // 4-unit cell: litter cells 128..129
    tiles[0].client.storeys.push_back(
        {1,
         0,
         {{240.0f, 240.0f}, {250.0f, 240.0f}, {250.0f, 250.0f}, {240.0f, 250.0f}},
         0.0f,
         5.0f});
    // 128 leaves a sum unchanged, so only the two cells set next differ from a tile without a
    // grid.
    tiles[0].client.litter.emplace(kCellCount, 128);
    (*tiles[0].client.litter)[cell(130, 128)] = 255;
    (*tiles[0].client.litter)[cell(131, 128)] = 0;
    const LitterMap plain = map(trees);
    // The first two cells lie under the blocked 4-unit cell, the third inside the storey's
    // outline, and the last has grid byte 0.
    for (const auto c : {cell(128, 128), cell(129, 129), cell(121, 121), cell(131, 128)}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(plain.density[c], 0);
        EXPECT_EQ(plain.blocked[c], 1);
    }
    EXPECT_EQ(plain.blocked[cell(125, 125)], 0);  // its centre (251, 251) lies outside
    EXPECT_EQ(plain.blocked[cell(132, 128)], 0);

    // Building again without the grid, but with the hole and storey still there, gives the
    // unscaled densities to compare with.
    tiles[0].client.litter.reset();
    const LitterMap raw = map(trees);
    const std::uint32_t at130 = raw.density[cell(130, 128)];
    // With a density of 0 the scaling check below would hold for any factor.
    ASSERT_GT(at130, 0u);
    // The cell is 4 units from the foot, so it holds 1,000 * 384 / 400 = 960 unscaled and 960 *
    // 255 >> 7 = 1,912 with the grid.
    EXPECT_EQ(plain.density[cell(130, 128)], at130 * 255 >> 7);
    EXPECT_EQ(plain.density[cell(132, 128)], raw.density[cell(132, 128)]);
}

TEST_F(OneTree, SumsSaturateAndDensitiesStopAt65535) {
    species[kOak].litter_amounts.fill(65'535);
    // 65,537 trees of 65,535 make 2^32 - 1: one more would wrap to 65,534, which the grid's
    // byte 1 (v >> 7) would show as 511.
    tiles[0].client.litter.emplace(kCellCount, 1);
    const std::vector<scene::PlacedFoliage> crowd(65'538, placed(0, 257.0f, 257.0f));
    // The capped sum shifted by 7 is still 33,554,431, far above the 16-bit limit, so the density
    // must be at its maximum.
    EXPECT_EQ(map(crowd).density[cell(128, 128)], 65'535);
    tiles[0].client.litter.reset();
    // Without a grid, two trees sum to 131,070, which tests the narrowing to 16 bits apart from
    // the 32-bit cap.
    const std::vector<scene::PlacedFoliage> pair(2, placed(0, 257.0f, 257.0f));
    EXPECT_EQ(map(pair).density[cell(128, 128)], 65'535);
}

TEST(LitterTexels, SumTheFourCellsRoundEachVertex) {
    scene::SpeciesMap species = {{kOak, testing::tree_species(kOak, {.litter_class = 77})},
                                 {kAsh, testing::tree_species(kAsh, {.litter_class = 9})}};
    LitterMap m;
    // Writes density and species together, as the texels need both to agree.
    const auto set = [&](std::size_t x, std::size_t z, std::uint16_t d, std::uint16_t code) {
        m.density[cell(x, z)] = d;
        m.species[cell(x, z)] = code;
    };
    // Vertex (10, 20) gathers cells 19 and 20 of rows 39 and 40.
    set(19, 39, 100, kOak);
    set(20, 39, 100, kAsh);
    set(19, 40, 100, kOak);
    set(20, 40, 0, kAsh);  // no litter: its species does not count
    // Vertex (0, 0) counts cell (0, 0) four times; vertex (128, 128) only cell (255, 255).
    set(0, 0, 50, kAsh);
    set(255, 255, 384, 999);
    const auto texels = build_litter_texels(m, species);
    ASSERT_EQ(texels.size(), 129u * 129u);
    // Three cells of 100 give 255 * 300 / 384 = 199. The last cell visited that holds litter is
    // the oak at (19, 40), so the class is 77 although the ash comes between.
    EXPECT_EQ(texels[20 * 129 + 10], (LitterTexel{255 * 300 / 384, 77}));
    // Four times 50 is 200, which gives 132.
    EXPECT_EQ(texels[0], (LitterTexel{255 * 200 / 384, 9}));
    // A single cell of 384 fills the byte on its own, as the other three lie outside the grid.
    EXPECT_EQ(texels[128 * 129 + 128], (LitterTexel{255, 0}));  // unknown species: no class
    EXPECT_EQ(texels[5 * 129 + 5], (LitterTexel{0, 0}));
}

TEST(PlaceLitter, RestsAtItsOwnSpotInTheCellWithoutWind) {
    // A negative tile coordinate takes the key through its 16-bit cast, and ground at height 2
    // makes the lift of 0.02 visible in y.
    const scene::SceneTile tile = testing::bare_tile({-3, 7}, 2.0f);
    const std::uint16_t c = 10 + 256 * 20;
    const LitterItem a = place_litter(tile, c, 3, 0, 20, 0.0f);
    EXPECT_GE(a.x, 20.0f);
    EXPECT_LT(a.x, 22.0f);
    EXPECT_GE(a.z, 40.0f);
    EXPECT_LT(a.z, 42.0f);
    EXPECT_FLOAT_EQ(a.y, 2.02f);
    EXPECT_GE(a.scale, 0.8f);
    EXPECT_LT(a.scale, 1.2f);
    EXPECT_GE(a.yaw, 0.0f);
    EXPECT_LT(a.yaw, 6.2831855f);
    EXPECT_EQ(a.unused, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(a.one, 1.0f);
    EXPECT_EQ(a.tilt, 0.0f);
    EXPECT_FALSE(a.moving);
    // The last tick is beyond the signed 32-bit range. Without wind the whole item, not just its
    // spot, has to be the same at any tick.
    for (const std::uint32_t tick : {1u, 999u, 4'000'000'000u}) {
        EXPECT_EQ(place_litter(tile, c, 3, tick, 20, 0.0f), a);
        EXPECT_EQ(place_litter(tile, c, 3, tick, 20, -1.0f), a);
    }
    // A different item number or a neighbouring tile must change the hash.
    EXPECT_NE(place_litter(tile, c, 4, 0, 20, 0.0f).hash, a.hash);
    EXPECT_NE(place_litter(testing::bare_tile({-3, 8}), c, 3, 0, 20, 0.0f).hash, a.hash);
}

TEST(PlaceLitter, BaseSpotsStopAt511_99) {
    const scene::SceneTile tile = testing::bare_tile({0, 0});
    // Records that the cap was actually hit, without which the bounds above it would prove little.
    // It takes a draw of about 0.995 or more, which roughly one item in 200 gets.
    bool reached = false;
    // The last column's cells, 256 items each (an item's high byte overlaps the cell's low
    // byte, so more items would repeat).
    for (std::uint32_t z = 0; z < 256; ++z) {
        for (std::uint16_t item = 0; item < 256; ++item) {
            const auto c = static_cast<std::uint16_t>(255 + 256 * z);
            const LitterItem it = place_litter(tile, c, item, 0, 20, 0.0f);
            ASSERT_LE(it.x, 511.99f);
            ASSERT_GE(it.x, 510.0f);
            reached = reached || it.x == 511.99f;
        }
    }
    EXPECT_TRUE(reached);
}

// The ticks at which the item's hops start over `blocks` blocks of eight hop periods, and the
// length of each hop.
struct Hops {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> lengths;
};
// Steps through each tick and notes where `moving` turns on. Two hops cannot run together, because
// each lasts a third of a period at most. The period passed in has to match wind and rate, or the
// scan covers the wrong number of blocks.
Hops hops(const scene::SceneTile& tile, std::uint32_t rate, float wind, std::uint32_t period,
          int blocks) {
    Hops out;
    bool was = false;
    for (std::uint32_t t = 0; t < period * 8 * static_cast<std::uint32_t>(blocks); ++t) {
        const bool moving = place_litter(tile, 300, 5, t, rate, wind).moving;
        if (moving && !was) {
            out.starts.push_back(t);
            out.lengths.push_back(0);
        }
        if (moving) ++out.lengths.back();
        was = moving;
    }
    return out;
}

TEST(PlaceLitter, WindHopsOncePerEightPeriodsEachASecondLong) {
    const scene::SceneTile tile = testing::bare_tile({0, 0});
    struct Case {
        float wind;
        std::uint32_t rate;
        std::uint32_t period;  // ticks
    };
    // Three times the wind rounds to 3, 2 and 0 steps, so the periods are 3, 4 and 6 seconds of 20
    // ticks. With rate 0 a second is 1 tick and the period 3.
    const Case cases[] = {{1.0f, 20, 60}, {0.5f, 20, 80}, {0.1f, 20, 120}, {1.0f, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wind);
        SCOPED_TRACE(c.rate);
        const Hops h = hops(tile, c.rate, c.wind, c.period, 4);
        // Must stop on a mismatch, since the loop below pairs each hop with its block by position.
        ASSERT_EQ(h.starts.size(), 4u);
        for (std::size_t k = 0; k < h.starts.size(); ++k) {
            EXPECT_EQ(h.starts[k] % c.period, 0u);
            EXPECT_EQ(h.starts[k] / c.period / 8, k);  // one in each block
            EXPECT_EQ(h.lengths[k], std::max<std::uint32_t>(c.rate, 1));
        }
    }
    // Rate 0 counts as 1 tick a second.
    for (const std::uint32_t t : {0u, 5u, 17u, 40u}) {
        // Compares whole items, so the pose during a hop has to agree as well, not only the
        // moments it starts.
        EXPECT_EQ(place_litter(tile, 300, 5, t, 0, 1.0f), place_litter(tile, 300, 5, t, 1, 1.0f))
            << t;
    }
}

TEST(PlaceLitter, AHopLeadsFromSpotToSpotWithinTheCellOnAnArc) {
    const scene::SceneTile tile = testing::bare_tile({0, 0});
    const std::uint16_t c = 300;  // column 44, row 1
    // Wind 0 gives the base spot, from which the first hop must set out.
    const LitterItem base = place_litter(tile, c, 5, 0, 20, 0.0f);
    const Hops h = hops(tile, 20, 1.0f, 60, 2);
    ASSERT_EQ(h.starts.size(), 2u);
    // At the first hop's start the item sits on its base spot, not raised, not tilted.
    const LitterItem first = place_litter(tile, c, 5, h.starts[0], 20, 1.0f);
    EXPECT_TRUE(first.moving);
    EXPECT_EQ(first.x, base.x);
    EXPECT_EQ(first.z, base.z);
    EXPECT_EQ(first.y, base.y);
    EXPECT_EQ(first.tilt, 0.0f);
    // A first hop in period 0 starts at tick 0, where going back one tick would wrap to the
    // largest unsigned value.
    if (h.starts[0] > 0) {
        EXPECT_EQ(place_litter(tile, c, 5, h.starts[0] - 1, 20, 1.0f), base);
    }
    // Half way it is raised by 0.8 (wind 1) over the line between its spots.
    const LitterItem landed = place_litter(tile, c, 5, h.starts[0] + 20, 20, 1.0f);
    // At rate 20 a hop lasts 20 ticks, so 10 ticks in is half way and 20 ticks in has landed.
    const LitterItem mid = place_litter(tile, c, 5, h.starts[0] + 10, 20, 1.0f);
    EXPECT_FALSE(landed.moving);
    // The ground is at height 0, so what remains is the resting lift of 0.02 plus the full arc.
    EXPECT_NEAR(mid.y, 0.02f + 0.8f, 1e-5f);
    EXPECT_NEAR(mid.x, (base.x + landed.x) / 2, 1e-4f);
    EXPECT_NEAR(mid.tilt, 0.0f, 1e-5f);  // sin(pi) folded to sin(0)
    const LitterItem quarter = place_litter(tile, c, 5, h.starts[0] + 5, 20, 1.0f);
    EXPECT_NEAR(quarter.tilt, 0.75f * 1.0f, 1e-4f);  // 4 R (1 - R) sin(pi / 2)
    // Both landings must keep to the middle 90% of column 44 and row 1; the small margin allows
    // for float rounding.
    for (const LitterItem& it : {landed, place_litter(tile, c, 5, h.starts[1] + 20, 20, 1.0f)}) {
        EXPECT_GE(it.x, 2.0f * 44.05f - 1e-4f);
        EXPECT_LE(it.x, 2.0f * 44.95f + 1e-4f);
        EXPECT_GE(it.z, 2.0f * 1.05f - 1e-4f);
        EXPECT_LE(it.z, 2.0f * 1.95f + 1e-4f);
        // Yaw and hash belong to the item and not to a hop, so they stay the same wherever the
        // wind takes it.
        EXPECT_EQ(it.yaw, base.yaw);
        EXPECT_EQ(it.hash, base.hash);
    }
    // The second hop starts where the first landed.
    EXPECT_NEAR(place_litter(tile, c, 5, h.starts[1], 20, 1.0f).x, landed.x, 1e-4f);
}

}  // namespace
}  // namespace qm::litter
