// test-labels: ground
#include "qm_render/scene/shelter.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "qm_render/scene/terrain_mesh.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"
#include "qm_render/scene/testing/ground_fixture.hpp"

namespace qm::scene {
namespace {

constexpr std::uint16_t kOak = 40;

PlacedFoliage placed(std::uint64_t slot, float x, float z, std::uint8_t stage = 3,
                     float scale = 1.0f) {
    const PlantInstance tree = testing::tree_at(kOak, x, z, stage, scale);
    return {slot,       tree.x,    tree.y,    tree.z,       tree.turn,
            tree.scale, tree.seed, tree.code, tree.variant, tree.stage};
}

const ShelterSample& at(const std::vector<ShelterSample>& samples, std::size_t c, std::size_t r) {
    return samples.at(r * 129 + c);
}

SpeciesMap oak(const testing::TreeShape& shape = {}) {
    return {{kOak, testing::tree_species(kOak, shape)}};
}

TEST(Shelter, ATrunkGivesContactAtItsFootFallingToNothingFourUnitsOut) {
    const std::vector<SceneTile> tiles = {testing::bare_tile({0, 0})};
    // Trunk radius 0.5: the foot sample (50, 60) lies on the trunk's edge.
    const std::vector<PlacedFoliage> trees = {placed(0, 200.5f, 240.0f)};
    const auto samples = shelter_samples(tiles, 0, trees, oak(), 0);
    EXPECT_EQ(at(samples, 50, 60).contact, 1.0f);
    EXPECT_EQ(at(samples, 51, 60).contact, 0.25f);  // 3.5 out
    EXPECT_EQ(at(samples, 49, 60).contact, 0.0f);   // 4.5 out: Rt + 4
    EXPECT_EQ(at(samples, 52, 60).contact, 0.0f);

    // Without a trunk the tree still shades but touches nothing.
    const auto bare = shelter_samples(tiles, 0, trees, oak({.trunk = 0.0f}), 0);
    EXPECT_EQ(at(bare, 50, 60).contact, 0.0f);
    EXPECT_GT(at(bare, 50, 60).canopy, 0.0f);
}

TEST(Shelter, TheCrownShadesByTheSeasonsShade) {
    const std::vector<SceneTile> tiles = {testing::bare_tile({0, 0})};
    // Crown 10: full shade within 6.5 of the foot, fading to 0 at 10.
    const std::vector<PlacedFoliage> trees = {placed(0, 200.0f, 240.0f)};
    const SpeciesMap species = oak({.crown = 10.0f, .shade = 0x00'80'33'FF});
    const auto winter = shelter_samples(tiles, 0, trees, species, 0);
    EXPECT_EQ(at(winter, 50, 60).canopy, 1.0f);
    EXPECT_EQ(at(winter, 51, 60).canopy, 1.0f);                            // 4 out
    EXPECT_NEAR(at(winter, 52, 60).canopy, (1.0f - 0.8f) / 0.35f, 1e-6f);  // 8 out
    EXPECT_EQ(at(winter, 53, 60).canopy, 0.0f);                            // 12 out
    EXPECT_NEAR(at(shelter_samples(tiles, 0, trees, species, 1), 50, 60).canopy, 0x33 / 255.0f,
                1e-7f);
    EXPECT_EQ(at(shelter_samples(tiles, 0, trees, species, 3), 50, 60).canopy, 0.0f);

    // A crown of radius 0 adds nothing, trunk or not; nor do dead trees or unknown species.
    const auto no_crown = shelter_samples(tiles, 0, trees, oak({.size = 0.0f}), 0);
    EXPECT_EQ(at(no_crown, 50, 60), ShelterSample{});
    EXPECT_EQ(at(shelter_samples(tiles, 0, {{placed(0, 200.0f, 240.0f, 6)}}, species, 0), 50, 60),
              ShelterSample{});
    EXPECT_EQ(at(shelter_samples(tiles, 0, trees, {}, 0), 50, 60), ShelterSample{});
}

TEST(Shelter, ANeighboursCrownReachesAcrossTheBorderButNotFromTwoTilesAway) {
    std::vector<SceneTile> tiles = {testing::bare_tile({0, 0}), testing::bare_tile({1, 0}),
                                    testing::bare_tile({2, 0})};
    const SpeciesMap species = oak({.crown = 10.0f, .trunk = 0.0f});
    // Foot 2 units into tile (1, 0): this tile's sample (128, 10) is 2 away, (127, 10) 6 away.
    const auto near = shelter_samples(tiles, 0, {{placed(1, 2.0f, 40.0f)}}, species, 0);
    EXPECT_EQ(at(near, 128, 10).canopy, 1.0f);
    EXPECT_EQ(at(near, 127, 10).canopy, 1.0f);
    EXPECT_EQ(at(near, 125, 10).canopy, 0.0f);
    const auto far = shelter_samples(tiles, 0, {{placed(2, -2.0f, 40.0f)}}, species, 0);
    EXPECT_TRUE(std::all_of(far.begin(), far.end(),
                            [](const ShelterSample& s) { return s == ShelterSample{}; }));
}

// A wall of two triangles standing on the ground along x from 100 to 120 at z = 200,
// `lift` above it; or lying flat as a roof.
formats::StaticPart wall(float lift, bool lying = false) {
    formats::StaticPart part;
    const std::uint32_t normal = lying ? 0x00'00'7F'00u : 0x00'7F'00'00u;  // y up, or z out
    for (const auto& [x, y, z] :
         std::initializer_list<std::array<float, 3>>{{100.0f, lift, 200.0f},
                                                     {120.0f, lift, 200.0f},
                                                     {120.0f, lift + 3.0f, 200.0f},
                                                     {100.0f, lift + 3.0f, 200.0f}}) {
        formats::PartVertex v;
        v.position = lying ? Position{x, lift, 200.0f + (y - lift)} : Position{x, y, z};
        v.normal = normal;
        part.vertices.push_back(v);
    }
    part.indices = {0, 1, 2, 0, 2, 3};
    return part;
}

TEST(Shelter, WallsOnTheGroundGiveContactAlongTheirFoot) {
    struct Case {
        const char* what;
        formats::StaticPart part;
        float foot;  // contact on the foot line
    };
    const Case cases[] = {
        {"standing on the ground", wall(0.0f), 1.0f},
        {"0.75 above the ground", wall(0.75f), 1.0f},
        {"1.0 above the ground", wall(1.0f), 0.0f},
        {"lying flat as a roof", wall(0.0f, true), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SceneTile> tiles = {testing::bare_tile({0, 0})};
        tiles[0].server.ground[50 * 129 + 29] = 5.0f;  // a hump over the wall's top
        tiles[0].client.parts = {c.part};
        const auto samples = shelter_samples(tiles, 0, {}, {}, 0);
        EXPECT_EQ(at(samples, 27, 50).contact, c.foot);
        EXPECT_EQ(at(samples, 25, 50).contact, c.foot);
        EXPECT_EQ(at(samples, 29, 50).contact, 0.0f);  // the ground stands above the wall
        EXPECT_EQ(at(samples, 27, 51).contact, 0.0f);  // 4 out
        EXPECT_EQ(at(samples, 24, 50).contact, 0.0f);  // 4 past its end
    }
    // Half way between two rows of samples, both get half.
    std::vector<SceneTile> tiles = {testing::bare_tile({0, 0})};
    formats::StaticPart between = wall(0.0f);
    for (formats::PartVertex& v : between.vertices) v.position.z = 202.0f;
    tiles[0].client.parts = {between};
    auto samples = shelter_samples(tiles, 0, {}, {}, 0);
    EXPECT_EQ(at(samples, 27, 50).contact, 0.5f);
    EXPECT_EQ(at(samples, 27, 51).contact, 0.5f);
    // A moving part gives no shelter.
    formats::StaticPart moving = wall(0.0f);
    moving.ref_b = 9;
    tiles[0].client.parts = {moving};
    samples = shelter_samples(tiles, 0, {}, {}, 0);
    EXPECT_EQ(at(samples, 27, 50).contact, 0.0f);
}

TEST(Shelter, CavityReadsTheNeighboursTwoSamplesAwayAcrossTheBorder) {
    // Tile (0, 1) lies above tile (0, 0): its row 0 is (0, 0)'s row 128.
    std::vector<SceneTile> tiles = {testing::bare_tile({0, 0}), testing::bare_tile({0, 1})};
    for (std::size_t c = 0; c < 129; ++c) {
        tiles[1].server.ground[1 * 129 + c] = 100.0f;
        tiles[1].server.ground[2 * 129 + c] = 1.0f;
    }
    // Sample (60, 128): left and right from the next tile's row 0, below from row 126, above
    // from the next tile's row 2 (8 units away), mean 0.25.
    const auto joined = shelter_samples(tiles, 0, {}, {}, 0);
    EXPECT_EQ(at(joined, 60, 128).cavity, 0.125f);
    EXPECT_EQ(at(joined, 60, 127).cavity, 1.0f);  // its above reads row 1
    EXPECT_EQ(at(joined, 60, 126).cavity, 0.0f);
    // Without the next tile the row is clamped to this tile's own last row.
    const auto alone = shelter_samples(std::span(tiles).first(1), 0, {}, {}, 0);
    EXPECT_EQ(at(alone, 60, 128).cavity, 0.0f);

    // A pit: the sample 2 below its neighbours is full cavity; one 1 below is half.
    std::vector<SceneTile> pit = {testing::bare_tile({0, 0})};
    pit[0].server.ground[30 * 129 + 30] = -2.0f;
    pit[0].server.ground[30 * 129 + 80] = -1.0f;
    const auto dug = shelter_samples(pit, 0, {}, {}, 0);
    EXPECT_EQ(at(dug, 30, 30).cavity, 1.0f);
    EXPECT_EQ(at(dug, 80, 30).cavity, 0.5f);
    EXPECT_EQ(at(dug, 30, 32).cavity, 0.0f);  // above its neighbours: none
}

TEST(Shelter, PacksTheFactorsIntoEveryVertexAndBakesNothingOnBareFlatGround) {
    EXPECT_EQ(shelter_byte({1.0f, 1.0f, 1.0f}), 0xFF);
    EXPECT_EQ(shelter_byte({0.5f, 0.5f, 0.5f}), 4 | 2 << 3 | 4 << 5);
    EXPECT_EQ(shelter_byte({0.07f, 0.0f, 0.0f}), 0);

    std::vector<SceneTile> tiles = {testing::bare_tile({0, 0}, 12.0f)};
    MeshData mesh = terrain_mesh(tiles[0], {});
    const MeshData before = mesh;
    bake_shelter(tiles, 0, {}, {}, 2, mesh);
    EXPECT_EQ(mesh, before);

    const std::vector<PlacedFoliage> trees = {placed(0, 200.5f, 240.0f)};
    bake_shelter(tiles, 0, trees, oak(), 0, mesh);
    const auto samples = shelter_samples(tiles, 0, trees, oak(), 0);
    std::size_t changed = 0;
    for (std::size_t v = 0; v < kTerrainVertexCount; ++v) {
        TerrainVertex got, was;
        std::memcpy(&got, mesh.vertices.data() + v * 28, 28);
        std::memcpy(&was, before.vertices.data() + v * 28, 28);
        const std::size_t s =
            static_cast<std::size_t>(got.z / 4.0f) * 129 + static_cast<std::size_t>(got.x / 4.0f);
        EXPECT_EQ(got.extra[3], shelter_byte(samples[s]));
        got.extra[3] = 0;
        EXPECT_EQ(got, was);
        changed += shelter_byte(samples[s]) != 0;
    }
    EXPECT_GT(changed, 0u);
}

}  // namespace
}  // namespace qm::scene
