// test-labels: json
#include "qm_proto/json/writer.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace qm::json {
namespace {

// append_double adds to the string it is given, so a fresh one per call leaves just this value's
// text to compare.
std::string of_double(double v) {
    std::string s;
    append_double(s, v);
    return s;
}

std::string of_float(float v) {
    std::string s;
    append_float(s, v);
    return s;
}

TEST(JsonWriter, DoublesTakeTheShortestFormWithFractionOrSignedExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // The cases pin both switches between plain and exponent form. 0.00001 stays plain while
    // 0.000001 becomes 1e-6, and 9999999999999998.0 stays plain while 1e16 becomes 1e+16.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {3.0, "3.0"},
        {100.0, "100.0"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {18446744073709551616.0, "1.8446744073709552e+19"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {-1e100, "-1e+100"},
        {123456.789, "123456.789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(of_double(c.value), c.text);
    }
    // JSON has no number for infinity or NaN, so null stands in and the output still parses.
    EXPECT_EQ(of_double(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(of_double(-std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(of_double(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(JsonWriter, FloatsAreShortestAtTheirOwnWidth) {
    EXPECT_EQ(of_float(0.15f), "0.15");
    // Widening 0.15f to double first brings out digits the float never needed, so append_float has
    // to find the shortest form at float width.
    EXPECT_EQ(of_double(static_cast<double>(0.15f)), "0.15000000596046448");
    EXPECT_EQ(of_float(1.0f), "1.0");
    EXPECT_EQ(of_float(16777216.0f), "16777216.0");
    EXPECT_EQ(of_float(1e16f), "1e+16");
    EXPECT_EQ(of_float(std::numeric_limits<float>::max()), "3.4028235e+38");
    EXPECT_EQ(of_float(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriter, WrittenFloatsReadBackExactly) {
    // A fixed seed makes each run test the same values, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = rng();
        double d = 0;
        static_assert(sizeof d == sizeof bits);
        // Copying random bits reaches the whole exponent range, including subnormals, which a
        // uniform range of values would hardly touch.
        std::memcpy(&d, &bits, sizeof d);
        // Infinities and NaN are written as null, which cannot read back as a number.
        if (!std::isfinite(d)) continue;
        const std::string text = of_double(d);
        double back = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(back, d) << text;
        // A point or an exponent keeps a whole value such as 3.0 from looking like an integer.
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    std::string s;
    append_string(s, "q\"b\\/\b\t\n\f\r\x01\x1f\x7f\xC3\xA9");
    EXPECT_EQ(s, "\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xC3\xA9\"");
}

TEST(JsonWriter, WritesCompactContainers) {
    Writer w;
    w.begin_object();
    w.key("b");
    w.begin_array();
    w.number(std::uint64_t{1});
    w.number(std::int64_t{-2});
    // Empty containers as array elements check that the writer places commas itself, both before
    // an opening bracket and after a closing one.
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("a");
    w.null();
    w.key("c");
    w.boolean(true);
    w.end_object();
    EXPECT_EQ(w.text(), R"({"b":[1,-2,{},[]],"a":null,"c":true})");
}

}  // namespace
}  // namespace qm::json
