// test-labels: scene_load
// The sample continent that packgen writes, loaded as the continent loader loads it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/scene/scene.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/commands.hpp"
#include "tools/packgen/festivals_writer.hpp"
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_continent.hpp"

namespace qm::scene {
namespace {

// Writes the sample continent to a temporary folder once for the whole suite. Each test then loads
// its own scene from that folder, so the tests share the files on disk but no loaded state.
class SampleContinent : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new qm::testing::TempFolder();
        std::ostringstream out, err;
        const std::vector<std::string> args{"sample", dir().string()};
        // The tool runs in this process with its output captured, and a failing run prints its
        // error text with the assertion.
        ASSERT_EQ(packgen::run(args, out, err), 0) << err.str();
    }
    // The folder is held by a raw pointer so that it goes here, at the end of the suite, and not
    // during the destruction of statics at program exit.
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Dereferences the folder pointer, so it may be called only between the suite's set-up and
    // tear-down.
    static std::filesystem::path dir() { return folder_->path() / "sample"; }

    static qm::testing::TempFolder* folder_;
};

qm::testing::TempFolder* SampleContinent::folder_ = nullptr;

TEST_F(SampleContinent, LoadsNineTilesWithBothSpeciesAndEveryBodyInItsPlace) {
    // The last argument is the radius in tiles: 1 gives the 3 by 3 square round tile (0, 0), while
    // the load with 0 further down gives that tile alone.
    const auto scene = load_checked(dir(), {0, 0}, 1);
    ASSERT_TRUE(scene.has_value()) << scene.error();
    // Byte order of the names: "-" sorts before the digits.
    std::vector<TileKey> keys;
    for (const SceneTile& t : scene->tiles) keys.push_back(t.key);
    EXPECT_EQ(keys, (std::vector<TileKey>{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}));
    for (const SceneTile& t : scene->tiles) EXPECT_TRUE(t.overview.has_value());
    ASSERT_EQ(scene->species.size(), 2u);
    EXPECT_EQ(scene->species.at(packgen::kTreeSpecies).plant_class, 0u);
    EXPECT_EQ(scene->species.at(packgen::kBushSpecies).plant_class, 1u);

    // Bodies: the base, the named builds, the people packs, the mounts, the creatures.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> want;
    // The running index of the next body. Builds must follow one another without gaps, so each
    // range starts where the one before ended.
    std::uint64_t at = 0;
    const auto build = [&](std::size_t n) {
        want.emplace_back(at, at + n);
        at += n;
    };
    build(packgen::kSampleBaseBodies);
    for (const packgen::SampleBuild& named : packgen::kSampleNamedBuilds) build(named.bodies);
    for (int pack = 0; pack < 12; ++pack) build(packgen::kSamplePeopleBodies);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (const CharacterBuild& b : scene->builds) got.emplace_back(b.start, b.end);
    EXPECT_EQ(got, want);
    // One base build, three named builds and twelve people packs make 16, which puts the packs at
    // builds 4 to 15.
    EXPECT_EQ(got.size(), 16u);
    EXPECT_EQ(scene->people_builds, (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    ASSERT_TRUE(scene->bodies.has_value());
    // After the builds' bodies come four more: the two mounts, then the two creatures.
    ASSERT_EQ(scene->bodies->size(), at + 4);
    EXPECT_EQ(scene->mounts.at(3).body, at);
    EXPECT_EQ(scene->mounts.at(9).body, at + 1);
    EXPECT_EQ((*scene->bodies)[at + 1].code, 9u);
    EXPECT_EQ(scene->creatures, (std::map<std::uint16_t, std::uint64_t>{{40, at + 2}, {41, at + 3}}));
    EXPECT_EQ((*scene->bodies)[at + 3].code, 41u);
    // Faces are keyed by body index and belong to the people packs only, so the first key is the
    // first body of build 4.
    EXPECT_EQ(scene->faces.size(), 12u * packgen::kSamplePeopleBodies);
    EXPECT_EQ(scene->faces.begin()->first, 6u);
    EXPECT_EQ(scene->people_build(1, 1, 1), 6u);
    // People 6 with body 2 is entry (2 - 1) * 6 + (6 - 1) = 11, which names build 15. With two
    // bodies to a pack it starts at 6 + 11 * 2 = 28, and variant 2 adds 1.
    EXPECT_EQ(scene->people_build(6, 2, 2), 29u);
    // Ada lives in a body of "reed", the third build.
    EXPECT_EQ(scene->resident_bodies, (std::map<std::uint16_t, std::uint64_t>{{1, scene->builds[2].start}}));

    EXPECT_EQ(scene->creature_names, packgen::sample_creature_names());
    EXPECT_EQ(scene->places, packgen::sample_places());
    EXPECT_EQ(scene->festivals, packgen::sample_festivals());
    EXPECT_TRUE(scene->planet.has_value());
    // A default time point is what the field holds before loading, so any other value shows that
    // the stamp was filled in.
    EXPECT_NE(scene->manifest_stamp, std::chrono::system_clock::time_point{});
    EXPECT_EQ(scene->library.textures.back().width, 512u);

    const auto alone = load_checked(dir(), {0, 0}, 0);
    ASSERT_TRUE(alone.has_value()) << alone.error();
    EXPECT_EQ(alone->tiles.size(), 1u);
    // The arrival waits for the tile under its point: a tile holds its near edges, and its far
    // edges are the next tile's. A point that is not a number is on no tile.
    for (const auto& [x, z, held] : {std::tuple{0.0, 0.0, true}, std::tuple{511.99, 511.99, true},
                                     std::tuple{512.0, 100.0, false}, std::tuple{100.0, 512.0, false},
                                     std::tuple{-0.01, 100.0, false}, std::tuple{std::nan(""), 100.0, false}}) {
        EXPECT_EQ(alone->ground_height_at(x, z).has_value(), held) << x << ", " << z;
    }
}

// Compares the loaded client ground with the server tiles that packgen builds in memory, so the
// two sides of the pack cannot drift apart unnoticed.
TEST_F(SampleContinent, TheGroundIsPackgensGround) {
    const auto scene = load_checked(dir(), {0, 0}, 1);
    ASSERT_TRUE(scene.has_value()) << scene.error();
    for (const tile::ServerTile& server : packgen::collision_block().tiles) {
        SCOPED_TRACE(::testing::Message() << "tile " << server.key.x << ", " << server.key.z);
        const double ox = 512.0 * server.key.x;
        const double oz = 512.0 * server.key.z;
        // Mismatches are counted and checked once per tile, since an expectation for each sample
        // could print thousands of failures.
        std::size_t mismatches = 0;
        // The last row and column are left out because they lie at local 512, which
        // ground_height_at gives to the next tile.
        for (std::size_t j = 0; j < tile::kSamplesPerSide - 1; ++j) {
            for (std::size_t i = 0; i < tile::kSamplesPerSide - 1; ++i) {
                const auto h = scene->ground_height_at(ox + 4.0 * static_cast<double>(i), oz + 4.0 * static_cast<double>(j));
                // Exact equality holds because a sample point has zero fractions in its cell, so
                // the interpolation returns the stored corner height unchanged.
                if (!h || *h != server.ground[j * tile::kSamplesPerSide + i]) ++mismatches;
                // Between the samples, the two triangles of each cell.
                const float lx = 4.0f * static_cast<float>(i) + 1.25f, lz = 4.0f * static_cast<float>(j) + 2.5f;
                // The offsets 1.25 and 2.5 are exact in binary, so the trip through world
                // coordinates gives back the same local point and the heights can be compared
                // exactly.
                const auto between = scene->ground_height_at(ox + lx, oz + lz);
                if (!between || *between != packgen::ground_at(server, lx, lz)) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
    // The block's slope and ledge, and nothing beyond its far edges.
    EXPECT_EQ(scene->ground_height_at(512.0 + 4.0 * 40, 512.0 * 0 + 4.0 * 50), packgen::kGroundHeight + 64.0f);
    // World x -192 is local 320 on tile (-1, 0), which is sample column 80; z 200 is row 50.
    EXPECT_EQ(scene->ground_height_at(-512.0 + 4.0 * 80, 4.0 * 50), packgen::kGroundHeight + packgen::kLedgeHeight);
    EXPECT_FALSE(scene->ground_height_at(1024.0, 0.0).has_value());
    EXPECT_FALSE(scene->ground_height_at(0.0, -512.5).has_value());

    // The pond on tile (0, 1) with its look.
    const SceneTile& pond = scene->tiles[5];
    // The index 5 rests on the tile order checked in the first test, so the key is confirmed
    // before the tile is used.
    ASSERT_EQ(pond.key, (TileKey{0, 1}));
    // Local 161 is cell 40 with a fraction of 0.25, inside the pond and off its samples. Local 10
    // further down is cell 2, which is dry.
    const auto water = water_sample(pond, 4.0f * 40 + 1.0f, 4.0f * 40 + 1.0f);
    ASSERT_TRUE(water.has_value());
    EXPECT_EQ(*water, (WaterSample{packgen::kWaterHeight, {196, 220, 160}}));
    EXPECT_FALSE(water_sample(pond, 10.0f, 10.0f).has_value());
}

TEST_F(SampleContinent, EveryPlantOfThePackIsDrawn) {
    const auto scene = load_checked(dir(), {0, 0}, 1);
    ASSERT_TRUE(scene.has_value()) << scene.error();
    for (const SceneTile& t : scene->tiles) {
        SCOPED_TRACE(::testing::Message() << "tile " << t.key.x << ", " << t.key.z);
        std::size_t trees = 0, shrubs = 0;
        // The counter is wider than the chunk number because an 8-bit one would wrap from 255 to 0
        // and never end the loop.
        for (std::size_t chunk = 0; chunk < 256; ++chunk) {
            for (const PlantInstance& p : tile_plants(t, static_cast<std::uint8_t>(chunk), scene->species)) {
                (p.code == packgen::kTreeSpecies ? trees : shrubs) += 1;
            }
        }
        const bool centre = t.key == TileKey{0, 0};
        // The tree by the camp, two saplings and the one beside the start, elsewhere the
        // sites (the stand of tile (0, -1)); the shrubs' sites and, on the centre, the hedge.
        EXPECT_EQ(trees, centre ? 4u : t.client.plant_sites[0].sites.size());
        // Comparing with the site count would also pass for a tile without sites, so the stand
        // needs a lower bound of its own.
        if (t.key == packgen::kStandTile) {
            EXPECT_GT(trees, 400u);
        }
        EXPECT_EQ(shrubs, t.client.plant_sites[1].sites.size() + (centre ? 3u : 0u));
    }
    const SceneTile& centre = scene->tiles[4];
    ASSERT_EQ(centre.key, (TileKey{0, 0}));
    const auto tree = tile_plants(centre, static_cast<std::uint8_t>(plant::chunk_of(260.0f, 260.0f)), scene->species);
    ASSERT_FALSE(tree.empty());
    // Sites are listed before placed plants within a chunk, so reading index 0 also depends on
    // what else stands in this one.
    EXPECT_EQ(std::tuple(tree[0].code, tree[0].stage, tree[0].x, tree[0].z),
              std::tuple(packgen::kTreeSpecies, std::uint8_t{6}, 260.0f, 260.0f));
    EXPECT_EQ(centre.client.parts.size(), 4u);
    EXPECT_EQ(centre.client.lights.size(), 2u);
}

}  // namespace
}  // namespace qm::scene
