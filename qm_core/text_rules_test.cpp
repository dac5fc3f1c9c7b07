// test-labels: core
#include "qm_core/text_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::text_rules {
namespace {

TEST(TextRules, Utf8Validity) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // The refused rows leave decode_next by different exits. C0, 80 and F5 fail as lead bytes, and
    // E2 82 is one byte short of its length. E0 80 AF, ED A0 80 and F4 90 80 80 have well-shaped
    // bytes and fail only on the final value: 0x2F, 0xD800 and 0x110000.
    const Case cases[] = {
        {"ascii", "hello", true},
        {"two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"truncated sequence", "\xE2\x82", false},
        {"lone continuation", "\x80", false},
        {"invalid lead F5", "\xF5\x80\x80\x80", false},
        {"empty", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

TEST(TextRules, Utf8LengthsAndDecoding) {
    EXPECT_EQ(utf8_length(U'a'), 1u);
    // 0x7FF and 0x800, then 0xFFFF and 0x10000, sit on either side of the points where the length
    // grows.
    EXPECT_EQ(utf8_length(0x7FF), 2u);
    EXPECT_EQ(utf8_length(0x800), 3u);
    EXPECT_EQ(utf8_length(0xFFFF), 3u);
    EXPECT_EQ(utf8_length(0x10000), 4u);
    // The first surrogate lies inside the three-byte range, so it needs its own refusal.
    EXPECT_EQ(utf8_length(0xD800), 0u);
    EXPECT_EQ(utf8_length(0x110000), 0u);

    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    // One, two and three byte forms in a row take `pos` through 1, 3 and 6, the size of the text.
    std::size_t pos = 0;
    EXPECT_EQ(decode_next(text, pos), U'a');
    EXPECT_EQ(decode_next(text, pos), char32_t{0xE9});
    EXPECT_EQ(decode_next(text, pos), char32_t{0x20AC});
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(decode_next(text, pos), std::nullopt);
    // A lead byte without its continuation must leave the position alone, so that a caller can
    // tell where decoding stopped.
    std::size_t bad = 0;
    EXPECT_EQ(decode_next("\xC3", bad), std::nullopt);
    EXPECT_EQ(bad, 0u);
}

TEST(TextRules, WhiteSpaceAndControlSets) {
    // 0x2000 and 0x200A are the two ends of the one range that is tested by comparison; the others
    // are single values in the switch.
    for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                        0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        EXPECT_TRUE(is_white_space(cp));
    }
    // Not White_Space, though often mistaken for it.
    for (char32_t cp : {0x200B, 0x180E, 0xFEFF, 0x1F, 0x200C}) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        // 0x200B comes just after that range and 0x1F just before the space, so an end that is off
        // by one shows here.
        EXPECT_FALSE(is_white_space(cp));
    }
    // 0x85 is in both sets: it is white space and a control character.
    for (char32_t cp : {0x00, 0x1F, 0x7F, 0x85, 0x9F}) EXPECT_TRUE(is_control(cp));
    // 0x20, 0x7E and 0xA0 border the two control ranges from outside.
    for (char32_t cp : {0x20, 0x7E, 0xA0, 0x2028}) EXPECT_FALSE(is_control(cp));
    // C2 85 is the two-byte form of U+0085, so the test must see code points and not bytes.
    EXPECT_TRUE(has_control("a\xC2\x85"));
    EXPECT_TRUE(has_control("a\xFF"));
    EXPECT_FALSE(has_control("caf\xC3\xA9 bar"));
}

TEST(TextRules, TrimWhiteSpace) {
    EXPECT_EQ(trim_white_space(" \t a b \n"), "a b");
    EXPECT_EQ(trim_white_space("\xC2\xA0x\xE3\x80\x80"), "x");
    // U+2000 and U+200A alone: the trim from the start uses up the whole text and hands an empty
    // view to the trim from the end.
    EXPECT_EQ(trim_white_space("\xE2\x80\x80\xE2\x80\x8A"), "");
    EXPECT_EQ(trim_white_space("\xC3\xA9"), "\xC3\xA9");

    EXPECT_EQ(trim_trailing_white_space(" \t a b \r\n"), " \t a b");
    // Two different three-byte spaces at the end go one per pass of the loop, while the no-break
    // space at the start stays.
    EXPECT_EQ(trim_trailing_white_space("\xC2\xA0x\xE3\x80\x80\xE2\x80\xAF"), "\xC2\xA0x");
    EXPECT_EQ(trim_trailing_white_space(" \xE2\x80\x8A"), "");
    EXPECT_EQ(trim_trailing_white_space("\xC3\xA9 "), "\xC3\xA9");
    // A stray byte ends the trim, whatever came before it.
    EXPECT_EQ(trim_trailing_white_space("a \xA0 "), "a \xA0");
}

TEST(TextRules, CleanLine) {
    struct Case {
        const char* name;
        std::string text;
        bool clean;
    };
    // Rows with a control character or a bad byte fail in has_control. The rows with a space at
    // either end, U+00A0 and U+3000 included, get past it and fail only because trimming shortens
    // them.
    const Case cases[] = {
        {"empty", "", true},
        {"plain line", "The gates open at dawn", true},
        {"inner spaces and non-ascii", "caf\xC3\xA9 au lait", true},
        {"leading space", " hello", false},
        {"trailing no-break space", "hello\xC2\xA0", false},
        {"trailing ideographic space", "hello\xE3\x80\x80", false},
        {"leading U+2000 space", "\xE2\x80\x80hello", false},
        {"line feed inside", "one\ntwo", false},
        {"U+0085 inside", "one\xC2\x85two", false},
        {"delete inside", "one\x7Ftwo", false},
        {"U+2028 inside is white space, not control", "one\xE2\x80\xA8two", true},
        {"invalid UTF-8", "bad\xFF", false},
        {"zero-width space at end is not white space", "end\xE2\x80\x8B", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_clean_line(c.text), c.clean);
    }
}

}  // namespace
}  // namespace qm::text_rules
