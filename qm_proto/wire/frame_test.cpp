// test-labels: wire
#include "qm_proto/wire/frame.hpp"

#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the six bytes with no check at all, unlike stream_frame, so the tests can also make
// headers with lengths that must be refused.
std::array<std::uint8_t, 6> header(std::uint32_t length, std::uint16_t kind) {
    return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
            static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8)};
}

TEST(StreamFrame, LengthLimitsDependOnTheKind) {
    struct Case {
        std::uint32_t length;
        std::uint16_t kind;
        bool accepted;
    };
    // The field counts the two kind bytes, so the edges are 4096 + 2 = 4098 for ordinary kinds and
    // 1048576 + 2 = 0x100002 for settings. Length 4099 is refused for one kind and accepted for
    // the other, which shows that the limit follows the kind.
    const Case cases[] = {
        {0, kKindPlayRequest, false},        {1, kKindPlayRequest, false},
        {2, kKindPlayRequest, true},         {4098, kKindPlayRequest, true},
        {4099, kKindPlayRequest, false},     {4099, kKindSettingsSync, true},
        {0x100002, kKindSettingsSync, true}, {0x100003, kKindSettingsSync, false},
        {0x100003, kKindPlayRequest, false}, {0x100003, 263, false},
        {4099, 263, false},                  {0xFFFFFFFF, kKindSettingsSync, false},
        {1, kKindSettingsSync, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " kind " << c.kind);
        const auto h = header(c.length, c.kind);
        auto read = read_frame_header(h);
        EXPECT_EQ(read.has_value(), c.accepted);
        if (read) {
            EXPECT_EQ(read->kind, c.kind);
            EXPECT_EQ(read->payload_bytes(), c.length - 2);
        } else {
            EXPECT_EQ(read.error(), kFrameLengthOutOfBounds);
        }
    }
}

// Three payload bytes give a length of 5, and an empty payload gives 2.
TEST(StreamFrame, WritesLittleEndianHeaderBeforeThePayload) {
    const Bytes payload = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(stream_frame(0x213, payload), (Bytes{5, 0, 0, 0, 0x13, 0x02, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(stream_frame(kKindActionPress, {}), (Bytes{2, 0, 0, 0, 0x00, 0x02}));
    // 5000 bytes are over the ordinary limit of 4096, so only the settings kind can carry them.
    const Bytes big(5000, 7);
    const auto frame = stream_frame(kKindSettingsSync, big);
    ASSERT_EQ(frame.size(), 5006u);
    // The reader takes a span of fixed size, so the first six bytes are cut out explicitly.
    EXPECT_EQ(read_frame_header(std::span<const std::uint8_t, 6>(frame.data(), 6))->payload_bytes(), 5000u);
}

// Byte i lands at bit 8 * i, so the first byte, 1, ends up lowest in the result. One byte too few
// and one too many are both refused.
TEST(StreamFrame, NewMailNoticeIsExactlyEightBytes) {
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(read_new_mail_notice(eight).value(), 0x0807060504030201ull);
    for (std::size_t n : {0u, 7u, 9u}) {
        SCOPED_TRACE(n);
        const Bytes b(n, 0);
        EXPECT_EQ(read_new_mail_notice(b).error(), kInvalidNewMailNotice);
    }
}

// Turns each pair of digits into one byte, so "b034" gives 0xb0, 0x34. A single digit left at the
// end is dropped.
Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The keys here have 20 or 4 bytes and do not fit the fixed 32-byte Key, so the test calls the
// internal function that takes any length.
TEST(ResumeProof, MatchesRfc4231Vectors) {
    struct Case {
        const char* name;
        Bytes key;
        Bytes data;
        const char* tag;
    };
    const Case cases[] = {
        {"case 1", Bytes(20, 0x0b), text_bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", text_bytes("Jefe"), text_bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", Bytes(20, 0xaa), Bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tag = frame::internal::hmac_sha256_bytes(c.key, c.data);
        EXPECT_EQ(Bytes(tag.begin(), tag.end()), hex(c.tag));
    }
}

// HMAC built by hand from SHA-256: H((K ^ opad) || H((K ^ ipad) || m)), for a 32-byte key.
frame::Tag reference_hmac(const frame::Key& key, const std::array<std::uint8_t, 32>& message) {
    auto sha = [](const Bytes& data) {
        sha256_ctx ctx;
        sha256_init(&ctx);
        sha256_update(&ctx, data.size(), data.data());
        frame::Tag out{};
        sha256_digest(&ctx, out.size(), out.data());
        return out;
    };
    // 64 bytes is the block size of SHA-256. The key changes only the first 32 bytes of each pad,
    // and the rest keep 0x36 or 0x5c, just as if the key had been filled up with zeros.
    Bytes inner(64, 0x36);
    Bytes outer(64, 0x5c);
    for (std::size_t i = 0; i < key.size(); ++i) {
        inner[i] ^= key[i];
        outer[i] ^= key[i];
    }
    // Both hashes run over 96 bytes: a 64-byte pad followed by 32 bytes of message or inner hash.
    inner.insert(inner.end(), message.begin(), message.end());
    const auto inner_hash = sha(inner);
    outer.insert(outer.end(), inner_hash.begin(), inner_hash.end());
    return sha(outer);
}

// Checks the 32-byte functions against the HMAC built by hand, so the expected value does not come
// from the library's own HMAC code.
TEST(ResumeProof, IsTheHmacOfTheExportKeyedByTheResumeSecret) {
    frame::Key secret{};
    std::array<std::uint8_t, 32> exported{};
    // Secret and export follow different patterns, starting 0xA0, 0xA1 and 1, 8, so a swap or a
    // shifted byte changes the result.
    for (std::size_t i = 0; i < 32; ++i) {
        secret[i] = static_cast<std::uint8_t>(0xA0 + i);
        exported[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    const auto expected = reference_hmac(secret, exported);
    EXPECT_EQ(frame::resume_proof(secret, exported), expected);
    EXPECT_EQ(frame::hmac_sha256(secret, exported), expected);
    // Key and message are not interchangeable.
    EXPECT_NE(frame::hmac_sha256(exported, secret), expected);
}

}  // namespace
}  // namespace qm::wire
