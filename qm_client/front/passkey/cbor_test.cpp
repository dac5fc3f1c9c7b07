// test-labels: passkey
#include "qm_client/front/passkey/cbor.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::passkey {
namespace {

using Bytes = sign_in_value::Bytes;

// Spells out every byte, so a change in key order or in the width of a head shows up here.
TEST(AttestationObject, NoneFormatInCanonicalOrder) {
    const Bytes auth_data{0xde, 0xad, 0xbe, 0xef};
    const Bytes expected{0xa3,                                                  // map of 3
                         0x63, 'f',  'm',  't',  0x64, 'n', 'o', 'n', 'e',      // "fmt": "none"
                         0x67, 'a',  't',  't',  'S',  't', 'm', 't', 0xa0,     // "attStmt": {}
                         0x68, 'a',  'u',  't',  'h',  'D', 'a', 't', 'a',      // "authData":
                         0x44, 0xde, 0xad, 0xbe, 0xef};
    EXPECT_EQ(attestation_object(auth_data), expected);
}

TEST(AttestationObject, LongAuthenticatorDataGetsAWiderHead) {
    // The sizes sit on both sides of each step in head width: 23 fits in the first byte, 24 needs
    // one more, 256 two and 65536 four.
    for (std::size_t size : {23u, 24u, 255u, 256u, 65535u, 65536u}) {
        SCOPED_TRACE(size);
        const Bytes auth_data(size, 0x5a);
        const Bytes object = attestation_object(auth_data);
        // The map head, the first two entries and the "authData" key take 1 + 9 + 9 + 9 = 28
        // bytes, so the wrapped data starts there.
        const std::span<const std::uint8_t> tail(object.data() + 28, object.size() - 28);
        auto inner = unwrap_byte_string(tail);
        ASSERT_TRUE(inner);
        EXPECT_EQ(Bytes(inner->begin(), inner->end()), auth_data);
    }
}

TEST(UnwrapByteString, HeaderMustCoverTheFieldExactly) {
    struct Case {
        Bytes wrapped;
        std::size_t header;  // 0: refused
    };
    Bytes one{0x43, 1, 2, 3};
    Bytes two{0x58, 24};
    two.resize(2 + 24, 9);
    Bytes three{0x59, 0x01, 0x00};
    three.resize(3 + 256, 9);
    // A four-byte length that holds only 2: reading accepts longer heads than writing would
    // produce.
    Bytes five{0x5a, 0, 0, 0, 2, 7, 7};
    Bytes over_one{0x44, 1, 2, 3};
    Bytes under_one{0x42, 1, 2, 3};
    Bytes over_two = two;
    over_two.pop_back();
    Bytes under_three = three;
    under_three.push_back(0);
    // The refused inputs are lengths one off in either direction, an empty field, cut-off length
    // bytes, an indefinite length, a text string and a reserved length code.
    const Case cases[] = {
        {one, 1},       {two, 2},        {three, 3},         {five, 5},        {{0x40}, 1},
        {over_one, 0},  {under_one, 0},  {over_two, 0},      {under_three, 0}, {{}, 0},
        {{0x58}, 0},    {{0x59, 0x01}, 0}, {{0x5f, 0xff}, 0}, {{0x63, 'a', 'b', 'c'}, 0}, {{0x5c}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.wrapped.size()) + " bytes, first " +
                     ::testing::PrintToString(c.wrapped.empty() ? -1 : c.wrapped[0]));
        auto inner = unwrap_byte_string(c.wrapped);
        if (c.header == 0) {
            ASSERT_FALSE(inner);
            EXPECT_EQ(inner.error(), kBadWrapper);
        } else {
            ASSERT_TRUE(inner);
            // Comparing addresses proves that the result is a view into the input and not a copy.
            EXPECT_EQ(inner->data(), c.wrapped.data() + c.header);
            EXPECT_EQ(inner->size(), c.wrapped.size() - c.header);
        }
    }
}

}  // namespace
}  // namespace qm::passkey
