// test-labels: formats
#include "qm_formats/manifest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/byte_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The digest bytes are i + size modulo 256, so chunks of different small sizes also carry
// different digests. A reader that paired a path with another chunk's size or hash would then fail
// the comparison of whole manifests.
ManifestChunk chunk(std::string path, std::uint64_t size = 7) {
    ManifestChunk out{std::move(path), size, {}};
    for (std::size_t i = 0; i < out.sha256.size(); ++i)
        out.sha256[i] = static_cast<std::uint8_t>(i + size);
    return out;
}

// Each chunk's size is its own index, because chunks.size() is taken before the push: the first
// path gets size 0, the second size 1. The stamp is the same for each call, so two manifests built
// here differ only in their chunks.
Manifest manifest_of(std::vector<std::string> paths) {
    Manifest manifest;
    for (std::size_t i = 0; i < manifest.stamp.bytes.size(); ++i)
        manifest.stamp.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (auto& path : paths)
        manifest.chunks.push_back(chunk(std::move(path), manifest.chunks.size()));
    return manifest;
}

// A manifest file cut or patched by hand: header, stamp, a count and raw chunk bytes.
Bytes raw_manifest(std::uint32_t count, const Bytes& body, std::uint16_t version = 1,
                   std::uint8_t r6 = 0) {
    packgen::ByteWriter out;
    // The header takes 8 bytes: magic, a 16-bit version and two reserved bytes, of which r6 is the
    // one at offset 6. With 32 stamp bytes and the 4-byte count, the body starts at offset 44,
    // which is kManifestFixedSize. Nothing ties the count to the body, so the two can contradict
    // each other.
    out.header({kManifestMagic, version, {r6, 0}});
    out.zeros(32);
    out.u32(count);
    out.bytes(body);
    return std::move(out).take();
}

// The length is written apart from the path so that it can claim more or less than is there. The
// default tail of 40 zeros stands for the 8-byte size and the 32-byte hash; a shorter tail cuts
// the record.
Bytes raw_chunk(std::uint16_t length, const Bytes& path, std::size_t tail = 40) {
    packgen::ByteWriter out;
    out.u16(length);
    out.bytes(path);
    out.zeros(tail);
    return std::move(out).take();
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using formats::testing::first;

// The paths cover a space, a subdirectory, a negative coordinate and two names that differ only by
// case. A manifest with no chunks also reads back: the demand for server tiles belongs to
// read_envelope, not to the reader.
TEST(ReadManifest, RoundTripsWhatTheWriterWrites) {
    const Manifest manifest =
        manifest_of({"planet.bin", "tile_-3_12.bin", "tiles/a b.bin", "X.bin", "x.bin"});
    const Bytes bytes = packgen::write_manifest(manifest);
    const auto read = read_manifest(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, manifest);

    const auto empty = read_manifest(packgen::write_manifest(manifest_of({})));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->chunks.empty());
    EXPECT_EQ(empty->stamp, manifest.stamp);
}

// Many inputs break more than one rule, and the expected refusal fixes which check comes first:
// magic, version, reserved bytes, stamp, count, then the records in turn. The magic is judged as
// soon as four bytes exist, so a wrong one is reported as unsupported even when the rest of the
// header is missing.
TEST(ReadManifest, RefusesInCheckOrder) {
    const Bytes valid = packgen::write_manifest(manifest_of({"a.bin", "b.bin"}));
    Bytes wrong_magic = valid;
    wrong_magic[3] = 'X';
    struct Case {
        const char* name;
        Bytes input;
        Refusal expected;
    };
    // The smallest record is 43 bytes, so two chunks need 44 + 86 = 130 bytes and one needs 87;
    // 129 and 86 each fall one short and fail at the count. The later cut cases pass that bound
    // first. A claimed path length of 50 with 5 + 38 = 43 bytes left runs out inside the path. A
    // first record of 2 + 43 + 40 = 85 bytes plus one more makes 86, enough for count 2, yet
    // leaves a single byte for the second length. The bytes C0 AF are an overlong UTF-8 form of a
    // slash.
    const Case cases[] = {
        {"empty", {}, kTruncatedRecord},
        {"three bytes", first(valid, 3), kTruncatedRecord},
        {"wrong magic", wrong_magic, kUnsupportedManifest},
        {"wrong magic, four bytes", first(wrong_magic, 4), kUnsupportedManifest},
        {"five bytes", first(valid, 5), kTruncatedRecord},
        {"version 2", raw_manifest(0, {}, 2), kUnsupportedManifest},
        {"version 2 and a reserved byte", raw_manifest(0, {}, 2, 1), kUnsupportedManifest},
        {"seven bytes", first(valid, 7), kTruncatedRecord},
        {"reserved byte", raw_manifest(0, {}, 1, 1), kNonzeroReserved},
        {"cut in the stamp", first(valid, 20), kTruncatedRecord},
        {"cut in the count", first(valid, 43), kTruncatedRecord},
        {"count 2 in 129 bytes", raw_manifest(2, Bytes(129 - 44, 0)), kInvalidChunkCount},
        {"count 1 in 86 bytes", raw_manifest(1, Bytes(86 - 44, 0)), kInvalidChunkCount},
        {"path length 0", raw_manifest(1, raw_chunk(0, {'a'})), kInvalidChunkPathLength},
        {"path length 513", raw_manifest(1, raw_chunk(513, Bytes(513, 'a'))),
         kInvalidChunkPathLength},
        {"path cut short", raw_manifest(1, raw_chunk(50, text("a.bin"), 38)), kTruncatedRecord},
        {"path not UTF-8", raw_manifest(1, raw_chunk(3, {'a', 0xC0, 0xAF})), kChunkPathNotUtf8},
        {"no room for size and hash", raw_manifest(1, raw_chunk(3, text("abc"), 39)),
         kTruncatedRecord},
        {"no room for the second length", raw_manifest(2, raw_chunk(43, Bytes(43, 'a')) + Bytes{1}),
         kTruncatedRecord},
        {"last byte removed", first(valid, valid.size() - 1), kTruncatedRecord},
        {"one byte appended", valid + Bytes{0}, kTrailingBytes},
        {"unsafe path", raw_manifest(1, raw_chunk(2, text("/a"))), kUnsafeChunkPath},
        {"duplicate path", raw_manifest(2, raw_chunk(1, text("x")) + raw_chunk(1, text("x"))),
         kDuplicateChunkPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_manifest(c.input);
        // ASSERT ends the test here, since error() must not be read from a result that holds a
        // value.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(ReadManifest, ChunkCountLimitHoldsEvenWithRoomForTheChunks) {
    packgen::ByteWriter body;
    // The bound is inclusive, giving 65,537 records of 43 bytes. The count therefore fits the
    // bytes present, and the total stays far below kMaxManifestSize, so only the limit on the
    // count can refuse it. The repeated path would be a duplicate, but the count is judged before
    // any record.
    for (std::uint32_t i = 0; i <= kMaxManifestChunks; ++i) {
        body.u16(1);
        body.u8('a');
        body.zeros(40);
    }
    EXPECT_EQ(read_manifest(raw_manifest(kMaxManifestChunks + 1, body.view())).error(),
              kInvalidChunkCount);
}

TEST(ReadManifest, TheLargestManifestIsAcceptedAndOneByteMoreIsNot) {
    Manifest manifest;
    manifest.chunks.reserve(kMaxManifestChunks);
    for (std::uint32_t i = 0; i < kMaxManifestChunks; ++i) {
        char name[8];
        // Five hex digits hold 65,535 as 0ffff, so the names stay distinct at a fixed width.
        // Padding with 512 - 5 letters brings each path to the longest allowed length, and 44 +
        // 65,536 * 554 gives exactly 36,306,988 bytes.
        std::snprintf(name, sizeof name, "%05x", i);
        manifest.chunks.push_back(
            {std::string(name) + std::string(kMaxChunkPathLength - 5, 'p'), i, {}});
    }
    Bytes bytes = packgen::write_manifest(manifest);
    ASSERT_EQ(bytes.size(), kMaxManifestSize);
    const auto read = read_manifest(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->chunks.size(), kMaxManifestChunks);
    EXPECT_EQ(read->chunks.back().size, kMaxManifestChunks - 1);

    bytes.push_back(0);
    EXPECT_EQ(read_manifest(bytes).error(), kManifestTooLarge);
    // With both the size and the magic wrong, the size still decides, so an oversized input is
    // turned away before its content is looked at. Removing the extra byte below brings the file
    // back to the limit, and then the magic is what refuses it.
    bytes[0] = 'X';
    EXPECT_EQ(read_manifest(bytes).error(), kManifestTooLarge) << "whatever the file holds";
    bytes.pop_back();
    EXPECT_EQ(read_manifest(bytes).error(), kUnsupportedManifest) << "past the size check";
}

// 512 is the inclusive limit; the refusal table above holds the matching case of 513.
TEST(ReadManifest, LongestPathIsAccepted) {
    const auto read = read_manifest(packgen::write_manifest(manifest_of({std::string(512, 'a')})));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->chunks[0].path.size(), 512u);
}

TEST(CheckChunkPath, AcceptsOnlySafeRelativePortablePaths) {
    struct Case {
        std::string path;
        bool safe;
    };
    // Dots are refused only when they make up a whole component: "a/../b" fails while "a/..b" and
    // "..." pass. Empty components fail wherever they stand, at the start, the end or between two
    // slashes. Backslash, colon and control bytes up to 0x1F fail, while a space, 0x20, passes.
    // The path with a zero byte is built with an explicit length of 3, as a plain literal would
    // end at the "a".
    const Case cases[] = {
        {"a", true},
        {"tiles/tile_0_0.bin", true},
        {"a/.b", true},
        {"a/..b", true},
        {"a b", true},
        {"...", true},
        {std::string(512, 'x'), true},
        {"", false},
        {std::string(513, 'x'), false},
        {"a//b", false},
        {"/a", false},
        {"a/", false},
        {"./a", false},
        {"a/.", false},
        {"..", false},
        {"a/../b", false},
        {"a\\b", false},
        {"c:x", false},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
        {"a\x1f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto checked = check_chunk_path(c.path);
        EXPECT_EQ(checked.has_value(), c.safe);
        // The second condition keeps error() from being read when an unsafe path was accepted; the
        // expectation above has already reported that row, and the loop goes on.
        if (!c.safe && !checked) {
            EXPECT_EQ(checked.error(), kUnsafeChunkPath);
        }
    }
}

// Each path is checked for safety and for repetition before the next one is looked at. Two
// separate passes would give the wrong answer for one of the last two rows, where the same kinds
// of fault appear in opposite order.
TEST(CheckChunkPaths, FirstFailureInFileOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        Refusal expected;
    };
    const Case cases[] = {
        {"distinct by case", {"x.bin", "X.bin"}, {}},
        {"duplicate", {"x.bin", "y.bin", "x.bin"}, kDuplicateChunkPath},
        {"duplicate before a later unsafe path", {"a", "a", "/b"}, kDuplicateChunkPath},
        {"unsafe before a later duplicate", {"/b", "a", "a"}, kUnsafeChunkPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_chunk_paths(manifest_of(c.paths));
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value());
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.expected);
        }
    }

    Manifest too_many;
    // The paths here are both unsafe and repeated, yet the count is what gets reported, so it is
    // checked before any path.
    too_many.chunks.assign(kMaxManifestChunks + 1, chunk("/unsafe"));
    EXPECT_EQ(check_chunk_paths(too_many).error(), kTooManyChunks);
}

TEST(ParseTileName, OnlyCanonicalNamesParse) {
    struct Case {
        std::string path;
        std::optional<std::pair<std::int32_t, std::int32_t>> expected;
    };
    // A number has one accepted spelling: no plus sign, no leading zero, no "-0". This keeps one
    // tile from being listed under two names. The smallest coordinate is written as -2147483647 -
    // 1 because 2147483648 does not fit a 32-bit int before the minus is applied. With one suffix
    // removed, "tile_3_4.bin.bin" leaves "3_4.bin", whose second part is not a number.
    const Case cases[] = {
        {"tile_-3_12.bin", std::pair{-3, 12}},
        {"tile_0_0.bin", std::pair{0, 0}},
        {"tile_-2147483648_2147483647.bin", std::pair{-2147483647 - 1, 2147483647}},
        {"tile_2147483648_0.bin", std::nullopt},
        {"tile_03_12.bin", std::nullopt},
        {"tile_+3_12.bin", std::nullopt},
        {"tile_-0_2.bin", std::nullopt},
        {"tile_3_12_1.bin", std::nullopt},
        {"tile_x.bin", std::nullopt},
        {"tile__1.bin", std::nullopt},
        {"tile_-_1.bin", std::nullopt},
        {"tile_3_.bin", std::nullopt},
        {"tile_3_4.bin.bin", std::nullopt},
        {"tile_3_4.BIN", std::nullopt},
        {"tiles/tile_3_4.bin", std::nullopt},
        {"tile_ 3_4.bin", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parse_tile_name(c.path, "tile_", ".bin"), c.expected);
    }
}

// The rows below count on the writer storing bad extents, such as width 0 or 257, as they are
// given.
Bytes envelope_bytes(std::int32_t x, std::int32_t z, std::uint32_t width, std::uint32_t depth) {
    return packgen::write_envelope({x, z, width, depth});
}

TEST(ReadEnvelope, DerivesOrChecksTheWorldEnvelope) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        // Empty means that no envelope bytes are handed over, which is independent of whether the
        // paths list "envelope.bin".
        std::optional<Bytes> envelope;
        Result<Envelope> expected;
    };
    Bytes wrong_magic = envelope_bytes(0, 0, 1, 1);
    wrong_magic[0] = 'X';
    Bytes wrong_version = envelope_bytes(0, 0, 1, 1);
    wrong_version[4] = 2;
    Bytes reserved = envelope_bytes(0, 0, 1, 1);
    reserved[7] = 1;
    // The two tiles are opposite corners of the extent x 0 to 3 and z -2 to 0, so shrinking any
    // side of a given envelope leaves one of them outside.
    const std::vector<std::string> with_envelope = {"tile_0_0.bin", "envelope.bin",
                                                    "tile_3_-2.bin"};
    const auto refused = [](Refusal text) { return Result<Envelope>(std::unexpected(text)); };
    // Without a file the extent comes from the lowest and highest tiles: (0, 0) and (3, -2) give
    // width 3 - 0 + 1 = 4 and depth 0 + 2 + 1 = 3. The limit of 256 binds only an envelope read
    // from a file, so a derived width of 1001 stands, while 2^32 does not fit the field. In a
    // file, x + width may reach 2^31 but not pass it: 2147483647 + 1 is accepted, since the last
    // tile is still 2147483647. Path safety and canonical names are judged before the listing is
    // compared with the bytes given.
    const Case cases[] = {
        {"derived from the tiles",
         {"tile_0_0.bin", "tile_3_-2.bin", "tiles/a.bin"},
         std::nullopt,
         Envelope{0, -2, 4, 3}},
        {"one tile", {"tile_-5_7.bin"}, std::nullopt, Envelope{-5, 7, 1, 1}},
        {"derived, wider than 256",
         {"tile_0_0.bin", "tile_1000_0.bin"},
         std::nullopt,
         Envelope{0, 0, 1001, 1}},
        {"derived, too wide for 32 bits",
         {"tile_-2147483648_0.bin", "tile_2147483647_0.bin"},
         std::nullopt,
         refused(kInvalidEnvelope)},
        {"unsafe path first", {"tile_03_0.bin", "a//b"}, std::nullopt, refused(kUnsafeChunkPath)},
        {"no chunks", {}, std::nullopt, refused(kNoServerTiles)},
        {"no server tiles", {"tiles/a.bin", "planet.bin"}, std::nullopt, refused(kNoServerTiles)},
        {"leading zero", {"tile_03_12.bin"}, std::nullopt, refused(kNoncanonicalTilePath)},
        {"plus sign", {"tile_+3_12.bin"}, std::nullopt, refused(kNoncanonicalTilePath)},
        {"three numbers", {"tile_3_12_1.bin"}, std::nullopt, refused(kNoncanonicalTilePath)},
        {"no numbers", {"tile_x.bin"}, std::nullopt, refused(kNoncanonicalTilePath)},
        {"noncanonical before disagreement",
         {"tile_x.bin", "envelope.bin"},
         std::nullopt,
         refused(kNoncanonicalTilePath)},
        {"listed but not given", with_envelope, std::nullopt, refused(kEnvelopeDisagrees)},
        {"given but not listed",
         {"tile_0_0.bin"},
         envelope_bytes(0, 0, 1, 1),
         refused(kEnvelopeDisagrees)},
        {"from the file", with_envelope, envelope_bytes(-1, -4, 8, 256), Envelope{-1, -4, 8, 256}},
        {"wrong magic", with_envelope, wrong_magic, refused(kUnsupportedFormat)},
        {"wrong version", with_envelope, wrong_version, refused(kUnsupportedFormat)},
        {"reserved byte", with_envelope, reserved, refused(kNonzeroReserved)},
        {"23 bytes", with_envelope, first(envelope_bytes(0, -2, 4, 3), 23),
         refused(kTruncatedRecord)},
        {"25 bytes", with_envelope, envelope_bytes(0, -2, 4, 3) + Bytes{0},
         refused(kTrailingBytes)},
        {"25 bytes beat a bad width", with_envelope, envelope_bytes(0, -2, 257, 3) + Bytes{0},
         refused(kTrailingBytes)},
        {"width 0", with_envelope, envelope_bytes(0, -2, 0, 3), refused(kInvalidEnvelope)},
        {"width 257", with_envelope, envelope_bytes(0, -2, 257, 3), refused(kInvalidEnvelope)},
        {"depth 257", with_envelope, envelope_bytes(0, -2, 4, 257), refused(kInvalidEnvelope)},
        {"x + width past 2^31",
         {"tile_2147483647_0.bin", "envelope.bin"},
         envelope_bytes(2147483647, 0, 2, 1),
         refused(kInvalidEnvelope)},
        {"x + width at 2^31",
         {"tile_2147483647_0.bin", "envelope.bin"},
         envelope_bytes(2147483647, 0, 1, 1),
         Envelope{2147483647, 0, 1, 1}},
        {"z + depth past 2^31",
         {"tile_0_2147483647.bin", "envelope.bin"},
         envelope_bytes(0, 2147483600, 1, 100),
         refused(kInvalidEnvelope)},
        {"tile left of the envelope", with_envelope, envelope_bytes(1, -2, 3, 3),
         refused(kTileOutsideEnvelope)},
        {"tile right of the envelope", with_envelope, envelope_bytes(0, -2, 3, 3),
         refused(kTileOutsideEnvelope)},
        {"tile below the envelope", with_envelope, envelope_bytes(0, -1, 4, 2),
         refused(kTileOutsideEnvelope)},
        {"tile above the envelope", with_envelope, envelope_bytes(0, -2, 4, 2),
         refused(kTileOutsideEnvelope)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::span<const std::uint8_t>> given;
        // The span only views the row's bytes, which outlive the call. It is set only when the row
        // has an envelope, so absence reaches read_envelope as an empty optional and not as zero
        // bytes.
        if (c.envelope) given = std::span<const std::uint8_t>(*c.envelope);
        EXPECT_EQ(read_envelope(manifest_of(c.paths), given), c.expected);
    }
}

}  // namespace
}  // namespace qm::formats
