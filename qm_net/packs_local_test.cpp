// test-labels: login_client packs
#include "qm_net/packs_local.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <filesystem>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::packs {
namespace {

namespace fs = std::filesystem;
using formats::Manifest;
using formats::ManifestChunk;
using qm::testing::TempFolder;

// Runs the folder check, the ".verified" record, the storing step and the two shared rules against
// real files in temporary folders. The fixture puts a manifest's chunks on disk in different
// states, and its tests compare the chunks to fetch with what the check then recorded. The
// record's parser, reader and writer are each tested as well, so the form of a line is fixed from
// both sides. The name and address rules need no files and are tables of cases.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Binary mode keeps line ends as written. A file that cannot be opened reads as an empty string,
// so comparing it with expected text fails.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps the order of the list, so the comparisons below check manifest order as well as
// membership.
std::vector<std::string> paths_of(const std::vector<const ManifestChunk*>& chunks) {
    std::vector<std::string> out;
    for (const ManifestChunk* c : chunks) out.push_back(c->path);
    return out;
}

// 64 digits make 32 bytes, each holding the digit twice: 'a' gives bytes of 0xAA.
std::string hex64(char digit) { return std::string(64, digit); }

// A folder with the files of one manifest in every state the check tells apart.
class MissingChunksTest : public ::testing::Test {
protected:
    // The order of the add calls is the manifest order, and so the order in which the tests expect
    // missing chunks.
    void SetUp() override {
        add("a.bin", "alpha", true);
        add("deep/er/b.bin", "bravo", true);
        // Passes false because the file on disk is written separately: the manifest has the digest
        // of "right", the folder holds "wrung". Both are 5 bytes, so only hashing tells them
        // apart.
        add("wrong.bin", "right", false);
        folder_.write("wrong.bin", bytes_of("wrung"));  // same size, other bytes
        add("short.bin", "longer", false);
        // 4 bytes against the 6 of "longer", so the size alone shows the mismatch.
        folder_.write("short.bin", bytes_of("long"));
        add("absent.bin", "nothing", false);
        // These three are absent from the folder too, yet no expected list names them: the
        // exclusion rule has to drop them.
        add("ecology_forest.bin", "server only", false);
        add("walk_.bin", "server only", false);
        add("townsfolk_routes.bin", "server only", false);
    }

    void add(std::string path, std::string_view content, bool on_disk) {
        manifest_.chunks.push_back(packgen::chunk_of(path, bytes_of(content)));
        if (on_disk) folder_.write(path, bytes_of(content));
    }

    // The reference points into the manifest's vector, so a later add may invalidate it. An
    // unknown path throws, which ends the test instead of comparing against nothing.
    const ManifestChunk& chunk(std::string_view path) const {
        for (const auto& c : manifest_.chunks) {
            if (c.path == path) return c;
        }
        throw std::logic_error("no such chunk");
    }

    TempFolder folder_;
    Manifest manifest_;
};

TEST_F(MissingChunksTest, FirstCheckHashesAndRecordsTheIntactFiles) {
    EXPECT_EQ(paths_of(missing_chunks(folder_.path(), manifest_)),
              (std::vector<std::string>{"wrong.bin", "short.bin", "absent.bin"}));
    const VerifiedMap recorded = read_verified(folder_.path());
    // Comparing the whole map also shows that "wrong.bin" was hashed without gaining an entry,
    // since its digest did not match.
    EXPECT_EQ(recorded, (VerifiedMap{{"a.bin", {5, chunk("a.bin").sha256}},
                                     {"deep/er/b.bin", {5, chunk("deep/er/b.bin").sha256}}}));
    EXPECT_FALSE(fs::exists(folder_.path() / ".verified.part"));
}

TEST_F(MissingChunksTest, TheRecordIsTrustedOnlyWhileTheSizeMatches) {
    (void)missing_chunks(folder_.path(), manifest_);
    // Read after the first check, which writes the record; the second check must leave these bytes
    // as they are.
    const std::string record = read_text(folder_.path() / ".verified");

    // Same size, other bytes: the record stands in for reading, and nothing is rewritten.
    folder_.write("a.bin", bytes_of("ALPHA"));
    // "ALPHA" still has 5 bytes and the entry holds the manifest's digest, so "a.bin" counts as
    // present without being read.
    EXPECT_EQ(paths_of(missing_chunks(folder_.path(), manifest_)),
              (std::vector<std::string>{"wrong.bin", "short.bin", "absent.bin"}));
    EXPECT_EQ(read_text(folder_.path() / ".verified"), record);

    // Another size: missing whatever the record says.
    folder_.write("a.bin", bytes_of("alpha!"));
    // "alpha!" has 6 bytes where the manifest says 5, so "a.bin" is listed, first as in the
    // manifest.
    EXPECT_EQ(paths_of(missing_chunks(folder_.path(), manifest_)),
              (std::vector<std::string>{"a.bin", "wrong.bin", "short.bin", "absent.bin"}));
}

TEST_F(MissingChunksTest, AStaleEntryIsReplacedByAGoodHashAndKeptAfterABadOne) {
    // Both entries have the right size but not the manifest's digest, so they cannot stand in for
    // reading and both files are hashed.
    VerifiedMap stale{{"a.bin", {5, {}}}, {"wrong.bin", {5, {}}}};
    ASSERT_TRUE(write_verified(folder_.path(), stale).has_value());
    EXPECT_EQ(paths_of(missing_chunks(folder_.path(), manifest_)),
              (std::vector<std::string>{"wrong.bin", "short.bin", "absent.bin"}));
    const VerifiedMap recorded = read_verified(folder_.path());
    EXPECT_EQ(recorded.at("a.bin"), (VerifiedEntry{5, chunk("a.bin").sha256}));
    // The bad hash leaves the old entry alone. It still differs from the manifest's digest, so it
    // cannot make the file pass later.
    EXPECT_EQ(recorded.at("wrong.bin"), (VerifiedEntry{5, {}}));
}

TEST_F(MissingChunksTest, AnUnwritableRecordDoesNotFailTheCheck) {
    fs::create_directory(folder_.path() / ".verified.part");  // the temporary name is taken
    EXPECT_EQ(paths_of(missing_chunks(folder_.path(), manifest_)),
              (std::vector<std::string>{"wrong.bin", "short.bin", "absent.bin"}));
    // The list above is complete although nothing could be stored; the only cost is hashing again
    // next time.
    EXPECT_TRUE(read_verified(folder_.path()).empty());
}

TEST(VerifiedLineTest, MalformedLinesAreSkipped) {
    const std::string h = hex64('a');
    struct Case {
        const char* name;
        std::string line;
        bool read;
    };
    // A line is digest, blank, size, blank, path. Only the first two blanks separate, so later
    // ones belong to the path. The largest size is 2^64 - 1; one more no longer fits and the line
    // is dropped rather than wrapped to 0.
    const Case cases[] = {
        {"well formed", h + " 5 a.bin", true},
        {"upper-case digits", hex64('F') + " 5 a.bin", true},
        {"largest size", h + " 18446744073709551615 a.bin", true},
        {"blanks in the path", h + " 5 my file .bin", true},
        {"63 digits", hex64('a').substr(1) + " 5 a.bin", false},
        {"65 digits", h + "a 5 a.bin", false},
        {"a digit that is not hexadecimal", "g" + h.substr(1) + " 5 a.bin", false},
        {"negative size", h + " -5 a.bin", false},
        {"size over 64 bits", h + " 18446744073709551616 a.bin", false},
        {"empty size", h + "  a.bin", false},
        {"one blank", h + " 5", false},
        {"no blank", h, false},
        {"empty path", h + " 5 ", false},
        {"path leaving the folder", h + " 5 ../a.bin", false},
        {"path with a backslash", h + " 5 a\\b.bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_verified_line(c.line).has_value(), c.read);
    }
    const auto spaced = parse_verified_line(h + " 7 my file .bin");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->first, "my file .bin");
    EXPECT_EQ(spaced->second.size, 7u);
    EXPECT_EQ(spaced->second.sha256[0], 0xAA);
}

TEST(VerifiedFileTest, LinesEndEitherWayAndTheLastOneForAPathWins) {
    TempFolder folder;
    // Four good lines around a bad one, which is skipped without ending the read. The carriage
    // return must be cut, or the key would be "a.bin\r", and the last line counts without a line
    // end.
    const std::string text = hex64('1') + " 1 a.bin\r\n" + "garbage line\n" + hex64('2') + " 2 b.bin\n" +
                             hex64('3') + " 3 a.bin\r\n" + hex64('4') + " 4 c.bin";
    folder.write(".verified", bytes_of(text));
    const VerifiedMap map = read_verified(folder.path());
    ASSERT_EQ(map.size(), 3u);
    // "a.bin" comes with size 1 and then 3; the later line replaces the earlier one, leaving three
    // entries.
    EXPECT_EQ(map.at("a.bin").size, 3u);
    EXPECT_EQ(map.at("b.bin").size, 2u);
    EXPECT_EQ(map.at("c.bin").size, 4u);
    EXPECT_EQ(map.at("c.bin").sha256[0], 0x44);
}

TEST(VerifiedFileTest, MissingOrNonUtf8RecordReadsEmpty) {
    TempFolder folder;
    EXPECT_TRUE(read_verified(folder.path()).empty());
    // The byte 0xFF never occurs in UTF-8. It discards the whole record, including the good line
    // for "b.bin", not just its own line.
    folder.write(".verified", bytes_of(hex64('1') + " 1 a\xff.bin\n" + hex64('2') + " 2 b.bin\n"));
    EXPECT_TRUE(read_verified(folder.path()).empty());
}

TEST(VerifiedFileTest, WrittenInPathOrderAndReadBackWhole) {
    TempFolder folder;
    formats::Sha256Digest digest{};
    // Setting the first and last bytes shows a reversed or shortened digest in the text.
    digest[0] = 0xAB;
    digest[31] = 0x01;
    const VerifiedMap map{{"z.bin", {0, digest}}, {"a dir/with blank.bin", {1234, digest}}};
    ASSERT_TRUE(write_verified(folder.path(), map).has_value());
    const std::string hex = "ab" + std::string(60, '0') + "01";
    // The map sorts "a dir/..." before "z.bin" whatever the order it was filled in, so the same
    // entries give the same file.
    EXPECT_EQ(read_text(folder.path() / ".verified"), hex + " 1234 a dir/with blank.bin\n" + hex + " 0 z.bin\n");
    EXPECT_EQ(read_verified(folder.path()), map);
}

TEST(StoreFileTest, WritesThroughThePartNameAndReplaces) {
    TempFolder folder;
    const fs::path target = folder.path() / "new/deeper/file.bin";
    ASSERT_TRUE(store_file(target, bytes_of("first")).has_value());
    EXPECT_EQ(read_text(target), "first");
    // A stale temporary file from an earlier failure is emptied and reused.
    folder.write("new/deeper/file.bin.part", bytes_of("stale and longer"));
    // The stale file has 16 bytes and "second" only 6, so leftover bytes would show up at the end
    // of the target.
    ASSERT_TRUE(store_file(target, bytes_of("second")).has_value());
    EXPECT_EQ(read_text(target), "second");
    EXPECT_FALSE(fs::exists(folder.path() / "new/deeper/file.bin.part"));

    // A parent that is a file: the error comes back.
    folder.write("plain", bytes_of("x"));
    const auto refused = store_file(folder.path() / "plain/file.bin", bytes_of("y"));
    EXPECT_FALSE(refused.has_value());
}

TEST(ExcludedFileTest, OnlyServerFilesAreLeftOut) {
    struct Case {
        std::string_view path;
        bool excluded;
    };
    // The rule sees the whole path and minds case: a folder in front, a capital letter or another
    // extension keeps the file in. "ecology_" and "walk_" are prefixes that may be followed
    // directly by ".bin", whereas the townsfolk name is matched as a whole.
    const Case cases[] = {
        {"townsfolk_routes.bin", true}, {"ecology_.bin", true},        {"ecology_forest.bin", true},
        {"walk_.bin", true},            {"walk_graph.bin", true},      {"walk.bin", false},
        {"ecology.bin", false},         {"ecology_forest.json", false}, {"Walk_graph.bin", false},
        {"dir/walk_graph.bin", false},  {"townsfolk_routes.json", false}, {"townsfolk.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_excluded_file(c.path), c.excluded);
    }
}

TEST(FileDigestTest, AbsentOrDifferentIsFalseAndOtherFailuresAreReturned) {
    TempFolder folder;
    const auto content = bytes_of("release bytes");
    const fs::path file = folder.write("release.bin", content);
    const auto digest = formats::sha256(content);
    auto other = digest;
    // One flipped bit is enough to make a different digest.
    other[5] ^= 1;
    EXPECT_EQ(file_sha256(file, content.size(), digest), FsResult<bool>(true));
    EXPECT_EQ(file_sha256(file, content.size(), other), FsResult<bool>(false));
    // The file has 13 bytes and 14 are asked for: a plain false, not an error.
    EXPECT_EQ(file_sha256(file, content.size() + 1, digest), FsResult<bool>(false));
    EXPECT_EQ(file_sha256(folder.path() / "absent.bin", content.size(), digest), FsResult<bool>(false));

    // More than one block.
    std::vector<std::uint8_t> big(3 * kHashBlock + 17);
    // The size is 196,625 bytes, three full blocks and a tail of 17, so the digest has to carry
    // over from block to block and take in a short last read.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
    const fs::path big_file = folder.write("big.bin", big);
    EXPECT_EQ(file_sha256(big_file, big.size(), formats::sha256(big)), FsResult<bool>(true));

    // A folder in its place cannot be read: not an absent file.
    const fs::path dir = folder.path() / "dir.bin";
    fs::create_directory(dir);
    // The folder's own size is passed in, so a size mismatch cannot answer false before the read
    // fails.
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    const auto refused = file_sha256(dir, static_cast<std::uint64_t>(st.st_size), digest);
    EXPECT_FALSE(refused.has_value());
}

TEST(AddressRuleTest, HttpsAnywhereAndPlainHttpOnlyToLoopback) {
    struct Case {
        std::string_view address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://", true},
        {"https://cdn.example/packs/manifest.bin", true},
        {"http://127.0.0.1:8080/manifest.bin", true},
        {"http://127.0.0.1/manifest.bin", true},
        {"http://localhost:1", true},
        {"http://[::1]:443/x", true},
        {"http://127.0.0.1", false},
        {"http://localhost", false},
        {"http://localhost.example/x", false},
        {"http://127.0.0.10/x", false},
        {"http://cdn.example/manifest.bin", false},
        {"HTTPS://cdn.example/", false},
        {"ftp://127.0.0.1/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_https_or_loopback(c.address), c.allowed);
    }
}

TEST(LocalManifestTest, ReadsTheFolderManifestOrNothing) {
    TempFolder folder;
    EXPECT_FALSE(read_local_manifest(folder.path()).has_value());
    folder.write("manifest.bin", bytes_of("not a manifest"));
    EXPECT_FALSE(read_local_manifest(folder.path()).has_value());

    Manifest manifest;
    // A stamp other than the default makes the comparison below notice a stamp lost in reading.
    manifest.stamp.bytes[0] = 9;
    manifest.chunks.push_back(packgen::chunk_of("a.bin", bytes_of("alpha")));
    folder.write("manifest.bin", packgen::write_manifest(manifest));
    const auto read = read_local_manifest(folder.path());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, manifest);
}

}  // namespace
}  // namespace qm::packs
