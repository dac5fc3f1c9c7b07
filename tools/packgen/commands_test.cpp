// test-labels: formats
#include "tools/packgen/commands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/manifest.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/testing/run_packgen.hpp"

namespace qm::packgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Covers the round trip: the command lists a folder with a nested, empty file, and each listed
// entry must then pass read_verified_chunk against the file on disk. Comparing the set of paths
// shows that nothing is left out or added.
TEST(PackgenCommand, ManifestListsTheFolderAndProvesEveryFile) {
    qm::testing::TempFolder folder;
    folder.write("tile_0_0.bin", Bytes(1000, 7));
    folder.write("tile_-1_3.bin", Bytes{1, 2, 3});
    folder.write("tiles/empty.bin", {});
    folder.write("sounds.bin", Bytes(70'000, 0xA5));

    ASSERT_EQ(run_packgen({"manifest", folder.path().string()}), 0);
    const auto bytes = read_file(folder.path() / "manifest.bin");
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const auto manifest = formats::read_manifest(*bytes);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();

    std::set<std::string> listed;
    for (const auto& chunk : manifest->chunks) {
        SCOPED_TRACE(chunk.path);
        listed.insert(chunk.path);
        const auto proved = packs::read_verified_chunk(folder.path(), chunk);
        EXPECT_TRUE(proved.has_value()) << packs::error_text(proved.error());
    }
    EXPECT_EQ(listed, (std::set<std::string>{"sounds.bin", "tile_-1_3.bin", "tile_0_0.bin",
                                             "tiles/empty.bin"}));
    // With no envelope file in the folder, the expected extent follows from the tile names: X runs
    // from -1 to 0, so width 2, and Z from 0 to 3, so depth 4.
    EXPECT_EQ(formats::read_envelope(*manifest, std::nullopt), (formats::Envelope{-1, 0, 2, 4}));

    // Run again over its own output: the manifest does not list itself and comes out the same.
    ASSERT_EQ(run_packgen({"manifest", folder.path().string()}), 0);
    // The first manifest.bin is in the folder during the second run, so equal bytes show that it
    // affects neither the list nor the content.
    EXPECT_EQ(read_file(folder.path() / "manifest.bin"), bytes);
}

// The order of the two commands matters: envelope has to run first so that its file is there when
// manifest lists the folder.
TEST(PackgenCommand, StampAndEnvelopeComeFromTheCommandLine) {
    qm::testing::TempFolder folder;
    folder.write("tile_5_5.bin", Bytes{1});
    ASSERT_EQ(run_packgen({"envelope", folder.path().string(), "4", "-2", "3", "8"}), 0);
    const std::string stamp_hex =
        "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    ASSERT_EQ(run_packgen({"manifest", folder.path().string(), "--stamp", stamp_hex}), 0);

    const auto manifest = formats::read_manifest(*read_file(folder.path() / "manifest.bin"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    // Byte 1 comes from digits 2 and 3 of the text, "11", and byte 31 from the last two, "ff".
    // Together they check the digit pairing and that the whole text was read.
    EXPECT_EQ(manifest->stamp.bytes[1], 0x11);
    EXPECT_EQ(manifest->stamp.bytes[31], 0xFF);
    // Relies on the envelope file being the first chunk, ahead of tile_5_5.bin.
    const auto envelope_bytes = packs::read_verified_chunk(folder.path(), manifest->chunks[0]);
    ASSERT_TRUE(envelope_bytes.has_value());
    // The stored envelope must win over the tile names, which alone would suggest one tile at (5,
    // 5). It spans X 4 to 6 and Z -2 to 5, so that tile still lies inside.
    EXPECT_EQ(formats::read_envelope(*manifest, std::span<const std::uint8_t>(*envelope_bytes)),
              (formats::Envelope{4, -2, 3, 8}));
}

// The target folder doesn't exist beforehand, so this also checks that the command creates it.
TEST(PackgenCommand, CollisionWritesAProvedBlock) {
    qm::testing::TempFolder folder;
    const auto dir = folder.path() / "block";
    ASSERT_EQ(run_packgen({"collision", dir.string()}), 0);
    const auto manifest = formats::read_manifest(*read_file(dir / "manifest.bin"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->chunks.size(), 12u);
    for (const auto& chunk : manifest->chunks) {
        SCOPED_TRACE(chunk.path);
        EXPECT_TRUE(packs::read_verified_chunk(dir, chunk).has_value());
    }
}

// Follows each option from the command line into the stored files: the tree into the plant site of
// client_0_0.bin, the log flag into continent.bin.
TEST(PackgenCommand, CollisionTakesTheTreeAndTheLogFlagFromTheCommandLine) {
    // Expected bytes for one set of options; state is the raw byte of the plant site, not the
    // stage number.
    struct Case {
        std::vector<std::string> options;
        std::uint8_t state;
        std::uint8_t log_flag;
    };
    // The stage sits in the upper four bits of state: stage 3 gives 0x30 and the default 6 gives
    // 0x60. An empty site is 0xF0, distinct from stage 0 at 0x00. The second and third cases give
    // the options in opposite orders.
    const Case cases[] = {
        {{}, 0x60, 1},
        {{"--tree-stage", "3", "--log-flag", "0"}, 0x30, 0},
        {{"--log-flag", "1", "--tree-stage", "0"}, 0x00, 1},
        {{"--tree-empty"}, 0xF0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // A fresh folder for each case keeps files of one run from satisfying the checks of the
        // next.
        qm::testing::TempFolder folder;
        std::vector<std::string> args{"collision", folder.path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run_packgen(args), 0);
        const auto manifest = packs::read_folder_manifest(folder.path());
        ASSERT_TRUE(manifest.has_value()) << manifest.error().full_text();
        const auto client_bytes =
            packs::read_named_chunk(*manifest, folder.path(), "client_0_0.bin");
        ASSERT_TRUE(client_bytes.has_value()) << client_bytes.error().full_text();
        const auto client = formats::read_client_tile(*client_bytes);
        ASSERT_TRUE(client.has_value()) << client.error();
        ASSERT_EQ(client->plant_sites[0].sites.size(), 1u);
        EXPECT_EQ(client->plant_sites[0].sites[0].state, c.state);
        const auto continent_bytes =
            packs::read_named_chunk(*manifest, folder.path(), "continent.bin");
        ASSERT_TRUE(continent_bytes.has_value()) << continent_bytes.error().full_text();
        const auto continent = continent::read_continent(*continent_bytes);
        ASSERT_TRUE(continent.has_value()) << continent.error();
        EXPECT_EQ(continent->log_flag, c.log_flag);
    }
}

// Status 2 marks a command line that is wrong in itself, status 1 a well-formed one whose work
// fails, such as a folder that doesn't exist.
TEST(PackgenCommand, RefusesBadCommandLines) {
    qm::testing::TempFolder folder;
    const std::string dir = folder.path().string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // All cases share dir, and none may leave a manifest.bin there, since the last check of this
    // test expects it to be absent.
    const Case cases[] = {
        {{}, 2},
        {{"unknown"}, 2},
        {{"manifest"}, 2},
        {{"manifest", dir, "--stamp", "00"}, 2},
        {{"envelope", dir, "1", "2", "3"}, 2},
        {{"envelope", dir, "1", "2", "-3", "4"}, 2},
        {{"manifest", (folder.path() / "missing").string()}, 1},
        {{"collision"}, 2},
        {{"collision", dir, "--tree-stage", "7"}, 2},
        {{"collision", dir, "--tree-stage"}, 2},
        {{"collision", dir, "--tree-empty", "--tree-stage", "3"}, 2},
        {{"collision", dir, "--log-flag", "2"}, 2},
        {{"collision", dir, "--trees"}, 2},
        {{"sample"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run_packgen(c.args), c.status);
    }
    // On a POSIX file system the backslash is an ordinary character of the file name. The command
    // must refuse the whole folder rather than skip that file, and must not write a partial
    // manifest.
    folder.write("bad\\name.bin", Bytes{1});
    EXPECT_EQ(run_packgen({"manifest", dir}), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "manifest.bin"));
}

}  // namespace
}  // namespace qm::packgen
