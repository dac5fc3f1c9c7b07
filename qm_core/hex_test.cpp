// test-labels: core strings
#include "qm_core/hex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::hex {
namespace {

TEST(Hex, EncodesLowerCaseHighNibbleFirst) {
    const std::uint8_t bytes[] = {0x00, 0xab, 0xff};
    EXPECT_EQ(encode_lower(bytes), "00abff");
    EXPECT_EQ(encode_lower({}), "");
}

TEST(Hex, DecodesSixtyFourDigitsOfEitherCase) {
    const std::string lower = "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";
    std::string upper = lower;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto a = decode_sha256(lower);
    const auto b = decode_sha256(upper);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ((*a)[0], 0x00);
    // Byte 10 comes from the digits at 20 and 21, "aa", which shows that the index advances by two
    // digits per byte.
    EXPECT_EQ((*a)[10], 0xaa);
    EXPECT_EQ((*a)[31], 0x78);
    EXPECT_EQ(encode_lower(*a), lower);
}

TEST(Hex, RefusesEveryOtherText) {
    const std::string good(64, 'a');
    // The texts with a sign, a space, a "g" or a line break are still 64 characters long, so the
    // check of the digits has to refuse them and not the check of the length.
    const std::string cases[] = {
        good.substr(0, 63),   good + "a",
        "+" + good.substr(1), good.substr(0, 63) + "g",
        " " + good.substr(1), good.substr(0, 63) + "\n",
        std::string(),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decode_sha256(text));
    }
}

}  // namespace
}  // namespace qm::hex
