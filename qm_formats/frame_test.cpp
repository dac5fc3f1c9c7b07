// test-labels: formats
#include "qm_formats/frame.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm_formats/sha256.hpp"
#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kTestMagic = magic_of("QMTS");
// Versions 1 and 3 leave 2 as a gap between accepted values, so a reader that only compared
// against a lowest and a highest version would fail the version 2 cases below.
constexpr std::uint16_t kTestVersions[] = {1, 3};

// Lays the header out by hand so the tests don't depend on a writer: the magic, the version with
// its low byte first (3 becomes 03 00), then the two reserved bytes. With a four-letter magic that
// makes eight bytes, and r6 and r7 are named after their offsets.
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

// The order pinned here is magic, version, reserved bytes, each judged as soon as its own bytes
// are present. A wrong magic is therefore reported from four bytes alone, and a wrong version from
// six, while an input that is right so far but stops early counts as truncated. Rows with two
// faults show which one wins.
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
        PackReader reader(c.input);
        const auto header = reader.read_header({.magic = kTestMagic, .versions = kTestVersions});
        if (c.expected.empty()) {
            // ASSERT stops the whole test at the first wrong row, because reading the value of a
            // refused header, or the error of an accepted one, would be undefined.
            ASSERT_TRUE(header.has_value()) << header.error();
            EXPECT_EQ(header->magic, kTestMagic);
            EXPECT_EQ(reader.remaining(), 0u);
        } else {
            ASSERT_FALSE(header.has_value());
            EXPECT_EQ(header.error(), c.expected);
        }
    }
}

TEST(PackHeader, KindsMayUseTheirOwnFormatTextOrKeepTheReservedBytes) {
    // Version 9 is in neither accepted slot, so this would normally give the shared
    // unsupported-format text; the caller's bad_format must take its place.
    const Bytes wrong_version = header_bytes("QMTS", 9, 0, 0);
    PackReader own_text(wrong_version);
    const auto refused = own_text.read_header(
        {.magic = kTestMagic, .versions = kTestVersions, .bad_format = "own text"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "own text");

    const Bytes second_version = header_bytes("QMTS", 1, 2, 0);
    PackReader kept(second_version);
    // Byte 6 holds 2, which the default rules refuse. With the zero check off, both bytes must
    // reach the caller in stored order instead of being dropped.
    const auto header = kept.read_header(
        {.magic = kTestMagic, .versions = kTestVersions, .reserved_must_be_zero = false});
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->reserved, (std::array<std::uint8_t, 2>{2, 0}));
}

// The nine bytes are used up exactly: two u16 reads take four, the u64 read needs eight with five
// left and must leave the position at 4, then a u8 takes 05 and the float takes 00 00 C0 3F, which
// is 0x3FC00000 or 1.5. A read after a successful finish still fails as truncated.
TEST(PackReader, ScalarsAreLittleEndianAndAFailedReadTakesNothing) {
    const Bytes input = {0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0xC0, 0x3F};
    PackReader reader(input);
    EXPECT_EQ(*reader.read_u16(), 0x0201);
    EXPECT_EQ(*reader.read_u16(), 0x0403);
    EXPECT_EQ(reader.read_u64().error(), kTruncatedRecord);
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_EQ(*reader.read_u8(), 0x05);
    EXPECT_EQ(*reader.read_f32(), 1.5f);
    EXPECT_TRUE(reader.finish().has_value());
    EXPECT_EQ(reader.read_u8().error(), kTruncatedRecord);

    // FE FF FF FF is 0xFFFFFFFE, or -2 in two's complement, and FF 7F is 0x7FFF, the largest i16.
    // Together they show that the sign comes from the last stored byte.
    const Bytes signed_input = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    PackReader signed_reader(signed_input);
    EXPECT_EQ(*signed_reader.read_i32(), -2);
    EXPECT_EQ(*signed_reader.read_i16(), 32767);
}

// Three u16 values take six of the seven bytes. A fourth needs two, so it is refused and the last
// byte stays readable. Asking for zero elements succeeds even at the end of the input.
TEST(PackReader, ArraysCheckTheirWholeLengthFirst) {
    const Bytes input = {1, 0, 2, 0, 3, 0, 0xAA};
    {
        PackReader reader(input);
        EXPECT_EQ(*reader.read_u16s(3), (std::vector<std::uint16_t>{1, 2, 3}));
        EXPECT_EQ(reader.read_u16s(1).error(), kTruncatedRecord);
        EXPECT_EQ(reader.remaining(), 1u);
        EXPECT_EQ(*reader.read_bytes(1), Bytes{0xAA});
        EXPECT_TRUE(reader.read_u32s(0).has_value());
        EXPECT_TRUE(reader.read_bytes(0).has_value());
    }
    {
        // Counts whose byte length would wrap 64 bits are refused, not allocated.
        PackReader reader(input);
        // 2^62 elements of four bytes come to 2^64, which wraps to 0 and would pass a plain length
        // comparison as an empty array.
        EXPECT_EQ(reader.read_u32s(std::uint64_t{1} << 62).error(), kTruncatedRecord);
        // A colour cell takes 12 bytes, so this count wraps to 2^64 - 8. The byte count after it
        // doesn't wrap at all but is far beyond the seven bytes present.
        EXPECT_EQ(reader.read_colours(~std::uint64_t{0} / 6).error(), kTruncatedRecord);
        EXPECT_EQ(reader.read_bytes(~std::uint64_t{0}).error(), kTruncatedRecord);
        // One reader can serve all three refusals because none of them moves it.
        EXPECT_EQ(reader.position(), 0u);
    }
    {
        PackReader empty(std::span<const std::uint8_t>{});
        EXPECT_TRUE(empty.read_f32s(0).has_value());
        EXPECT_TRUE(empty.read_colours(0).has_value());
    }
}

// Colour j of cell i starts at byte 12 * i + 3 * j. Since each byte holds its own offset, cell 0
// colour 1 must read 3, 4, 5, and cell 1 colour 3 must start at 12 + 9 = 21.
TEST(PackReader, ColoursAreFourRgbTriplesPerCell) {
    Bytes input;
    for (std::uint8_t i = 0; i < 24; ++i) input.push_back(i);
    PackReader reader(input);
    const auto cells = reader.read_colours(2);
    ASSERT_TRUE(cells.has_value());
    ASSERT_EQ(cells->size(), 2u);
    EXPECT_EQ((*cells)[0].colours[1], (Rgb{3, 4, 5}));
    EXPECT_EQ((*cells)[1].colours[3], (Rgb{21, 22, 23}));
    EXPECT_EQ(reader.remaining(), 0u);
}

// The arguments are a count, its limit and the bytes per element, tested against 100 remaining
// bytes. Both bounds are inclusive: 10 elements of 10 bytes pass, whereas 11 of 10 bytes would
// need 110.
TEST(PackReader, SectionCountsMeetTheLimitAndTheRemainingLength) {
    const Bytes room(100, 0);
    PackReader reader(room);
    EXPECT_TRUE(reader.check_section(10, 10, 10).has_value());
    EXPECT_EQ(reader.check_section(11, 10, 1).error(), kInvalidSectionLength)
        << "over the limit with room to spare";
    EXPECT_EQ(reader.check_section(11, 100, 10).error(), kInvalidSectionLength)
        << "more than the bytes can hold";
    // 2^61 * 16 is 2^65, which wraps to 0 in 64 bits, so the check must not rely on the plain
    // product.
    EXPECT_EQ(reader.check_section(std::uint64_t{1} << 61, ~std::uint64_t{0}, 16).error(),
              kInvalidSectionLength);
    EXPECT_EQ(reader.check_section(3, 2, 1, "own text").error(), "own text");
    // Checking a section consumes nothing, so all 100 bytes are still there for finish to refuse.
    EXPECT_EQ(reader.finish().error(), kTrailingBytes);
}

// Writes eight fixed bytes and then zero texels. Page and flags share byte 4, so page 3 with flags
// 1 gives 0x13; a page above 15 would spill into the flags. The texel count is passed apart from
// the sides so that a case can store a length that disagrees with them, and `reserved` lands in
// byte 6.
Bytes stored_texture(std::uint16_t width, std::uint16_t height, std::uint8_t page,
                     std::uint8_t flags, std::size_t texels, std::uint8_t reserved = 0) {
    packgen::ByteWriter out;
    out.u16(width);
    out.u16(height);
    out.u8(static_cast<std::uint8_t>(page | flags << 4));
    out.u8(0);
    out.u8(reserved);
    out.u8(0);
    out.zeros(texels);
    return std::move(out).take();
}

// Sides are judged first, then palette page, flags, reserved bytes and finally the texel length.
// The row with width 8, page 4 and flags 2 breaks three rules and must report the sides; the row
// with a reserved byte of 1 and no texels must report the reserved byte.
TEST(Texture, StoredTexturesAreCheckedInOrder) {
    struct Case {
        const char* name;
        Bytes input;
        Refusal expected;
    };
    const Case cases[] = {
        {"16 x 512", stored_texture(16, 512, 3, 1, 16 * 512), {}},
        {"512 x 16, page 0", stored_texture(512, 16, 0, 0, 512 * 16), {}},
        {"8 x 16", stored_texture(8, 16, 0, 0, 8 * 16), kTextureSides},
        {"24 x 16", stored_texture(24, 16, 0, 0, 24 * 16), kTextureSides},
        {"1024 x 16", stored_texture(1024, 16, 0, 0, 1024 * 16), kTextureSides},
        {"16 x 0", stored_texture(16, 0, 0, 0, 0), kTextureSides},
        {"sides before page", stored_texture(8, 16, 4, 2, 8 * 16), kTextureSides},
        {"palette page 4", stored_texture(16, 16, 4, 0, 256), kTexturePalettePage},
        {"page before flags", stored_texture(16, 16, 15, 2, 256), kTexturePalettePage},
        {"flags 2", stored_texture(16, 16, 0, 2, 256), kTextureFlag},
        {"nonzero reserved byte", stored_texture(16, 16, 0, 0, 256, 1), kNonzeroReserved},
        {"reserved before the texel length", stored_texture(16, 16, 0, 0, 0, 1), kNonzeroReserved},
        {"one texel short", stored_texture(16, 16, 0, 0, 255), kTruncatedRecord},
        {"seven fixed bytes", first(stored_texture(16, 16, 0, 0, 0), 7), kTruncatedRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackReader reader(c.input);
        const auto texture = reader.read_texture();
        if (c.expected.empty()) {
            ASSERT_TRUE(texture.has_value()) << texture.error();
            EXPECT_EQ(texture->texels.size(), std::size_t{texture->width} * texture->height);
            EXPECT_EQ(reader.remaining(), 0u);
        } else {
            ASSERT_FALSE(texture.has_value());
            EXPECT_EQ(texture.error(), c.expected);
        }
    }
}

TEST(Texture, CheckComparesTexelsWithTheSidesAndTheWriterRoundTrips) {
    Texture texture{.width = 32, .height = 16, .palette_page = 2, .flags = 1, .texels = Bytes(512)};
    // Multiplying by 7, which is odd, runs through all 256 byte values before repeating, so a
    // shifted or swapped texel would break the round trip.
    for (std::size_t i = 0; i < texture.texels.size(); ++i)
        texture.texels[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(texture.check().has_value());

    packgen::ByteWriter out;
    out.texture(texture);
    const Bytes stored = std::move(out).take();
    ASSERT_EQ(stored.size(), 8u + 512u);
    EXPECT_EQ(stored[4], 0x12) << "page in the low four bits, flags in the high four";
    PackReader reader(stored);
    EXPECT_EQ(*reader.read_texture(), texture);

    // Now 511 texels stand against 32 * 16 = 512. A texture in memory gets its own refusal for
    // this, unlike a stored one that runs out of bytes.
    texture.texels.pop_back();
    EXPECT_EQ(texture.check().error(), kTextureSize);
}

// The three overlong rows would all decode to 0x2F, the '/' character, if their extra length were
// ignored. ED A0 80 would give U+D800, the first surrogate, and F4 90 80 80 would give U+110000,
// one past the last code point.
TEST(Utf8, AcceptsOnlyWellFormedSequences) {
    struct Case {
        Bytes input;
        bool valid;
    };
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
        // The rows have no names, so the input bytes themselves identify a failing one.
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EXPECT_EQ(is_utf8(std::span<const std::uint8_t>(c.input)), c.valid);
    }
}

// Writes the high half of each byte first, so 0x0A becomes "0a" and leading zeros are kept.
std::string hex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// The lengths exercise the padding: "abc" fits one 64-byte block, the 56-byte text leaves no room
// for the marker and the 8-byte length and so needs a second, and a million bytes fill 15625
// blocks exactly before a block of padding alone.
TEST(Sha256, MatchesTheStandardVectors) {
    const auto digest_of = [](std::string_view text) {
        return hex(
            sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    };
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(digest_of(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace qm::formats
