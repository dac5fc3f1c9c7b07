// test-labels: json
#include "qm_proto/login/sign_in_payload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qm_proto/json/reader.hpp"

namespace qm::sign_in_value {
namespace {

// The two failures stay apart: text that is not JSON also records a test failure and returns
// "unparsed", while a refusal by parse_payload is passed on for the caller to compare.
std::expected<SignInPayload, std::string_view> read(std::string_view text) {
    auto doc = json::parse(text);
    EXPECT_TRUE(doc) << text;
    if (!doc) return std::unexpected(std::string_view("unparsed"));
    return parse_payload(doc->root());
}

TEST(SignInPayload, ObjectsKeepMembersSortedByKey) {
    const auto p = read(R"({"b":1,"a":[true,null]})");
    ASSERT_TRUE(p);
    const auto& members = std::get<SignInPayload::Object>(p->value);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].key, "a");
    EXPECT_EQ(members[1].key, "b");
    // Only object members move; the array keeps its order, since there the position is part of the
    // data.
    EXPECT_EQ(payload_text(*p), R"({"a":[true,null],"b":1})");
    // Keys compare as bytes: "Z" < "a" < "é".
    const auto q = read("{\"\xC3\xA9\":0,\"a\":0,\"Z\":0}");
    ASSERT_TRUE(q);
    // The first byte of "é" is 0xC3, which follows 'a' (0x61) only when bytes compare as unsigned;
    // as signed chars it would be negative and come first.
    EXPECT_EQ(payload_text(*q), "{\"Z\":0,\"a\":0,\"\xC3\xA9\":0}");
}

TEST(SignInPayload, WideObjectsSortWhateverOrderTheKeysCameIn) {
    // Keys in descending order, then the same object with its first key repeated at the end.
    std::string text = "{";
    for (int i = 999; i >= 0; --i) {
        // Adding 1000 gives every key four digits, so byte order agrees with numeric order.
        // Without it "k10" would sort before "k9".
        text += "\"k" + std::to_string(1000 + i) + "\":" + std::to_string(i) + ",";
    }
    // The loop leaves a comma after the last member; overwriting it closes the object.
    text.back() = '}';
    const auto p = read(text);
    ASSERT_TRUE(p);
    const auto& members = std::get<SignInPayload::Object>(p->value);
    ASSERT_EQ(members.size(), 1000u);
    EXPECT_EQ(members.front().key, "k1000");
    EXPECT_EQ(members.back().key, "k1999");
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    // Reopens the object for one more member. "k1999" was the first key written, so the two copies
    // stand at opposite ends of the text and comparing neighbours in input order would miss them.
    text.back() = ',';
    text += "\"k1999\":0}";
    const auto repeated = read(text);
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error(), kDuplicatePayloadField);
}

TEST(SignInPayload, RepeatedKeysRefuseAtAnyDepth) {
    for (const char* text :
         {R"({"a":1,"a":1})", R"({"x":{"a":1,"a":2}})", R"([{"k":0,"j":0,"k":0}])"}) {
        SCOPED_TRACE(text);
        const auto p = read(text);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), kDuplicatePayloadField);
    }
}

TEST(SignInPayload, NumbersKeepTheirFormAndWriteBack) {
    struct Case {
        const char* text;
        std::size_t form;  // index in json::Number
        const char* written;
    };
    // Integers from 0 to 2^64-1 take form 0 and negative ones form 1; a fraction, an exponent, a
    // minus zero or 2^64 itself gives a double, form 2. Doubles are written with ".0", a fraction
    // or an exponent, so 3.0 does not turn into the integer 3. The pairs around 1e-6 and 1e16 pin
    // where exponents begin.
    const Case cases[] = {
        {"3", 0, "3"},
        {"-3", 1, "-3"},
        {"3.0", 2, "3.0"},
        {"-0", 2, "-0.0"},
        {"-0.0", 2, "-0.0"},
        {"18446744073709551615", 0, "18446744073709551615"},
        {"18446744073709551616", 2, "1.8446744073709552e+19"},
        {"-9223372036854775808", 1, "-9223372036854775808"},
        {"1e2", 2, "100.0"},
        {"0.000001", 2, "1e-6"},
        {"0.00001", 2, "0.00001"},
        {"1e16", 2, "1e+16"},
        {"1e15", 2, "1000000000000000.0"},
        {"1.5e-7", 2, "1.5e-7"},
        {"1.7976931348623157e308", 2, "1.7976931348623157e+308"},
        {"0", 0, "0"},
        {"0.0", 2, "0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = read(c.text);
        ASSERT_TRUE(p);
        const auto& n = std::get<json::Number>(p->value);
        EXPECT_EQ(n.index(), c.form);
        EXPECT_EQ(payload_text(*p), c.written);
    }
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the minus survived parsing.
    EXPECT_TRUE(std::signbit(std::get<double>(std::get<json::Number>(read("-0")->value))));
}

TEST(SignInPayload, TextsAreEscapedMinimally) {
    const auto p = read(R"(["\t/\u00e9","\u001f","\u007f","",[],{}])");
    ASSERT_TRUE(p);
    // The tab and 0x1F must be escaped in JSON; the slash, the "é" sent as an escape and 0x7F come
    // out as plain bytes.
    EXPECT_EQ(payload_text(*p), "[\"\\t/\xC3\xA9\",\"\\u001f\",\"\x7f\",\"\",[],{}]");
}

TEST(SignInPayload, LargeDoublesWriteBackAndTextBeyondTheRangeFails) {
    const auto p = read("1e308");
    ASSERT_TRUE(p);
    EXPECT_EQ(payload_text(*p), "1e+308");
    // The largest double is about 1.798e308, so 1e309 is refused while parsing and never becomes
    // an infinity.
    EXPECT_FALSE(json::parse("1e309"));
}

TEST(SignInPayload, LimitIsInclusiveAt65024Bytes) {
    EXPECT_EQ(PAYLOAD_LIMIT, 0xFE00u);
    // {"k":"..."} holds 8 bytes besides the text.
    const auto make = [](std::size_t total) {
        // Each 'x' is written as one byte, with no escape. `total` must be at least 8, or the
        // unsigned subtraction wraps.
        return SignInPayload{
            SignInPayload::Object{PayloadMember{"k", SignInPayload{std::string(total - 8, 'x')}}}};
    };
    const SignInPayload at = make(65024);
    const SignInPayload over = make(65025);
    EXPECT_EQ(payload_text(at).size(), 65024u);
    EXPECT_EQ(payload_text(over).size(), 65025u);
    EXPECT_TRUE(payload_fits(at));
    EXPECT_FALSE(payload_fits(over));
}

TEST(SignInPayload, CopiesAreDeep) {
    const auto p = read(R"({"a":{"b":[1,"x"]}})");
    ASSERT_TRUE(p);
    SignInPayload copy = *p;
    EXPECT_EQ(copy, *p);
    // If the copy shared its member list with the original, this rename would show in *p as well.
    std::get<SignInPayload::Object>(copy.value)[0].key = "z";
    EXPECT_NE(copy, *p);
    EXPECT_EQ(payload_text(*p), R"({"a":{"b":[1,"x"]}})");
}

}  // namespace
}  // namespace qm::sign_in_value
