// test-labels: scene_load forest
#include "qm_render/scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::scene {
namespace {

// A side has one more sample than its 128 cells. Height arrays therefore step by kSide from row to
// row, while the cell array further down steps by 128.
constexpr std::size_t kSide = tile::kSamplesPerSide;

// The sum rises by 1 a column and 2 a row, and the modulo term adds 0 to 4 unevenly, so a swapped
// axis or a wrong neighbour tends to show up as a different height. Sample (5, 9) gives 5 + 18 +
// 62 % 5 = 25. The values are small whole numbers, which a float holds exactly.
float sample_height(std::size_t i, std::size_t j) {
    return static_cast<float>(i) + 2.0f * static_cast<float>(j) +
           static_cast<float>((i * 7 + j * 3) % 5);
}

SceneTile hilly_tile(TileKey key) {
    SceneTile tile{packgen::flat_tile(key, 0.0f), packgen::empty_client_tile(key), std::nullopt,
                   key};
    // Column i runs along x and row j along z, so a row lies contiguous in the array.
    for (std::size_t j = 0; j < kSide; ++j)
        for (std::size_t i = 0; i < kSide; ++i) tile.server.ground[i + kSide * j] = sample_height(i, j);
    return tile;
}

// The plane through the samples (cx, cz), (cx + 1, cz) and (cx, cz + 1), which holds only while fx
// + fz <= 1. Cell (5, 9) at (0.25, 0.75) gives 25 + 0.25 * 3 + 0.75 * 0 = 25.75.
float first_triangle(std::size_t cx, std::size_t cz, float fx, float fz) {
    const float h00 = sample_height(cx, cz), h10 = sample_height(cx + 1, cz),
                h01 = sample_height(cx, cz + 1);
    return h00 + fx * (h10 - h00) + fz * (h01 - h00);
}

TEST(GroundHeight, FollowsTheCellTriangles) {
    const SceneTile tile = hilly_tile({0, 0});
    // Taken as a difference rather than written as 0.9999f, so that the fraction carries the same
    // rounding as a float just under 128.
    const float far = 127.9999f - 127.0f;
    const float h11 = sample_height(128, 128), h01 = sample_height(127, 128),
                h10 = sample_height(128, 127);
    // The second triangle is measured back from its far corner, hence the weights 1 - far. With
    // the samples 384, 386 and 384 this comes to about 384.0002.
    const float far_corner = h11 + (1 - far) * (h01 - h11) + (1 - far) * (h10 - h11);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Positions are in world units, four to a cell, so x = 4 * 5.75 lies in column 5 at fx = 0.75.
    // The second triangle case works out as 28 + 0.25 * (25 - 28) + 0.5 * (28 - 28) = 27.25.
    struct Case {
        const char* what;
        float x, z, expected;
    } cases[] = {
        {"origin is sample 0", 0.0f, 0.0f, sample_height(0, 0)},
        {"far corner uses fx = fz = 0.9999", 512.0f, 512.0f, far_corner},
        {"fx + fz = 1 is the first triangle", 4.0f * 5.25f, 4.0f * 9.75f,
         first_triangle(5, 9, 0.25f, 0.75f)},
        {"second triangle", 4.0f * 5.75f, 4.0f * 9.5f,
         sample_height(6, 10) + 0.25f * (sample_height(5, 10) - sample_height(6, 10)) +
             0.5f * (sample_height(6, 9) - sample_height(6, 10))},
        {"negative x clamps to the first column", -30.0f, 8.0f, sample_height(0, 2)},
        {"negative z clamps to the first row", 12.0f, -1.0f, sample_height(3, 0)},
        {"a non-number counts as 0", nan, 8.0f, sample_height(0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(tile.ground_height(c.x, c.z), c.expected);
    }
    // EXPECT_FLOAT_EQ accepts a few units in the last place, so this line separately pins that the
    // far edge stops just short of the last sample. The next line bounds the gap.
    EXPECT_NE(tile.ground_height(512.0f, 512.0f), sample_height(128, 128));
    EXPECT_NEAR(tile.ground_height(512.0f, 512.0f), sample_height(128, 128), 0.01f);
}

TEST(GroundHeight, AtAWorldPointUsesTheFirstTileHoldingIt) {
    Scene scene;
    scene.tiles.push_back(hilly_tile({0, 0}));
    scene.tiles.push_back(hilly_tile({1, -1}));
    // Constant ground makes the answer name its tile: 50 can only come from the second entry and
    // 70 only from the third.
    scene.tiles.back().server.ground.assign(kSide * kSide, 50.0f);
    scene.tiles.push_back(hilly_tile({1, -1}));  // a second tile of one key is never read
    scene.tiles.back().server.ground.assign(kSide * kSide, 70.0f);
    // A tile owns its lower borders, so the point (0, 0) belongs to key (0, 0).
    EXPECT_EQ(scene.ground_height_at(0.0, 0.0), sample_height(0, 0));
    EXPECT_EQ(scene.ground_height_at(512.0, -10.0), 50.0f);  // x = 512 is the next tile
    // Here x = 511 and z = -10 fall to key (0, -1), which the scene does not hold, so there is no
    // height rather than one from a neighbour.
    EXPECT_EQ(scene.ground_height_at(511.0, -10.0), std::nullopt);
    // The key has to come from rounding down: truncation toward zero would put x = -0.001 in tile
    // 0 and return a height.
    EXPECT_EQ(scene.ground_height_at(-0.001, 3.0), std::nullopt);
    EXPECT_EQ(scene.ground_height_at(1023.9, -0.5), 50.0f);
    // Tile (1, -1) covers x from 512 up to but not including 1024, so this point already belongs
    // to column 2.
    EXPECT_EQ(scene.ground_height_at(1024.0, -0.5), std::nullopt);
}

TEST(WaterSample, ReadsTheLayerAndTheCellsLook) {
    SceneTile tile = hilly_tile({0, 0});
    EXPECT_EQ(water_sample(tile, 10.0f, 10.0f), std::nullopt);  // no water layer
    tile::WaterLayer water;
    water.heights.resize(kSide * kSide);
    // The water height equals the column number, so a sample at x must return x / 4, and 4 * 2.5
    // gives 2.5 between columns 2 and 3.
    for (std::size_t k = 0; k < water.heights.size(); ++k) water.heights[k] = float(k % kSide);
    packgen::set_cell(water.cells, 2, 3);
    packgen::set_cell(water.cells, 4, 3);
    packgen::set_cell(water.cells, 6, 3);
    // The layer is copied in only now, so cells set on the local `water` after this line would not
    // reach the tile.
    tile.server.water = water;
    // Cells refer to looks counting from 1, with 0 for none: the value 2 written below selects the
    // second entry, {9, 8, 7, 6}, whose first three bytes are the expected colour.
    tile.client.water_looks.push_back({{1, 2, 3, 4}, {}, 0});
    tile.client.water_looks.push_back({{9, 8, 7, 6}, {}, 0});
    tile.client.water_look_cells[4 + 128 * 3] = 2;
    tile.client.water_look_cells[6 + 128 * 3] = 3;  // past the looks
    struct Case {
        const char* what;
        float x, z;
        // Without a usable look, wet cells are expected to fall back to the colour {0, 0, 128}.
        // Only a dry cell gives no sample at all.
        std::optional<WaterSample> expected;
    } cases[] = {
        {"dry cell", 0.0f, 12.0f, std::nullopt},
        {"look index 0", 4.0f * 2.5f, 4.0f * 3.25f, WaterSample{2.5f, {0, 0, 128}}},
        {"look 2", 4.0f * 4.75f, 4.0f * 3.0f, WaterSample{4.75f, {9, 8, 7}}},
        {"look past the list", 4.0f * 6.0f, 4.0f * 3.5f, WaterSample{6.0f, {0, 0, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(water_sample(tile, c.x, c.z), c.expected);
    }
}

TEST(BlockDeviates, MeasuresAgainstTheFan) {
    std::vector<float> heights(kSide * kSide, 0.0f);
    // Maps block coordinates to tile samples with the same origin (8, 12) that the block is given
    // below. It returns a reference, so the test can also write heights through it.
    const auto at = [&](std::uint32_t i, std::uint32_t j) -> float& {
        return heights[(8 + i) + kSide * (12 + j)];
    };
    at(4, 0) = 8.0f;  // top-right corner
    // With an estimate of 0 the gap is 1.0, above the tolerance of 0.75. Raising the block's
    // centre to 0.5 halves the gap and brings it under.
    at(2, 2) = 1.0f;  // the centre sample
    at(3, 0) = 6.0f;
    at(0, 3) = 0.5f;
    Block block{8, 12, 4, 2.0f, 0.0f, 0.75f};
    // Centre: the estimate is C itself.
    EXPECT_TRUE(block_deviates(heights, block, 2, 2));
    block.centre = 0.5f;
    EXPECT_FALSE(block_deviates(heights, block, 2, 2));
    block.centre = 0.0f;
    // (3, 0) lies on the top edge at u = 0.75 between corners 0 and 8: estimate 6.
    EXPECT_FALSE(block_deviates(heights, block, 3, 0));
    // The edge estimate stays at 0.75 * 8 = 6, so the gap becomes 0.8 and passes the tolerance of
    // 0.75.
    at(3, 0) = 6.8f;
    EXPECT_TRUE(block_deviates(heights, block, 3, 0));
    // (0, 3) projects on the left edge (|dx| > |dz|): corners both 0, e / h = 1.
    EXPECT_FALSE(block_deviates(heights, block, 0, 3));
    // The sample at (0, 3) is 0.5 and its estimate 0, so the gap now equals the tolerance exactly
    // and must not count as a deviation.
    block.tolerance = 0.5f;  // strictly greater
    EXPECT_FALSE(block_deviates(heights, block, 0, 3));
    block.tolerance = 0.49f;
    EXPECT_TRUE(block_deviates(heights, block, 0, 3));
    // A tie |dz| = |dx| takes the top or bottom edge: (4, 0) is the corner itself.
    EXPECT_FALSE(block_deviates(heights, block, 4, 0));
}

foliage::FoliageSet species_of(std::uint16_t code, std::uint8_t plant_class, std::size_t variants,
                               std::initializer_list<std::uint8_t> stages) {
    foliage::FoliageSet set;
    set.species = code;
    set.plant_class = plant_class;
    set.variants.resize(variants);
    // Listed stages get one empty mesh entry a variant, so they count as present. Stages not
    // listed stay unset, which is how the tests below build a species that lacks a mesh for a
    // stage.
    for (const std::uint8_t s : stages) set.stages[s] = foliage::StageMeshes(variants);
    return set;
}

// `mark` travels in x so that a test can tell which plants came out and in what order. Variant 1
// is past the single variant that the iterator tests give species 5, so they also show that the
// iterator passes the variant on unchecked.
PlantInstance plant(std::uint16_t code, std::uint8_t stage, float mark) {
    PlantInstance p;
    p.x = mark;
    p.code = code;
    p.variant = 1;
    p.stage = stage;
    return p;
}

TEST(TileObjectIter, YieldsKnownClassZeroPlantsAndSkipsTheRest) {
    SpeciesMap species;
    species[5] = species_of(5, 0, 1, {0});
    species[6] = species_of(6, 2, 1, {0});
    const std::vector<std::vector<PlantInstance>> cells = {
        {plant(5, 3, 1), plant(9, 0, 2)},  // 9: unknown species
        {},
        {plant(6, 0, 3), plant(5, kNoPlantStage, 4), plant(5, 0, 5)},  // 6: class 2
    };
    // Stage 7 has no mesh in species 5 and is still expected, as is stage 3 above: the iterator
    // filters on species, class and the no-plant stage, not on meshes.
    const std::vector<PlantInstance> last = {plant(5, 7, 6)};
    TileObjectIter iter(species, 4, cells, last);
    std::vector<float> marks;
    while (auto tree = iter.next_in_tile()) {
        EXPECT_EQ(tree->slot, 4u);
        EXPECT_EQ(tree->code, 5u);
        EXPECT_EQ(tree->variant, 1u);
        marks.push_back(tree->x);
    }
    // The cell lists come first in their order, then the extra list. Marks 2, 3 and 4 drop out as
    // unknown species, class 2 and no plant.
    EXPECT_EQ(marks, (std::vector<float>{1, 5, 6}));
    // An exhausted iterator must keep answering with nothing, not start over or read past the last
    // list.
    EXPECT_EQ(iter.next_in_tile(), std::nullopt);
    TileObjectIter empty(species, 0, {}, {});
    EXPECT_EQ(empty.next_in_tile(), std::nullopt);
}

TEST(TileObjectIter, WalksTheTilesInTheirOrderWithTheirSlots) {
    SpeciesMap species;
    species[5] = species_of(5, 0, 1, {0});
    const std::vector<std::vector<PlantInstance>> first = {{plant(5, 0, 1)}, {plant(9, 0, 2)}};
    const std::vector<std::vector<PlantInstance>> bare = {{}, {}};
    const std::vector<std::vector<PlantInstance>> third = {{}, {plant(5, 2, 3), plant(5, 1, 4)}};
    // The slots 2, 3 and 7 have gaps on purpose, so a counter in place of the given slot would
    // fail. Slot 3 holds only empty lists and must be passed over without ending the walk.
    TileObjectIter iter(species, {{2, first}, {3, bare}, {7, third}});
    std::vector<std::pair<std::uint64_t, float>> seen;
    while (auto tree = iter.next_drawable()) seen.emplace_back(tree->slot, tree->x);
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, float>>{{2, 1}, {7, 3}, {7, 4}}));
    EXPECT_EQ(iter.next_drawable(), std::nullopt);
    TileObjectIter none(species, std::vector<TileObjectIter::TileLists>{});
    EXPECT_EQ(none.next_drawable(), std::nullopt);
}

TEST(PeopleBuild, PicksTheSlotAndFoldsTheVariant) {
    Scene folded;
    // Each build is a half-open range of indices: {2, 5} holds 2, 3 and 4. Variants count from 1
    // and wrap round, so variant 7 of that build gives 2 + (7 - 1) % 3 = 2.
    folded.builds = {{0, 2, {}}, {2, 5, {}}, {5, 6, {}}, {6, 9, {}}};
    Scene mapped = folded;
    // With a table, its entry replaces the computed slot. People 1 of body 1 reads the first
    // entry, 3, and variant 2 of the range {6, 9} is 7.
    mapped.people_builds = {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0};
    struct Case {
        const char* what;
        const Scene& scene;
        std::uint8_t people, body, variant;
        std::uint64_t expected;
    } cases[] = {
        {"people 4 shares slot 0, variant 0 is the first", folded, 4, 1, 0, 0},
        {"variant 2 of slot 1", folded, 2, 1, 2, 3},
        {"variant 7 of a build of 3", folded, 5, 1, 7, 2},
        {"body 2 people 1 uses slot 3", folded, 1, 2, 1, 6},
        {"body 2 slot 4 absent falls back to slot 1", folded, 2, 2, 1, 2},
        {"people 0", folded, 0, 1, 1, 0},
        {"people 7", folded, 7, 1, 1, 0},
        {"body 3", folded, 1, 3, 1, 0},
        {"remap table", mapped, 1, 1, 2, 7},
        {"remap table, body 2 people 6", mapped, 6, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.scene.people_build(c.people, c.body, c.variant), c.expected);
    }
    Scene empty_build;
    // A range of no entries would make the wrap a division by zero, so it has to be caught first.
    // The answer is then 0, the same as for people or a body out of range.
    empty_build.builds = {{4, 4, {}}};
    EXPECT_EQ(empty_build.people_build(1, 1, 1), 0u);
    Scene short_map = folded;
    short_map.people_builds = {9};
    EXPECT_EQ(short_map.people_build(1, 1, 1), 0u);  // slot past the builds
}

TEST(PointInPolygon, CountsCrossingsEvenOdd) {
    const std::vector<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The last three points cut a V into the top side. A ray from (5, 8) toward larger x crosses
    // the V at x = 8 and the side at x = 10, an even count, so the point is outside.
    const std::vector<Vec2> notch = {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};
    struct Case {
        const char* what;
        const std::vector<Vec2>& polygon;
        double x, z;
        bool inside;
    } cases[] = {
        {"inside", square, 5, 5, true},     {"outside", square, 15, 5, false},
        {"left", square, -1, 5, false},     {"in the notch", notch, 5, 8, false},
        {"below the notch", notch, 5, 4, true},
        {"on a vertex's z", notch, 2, 5, true},  // the vertex counts on one side only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(point_in_polygon(c.polygon, c.x, c.z), c.inside);
    }
    // No points means no edges and no crossings, so the result is outside.
    EXPECT_FALSE(point_in_polygon({}, 0, 0));
}

// A second implementation to compare site_hash against. The multiplications wrap modulo 2^64,
// which unsigned arithmetic guarantees.
std::uint64_t reference_finaliser(std::uint64_t k0) {
    std::uint64_t k = k0;
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}

TEST(SitePlants, HashStateByteAndChunkForest) {
    const TileKey key{-2, 3};
    // The key's x fills the high 32 bits as two's complement, so -2 becomes 0xFFFFFFFE, and z
    // fills the low 32. The plant class is then mixed into the top byte, as the second check
    // shows.
    const std::uint64_t tile_seed = (std::uint64_t{0xFFFFFFFEu} << 32) | 3u;
    EXPECT_EQ(site_hash(key, 0, 77), reference_finaliser(77 * 0x9E3779B97F4A7C15ull ^ tile_seed));
    EXPECT_EQ(site_hash(key, 2, 77),
              reference_finaliser(77 * 0x9E3779B97F4A7C15ull ^ (tile_seed ^ (2ull << 56))));

    SceneTile tile = hilly_tile(key);
    tile.client.slot_tables[0] = {40, 41};
    tile.client.slot_tables[3] = {40};
    const auto site = [](std::uint32_t id, float x, float z, std::uint8_t state) {
        return plant::PlantSite{id, {x, 1.5f, z}, state};
    };
    // The state byte holds the stage in its high half and the slot in its low half: 0x31 is stage
    // 3 and slot 1, which is species 41 in the table of class 0. Stage 8 in 0x80 lies past the
    // last stage, 7.
    struct StateCase {
        std::uint8_t plant_class, state;
        std::optional<std::pair<std::uint16_t, std::uint8_t>> expected;
    } states[] = {
        {0, 0x31, std::pair<std::uint16_t, std::uint8_t>{41, 3}},
        {0, 0x02, std::nullopt},  // empty slot
        {0, 0xF0, std::nullopt},  // empty site
        {0, 0x80, std::nullopt},
        {3, 0x70, std::pair<std::uint16_t, std::uint8_t>{40, 7}},
    };
    for (const StateCase& c : states) {
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ(site_species(tile, c.plant_class, site(1, 0, 0, c.state)), c.expected);
    }

    SpeciesMap species;
    species[40] = species_of(40, 0, 3, {0, 2});
    species[41] = species_of(41, 0, 1, {0});
    // Site 10 reads slot 0 at stage 2, so it is species 40 with a mesh. Site 12 lies in another
    // chunk and site 13 is empty.
    tile.client.plant_sites[0] = plant::bucket_sites(
        {site(10, 40, 8, 0x20), site(11, 36, 4, 0x11), site(12, 300, 300, 0x00),
         site(13, 35, 2, 0xF0)});
    tile.client.anchors = {
        {40, 2, 1, {33, 0, 1}, 16384, 2.0f},   // drawn
        {40, 1, 0, {34, 0, 1}, 0, 1.0f},       // no mesh for stage 1
        {41, 0, 1, {35, 0, 1}, 0, 1.0f},       // variant past the list
        {40, 0, 0, {1, 0, 1}, 0, 1.0f},        // another chunk
    };
    const auto plants = tile_plants(tile, 1, species);
    // Sites come before anchors in the result. The check stops the test on a wrong count, because
    // the lines below index both entries.
    ASSERT_EQ(plants.size(), 2u);  // site 11 names stage 1 of species 41, which has no mesh
    const std::uint64_t h = site_hash(key, 0, 10);
    // Shifting by 33 twice moves every bit out of a 64-bit word, so applying the xor-shift again
    // recovers the value before it. The turn comes from bits 40 to 55 of that value, while the
    // seed and the variant use the finished hash.
    const std::uint64_t p = h ^ (h >> 33);  // the last xor-shift undoes itself
    EXPECT_EQ(plants[0], (PlantInstance{40, 1.5f, 8,
                                        float((p >> 40) & 0xFFFF) / 65536.0f * 2 *
                                            std::numbers::pi_v<float>,
                                        1.0f, static_cast<std::uint32_t>(h), 40,
                                        static_cast<std::uint8_t>(h % 3), 2}));
    // The turn of an anchor counts 65536 steps a circle, so 16384 is a quarter turn, pi / 2.
    // Scale, variant and stage come straight from the anchor.
    EXPECT_EQ(plants[1], (PlantInstance{33, 0, 1, std::numbers::pi_v<float> / 2, 2.0f,
                                        static_cast<std::uint32_t>(
                                            reference_finaliser(0xA0C400000000ull)),
                                        40, 1, 2}));
    EXPECT_TRUE(tile_plants(tile, 200, species).empty());
}

}  // namespace
}  // namespace qm::scene
