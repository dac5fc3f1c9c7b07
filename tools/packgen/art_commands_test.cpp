// test-labels: formats
#include "tools/packgen/art_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/manifest.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/commands.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/library_writer.hpp"

namespace qm::packgen {
namespace {

// Goes through the same run entry point as the program, so dispatch is tested too. Both streams
// are dropped: a test sees the status and the files, not the messages.
int run_command(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    return run(args, out, err);
}

// Writes each kind of file and reads it back with the qm_formats readers, so writer and reader
// have to agree on the layout.
TEST(PackgenArtCommands, WriteFilesTheReadersAccept) {
    qm::testing::TempFolder folder;
    const std::string dir = folder.path().string();
    ASSERT_EQ(run_command({"library", dir}), 0);
    ASSERT_EQ(run_command({"foliage", dir, "4242", "0"}), 0);
    ASSERT_EQ(run_command({"foliage", dir, "77", "2", "3"}), 0);
    ASSERT_EQ(run_command({"client-tile", dir, "-1", "2"}), 0);
    // The three trees cover a left-out stage, a fractional position with stage 2, and the lowest
    // values for everything. Their cells are 3997, 263 and 0, so none is refused as a duplicate.
    ASSERT_EQ(run_command({"client-tile", dir, "0", "0", "4242", "100,5.5,200", "300.25,7,12.5,2",
                           "0,0,0,0"}),
              0);

    const auto library = library::read_library(*read_file(folder.path() / "library.bin"));
    ASSERT_TRUE(library.has_value()) << library.error();
    // Comparing the whole value, not single fields, also catches a section that was written but
    // read back differently.
    EXPECT_EQ(*library, sample_library());

    const auto tree = foliage::read_foliage(*read_file(folder.path() / "foliage_4242.bin"));
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(tree->species, 4242);
    EXPECT_EQ(tree->plant_class, 0);
    // Class 2 with three variants differs from the first species in both arguments, and this
    // sample has no stage 5.
    const auto shrub = foliage::read_foliage(*read_file(folder.path() / "foliage_77.bin"));
    ASSERT_TRUE(shrub.has_value()) << shrub.error();
    EXPECT_EQ(shrub->variants.size(), 3u);
    EXPECT_FALSE(shrub->stages[5].has_value());

    const auto bare = formats::read_client_tile(*read_file(folder.path() / "client_-1_2.bin"));
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ(*bare, empty_client_tile({-1, 2}));

    const auto trees = formats::read_client_tile(*read_file(folder.path() / "client_0_0.bin"));
    ASSERT_TRUE(trees.has_value()) << trees.error();
    // The grid indexes are left empty, as parse_tree leaves them, so both sides derive the cells
    // from the positions.
    const std::vector<TreePlacement> placed{
        {{100.0f, 5.5f, 200.0f}, 6, {}}, {{300.25f, 7.0f, 12.5f}, 2, {}}, {{0, 0, 0}, 0, {}}};
    EXPECT_EQ(*trees, tree_client_tile({0, 0}, 4242, placed));
}

// Runs the commands in the order in which they depend on each other: collision writes the server
// tiles, client-tile reads them for trunks, and manifest then lists what the folder holds.
TEST(PackgenArtCommands, ClientTilesPlantTreesOnTheServerTilesTrunks) {
    qm::testing::TempFolder folder;
    const std::string dir = folder.path().string();
    ASSERT_EQ(run_command({"collision", dir}), 0);
    // The species code comes from the collision block itself, so the client tiles name a species
    // that the server data knows.
    const std::uint16_t species = collision_block().continent.tree_species.front().code;
    // Keys from -1 to 1 on both axes give nine tiles, and with them negative coordinates both in
    // file names and in the change from world to tile-local positions.
    for (int z = -1; z <= 1; ++z) {
        for (int x = -1; x <= 1; ++x) {
            ASSERT_EQ(run_command({"client-tile", dir, std::to_string(x), std::to_string(z),
                                   std::to_string(species), "--server-trees"}),
                      0);
        }
    }
    // Has to come after the loop, or the client tiles would not yet be there to list.
    ASSERT_EQ(run_command({"manifest", dir}), 0);
    const auto manifest = formats::read_manifest(*read_file(folder.path() / "manifest.bin"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    const auto listed = [&](std::string_view path) {
        return std::any_of(manifest->chunks.begin(), manifest->chunks.end(),
                           [&](const formats::ManifestChunk& c) { return c.path == path; });
    };
    // Two opposite corners of the block stand for the rest.
    EXPECT_TRUE(listed("client_-1_-1.bin"));
    EXPECT_TRUE(listed("client_1_1.bin"));

    const auto centre = formats::read_client_tile(*read_file(folder.path() / "client_0_0.bin"));
    ASSERT_TRUE(centre.has_value()) << centre.error();
    // The count is asserted before element 0 is read, so an empty list ends the test instead of
    // being indexed.
    ASSERT_EQ(centre->plant_sites[0].sites.size(), 1u);
    // The index has to be the one stored in the trunk's switch id, since server_tile_trees passes
    // that on instead of working it out from the position.
    EXPECT_EQ(centre->plant_sites[0].sites[0].grid_index, kTreeGridIndex);
    EXPECT_EQ(centre->slot_tables[0][0], species);
    // Without a server tile beside it there is nothing to plant on.
    EXPECT_EQ(run_command({"client-tile", dir, "5", "5", "1", "--server-trees"}), 1);
}

// Status 2 stands for refused arguments and 1 for a failure with files. The commands return -1 for
// a wrong argument count, and the first cases expect run to report that as 2.
TEST(PackgenArtCommands, RefuseBadArguments) {
    qm::testing::TempFolder folder;
    const std::string dir = folder.path().string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Most rows break one rule each: 65536 is one more than 16 bits hold, class 5 and 4 variants
    // are one over their limits, and stage 7 is one over 6. In the last row the arguments are fine
    // but the folder does not exist.
    const Case cases[] = {
        {{"library"}, 2},
        {{"library", dir, "extra"}, 2},
        {{"foliage", dir, "0", "1"}, 2},
        {{"foliage", dir, "65536", "1"}, 2},
        {{"foliage", dir, "5", "5"}, 2},
        {{"foliage", dir, "5", "1", "4"}, 2},
        {{"client-tile", dir, "1"}, 2},
        {{"client-tile", dir, "1", "x"}, 2},
        {{"client-tile", dir, "1", "1", "0", "1,1,1"}, 2},
        {{"client-tile", dir, "1", "1", "9", "1,1"}, 2},
        {{"client-tile", dir, "1", "1", "9", "1,1,1,7"}, 2},
        {{"client-tile", dir, "1", "1", "9", "1,1,1", "2,1,2"}, 2},  // one grid cell
        {{"client-tile", dir, "1", "1", "9", "512,1,1"}, 2},         // outside the tile
        {{"library", (folder.path() / "missing").string()}, 1},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, as all rows share one EXPECT line.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run_command(c.args), c.status);
    }
    // Several refused rows aim at tile 1, 1, including the one that fails only at the tile check,
    // so a file here would mean that something was written before the checks were done.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "client_1_1.bin"));
}

}  // namespace
}  // namespace qm::packgen
