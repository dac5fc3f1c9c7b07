// test-labels: formats
#include "qm_formats/face_file.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/byte_writer.hpp"
#include "tools/packgen/face_writer.hpp"

namespace qm::character {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kNonzeroReserved;
using formats::kTrailingBytes;
using formats::kTruncatedRecord;
using formats::kUnsupportedFormat;
using formats::testing::edited;

// A side of 128 gives 128 * 128 * 4 = 65536 bytes for a picture. The talking picture is one shade
// higher, so a reader that swapped the two would fail the comparison.
FaceLevel level_of(std::uint16_t side, std::uint8_t shade = 9) {
    const std::size_t n = std::size_t{side} * side * 4;
    return {side, Bytes(n, shade), Bytes(n, static_cast<std::uint8_t>(shade + 1))};
}

FaceFile good_face() { return {{level_of(128), level_of(64, 20), level_of(32, 30)}}; }

TEST(FaceFile, ReadsWhatWasWritten) {
    // Sides 48 and 7 show that a side need not be a power of two, and the shorter faces show that
    // a file may stop after one or two levels.
    for (const FaceFile& face : {good_face(), FaceFile{{level_of(48)}}, FaceFile{{level_of(16), level_of(7)}}}) {
        SCOPED_TRACE(face.levels.size());
        const auto read = read_face_file(packgen::write_face_file(face));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, face);
    }
}

TEST(FaceFile, RefusesMutatedFiles) {
    const Bytes good = packgen::write_face_file(good_face());
    auto bytes_of = [](std::vector<FaceLevel> levels) { return packgen::write_face_file({std::move(levels)}); };
    // Twelve bytes with a count and no level data: 8 of header, 2 of count and 2 reserved. It can
    // state counts that do not match the content.
    auto header_with_count = [](std::uint16_t count) {
        packgen::ByteWriter out;
        out.header(kFaceMagic, 1);
        out.u16(count);
        out.zeros(2);
        return std::move(out).take();
    };
    struct Case {
        const char* name;
        Bytes bytes;
        Refusal expected;
    };
    // The count sits at byte 8, its reserved bytes at 10, the first side at 12 and that level's
    // reserved bytes at 14. Side 128 for level 1 gets through the reading loop, which compares
    // with the ceiling of level 0, and is refused by the later check with another message. A side
    // of 0 also reads cleanly, as two empty pictures, and is refused there.
    const Case cases[] = {
        {"empty", {}, kTruncatedRecord},
        {"another magic", edited(good, [](Bytes& b) { b[3] = 'H'; }), kUnsupportedFormat},
        {"version 2", edited(good, [](Bytes& b) { b[4] = 2; }), kUnsupportedFormat},
        {"header cut after 7 bytes", edited(good, [](Bytes& b) { b.resize(7); }), kTruncatedRecord},
        {"nonzero header reserved byte", edited(good, [](Bytes& b) { b[7] = 1; }), kNonzeroReserved},
        {"cut in the level count", edited(good, [](Bytes& b) { b.resize(11); }), kTruncatedRecord},
        {"nonzero reserved after the count", edited(good, [](Bytes& b) { b[11] = 1; }), kNonzeroReserved},
        {"no levels", header_with_count(0), kFaceLevels},
        {"no levels and a stray byte", edited(header_with_count(0), [](Bytes& b) { b.push_back(0); }), kTrailingBytes},
        {"four levels", header_with_count(4), kFaceLevels},
        {"cut in a level's side", edited(header_with_count(1), [](Bytes& b) { b.resize(b.size() + 3); }),
         kTruncatedRecord},
        {"nonzero level reserved byte", edited(good, [](Bytes& b) { b[15] = 1; }), kNonzeroReserved},
        {"level 0 of side 256",
         edited(bytes_of({level_of(16)}),
              [](Bytes& b) {
                  // The bytes 0, 1 make a side of 256, low byte first.
                  b[12] = 0;
                  b[13] = 1;
                  // The file is grown to hold both pictures of 256 * 256 * 4 bytes, so the refusal
                  // comes from the ceiling and not from missing bytes.
                  b.resize(12 + 4 + 256 * 256 * 8);
              }),
         kTruncatedRecord},
        {"level 0 of side 129", bytes_of({level_of(129)}), kTruncatedRecord},
        {"the talking picture cut", edited(good, [](Bytes& b) { b.pop_back(); }), kTruncatedRecord},
        {"a byte appended", edited(good, [](Bytes& b) { b.push_back(0); }), kTrailingBytes},
        {"level 1 of side 128", bytes_of({level_of(128), level_of(128)}), kFaceBadTexture},
        {"level 2 of side 33", bytes_of({level_of(16), level_of(16), level_of(33)}), kFaceBadTexture},
        {"a level of side 0", bytes_of({level_of(16), level_of(0)}), kFaceBadTexture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_face_file(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

}  // namespace
}  // namespace qm::character
