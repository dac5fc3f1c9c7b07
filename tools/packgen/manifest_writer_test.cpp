// test-labels: formats
#include "tools/packgen/manifest_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"

namespace qm::packgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares against bytes spelt out by hand, so a layout mistake shared by writer and reader still
// shows; reading the bytes back then checks the other direction.
TEST(WriteManifest, WritesTheDocumentedBytes) {
    formats::Manifest manifest;
    for (std::uint8_t i = 0; i < 32; ++i) manifest.stamp.bytes[i] = i + 1;
    const Bytes abc = {'a', 'b', 'c'};
    manifest.chunks.push_back(chunk_of("a.bin", abc));

    Bytes expected = {'Q', 'M', 'N', 'F', 1, 0, 0, 0};
    for (std::uint8_t i = 0; i < 32; ++i) expected.push_back(i + 1);
    expected.insert(expected.end(), {1, 0, 0, 0});                     // one chunk
    expected.insert(expected.end(), {5, 0, 'a', '.', 'b', 'i', 'n'});  // path
    expected.insert(expected.end(), {3, 0, 0, 0, 0, 0, 0, 0});         // size
    // The well-known SHA-256 of "abc", so the hash is held against a value from outside this code.
    const Bytes abc_sha256 = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                              0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                              0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    expected.insert(expected.end(), abc_sha256.begin(), abc_sha256.end());

    const Bytes written = write_manifest(manifest);
    EXPECT_EQ(written, expected);
    const auto read = formats::read_manifest(written);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, manifest);
}

// The negative x shows two's complement, four 0xFF bytes for -1, and the depth of 256 shows that
// the low byte comes first: 0, 1, 0, 0.
TEST(WriteEnvelope, WritesTheDocumentedBytes) {
    const formats::Envelope envelope{-1, 2, 3, 256};
    const Bytes expected = {'Q', 'M', 'E', 'V', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                            2,   0,   0,   0,   3, 0, 0, 0, 0,    1,    0,    0};
    const Bytes written = write_envelope(envelope);
    EXPECT_EQ(written, expected);

    formats::Manifest manifest;
    // The envelope covers x from -1 to 1 and z from 2 to 2 + 256 - 1 = 257, so this tile sits in
    // its last row.
    manifest.chunks = {chunk_of("envelope.bin", written), chunk_of(tile_chunk_name(-1, 257), {})};
    EXPECT_EQ(formats::read_envelope(manifest, std::span<const std::uint8_t>(written)), envelope);
}

TEST(ManifestOfFolder, ListsEveryFileButItselfInByteOrder) {
    qm::testing::TempFolder folder;
    const Bytes one = {1};
    folder.write("tile_0_0.bin", one);
    // This one lies a level down, so it must be listed, even though it is empty.
    folder.write("b/manifest.bin", {});
    folder.write("B.bin", Bytes{2, 2});
    folder.write("manifest.bin", Bytes{9});
    const auto manifest = manifest_of_folder(folder.path());
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    std::vector<std::string> paths;
    for (const auto& chunk : manifest->chunks) paths.push_back(chunk.path);
    // Byte order puts capitals first: B is 0x42, b is 0x62 and t is 0x74.
    EXPECT_EQ(paths, (std::vector<std::string>{"B.bin", "b/manifest.bin", "tile_0_0.bin"}));
    EXPECT_EQ(manifest->chunks[2], chunk_of("tile_0_0.bin", one));

    const auto again = manifest_of_folder(folder.path());
    EXPECT_EQ(again->stamp, manifest->stamp) << "the same files give the same stamp";
    // The new file holds the same byte as tile_0_0.bin; the added path and the higher count are
    // enough to change the stamp.
    folder.write("c.bin", one);
    EXPECT_NE(manifest_of_folder(folder.path())->stamp, manifest->stamp);

    // The colon makes the path unportable, and one such file fails the whole folder. The error
    // starts with the path so that the file can be found.
    folder.write("a:b.bin", one);
    const auto refused = manifest_of_folder(folder.path());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "a:b.bin: chunk path must be a safe relative portable path");
}

}  // namespace
}  // namespace qm::packgen
