// test-labels: login
#include "qm_proto/login/sign_in_value.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_proto/json/reader.hpp"

namespace qm::sign_in_value {
namespace {

using C = SignInChallenge;

// Parses `text` and reads it as a challenge; nothing when either step refuses.
std::optional<SignInChallenge> challenge(std::string_view text) {
    // Bad syntax is recorded as a failure because many cases expect a refusal; otherwise a typo in
    // a case's text would look like the refusal it tests for.
    auto doc = json::parse(text);
    if (!doc) {
        ADD_FAILURE() << "not JSON: " << text;
        return std::nullopt;
    }
    auto c = SignInChallenge::deserialize(doc->root());
    if (!c) return std::nullopt;
    return std::move(*c);
}

// Calls the open form directly, so that its reason can be compared; deserialize drops it. Bad
// syntax comes back as an error without recording a failure.
std::expected<SignInChallenge, std::string_view> unknown(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return std::unexpected(std::string_view("not JSON"));
    return SignInChallenge::read_unknown(doc->root());
}

// Skips the pattern check, so is_known can be tried on names that from_name refuses, such as the
// empty one. The name must fit in 64 bytes, as nothing here checks it before the copy.
SignInKind raw_kind(std::string_view name) {
    SignInKind k;
    std::copy(name.begin(), name.end(), k.bytes.begin());
    k.length = static_cast<std::uint8_t>(name.size());
    return k;
}

TEST(SignInKind, IsKnownComparesEveryByteAndTheLength) {
    for (const auto& k : kKnownKinds) {
        SCOPED_TRACE(k.as_str());
        EXPECT_TRUE(k.is_known());
        // A kind filled at run time must equal the constant built at compile time, zero tail
        // included.
        EXPECT_TRUE(raw_kind(k.as_str()).is_known());
    }
    // Near misses: one byte more or less than a known name, a prefix of one, the reserved "code",
    // and an empty kind whose bytes are all zero.
    for (const char* name : {"passkey_", "apple_we", "code", "email", "", "apple_web_"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(raw_kind(name).is_known());
    }
    SignInKind trailing = raw_kind("apple");
    // "apple" fills indexes 0 to 4, so this is the first byte past the name. as_str stops before
    // it, but the defaulted comparison covers the whole array and sees the difference.
    trailing.bytes[5] = 'x';  // behind the length
    EXPECT_EQ(trailing.as_str(), "apple");
    EXPECT_FALSE(trailing.is_known());
}

TEST(SignInKind, FromNameTakesOnlyTheKindPattern) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // The runs of 64 and 65 letters stand on either side of kCapacity. Digits and underscores are
    // accepted inside a name but not at its start, and "é" fails because its bytes are not ASCII.
    const Case cases[] = {
        {"a", true},
        {"magic_link", true},
        {"z9_", true},
        {"email_code", true},
        {std::string(64, 'q'), true},
        {"", false},
        {std::string(65, 'q'), false},
        {"Magic", false},
        {"magiC", false},
        {"1a", false},
        {"_a", false},
        {"a-b", false},
        {"a b", false},
        {"\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kind = SignInKind::from_name(c.name);
        ASSERT_EQ(kind.has_value(), c.accepted);
        // The assertion above has already settled that a missing kind was expected.
        if (!kind) continue;
        EXPECT_EQ(kind->as_str(), c.name);
        // The tail must be zero because equality reads it too. For the 64-letter name the loop has
        // no bytes to check.
        for (std::size_t i = c.name.size(); i < SignInKind::kCapacity; ++i) {
            EXPECT_EQ(kind->bytes[i], 0);
        }
    }
}

TEST(SignInChallenge, KnownKindsReadInTheTaggedForm) {
    // Two credentials, the second one empty: an empty entry is kept in the list, not dropped.
    const C::Passkey passkey{"rp.example", "https://rp.example", {1, 2}, {{3}, {}}};
    struct Case {
        const char* text;
        SignInChallenge expected;
    };
    // In the array form the tag comes first and the members follow in the order of the record's
    // fields, so ["apple","N","S"] gives nonce "N" and state "S". A numeric tag counts the
    // alternatives of KnownChallenge from 0, which makes 2 the passkey and 5 apple_web; reordering
    // them would change what a number means.
    const Case cases[] = {
        {R"({"kind":"email_code"})", {C::EmailCode{}}},
        {R"({"kind":"text_code"})", {C::TextCode{}}},
        {R"(["email_code"])", {C::EmailCode{}}},
        {R"({"kind":"passkey","rp_id":"rp.example","origin":"https://rp.example",)"
         R"("challenge":[1,2],"allowed_credentials":[[3],[]]})",
         {passkey}},
        // Any member order, the tag last.
        {R"({"allowed_credentials":[[3],[]],"challenge":[1,2],"origin":"https://rp.example",)"
         R"("rp_id":"rp.example","kind":"passkey"})",
         {passkey}},
        // The tag may be the variant's position.
        {R"({"kind":2,"rp_id":"rp.example","origin":"https://rp.example","challenge":[1,2],)"
         R"("allowed_credentials":[[3],[]]})",
         {passkey}},
        {R"([0])", {C::EmailCode{}}},
        {R"({"kind":"passkey_create","rp_id":"r","origin":"o","challenge":[],"user_id":[9],)"
         R"("account_label":"me","excluded_credentials":[]})",
         {C::PasskeyCreate{"r", "o", {}, {9}, "me", {}}}},
        {R"(["apple","N","S"])", {C::Apple{"N", "S"}}},
        {R"({"kind":"apple","state":"S","nonce":"N"})", {C::Apple{"N", "S"}}},
        {R"({"kind":"apple_web","url":"https://u","state":"S"})", {C::AppleWeb{"https://u", "S"}}},
        {R"({"kind":5,"url":"https://u","state":"S"})", {C::AppleWeb{"https://u", "S"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = challenge(c.text);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(SignInChallenge, MalformedChallengesFailAsAWhole) {
    // All of these are valid JSON, so the refusal comes from reading the challenge. Bytes must be
    // integers from 0 to 255 in an array, which rules out 256, -1, 1.5 and the text "AQI".
    // Position 6 is one past the last known kind, and the open form cannot rescue it because it
    // needs the kind as a string.
    const char* const cases[] = {
        // A known kind never falls back to the open form.
        R"({"kind":"email_code","code":"1"})",
        R"({"kind":"text_code","phone":"x"})",
        R"(["email_code","x"])",
        R"({"kind":"passkey","rp_id":"r","origin":"o","challenge":[],"allowed_credentials":[],"x":1})",
        R"({"kind":"passkey","rp_id":"r","origin":"o","challenge":[]})",
        R"({"kind":"passkey","rp_id":"r","rp_id":"r","origin":"o","challenge":[],"allowed_credentials":[]})",
        R"({"kind":"passkey","rp_id":"r","origin":"o","challenge":"AQI","allowed_credentials":[]})",
        R"({"kind":"passkey","rp_id":"r","origin":"o","challenge":[256],"allowed_credentials":[]})",
        R"({"kind":"passkey","rp_id":"r","origin":"o","challenge":[-1],"allowed_credentials":[]})",
        R"({"kind":"passkey","rp_id":"r","origin":"o","challenge":[1.5],"allowed_credentials":[]})",
        R"({"kind":"passkey","kind":"passkey","rp_id":"r","origin":"o","challenge":[],"allowed_credentials":[]})",
        R"(["apple","N"])",
        R"(["apple","N","S","T"])",
        R"({"kind":"code"})",
        R"({"kind":"code","code":"1"})",
        R"({"kind":6})",
        R"({"kind":-1})",
        R"({"kind":"Passkey"})",
        // Not an object or array, or no kind.
        R"("email_code")",
        "3",
        "null",
        "[]",
        R"({"rp_id":"r"})",
        // New kinds that break the pattern.
        R"({"kind":"Magic_link"})",
        R"({"kind":"magic-link"})",
        R"({"kind":"magic link"})",
        R"({"kind":"9lives"})",
        R"({"kind":"_x"})",
        R"({"kind":""})",
        R"({"kind":7.5})",
        // A repeated member at any depth.
        R"({"kind":"magic_link","a":1,"a":1})",
        R"({"kind":"magic_link","a":{"b":1,"b":2}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(challenge(text));
    }
    // The raw string ends with the quote that opens the name. At 65 letters the name is one byte
    // over the capacity and is refused, not cut short.
    const std::string too_long = R"({"kind":")" + std::string(65, 'm') + "\"}";
    EXPECT_FALSE(challenge(too_long));
}

TEST(SignInChallenge, UnknownKindIsKeptWhole) {
    // The members are already in byte order ("extra", "kind", "ttl") and the text is compact, so
    // the payload should write back exactly what was sent.
    const auto got = challenge(R"({"extra":[1,{"n":null}],"kind":"magic_link","ttl":-3.5})");
    ASSERT_TRUE(got);
    const auto* u = std::get_if<C::Unknown>(&got->value);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->kind.as_str(), "magic_link");
    EXPECT_FALSE(u->kind.is_known());
    EXPECT_EQ(payload_text(u->payload),
              R"({"extra":[1,{"n":null}],"kind":"magic_link","ttl":-3.5})");

    // A name of 64 bytes fills the array and leaves no zero after it, so as_str must go by the
    // length.
    const std::string longest(64, 'm');
    const auto long_kind = challenge(R"({"kind":")" + longest + "\"}");
    ASSERT_TRUE(long_kind);
    EXPECT_EQ(std::get<C::Unknown>(long_kind->value).kind.as_str(), longest);
    // A single letter is a kind too, but the open form takes objects only.
    EXPECT_TRUE(challenge(R"({"kind":"x"})"));
    // The tagged form does accept arrays, but "x" is no known tag, and the open form then refuses
    // the array.
    EXPECT_FALSE(challenge(R"(["x"])"));
}

TEST(SignInChallenge, OpenFormRefusalsHaveTheirFixedTexts) {
    struct Case {
        const char* text;
        std::string_view refusal;
    };
    // The name alone decides the known refusal: {"kind":"passkey"} gets it although its other
    // members are missing. A numeric kind is refused here even where it would be a valid position,
    // since positions belong to the tagged form.
    const Case cases[] = {
        {R"({"kind":"magic_link","a":1,"a":2})", kDuplicatePayloadField},
        {R"(["magic_link"])", kInvalidSignInPayload},
        {R"("magic_link")", kInvalidSignInPayload},
        {R"({"method":"magic_link"})", kInvalidSignInPayloadKind},
        {R"({"kind":1})", kInvalidSignInPayloadKind},
        {R"({"kind":"Magic"})", kInvalidSignInPayloadKind},
        {R"({"kind":"passkey"})", kInvalidKnownSignInPayload},
        {R"({"kind":"email_code","code":"1"})", kInvalidKnownSignInPayload},
        {R"({"kind":"code"})", kInvalidKnownSignInPayload},
        // The duplicate check runs first, the kind check before the known check.
        {R"({"kind":"passkey","kind":"passkey"})", kDuplicatePayloadField},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = unknown(c.text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.refusal);
    }
}

TEST(SignInChallenge, OpenFormKeepsAtMostTheLimitInCompactText) {
    // {"kind":"magic_link","pad":"..."} in compact text, sent with white space and the
    // members reversed: the compact rewrite is what counts.
    const std::size_t frame = std::string_view(R"({"kind":"magic_link","pad":""})").size();
    for (const std::size_t length : {PAYLOAD_LIMIT, PAYLOAD_LIMIT + 1}) {
        SCOPED_TRACE(length);
        // The frame takes 30 bytes, so the pad has 64994 letters at the limit and 64995 just above
        // it; each letter counts as one byte.
        const std::string pad(length - frame, 'p');
        // With the added white space even the accepted text is longer than PAYLOAD_LIMIT, so a
        // check on the sent length would wrongly refuse it.
        const std::string text = "{ \"pad\" : \"" + pad + "\" ,\n \"kind\" : \"magic_link\" }";
        const auto got = unknown(text);
        if (length == PAYLOAD_LIMIT) {
            ASSERT_TRUE(got);
            EXPECT_EQ(payload_text(std::get<C::Unknown>(got->value).payload).size(), 65024u);
            EXPECT_TRUE(challenge(text));
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), kPayloadExceedsLimit);
            // The whole reader must refuse as well: the tagged form does not know the kind, and
            // the oversized payload is not truncated to fit.
            EXPECT_FALSE(challenge(text));
        }
    }
}

}  // namespace
}  // namespace qm::sign_in_value
