// test-labels: passkey
#include "qm_client/front/passkey/checks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::passkey {
namespace {

const std::string kDomain(game_web_domain());
// Sixteen bytes is the shortest challenge that passes, so a case that varies just the origin
// cannot fail on the challenge.
const Bytes kChallenge(16, 0x41);

std::string origin(std::string_view rest) { return "https://" + std::string(rest); }

// A pass becomes an empty view, so one comparison covers both outcomes. r is gone on return, so
// this relies on the error text outliving the result.
std::string_view origin_fault(const std::string& o, const Bytes& challenge = kChallenge) {
    auto r = check_origin(kTypeGet, kDomain, o, challenge);
    return r ? std::string_view{} : r.error();
}

TEST(CheckOrigin, PortsAndSchemes) {
    struct Case {
        std::string origin;
        std::string_view fault;
    };
    // The port's value counts, not its spelling: 00443 passes as 443, while 0 and 65536 fall just
    // outside the range. The 23-digit port does not fit in 64 bits, so it must be refused as an
    // overflow and not wrap to something valid. An empty host and one longer than 255 characters
    // get the same text as a wrong scheme.
    const Case cases[] = {
        {origin(kDomain), {}},
        {origin(kDomain + ":443"), {}},
        {origin(kDomain + ":1"), {}},
        {origin(kDomain + ":65535"), {}},
        {origin(kDomain + ":00443"), {}},
        {origin(kDomain + ":0"), kInvalidOriginPort},
        {origin(kDomain + ":65536"), kInvalidOriginPort},
        {origin(kDomain + ":"), kInvalidOriginPort},
        {origin(kDomain + ":+1"), kInvalidOriginPort},
        {origin(kDomain + ":-1"), kInvalidOriginPort},
        {origin(kDomain + ":99999999999999999999999"), kInvalidOriginPort},
        {"http://" + kDomain, kOriginNotHttps},
        {"https://", kOriginNotHttps},
        {"HTTPS://" + kDomain, kOriginNotHttps},
        {origin(std::string(254, 'a') + "." + kDomain), kOriginNotHttps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(origin_fault(c.origin), c.fault);
    }
}

TEST(CheckOrigin, HostIsTheDomainOrALowerCaseSubdomain) {
    struct Case {
        std::string host;
        bool passes;
    };
    // A label has 1 to 63 lower-case letters, digits or hyphens, with no hyphen at either end.
    // "play" joined straight to the domain fails because a plain suffix match is not enough: a dot
    // must come before the domain.
    const Case cases[] = {
        {"play." + kDomain, true},
        {"a.b-c.9." + kDomain, true},
        {std::string(63, 'x') + "." + kDomain, true},
        {"Play." + kDomain, false},
        {"-play." + kDomain, false},
        {"play-." + kDomain, false},
        {std::string(64, 'x') + "." + kDomain, false},
        {"." + kDomain, false},
        {"a.." + kDomain, false},
        {"pl_ay." + kDomain, false},
        {"play" + kDomain, false},
        {kDomain + "/path", false},
        {kDomain + ".evil", false},
        {"evil-" + kDomain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(origin_fault(origin(c.host)), c.passes ? std::string_view{} : kNotGameOrigin);
    }
}

TEST(CheckOrigin, RelyingPartyIsCheckedFirstThenTheChallenge) {
    std::string upper = kDomain;
    // The relying party is compared case-sensitively, unlike a DNS name. The arithmetic expects
    // the domain to start with a lower-case letter.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    // Every other field is wrong too: the relying party's text comes first.
    for (const std::string& rp : {upper, kDomain + ".", "www." + kDomain, std::string{}}) {
        SCOPED_TRACE(rp);
        auto r = check_origin(kTypeGet, rp, "http://other", Bytes(3));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kUnexpectedRelyingParty);
    }
    // With the relying party right and both other fields wrong, the challenge's error wins over
    // the origin's.
    auto bad_challenge = check_origin(kTypeGet, kDomain, "http://other", Bytes(15));
    EXPECT_EQ(bad_challenge.error(), kInvalidChallenge);

    for (std::size_t size : {15u, 16u, 1024u, 1025u, 0u}) {
        SCOPED_TRACE(size);
        const bool passes = size == 16 || size == 1024;
        EXPECT_EQ(origin_fault(origin(kDomain), Bytes(size, 7)), passes ? std::string_view{} : kInvalidChallenge);
    }
}

TEST(ClientData, CompactInKeyOrder) {
    // Seventeen bytes make five groups of three and two left over, so 20 + 3 = 23 characters. The
    // leading 0xfb 0xff gives "-_8", which uses both characters that differ from plain base64.
    const Bytes challenge{0xfb, 0xff, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
    const std::string o = origin("play." + kDomain + ":8443");
    auto get = check_origin(kTypeGet, kDomain, o, challenge);
    ASSERT_TRUE(get);
    // The whole text is compared because the key signs a hash of these exact bytes: a space or a
    // changed key order would alter the signature's input.
    EXPECT_EQ(std::string(get->begin(), get->end()),
              R"({"challenge":"-_8AAQIDBAUGBwgJCgsMDQ4","crossOrigin":false,"origin":")" + o +
                  R"(","type":"webauthn.get"})");
    auto create = check_origin(kTypeCreate, kDomain, o, challenge);
    ASSERT_TRUE(create);
    EXPECT_TRUE(std::string(create->begin(), create->end()).ends_with(R"(,"type":"webauthn.create"})"));
}

TEST(ClientData, Base64UrlWithoutPadding) {
    struct Case {
        Bytes bytes;
        std::string_view text;
    };
    // One leftover byte gives two characters and two give three; plain base64 would write YQ== and
    // +/8= here.
    const Case cases[] = {
        {{'a', 'b', 'c'}, "YWJj"}, {{'a'}, "YQ"}, {{'a', 'b'}, "YWI"}, {{}, ""}, {{0xfb, 0xff}, "-_8"},
    };
    for (const Case& c : cases) EXPECT_EQ(base64url(c.bytes), c.text);
}

TEST(CredentialChecks, ListsAndAccountFields) {
    EXPECT_TRUE(check_allowed(std::vector<Bytes>(64, Bytes(1024, 1))));
    // Too many allowed ids have their own error, while an excluded list reports its count and its
    // contents with the same one.
    EXPECT_EQ(check_allowed(std::vector<Bytes>(65, Bytes(1, 1))).error(), kTooManyAllowed);
    EXPECT_EQ(check_allowed({Bytes(1, 1), Bytes{}}).error(), kInvalidAllowed);
    EXPECT_EQ(check_allowed({Bytes(1025, 1)}).error(), kInvalidAllowed);
    EXPECT_TRUE(check_allowed({}));

    EXPECT_TRUE(check_excluded(std::vector<Bytes>(32, Bytes(1, 1))));
    EXPECT_EQ(check_excluded(std::vector<Bytes>(33, Bytes(1, 1))).error(), kInvalidExcluded);
    EXPECT_EQ(check_excluded({Bytes{}}).error(), kInvalidExcluded);
    EXPECT_EQ(check_excluded({Bytes(1025, 1)}).error(), kInvalidExcluded);

    EXPECT_TRUE(check_user_id(Bytes(64, 1)));
    EXPECT_EQ(check_user_id(Bytes(65, 1)).error(), kInvalidUserHandle);
    EXPECT_EQ(check_user_id(Bytes{}).error(), kInvalidUserHandle);

    // Beside the empty label these are control characters, including DEL and U+0085, which takes
    // two bytes in UTF-8.
    for (std::string_view bad : {"a\tb", "", "a\x7f", "a\xc2\x85", "\x1b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(check_account_label(bad).error(), kInvalidAccountLabel);
    }
    EXPECT_EQ(check_account_label(std::string(257, 'a')).error(), kInvalidAccountLabel);
    EXPECT_TRUE(check_account_label(std::string(256, 'a')));
    // U+00A0 lies just past the control range and shares its first byte with U+0085, so a check on
    // single bytes could not tell them apart.
    EXPECT_TRUE(check_account_label("Ana Lúcia \xc2\xa0 café"));
}

TEST(CredentialField, Rules) {
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(*check_credential_field(bytes, 3, false), (Bytes{1, 2, 3}));
    EXPECT_EQ(check_credential_field(bytes, 0, false).error(), kEmptyField);
    EXPECT_EQ(*check_credential_field(nullptr, 0, true), Bytes{});
    EXPECT_EQ(check_credential_field(nullptr, 3, true).error(), kMissingField);
    // The claimed size exceeds the three real bytes, so it must be refused before anything is
    // copied.
    EXPECT_EQ(check_credential_field(bytes, 65537, true).error(), kOversizedField);
    const Bytes big(65536, 1);
    EXPECT_TRUE(check_credential_field(big.data(), big.size(), false));
}

TEST(Timeout, WhatIsLeftAtMostTwoMinutes) {
    const std::uint64_t now = 1'800'000'000;
    EXPECT_EQ(timeout_ms(now + 30, now), 30'000u);
    EXPECT_EQ(timeout_ms(now + 500, now), 120'000u);
    EXPECT_EQ(timeout_ms(now + 120, now), 120'000u);
    // An expiry that is now, past or zero gives the full two minutes. The times are unsigned, so
    // subtracting without a comparison would wrap for now - 5.
    EXPECT_EQ(timeout_ms(now, now), 120'000u);
    EXPECT_EQ(timeout_ms(now - 5, now), 120'000u);
    EXPECT_EQ(timeout_ms(0, now), 120'000u);
}

}  // namespace
}  // namespace qm::passkey
