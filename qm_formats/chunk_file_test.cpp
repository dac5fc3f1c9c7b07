// test-labels: formats
#include "qm_formats/chunk_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::packs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::ManifestChunk;

// Runs the chunk and manifest readers against real files in a temporary folder. A test writes
// bytes to disk, describes what the manifest should list with `packgen::chunk_of`, and then checks
// either the returned bytes or the exact error and its text. Disk and listing are set
// independently, so a mismatch is made by changing one and keeping the other. GoogleTest builds a
// new fixture for each test, so no test sees the `folder` object of another.
class ChunkFiles : public ::testing::Test {
  protected:
    qm::testing::TempFolder folder;
    // Nine bytes, with a zero in the middle and 0xFF at the end, so a read that stopped at a
    // terminator or altered high bytes would show.
    const Bytes content = {'t', 'i', 'l', 'e', 0, 1, 2, 3, 0xFF};
};

// Message for failed assertions. The success branch is needed because `error()` may not be called
// on a result that holds a value.
std::string text_of(const std::expected<Bytes, ChunkError>& result) {
    return result ? std::string("bytes") : error_text(result.error());
}

TEST_F(ChunkFiles, ReadsAFileThatMatchesItsChunk) {
    folder.write("tiles/tile_0_0.bin", content);
    const auto read =
        read_verified_chunk(folder.path(), packgen::chunk_of("tiles/tile_0_0.bin", content));
    ASSERT_TRUE(read.has_value()) << text_of(read);
    EXPECT_EQ(*read, content);

    // With size zero the block loop never runs: only the one-byte probe past the end touches the
    // file, and the digest is that of no input.
    folder.write("empty.bin", {});
    const auto empty = read_verified_chunk(folder.path(), packgen::chunk_of("empty.bin", {}));
    ASSERT_TRUE(empty.has_value()) << text_of(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(ChunkFiles, RefusesAFileThatDiffersFromItsChunk) {
    const ManifestChunk listed = packgen::chunk_of("a.bin", content);
    // Against the nine bytes listed, the copies of eight and ten bytes fail the size comparison.
    // `changed` keeps nine bytes, so only its digest can give it away.
    const Bytes shorter(content.begin(), content.end() - 1);
    Bytes longer = content;
    longer.push_back(0);
    Bytes changed = content;
    changed[2] ^= 1;
    for (const Bytes& on_disk : {shorter, longer, changed}) {
        SCOPED_TRACE(on_disk.size());
        folder.write("a.bin", on_disk);
        const auto read = read_verified_chunk(folder.path(), listed);
        ASSERT_FALSE(read.has_value());
        // A wrong length and a wrong digest arrive as the same error type, so callers cannot tell
        // them apart.
        ASSERT_TRUE(std::holds_alternative<HashMismatch>(read.error()));
        EXPECT_EQ(error_text(read.error()), "pack hash mismatch: a.bin");
    }
}

// Large files are read and hashed block by block, into a buffer that may take huge pages.
TEST_F(ChunkFiles, AFileOfManyBlocksIsReadAndProvedWhole) {
    // 33 MiB is past the 32 MiB threshold, so this takes the path with huge-page advice and
    // hashing on a second thread. The extra 5 bytes leave a short block after 33 full ones.
    Bytes large((std::size_t{33} << 20) + 5);
    // `i * 131` alone repeats every 256 bytes, which would make all 1 MiB blocks equal. Adding `i
    // >> 20` sets them apart (block 0 starts with 0, block 1 with 1), so blocks swapped or read
    // twice are noticed.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 131 + (i >> 20));
    const ManifestChunk listed = packgen::chunk_of("large.bin", large);
    folder.write("large.bin", large);
    const auto read = read_verified_chunk(folder.path(), listed);
    ASSERT_TRUE(read.has_value()) << text_of(read);
    EXPECT_TRUE(*read == large);

    large[large.size() - 2] ^= 0x40;  // in the last, partial block
    folder.write("large.bin", large);
    // The length still matches, so only the digest can refuse this: the hashing must have covered
    // the final five bytes before the result was judged.
    const auto changed = read_verified_chunk(folder.path(), listed);
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(error_text(changed.error()), "pack hash mismatch: large.bin");
}

TEST_F(ChunkFiles, ABloatedFileIsRefusedFromItsSizeWithoutBeingRead) {
    // A sparse file far larger than memory: reading it would fail the test.
    const auto path = folder.write("huge.bin", {});
    // Must succeed for the test to mean anything: a file left empty would also be refused, since 0
    // differs from 9.
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
    const auto read = read_verified_chunk(folder.path(), packgen::chunk_of("huge.bin", content));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(error_text(read.error()), "pack hash mismatch: huge.bin");
}

TEST_F(ChunkFiles, FileSystemErrorsPassThrough) {
    std::filesystem::create_directories(folder.path() / "dir.bin");
    struct Case {
        const char* path;
        std::errc expected;
    };
    // The missing file fails in `open`. The folder opens for reading and is caught after `fstat`,
    // before its size is compared, so it is not mistaken for a hash mismatch.
    const Case cases[] = {
        {"missing.bin", std::errc::no_such_file_or_directory},
        {"dir.bin", std::errc::is_a_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto read = read_verified_chunk(folder.path(), packgen::chunk_of(c.path, content));
        ASSERT_FALSE(read.has_value());
        const auto* error = std::get_if<FileSystemError>(&read.error());
        ASSERT_NE(error, nullptr);
        // Error codes are equal only if their categories match too, so the reader has to report
        // errno in the generic category.
        EXPECT_EQ(error->code, std::make_error_code(c.expected));
        EXPECT_EQ(error_text(read.error()), std::make_error_code(c.expected).message());
    }
}

TEST_F(ChunkFiles, BoundedReadTakesUpToItsLimitAndRefusesTheRestUnread) {
    const auto path = folder.write("bank.bin", content);
    // The limit is inclusive: nine bytes pass a limit of 9 and are refused at 8.
    EXPECT_EQ(read_bounded_file(path, content.size()), content);
    EXPECT_EQ(read_bounded_file(path, content.size() - 1).error(),
              std::make_error_code(std::errc::file_too_large));
    const auto huge = folder.write("huge.bin", {});
    ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 40), 0);
    EXPECT_EQ(read_bounded_file(huge, 1 << 20).error(),
              std::make_error_code(std::errc::file_too_large));
    std::filesystem::create_directories(folder.path() / "dir.bin");
    EXPECT_EQ(read_bounded_file(folder.path() / "dir.bin", 1 << 20).error(),
              std::make_error_code(std::errc::is_a_directory));
    EXPECT_EQ(read_bounded_file(folder.path() / "missing.bin", 1 << 20).error(),
              std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST_F(ChunkFiles, NamedFileTakesTheFirstChunkOfThatNameAndSwallowsFailures) {
    folder.write("planet.bin", content);
    formats::Manifest manifest;
    // "other.bin" is listed but never written. "planet.bin" is listed twice, and only the first
    // entry fits the file on disk.
    manifest.chunks = {packgen::chunk_of("other.bin", {}), packgen::chunk_of("planet.bin", content),
                       packgen::chunk_of("planet.bin", {})};
    EXPECT_EQ(planet::read_named_file(manifest, folder.path(), "planet.bin"), content);
    EXPECT_EQ(planet::read_named_file(manifest, folder.path(), "PLANET.BIN"), std::nullopt);
    EXPECT_EQ(planet::read_named_file(manifest, folder.path(), "other.bin"), std::nullopt)
        << "not on disk";

    // Now the entry listing zero bytes comes first. The search ends at the first matching name, so
    // the later entry that would fit is not tried.
    std::swap(manifest.chunks[1], manifest.chunks[2]);
    EXPECT_EQ(planet::read_named_file(manifest, folder.path(), "planet.bin"), std::nullopt)
        << "first one differs";
}

TEST_F(ChunkFiles, NamedChunkTakesTheFirstOfThatNameAndSaysWhyOtherwise) {
    folder.write("continent.bin", content);
    folder.write("changed.bin", content);
    formats::Manifest manifest;
    // The second "continent.bin" entry would fail if it were used. "changed.bin" holds nine bytes
    // but is listed as empty, and "gone.bin" has no file.
    manifest.chunks = {packgen::chunk_of("continent.bin", content),
                       packgen::chunk_of("continent.bin", {}), packgen::chunk_of("changed.bin", {}),
                       packgen::chunk_of("gone.bin", content)};
    const auto read = read_named_chunk(manifest, folder.path(), "continent.bin");
    ASSERT_TRUE(read.has_value()) << read.error().full_text();
    EXPECT_EQ(*read, content);

    struct Case {
        const char* name;
        // Owns its text because `message()` returns a temporary string, which a pointer would
        // outlive.
        std::string text;
    };
    const Case cases[] = {
        {"CONTINENT.BIN", "pack has no CONTINENT.BIN"},
        {"changed.bin", "pack hash mismatch: changed.bin"},
        {"gone.bin", std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = read_named_chunk(manifest, folder.path(), c.name);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().full_text(), c.text);
    }
}

TEST_F(ChunkFiles, FolderManifestIsReadWithinTheFormatLimit) {
    formats::Manifest manifest;
    // The listed tile is never written: reading the manifest does not open the chunks it names.
    manifest.chunks = {packgen::chunk_of("tile_0_0.bin", content)};
    folder.write("manifest.bin", packgen::write_manifest(manifest));
    const auto read = read_folder_manifest(folder.path());
    ASSERT_TRUE(read.has_value()) << read.error().full_text();
    EXPECT_EQ(*read, manifest);

    qm::testing::TempFolder garbled;
    garbled.write("manifest.bin", Bytes{'Q', 'M', 'N', 'X', 1, 0, 0, 0});
    qm::testing::TempFolder huge;
    // Sparse, and far larger than memory: reading it would fail the test.
    const auto path = huge.write("manifest.bin", {});
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
    qm::testing::TempFolder empty;
    struct Case {
        const char* name;
        const std::filesystem::path& folder;
        std::string text;
    };
    // Each case stops at a different stage: opening the file, decoding its bytes, and checking its
    // size before any read.
    const Case cases[] = {
        {"missing", empty.path(),
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
        {"not a manifest", garbled.path(), "unsupported manifest format"},
        {"past the format limit", huge.path(), "manifest exceeds format limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = read_folder_manifest(c.folder);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().full_text(), c.text);
    }
}

}  // namespace
}  // namespace qm::packs
