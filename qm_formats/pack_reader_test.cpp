// test-labels: formats
#include "qm_formats/pack_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm_formats/texture.hpp"
#include "qm_formats/testing/byte_edits.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first character lands in the low byte, so "QMTS" becomes 0x53544D51.
constexpr std::uint32_t kTestMagic = magic_of("QMTS");
// The gap at 2 shows that versions are matched one by one, not as a range from lowest to highest.
constexpr std::uint16_t kTestVersions[] = {1, 3};

// Builds the eight header bytes by hand, version low byte first, so 3 becomes 03 00. The magic
// must have four characters for r6 and r7 to land at offsets 6 and 7.
Bytes header_bytes(std::string_view magic, std::uint16_t version, std::uint8_t r6,
                   std::uint8_t r7) {
    Bytes out(magic.begin(), magic.end());
    out.push_back(static_cast<std::uint8_t>(version & 0xFF));
    out.push_back(static_cast<std::uint8_t>(version >> 8));
    out.push_back(r6);
    out.push_back(r7);
    return out;
}

using formats::testing::first;

// The order shows in inputs that have two faults or stop early. Version 2 with nonzero reserved
// bytes reports the version, and six bytes with version 2 do too, although the reserved bytes are
// absent. Five bytes pass the magic and then fail as truncated.
TEST(PackHeader, ChecksRunInTheirFixedOrder) {
    struct Case {
        const char* name;
        Bytes input;
        Refusal expected;  // empty: accepted
    };
    const Bytes good = header_bytes("QMTS", 3, 0, 0);
    const Case cases[] = {
        {"empty input", {}, kTruncatedRecord},
        {"three bytes of the right magic", first(good, 3), kTruncatedRecord},
        {"four bytes of a wrong magic", Bytes{'Q', 'M', 'T', 'X'}, kUnsupportedFormat},
        {"wrong magic with a full header", header_bytes("XMTS", 1, 0, 0), kUnsupportedFormat},
        {"right magic and one byte", first(good, 5), kTruncatedRecord},
        {"unaccepted version", header_bytes("QMTS", 2, 0, 0), kUnsupportedFormat},
        {"wrong version beats nonzero reserved", header_bytes("QMTS", 2, 1, 1), kUnsupportedFormat},
        {"version checked from six bytes", first(header_bytes("QMTS", 2, 0, 0), 6),
         kUnsupportedFormat},
        {"seven bytes", first(good, 7), kTruncatedRecord},
        {"byte 6 nonzero", header_bytes("QMTS", 1, 1, 0), kNonzeroReserved},
        {"byte 7 nonzero", header_bytes("QMTS", 1, 0, 0x80), kNonzeroReserved},
        {"version 1", header_bytes("QMTS", 1, 0, 0), {}},
        {"version 3", good, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader borrows c.input, so the case has to outlive it.
        PackReader reader(c.input);
        const auto header = reader.read_header({.magic = kTestMagic, .versions = kTestVersions});
        if (c.expected.empty()) {
            ASSERT_TRUE(header.has_value()) << header.error();
            EXPECT_EQ(header->magic, kTestMagic);
            // An accepted header takes exactly its eight bytes.
            EXPECT_EQ(reader.remaining(), 0u);
        } else {
            ASSERT_FALSE(header.has_value());
            EXPECT_EQ(header.error(), c.expected);
        }
    }
}

// Covers the two optional parts of HeaderRule: the refusal text, which replaces the shared one for
// a wrong version, and the switch that lets nonzero reserved bytes through.
TEST(PackHeader, KindsMayUseTheirOwnFormatTextOrKeepTheReservedBytes) {
    const Bytes wrong_version = header_bytes("QMTS", 9, 0, 0);
    PackReader own_text(wrong_version);
    const auto refused = own_text.read_header(
        {.magic = kTestMagic, .versions = kTestVersions, .bad_format = "own text"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "own text");

    // Byte 6 is 2, which the default rule would refuse as nonzero. With the check off, both bytes
    // come back in the header in file order.
    const Bytes second_version = header_bytes("QMTS", 1, 2, 0);
    PackReader kept(second_version);
    const auto header = kept.read_header(
        {.magic = kTestMagic, .versions = kTestVersions, .reserved_must_be_zero = false});
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->reserved, (std::array<std::uint8_t, 2>{2, 0}));
}

TEST(PackReader, ScalarsAreLittleEndianAndAFailedReadTakesNothing) {
    // Two u16 values, one u8 and one f32 fill the nine bytes exactly. The last four, 00 00 C0 3F,
    // are the bits 0x3FC00000, which is 1.5f.
    const Bytes input = {0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0xC0, 0x3F};
    PackReader reader(input);
    EXPECT_EQ(*reader.read_u16(), 0x0201);
    EXPECT_EQ(*reader.read_u16(), 0x0403);
    // Five bytes remain and a u64 needs eight. The position stays at 4, so the u8 that follows
    // still reads 0x05.
    EXPECT_EQ(reader.read_u64().error(), kTruncatedRecord);
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_EQ(*reader.read_u8(), 0x05);
    EXPECT_EQ(*reader.read_f32(), 1.5f);
    EXPECT_TRUE(reader.finish().has_value());
    // finish succeeds at the end of the data, but a further read is still refused as truncated.
    EXPECT_EQ(reader.read_u8().error(), kTruncatedRecord);

    // FE FF FF FF is -2 in two's complement, and FF 7F is 0x7FFF, the largest i16.
    const Bytes signed_input = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    PackReader signed_reader(signed_input);
    EXPECT_EQ(*signed_reader.read_i32(), -2);
    EXPECT_EQ(*signed_reader.read_i16(), 32767);
}

TEST(PackReader, ArraysCheckTheirWholeLengthFirst) {
    // Three u16 values and one odd byte, so that a byte is left which no u16 can use.
    const Bytes input = {1, 0, 2, 0, 3, 0, 0xAA};
    {
        PackReader reader(input);
        EXPECT_EQ(*reader.read_u16s(3), (std::vector<std::uint16_t>{1, 2, 3}));
        // One byte remains and 1 / 2 = 0, so even a count of 1 is too many. The refusal leaves the
        // byte for read_bytes.
        EXPECT_EQ(reader.read_u16s(1).error(), kTruncatedRecord);
        EXPECT_EQ(reader.remaining(), 1u);
        EXPECT_EQ(*reader.read_bytes(1), Bytes{0xAA});
        // At the end of the data a count of zero still succeeds, with an empty vector.
        EXPECT_TRUE(reader.read_u32s(0).has_value());
        EXPECT_TRUE(reader.read_bytes(0).has_value());
    }
    {
        // Counts whose byte length would wrap 64 bits are refused, not allocated.
        PackReader reader(input);
        // 2^62 values of four bytes make 2^64, which wraps to 0 and would pass a check on the
        // product. The division gives 7 / 4 = 1 and refuses the count before any vector is made.
        EXPECT_EQ(reader.read_u32s(std::uint64_t{1} << 62).error(), kTruncatedRecord);
        EXPECT_EQ(reader.read_colours(~std::uint64_t{0} / 6).error(), kTruncatedRecord);
        EXPECT_EQ(reader.read_bytes(~std::uint64_t{0}).error(), kTruncatedRecord);
        EXPECT_EQ(reader.position(), 0u);
    }
    {
        // An empty span may have a null data pointer, which is why read_scalars skips its memcpy
        // for a count of zero.
        PackReader empty(std::span<const std::uint8_t>{});
        EXPECT_TRUE(empty.read_f32s(0).has_value());
        EXPECT_TRUE(empty.read_colours(0).has_value());
    }
}

TEST(PackReader, SectionCountsMeetTheLimitAndTheRemainingLength) {
    const Bytes room(100, 0);
    PackReader reader(room);
    // Both bounds are inclusive: the count equals the limit, and 10 records of 10 bytes fill the
    // 100 exactly.
    EXPECT_TRUE(reader.check_section(10, 10, 10).has_value());
    EXPECT_EQ(reader.check_section(11, 10, 1).error(), kInvalidSectionLength)
        << "over the limit with room to spare";
    EXPECT_EQ(reader.check_section(11, 100, 10).error(), kInvalidSectionLength)
        << "more than the bytes can hold";
    // 2^61 * 16 would wrap to 0. The limit is the largest u64, so only the division, 100 / 16 = 6,
    // can refuse this count.
    EXPECT_EQ(reader.check_section(std::uint64_t{1} << 61, ~std::uint64_t{0}, 16).error(),
              kInvalidSectionLength);
    EXPECT_EQ(reader.check_section(3, 2, 1, "own text").error(), "own text");
    // check_section never moves the cursor, so all 100 bytes are still left here.
    EXPECT_EQ(reader.finish().error(), kTrailingBytes);
}

TEST(Utf8, AcceptsOnlyWellFormedSequences) {
    struct Case {
        Bytes input;
        bool valid;
    };
    // The refused rows sit next to the edges of the ranges. C0 AF would decode to 0x2F, a plain
    // slash; ED A0 80 is U+D800, the first surrogate; F4 90 80 80 is U+110000, one past the last
    // code point. C3 followed by 'a' has the right length, but its second byte is no continuation.
    const Case cases[] = {
        {{}, true},
        {{'a', '/', 'b'}, true},
        {{0xC3, 0xA9}, true},               // é
        {{0xE2, 0x82, 0xAC}, true},         // €
        {{0xF0, 0x9F, 0x8C, 0xB2}, true},   // U+1F332
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},   // U+10FFFF
        {{0xC0, 0xAF}, false},              // overlong
        {{0xE0, 0x80, 0xAF}, false},        // overlong
        {{0xF0, 0x80, 0x80, 0xAF}, false},  // overlong
        {{0xED, 0xA0, 0x80}, false},        // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},  // above U+10FFFF
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0x80}, false},        // lone continuation
        {{0xE2, 0x82}, false},  // cut short
        {{0xC3, 'a'}, false},
        {{0xFF}, false},
    };
    for (const Case& c : cases) {
        // The bytes are printed as numbers, since many rows are not valid text.
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EXPECT_EQ(is_utf8(std::span<const std::uint8_t>(c.input)), c.valid);
    }
}

}  // namespace
}  // namespace qm::formats
