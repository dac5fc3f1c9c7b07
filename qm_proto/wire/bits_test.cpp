// test-labels: wire
#include "qm_proto/wire/bits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One write_bits call. The value may carry bits above its width: the writer drops them, so a test
// that reads the field back has to mask the value first.
struct Field {
    std::uint64_t value;
    std::uint32_t bits;
};

// used_bits counts the bits taken in the last byte, so it is 0 both for an empty writer and for
// one that ends on a byte boundary. In the first case 5 fills bits 0 to 2, the low five ones of
// 0xFF go above it and give 0xFD, and the other three land in the next byte as 0x07: 11 bits, 3 of
// them in the last byte.
TEST(BitWriter, PacksFieldsLeastSignificantBitFirst) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
        Bytes expected;
        std::uint32_t used_bits;
    };
    const Case cases[] = {
        {"3 bits then a byte", {{5, 3}, {0xFF, 8}}, {0xFD, 0x07}, 3},
        {"aligned u16 is little endian", {{0x1234, 16}}, {0x34, 0x12}, 0},
        {"zero bits change nothing", {{0, 0}}, {}, 0},
        {"zero bits on an unaligned writer", {{1, 1}, {0xFFFF, 0}}, {0x01}, 1},
        {"value bits above n are ignored", {{0xFF, 4}}, {0x0F}, 4},
        {"64 bits after 3",
         {{0b101, 3}, {0xFFFFFFFFFFFFFFFFull, 64}},
         {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07},
         3},
        {"whole 64-bit value", {{0x0102030405060708ull, 64}}, {8, 7, 6, 5, 4, 3, 2, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        for (const auto& f : c.fields) w.write_bits(f.value, f.bits);
        EXPECT_EQ(w.used_bits(), c.used_bits);
        // take() consumes the writer, so used_bits has to be asked before it.
        EXPECT_EQ(std::move(w).take(), c.expected);
    }
}

// Leads 0 to 7 cover each position a byte can start at within another. Writing the payload in one
// call must equal writing it byte by byte, and the same holds when it is read back.
TEST(BitWriter, WriteBytesGivesTheSameBitsAlignedOrNot) {
    const Bytes payload = {0xA5, 0x00, 0xFF, 0x3C};
    for (std::uint32_t lead = 0; lead < 8; ++lead) {
        SCOPED_TRACE(lead);
        BitWriter a;
        BitWriter b;
        a.write_bits(0x55, lead);
        b.write_bits(0x55, lead);
        a.write_bytes(payload);
        for (auto byte : payload) b.write_bits(byte, 8);
        EXPECT_EQ(a.buffer(), b.buffer());
        BitReader r(a.buffer());
        if (lead) {
            ASSERT_TRUE(r.read_bits(lead));
        }
        EXPECT_EQ(r.read_bytes(payload.size()).value(), payload);
        // With a lead of 3 the buffer holds 35 bits in five bytes; the five bits left over are
        // zero padding, which finish accepts.
        EXPECT_TRUE(r.finish());
    }
}

// The widths add up to 148 bits, so most fields start off a byte boundary and the last of the 19
// bytes keeps four zero bits for finish to accept.
TEST(BitReader, RoundTripsMixedWidths) {
    const std::vector<Field> fields = {{1, 1},     {0x1F, 5},        {0x1234, 16}, {0, 7},
                                       {0x7F, 7},  {0xDEADBEEF, 32}, {3, 2},       {~0ull, 64},
                                       {0x55, 11}, {0x1, 3}};
    BitWriter w;
    for (const auto& f : fields) w.write_bits(f.value, f.bits);
    const Bytes bytes = std::move(w).take();
    BitReader r(bytes);
    for (const auto& f : fields) {
        // Shifting a 64-bit value by 64 is undefined, so the full width needs a mask of its own.
        const std::uint64_t mask = f.bits == 64 ? ~0ull : ((1ull << f.bits) - 1);
        EXPECT_EQ(r.read_bits(f.bits).value(), f.value & mask);
    }
    EXPECT_TRUE(r.finish());
}

// Long reads take a 64-bit window (and a ninth byte for fields that spill past it); the last
// bytes of a payload are read one at a time. Both must give the bits a bit-by-bit read gives.
TEST(BitReader, EveryWidthAtEveryPositionMatchesABitByBitRead) {
    // 24 bytes give 192 bits, enough for 64-bit fields at every offset within a byte, both far
    // from the end and close to it. The generator starts from a fixed state, so a failure repeats
    // with the same bytes.
    Bytes data(24);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (auto& b : data) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        b = static_cast<std::uint8_t>(state >> 56);
    }
    // The reference read: bit 11 is bit 3 of byte 1, counted from the least significant end.
    const auto bit = [&](std::uint64_t i) -> std::uint64_t { return (data[i / 8] >> (i % 8)) & 1; };
    const std::uint64_t total = 8 * data.size();
    for (std::uint64_t start = 0; start < total; ++start) {
        for (std::uint32_t n = 1; n <= 64; ++n) {
            BitReader r(data);
            // One read takes at most 64 bits, so a start such as 130 is reached in steps of 64, 64
            // and 2.
            for (std::uint64_t skipped = 0; skipped < start;) {
                const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(start - skipped, 64));
                ASSERT_TRUE(r.read_bits(step));
                skipped += step;
            }
            const auto got = r.read_bits(n);
            // At start 190 a width of 3 would need 193 bits: the read must fail and leave the
            // position at 190.
            if (start + n > total) {
                ASSERT_EQ(got.error(), kTruncated) << start << " " << n;
                ASSERT_EQ(r.position(), start);
                continue;
            }
            std::uint64_t expected = 0;
            for (std::uint32_t k = 0; k < n; ++k) expected |= bit(start + k) << k;
            ASSERT_EQ(got.value(), expected) << start << " " << n;
            ASSERT_EQ(r.position(), start + n);
        }
    }
}

// The top bit of the n read is the sign: 0x08 in four bits is 1000, so 8 - 16 = -8, while 0x07
// stays 7. At 16 bits the bytes 00 80 form 0x8000, which is -32768.
TEST(BitReader, ReadSignedExtendsTheSign) {
    struct Case {
        Bytes data;
        std::uint32_t n;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{0x0F}, 4, -1},
        {{0x07}, 4, 7},
        {{0x08}, 4, -8},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 64, -1},
        {{0x00, 0x80}, 16, -32768},
    };
    for (const auto& c : cases) {
        BitReader r(c.data);
        EXPECT_EQ(r.read_signed(c.n).value(), c.expected) << c.n;
    }
    BitReader at_end(Bytes{});
    // A width of 0 needs no bits, so it succeeds even on empty data.
    EXPECT_EQ(at_end.read_signed(0).value(), 0);
    BitReader wide(Bytes(16, 0));
    // 128 bits are there, so this refusal comes from the width being over 64, not from a lack of
    // data.
    EXPECT_EQ(wide.read_signed(65).error(), kTruncated);
    EXPECT_EQ(wide.position(), 0u);
}

TEST(BitReader, ShortReadsRefuseAndKeepThePosition) {
    const Bytes data = {0xAB, 0xCD};
    BitReader r(data);
    ASSERT_TRUE(r.read_bits(3));
    EXPECT_EQ(r.read_bits(14).error(), kTruncated);
    EXPECT_EQ(r.read_signed(14).error(), kTruncated);
    EXPECT_EQ(r.read_bytes(2).error(), kTruncated);
    EXPECT_EQ(r.position(), 3u);
    // 13 bits remain, so the failed reads above took nothing: the next 13 are still there.
    EXPECT_EQ(r.read_bits(13).value(), 0xCDABu >> 3);
    EXPECT_TRUE(r.finish());
    BitReader s(data);
    ASSERT_TRUE(s.read_bits(16));
    EXPECT_EQ(s.read_bit().error(), kTruncated);
    // The largest count checks for overflow: with a 64-bit size, count * 8 wraps to 2^64 - 8, and
    // adding the position 16 wraps again to 8, which would look like a read that fits.
    EXPECT_EQ(s.read_bytes(static_cast<std::size_t>(-1)).error(), kTruncated);
    EXPECT_EQ(s.position(), 16u);
}

// On a byte boundary align moves nothing. After three bits of 0x05 the other five are zero and it
// goes on to bit 8; in 0x25 bit 5 is set, so it refuses.
TEST(BitReader, AlignChecksTheSkippedBits) {
    const Bytes clean = {0x05, 0x01};
    BitReader a(clean);
    ASSERT_TRUE(a.align());
    EXPECT_EQ(a.position(), 0u);
    ASSERT_EQ(a.read_bits(3).value(), 5u);
    EXPECT_TRUE(a.align());
    EXPECT_EQ(a.position(), 8u);

    const Bytes dirty = {0x25};
    BitReader b(dirty);
    ASSERT_TRUE(b.read_bits(3));
    EXPECT_EQ(b.align().error(), kNonzeroPadding);
}

// Fewer than eight bits may remain, and they must be zero: 0x47 has bit 6 set and fails. A whole
// unread byte counts as trailing data even if it is zero.
TEST(BitReader, FinishAcceptsOnlyZeroPaddingInTheLastByte) {
    struct Case {
        const char* name;
        Bytes data;
        std::uint32_t consumed;
        bool ok;
        std::string_view error;
    };
    const Case cases[] = {
        {"all bits read", {0xFF}, 8, true, {}},
        {"five zero bits left", {0x07}, 3, true, {}},
        {"five bits left with a one", {0x47}, 3, false, kNonzeroPadding},
        {"eight zero bits left", {0xFF, 0x00}, 8, false, kTrailingBytes},
        {"eight bits left with ones", {0xFF, 0xFF}, 8, false, kTrailingBytes},
        {"empty payload", {}, 0, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitReader r(c.data);
        for (std::uint32_t i = 0; i < c.consumed; ++i) ASSERT_TRUE(r.read_bit());
        auto result = r.finish();
        EXPECT_EQ(result.has_value(), c.ok);
        // error() may only be asked of a result that holds no value.
        if (!c.ok) {
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(BitReader, ReadBytesAcrossByteBoundaries) {
    const Bytes data = {0x10, 0x32, 0x54, 0x76};
    BitReader r(data);
    ASSERT_TRUE(r.read_bits(4));
    // From bit 4 on, each byte joins the high half of one input byte with the low half of the
    // next: 0x10 and 0x32 give 0x21.
    EXPECT_EQ(r.read_bytes(3).value(), (Bytes{0x21, 0x43, 0x65}));
    EXPECT_EQ(r.position(), 28u);

    BitReader s(data);
    ASSERT_TRUE(s.read_bits(8));
    EXPECT_EQ(s.read_bytes(3).value(), (Bytes{0x32, 0x54, 0x76}));
    EXPECT_TRUE(s.read_bytes(0).value().empty());

    BitReader t(data);
    auto arr = t.read_array<4>();
    ASSERT_TRUE(arr);
    EXPECT_EQ((*arr)[3], 0x76);
    EXPECT_EQ(t.read_array<1>().error(), kTruncated);
}

TEST(BitReader, FlagBytes) {
    const Bytes data = {0, 1, 2};
    BitReader r(data);
    EXPECT_EQ(r.read_flag_byte().value(), false);
    EXPECT_EQ(r.read_flag_byte().value(), true);
    // A byte other than 0 or 1 is refused but still consumed, unlike a read that runs short: the
    // next call finds no data left and reports kTruncated.
    EXPECT_EQ(r.read_flag_byte().error(), kInvalidFlagByte);
    EXPECT_EQ(r.read_flag_byte().error(), kTruncated);
}

// The entry is a 32-bit stamp, a 64-bit key and a flag byte, in that order and without padding:
// 104 bits, or 13 bytes.
TEST(TimedFlagEntry, NeedsExactly104Bits) {
    BitWriter w;
    w.write_bits(0xA1B2C3D4, 32);
    w.write_bits(0x0102030405060708ull, 64);
    w.write_bits(1, 8);
    const Bytes full = std::move(w).take();
    ASSERT_EQ(full.size(), 13u);
    BitReader r(full);
    auto entry = read_timed_flag_entry(r);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->stamp, 0xA1B2C3D4u);
    EXPECT_EQ(entry->key, 0x0102030405060708ull);
    EXPECT_TRUE(entry->flag);
    EXPECT_TRUE(r.finish());

    // One bit in, 103 remain: the stamp and key read, the flag does not.
    BitReader s(full);
    ASSERT_TRUE(s.read_bit());
    EXPECT_EQ(read_timed_flag_entry(s).error(), kTruncated);
    // 11 bytes are 88 bits; after the stamp 56 are left, too few for the key.
    const Bytes short_key(full.begin(), full.begin() + 11);
    BitReader t(short_key);
    EXPECT_EQ(read_timed_flag_entry(t).error(), kTruncated);
}

}  // namespace
}  // namespace qm::wire
