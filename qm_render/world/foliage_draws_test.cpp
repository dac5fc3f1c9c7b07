// test-labels: plants
#include "qm_render/world/foliage_draws.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace qm::world {
namespace {

// The index values are all zero because the code under test reads only how many there are.
foliage::FoliageLevel level_of(std::uint32_t indices, std::vector<std::uint32_t> cuts = {}) {
    foliage::FoliageLevel level;
    level.indices.assign(indices, 0);
    level.clump_ends = std::move(cuts);
    return level;
}

// Species 7: stage 2 with two variants, the first with a 12-index level cut at 3, 6 and 9 and
// a 0-index level; two litter meshes of 6 and 3 indices. Species 9: stage 0, one 30-index level.
scene::SpeciesMap two_species() {
    scene::SpeciesMap map;
    foliage::FoliageSet a;
    a.species = 7;
    // The outer list is the variant and the inner one the level of detail, so variant 0 has levels
    // 0 and 1, and variant 1 has only level 0.
    a.stages[2] = foliage::StageMeshes{{level_of(12, {3, 6, 9, 12}), level_of(0)}, {level_of(24)}};
    a.litter_meshes.resize(2);
    a.litter_meshes[0].indices.assign(6, 0);
    a.litter_meshes[1].indices.assign(3, 0);
    a.litter_code = 0x40302010;  // seasons 0 to 3: 16, 32, 48, 64
    map.emplace(7, a);
    foliage::FoliageSet b;
    b.species = 9;
    b.stages[0] = foliage::StageMeshes{{level_of(30)}};
    // Seasons 0 to 3 read 0, 255, 0, 255, the widest swing a blend can meet.
    b.litter_code = 0xFF00FF00;
    map.emplace(9, b);
    return map;
}

// Records differ only in x, which is enough to tell them apart after packing.
Instance at(float x) { return Instance{{x, 0.0f, 0.0f}, 0.0f, 1.0f, 0, 0, 0.0f, 1.0f, 1.0f}; }

TEST(LeafCut, FourCutsSplitTheLevelsIntoFiveSteps) {
    const std::vector<std::uint32_t> cuts{10, 20, 30, 40};
    struct Case {
        int first, last;
        std::uint32_t count;
    };
    // The ranges cover 0 to 255 without a gap, so both sides of each step are tested: 95 x 4 + 127
    // = 507 still gives the first cut, 96 x 4 + 127 = 511 the second. The full count 99 equals
    // none of the cuts, so a wrong branch shows.
    for (const Case c : {Case{0, 31, 99}, {32, 95, 10}, {96, 159, 20}, {160, 223, 30}, {224, 255, 40}}) {
        for (int v = c.first; v <= c.last; ++v) {
            SCOPED_TRACE(v);
            EXPECT_EQ(leaf_cut(static_cast<std::uint8_t>(v), 99, cuts), c.count);
        }
    }
}

TEST(LeafCut, WithoutCutsEveryLevelDrawsTheFullMesh) {
    for (int v = 0; v <= 255; ++v) EXPECT_EQ(leaf_cut(static_cast<std::uint8_t>(v), 57, {}), 57u) << v;
}

TEST(InstancePacking, TenLittleEndianWordsInFieldOrder) {
    // The leading byte shows that packing appends and does not overwrite; the record then starts
    // at byte 1.
    std::vector<std::byte> bytes{std::byte{0xAA}};
    const Instance record{{1.0f, 2.0f, 3.0f}, 0.5f, 2.0f, 7, 0x01020304, 0.25f, -1.0f, 0.75f};
    pack_instance_words(record, bytes);
    ASSERT_EQ(bytes.size(), 41u);
    // Slots 5 and 6 hold the integer words tile and texture_base, so they are not compared as
    // floats.
    float f[10];
    std::memcpy(f, bytes.data() + 1, 40);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(f[4], 2.0f);
    std::uint32_t tile = 0;
    // tile is the sixth word: 1 + 5 x 4 = 21. texture_base follows at 25.
    std::memcpy(&tile, bytes.data() + 21, 4);
    EXPECT_EQ(tile, 7u);
    EXPECT_EQ(bytes[25], std::byte{0x04}) << "low byte first";
    EXPECT_EQ(f[8], -1.0f);
    EXPECT_EQ(f[9], 0.75f);
}

// Phase 1.5 lies halfway between seasons 1 and 2. The last check relies on rounding: from 1.25 to
// 1.251 species 7 moves from 36 to 36.016 and species 9 from 191.25 to about 190.995, so the
// levels stay 36 and 191.
TEST(LeafLevels, BlendTheTwoSeasonsAndFoldIntoTheKey) {
    const scene::SpeciesMap species = two_species();
    const LeafLevelMap half = leaf_levels(species, 1.5f);
    EXPECT_EQ(half, (LeafLevelMap{{7, 40}, {9, 128}})) << "(32 + 48) / 2 and round(127.5)";
    EXPECT_EQ(season_key(half), 40u * 31u + 128u);
    // A phase of exactly 4 and one of -3 both wrap to season 0 and 1.
    EXPECT_EQ(leaf_levels(species, 4.0f), leaf_levels(species, 0.0f));
    EXPECT_EQ(leaf_levels(species, -3.0f), leaf_levels(species, 1.0f));
    // A phase change that leaves every level as it was keeps the key.
    EXPECT_EQ(season_key(leaf_levels(species, 1.25f)), season_key(leaf_levels(species, 1.251f)));
}

TEST(KeyOrder, PlantsThenGrassThenLitterEachByItsFields) {
    // Each neighbour differs in a chosen field: a windowed plant still sorts before the next lod,
    // and species 900 before any grass, since the kind is compared first. Checking neighbours is
    // enough because the order is transitive.
    const std::vector<FoliageKey> sorted{
        Plant{1, 0, 0, 0, false}, Plant{1, 0, 0, 0, true}, Plant{1, 0, 0, 1, false}, Plant{1, 0, 1, 0, false},
        Plant{1, 1, 0, 0, false}, Plant{900, 0, 0, 0, false}, Grass{0},
        Grass{1},                 Litter{0, 0},             Litter{0, 5},             Litter{2, 0}};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(sorted[i], sorted[i + 1]);
    }
    EXPECT_EQ(key_tag(Plant{1, 0, 0, 0, true}), 1);
    EXPECT_EQ(key_tag(Grass{1}), 2);
    EXPECT_EQ(key_tag(Litter{}), 3);
}

TEST(FoliageInstances, GroupsPackInKeyOrderAndEmptyOnesLeaveNoTrace) {
    const scene::SpeciesMap species = two_species();
    const std::vector<std::uint32_t> grass{18, 9};
    const FoliageMeshes meshes{&species, grass};
    const LeafLevelMap levels{{7, 100}, {9, 0}};
    std::vector<std::byte> bytes;
    std::vector<FoliageDraw> draws;
    InstanceGroups main;
    // Filled out of key order on purpose; the map sorts the groups, so the plants come out first.
    main[Litter{7, 1}] = {at(1), at(2)};
    main[Plant{7, 2, 0, 1, false}] = {at(3)};  // a level with no indices
    main[Plant{7, 2, 0, 0, false}] = {at(4), at(5), at(6)};
    main[Grass{1}] = {};
    main[Grass{0}] = {at(7)};
    main[Plant{9, 0, 0, 0, true}] = {at(8)};
    foliage_instances(meshes, levels, bytes, main, draws);
    EXPECT_TRUE(main.empty());
    // Offsets grow by 40 bytes a record: three records end at 120, one more at 160, one more at
    // 200, and two litter records at 280. Level 100 gives 100 x 4 + 127 = 527, which is step 2 and
    // so cuts[1], 6 indices.
    const std::vector<FoliageDraw> want{
        {0, 6, 3, Plant{7, 2, 0, 0, false}},  // level 100 with four cuts: cut 1
        {120, 30, 1, Plant{9, 0, 0, 0, true}},
        {160, 18, 1, Grass{0}},
        {200, 3, 2, Litter{7, 1}},
    };
    EXPECT_EQ(draws, want);
    ASSERT_EQ(bytes.size(), 280u);
    float x = 0;
    // Byte 200 is the x of the first litter record.
    std::memcpy(&x, bytes.data() + 200, 4);
    EXPECT_EQ(x, 1.0f) << "a group keeps its list order";

    // A cascade's groups continue after the main list's records in the same buffer.
    InstanceGroups cascade;
    // Variant 1 has no cuts, so all 24 indices are drawn although species 7 is at level 100.
    cascade[Plant{7, 2, 1, 0, false}] = {at(9), at(10)};
    std::vector<FoliageDraw> shadow;
    foliage_instances(meshes, levels, bytes, cascade, shadow);
    EXPECT_EQ(shadow, (std::vector<FoliageDraw>{{280, 24, 2, Plant{7, 2, 1, 0, false}}}));
    EXPECT_EQ(bytes.size(), 360u);
}

TEST(FoliageInstancesDeathTest, AKeyOfAMissingSpeciesStops) {
    const scene::SpeciesMap species = two_species();
    const FoliageMeshes meshes{&species, {}};
    std::vector<std::byte> bytes;
    std::vector<FoliageDraw> draws;
    InstanceGroups groups;
    // The group needs a record, since an empty one would be skipped before its species is looked
    // up. A litter key also lets the test pass empty levels, which a plant could not.
    groups[Litter{8, 0}] = {at(1)};
    EXPECT_DEATH(foliage_instances(meshes, {}, bytes, groups, draws), "no entry found for key");
}

}  // namespace
}  // namespace qm::world
