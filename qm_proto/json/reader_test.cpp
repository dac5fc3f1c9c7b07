// test-labels: json
#include "qm_proto/json/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qm::json {
namespace {

std::string nested_arrays(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonReader, NestingLimitCountsTheTopLevelValue) {
    EXPECT_TRUE(parse(nested_arrays(127)));
    const auto deep = parse(nested_arrays(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().column, 128u);  // the 128th opening bracket

    // Objects count the same as arrays.
    std::string mixed;
    // Each round opens an object and an array, so 64 rounds make 64 * 2 = 128 levels. The `0` in
    // the middle is a number and adds none.
    for (int i = 0; i < 64; ++i) mixed += "{\"a\":[";
    mixed += "0";
    for (int i = 0; i < 64; ++i) mixed += "]}";
    EXPECT_FALSE(parse(mixed));  // 128 levels
    EXPECT_TRUE(parse(mixed, ParseOptions{.max_depth = 128}));
    // A reader that used call stack for each level could overflow it at this depth.
    EXPECT_TRUE(parse(nested_arrays(100000), ParseOptions{.max_depth = kNoDepthLimit}));
}

TEST(JsonReader, RefusesMalformedText) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, because two cases hold a NUL byte. Their explicit
        // lengths, 5 and 4, keep the bytes after the NUL, which would otherwise be cut off.
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"only white space", " \n"},
        {"trailing letter", "{} x"},
        {"second value", "{}{}"},
        {"leading zero", "[01]"},
        {"raw tab in string", "\"a\tb\""},
        {"raw line feed in string", "\"a\nb\""},
        {"raw NUL in string", std::string("\"a\0b\"", 5)},
        {"NUL after the value", std::string("{}\0x", 4)},
        {"invalid UTF-8 byte", "\"\xFF\""},
        {"overlong UTF-8", "\"\xC0\xAF\""},
        {"encoded surrogate", "\"\xED\xA0\x80\""},
        {"truncated UTF-8", "\"\xE2\x82\""},
        // Long enough to live on the heap, where a read past the text is caught.
        {"text ending inside a character", "\"" + std::string(40, 'a') + "\xF0"},
        {"text ending inside a character in a key", "{\"" + std::string(40, 'a') + "\xE2\x82"},
        {"lone low surrogate escape", "\"\\udc00\""},
        {"lone high surrogate escape", "\"\\ud800\""},
        {"lone surrogate escape in a key", "{\"\\udc00\":1}"},
        {"NaN", "NaN"},
        {"infinity", "[Infinity]"},
        {"number beyond the double range", "1e400"},
        {"negative number beyond the double range", "[-1.5e309]"},
        {"single quotes", "'a'"},
        {"trailing comma", "[1,]"},
        {"comment", "[1]//"},
        {"form feed is not JSON white space", "\f[]"},
        {"bad escape", "\"\\x\""},
    };
    for (const auto& c : cases) {
        // The cases share one expectation, so the trace is what tells which text was wrongly
        // accepted.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse(c.text));
    }
}

TEST(JsonReader, AcceptsWhiteSpaceAroundTokens) {
    EXPECT_TRUE(parse("{}\n"));
    EXPECT_TRUE(parse(" \t\r\n[ 1 , { \"a\" : true } ]\r\n"));
    // The first escape becomes the two bytes C3 A9. The next two are a surrogate pair for one
    // character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
    const auto doc = parse("\"\\u00e9\\ud83d\\ude00\\n\"");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root().as_string(), "\xC3\xA9\xF0\x9F\x98\x80\n");
}

TEST(JsonReader, KeepsMembersInTextOrderWithRepeats) {
    const auto doc = parse(R"({"b":1,"a":[true,null],"b":"x","c":{}})");
    ASSERT_TRUE(doc);
    const Value root = doc->root();
    ASSERT_TRUE(root.is_object());
    // Four members from three distinct keys: the repeated `b` is counted again, not merged.
    EXPECT_EQ(root.size(), 4u);
    std::vector<std::string> keys;
    for (Member m : root.members()) keys.emplace_back(m.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b", "c"}));

    auto it = root.members().begin();
    ++it;
    const Value a = (*it).value();
    ASSERT_TRUE(a.is_array());
    // The root object is level 1, so an array directly inside it is level 2.
    EXPECT_EQ(a.depth(), 2u);
    std::vector<Kind> kinds;
    for (Value e : a.elements()) kinds.push_back(e.kind());
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::boolean, Kind::null}));
    ++it;
    EXPECT_EQ((*it).value().as_string(), "x");
    EXPECT_EQ(root.max_container_depth(), 2u);
}

TEST(JsonReader, ClassifiesNumbersFromTheirText) {
    struct Case {
        const char* text;
        Number expected;
    };
    // The integer limits sit on both sides here: 2^64 - 1 stays unsigned and 2^64 turns into a
    // double; -2^63 stays signed and one less turns into a double. The smallest signed value is
    // spelled as a subtraction because 9223372036854775808 does not fit the signed type before
    // negation.
    const Case cases[] = {
        {"3", std::uint64_t{3}},
        {"0", std::uint64_t{0}},
        {"9999999999999999999", std::uint64_t{9999999999999999999u}},
        {"-3", std::int64_t{-3}},
        {"3.0", 3.0},
        {"1e2", 100.0},
        {"-0", -0.0},
        {"-0.0", -0.0},
        {"18446744073709551615", std::uint64_t{18446744073709551615u}},
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775808", std::int64_t{-9223372036854775807 - 1}},
        {"-9223372036854775809", -9223372036854775809.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.1", 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto doc = parse(c.text);
        ASSERT_TRUE(doc);
        const Number n = doc->root().as_number();
        // Comparing the alternative first keeps `3` and `3.0` apart, and stops the test before
        // std::get<double> could throw on a mismatch.
        ASSERT_EQ(n.index(), c.expected.index());
        if (const auto* d = std::get_if<double>(&n)) {
            EXPECT_EQ(*d, std::get<double>(c.expected));
            // -0.0 == 0.0 holds, so the sign needs its own check to tell `-1e-400` from `1e-400`.
            EXPECT_EQ(std::signbit(*d), std::signbit(std::get<double>(c.expected)));
        } else {
            EXPECT_EQ(n, c.expected);
        }
    }
}

TEST(JsonReader, ReportsLineAndColumn) {
    const auto doc = parse("{\n  \"a\": 1,\n  \"b\": x\n}");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().line, 3u);
    // Columns count from 1: two spaces, `"b"` in 3 to 5, the colon in 6, a space in 7, then the
    // `x`.
    EXPECT_EQ(doc.error().column, 8u);
}

}  // namespace
}  // namespace qm::json
