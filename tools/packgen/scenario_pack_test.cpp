// test-labels: packgen scenarios
#include "tools/packgen/scenario_pack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/manifest.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/testing/run_packgen.hpp"

namespace qm::packgen {
namespace {

namespace sp = scenario_place;

TEST(ScenarioPack, TheCommandWritesOnePlanetPackTheSameEveryTime) {
    // Two separate folders, so the second run cannot pick up anything from the first, and the
    // paths given must not leak into the manifest's bytes.
    qm::testing::TempFolder first;
    qm::testing::TempFolder second;
    ASSERT_EQ(run_packgen({"scenarios", first.path().string()}), 0);
    ASSERT_EQ(run_packgen({"scenarios", second.path().string()}), 0);
    const auto a = read_file(first.path() / "manifest.bin");
    const auto b = read_file(second.path() / "manifest.bin");
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(*a, *b);
    const auto manifest = formats::read_manifest(*a);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    // The server's side of the place, and the client's: its tile, look and tables.
    for (const char* name : {"tile_0_0.bin", "continent.bin", "envelope.bin", "planet.bin", "client_0_0.bin",
                             "library.bin", "items.bin"}) {
        SCOPED_TRACE(name);
        // Looks for each name anywhere in the manifest, so the order of chunks is free and further
        // files may be added without breaking the test.
        EXPECT_TRUE(std::any_of(manifest->chunks.begin(), manifest->chunks.end(),
                                [&](const formats::ManifestChunk& c) { return c.path == name; }));
    }
    // Without a folder the command must exit with 2. That differs from the -1 run_packgen returns
    // when the child could not be started or did not exit.
    EXPECT_EQ(run_packgen({"scenarios"}), 2);
}

// The continent the scripts ride and fly in reads back as written and passes its checks.
TEST(ScenarioPack, TheContinentReadsBackAndPassesItsChecks) {
    qm::testing::TempFolder folder;
    ASSERT_TRUE(write_scenario_pack(folder.path()).has_value());
    const auto bytes = read_file(folder.path() / "continent.bin");
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const auto continent = continent::read_continent(*bytes);
    ASSERT_TRUE(continent.has_value()) << continent.error();
    const CollisionBlock block = scenario_block();
    // The block is built afresh rather than taken from the writer, so this also needs
    // scenario_continent to give equal values on each call.
    EXPECT_EQ(*continent, block.continent);
    EXPECT_TRUE(continent::validate_continent(*continent).has_value());
    EXPECT_EQ(continent->flight_ceiling, sp::kFlightCeiling);
    // Asserted because the lines below index both platforms, in the order scenario_continent adds
    // them: lift, then ferry.
    ASSERT_EQ(continent->platforms.size(), 2u);
    EXPECT_EQ(continent->platforms[0].id, sp::kLiftId);
    EXPECT_EQ(continent->platforms[1].id, sp::kFerryId);
    bool door = false;
    for (const tile::Prism& prism : block.tiles[0].prisms) {
        SCOPED_TRACE(prism.id);
        EXPECT_TRUE(prism.check().has_value());
        // A prism without a switch id never equals the door's, so the flag turns true only if the
        // switched slab is really in the tile.
        door = door || prism.switch_id == sp::kDoorSwitch;
    }
    EXPECT_TRUE(door);
}

}  // namespace
}  // namespace qm::packgen
