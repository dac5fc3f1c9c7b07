// test-labels: login
#include "qm_proto/login/login_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_proto/json/reader.hpp"

namespace qm::sign_in_value {
namespace {

// The buffer starts empty, so these tests go through the branch that moves the writer's text. The
// append branch has its own check further down.
std::string written(const LoginRequest& request) {
    std::string out;
    write_request(request, out);
    return out;
}

std::array<std::uint8_t, 32> counting_hash() {
    std::array<std::uint8_t, 32> h{};
    // The last value is 31 * 8 = 248, which still fits a byte. All 32 values differ, so a lost or
    // swapped element shows up.
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(i * 8);
    return h;
}

// The written form of counting_hash(); change both together.
constexpr const char* kCountingHash =
    "[0,8,16,24,32,40,48,56,64,72,80,88,96,104,112,120,128,136,144,152,160,168,176,184,192,200,"
    "208,216,224,232,240,248]";

TEST(LoginRequest, EveryOpIsWrittenByteForByte) {
    using R = LoginRequest;
    settings_sync::SyncRequest sync{7, {settings_sync::Operation::ReadSection{"interface"}}};
    struct Case {
        const char* name;
        LoginRequest request;
        // A std::string and not a const char*, because the ticket case joins its text from pieces
        // at run time.
        std::string expected;
    };
    // Each of the twelve ops occurs at least once, and those with optional fields also appear with
    // a field missing. The texts are compared whole, so key order and spacing count too.
    // 4294967295 is the largest 32-bit number and must not turn negative.
    const Case cases[] = {
        {"release",
         {R::Release{Platform::windows, 6}},
         R"({"op":"release","platform":"windows","number":6})"},
        {"release mac, largest number",
         {R::Release{Platform::mac, 4294967295u}},
         R"({"op":"release","platform":"mac","number":4294967295})"},
        {"settings",
         {R::Settings{"T", sync}},
         R"({"op":"settings","session_token":"T","request":{"request":7,"operation":)"
         R"({"op":"read_section","section":"interface"}}})"},
        {"notice", {R::Notice{}}, R"({"op":"notice"})"},
        {"notice with world", {R::Notice{"W"}}, R"({"op":"notice","world":"W"})"},
        {"start",
         {R::Start{kEmailCode, "A"}},
         R"({"op":"start","method":"email_code","address":"A"})"},
        {"start without address",
         {R::Start{kPasskey, std::nullopt}},
         R"({"op":"start","method":"passkey"})"},
        {"enroll_passkey", {R::EnrollPasskey{}}, R"({"op":"enroll_passkey"})"},
        {"skip_passkey", {R::SkipPasskey{}}, R"({"op":"skip_passkey"})"},
        {"finish",
         {R::Finish{"F", {SignInProof::Code{"C"}}}},
         R"({"op":"finish","flow_id":"F","proof":{"kind":"code","code":"C"}})"},
        {"device", {R::Device{"D"}}, R"({"op":"device","device_token":"D"})"},
        {"pack, no world",
         {R::Pack{"T", std::nullopt, 35}},
         R"({"op":"pack","session_token":"T","schema":35})"},
        {"pack, no schema",
         {R::Pack{"T", "W", std::nullopt}},
         R"({"op":"pack","session_token":"T","world":"W"})"},
        {"pack, schema 0",
         {R::Pack{"T", std::nullopt, 0}},
         R"({"op":"pack","session_token":"T","schema":0})"},
        {"ticket",
         {R::Ticket{"T", counting_hash(), std::nullopt, 35}},
         std::string(R"({"op":"ticket","session_token":"T","manifest_hash":)") + kCountingHash +
             R"(,"schema":35})"},
        {"ticket with world",
         {R::Ticket{"T", {}, "W", 3}},
         R"({"op":"ticket","session_token":"T","manifest_hash":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,)"
         R"(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"world":"W","schema":3})"},
        {"add_method",
         {R::AddMethod{"T", kTextCode, "+15550100"}},
         R"({"op":"add_method","session_token":"T","method":"text_code","address":"+15550100"})"},
        {"logout", {R::Logout{"T", std::nullopt}}, R"({"op":"logout","session_token":"T"})"},
        {"logout with device",
         {R::Logout{"T", "D"}},
         R"({"op":"logout","session_token":"T","device_token":"D"})"},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.request), c.expected);
    }
}

TEST(LoginRequest, ProofsAreWrittenInTheirForms) {
    using P = SignInProof;
    // The keys are given out of order, and the object has a "kind" already. The payload case below
    // expects them sorted and that "kind" left as it is.
    auto payload_doc = json::parse(R"({"z":[1.5,null],"kind":"magic_link","a":"x"})");
    // Stops the test here on a failed parse, because the next step reads through the result.
    ASSERT_TRUE(payload_doc);
    auto payload = parse_payload(payload_doc->root());
    ASSERT_TRUE(payload);
    struct Case {
        const char* name;
        SignInProof proof;
        const char* expected;
    };
    // The small byte lists tell the fields apart, so two swapped members would fail. Empty lists
    // have to appear as [], not vanish.
    const Case cases[] = {
        {"passkey, empty user handle",
         {P::Passkey{{1}, {2, 3}, {}, {255}, {}}},
         R"({"kind":"passkey","credential_id":[1],"client_data_json":[2,3],)"
         R"("authenticator_data":[],"signature":[255],"user_handle":[]})"},
        {"passkey_create",
         {P::PasskeyCreate{{9}, {8}, {7, 6}}},
         R"({"kind":"passkey_create","credential_id":[9],"client_data_json":[8],)"
         R"("attestation_object":[7,6]})"},
        {"apple: tokens as numbers, ids as texts",
         {P::Apple{{65, 66}, {67}, "U", "S"}},
         R"({"kind":"apple","identity_token":[65,66],"authorization_code":[67],)"
         R"("user_id":"U","state":"S"})"},
        {"apple_web", {P::AppleWeb{"H", "S"}}, R"({"kind":"apple_web","handoff":"H","state":"S"})"},
        // Members sorted, no "kind" added.
        {"payload", {*payload}, R"({"a":"x","kind":"magic_link","z":[1.5,null]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every proof goes inside the same Finish request, so the test also covers how the nested
        // object joins the outer one.
        EXPECT_EQ(written({LoginRequest::Finish{"F", c.proof}}),
                  std::string(R"({"op":"finish","flow_id":"F","proof":)") + c.expected + "}");
    }
}

TEST(LoginRequest, EnvelopeWrapsTheRequestAndAppends) {
    std::string out;
    // The smallest request keeps the focus on the wrapper: version first, then the request object.
    write_envelope({LoginRequest::SkipPasskey{}}, out);
    EXPECT_EQ(out, R"({"version":4,"request":{"op":"skip_passkey"}})");
    // Both writers append to what the buffer holds.
    std::string buffer = "<";
    // The buffer already holds a character, so the text must be appended behind it instead of
    // replacing it.
    write_request({LoginRequest::EnrollPasskey{}}, buffer);
    EXPECT_EQ(buffer, R"(<{"op":"enroll_passkey"})");
}

TEST(LoginRequest, TextsAreEscapedOnlyWhereJsonRequires) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a\"b\\c\x01", R"("a\"b\\c\u0001")"},
        {"\xC3\xA9/\x7F", "\"\xC3\xA9/\x7F\""},
        {"\b\t\n\f\r\x1F", R"("\b\t\n\f\r\u001f")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(written({LoginRequest::Device{c.text}}),
                  R"({"op":"device","device_token":)" + c.expected + "}");
    }
}

TEST(LoginRequest, MethodIsTheKindsTextWhole) {
    // A name of 64 characters has to be accepted by from_name and come out uncut.
    const std::string longest(64, 'k');
    const auto kind = SignInKind::from_name(longest);
    ASSERT_TRUE(kind);
    EXPECT_EQ(written({LoginRequest::Start{*kind, std::nullopt}}),
              R"({"op":"start","method":")" + longest + "\"}");
    // With no address, the method is the last member and no "address" key follows.
    EXPECT_EQ(written({LoginRequest::AddMethod{"T", kPasskeyCreate, std::nullopt}}),
              R"({"op":"add_method","session_token":"T","method":"passkey_create"})");
}

TEST(LoginRequest, SettingsCarriesTheSyncRequestAsItsOwnWriterWritesIt) {
    // Extreme values on purpose: the largest unsigned 64-bit number, which neither a signed
    // integer nor a double holds exactly, and a negative version.
    const settings_sync::SyncRequest sync{
        18446744073709551615u,
        {settings_sync::Operation::WriteMacro{true, std::nullopt, -1, {1, 2}}}};
    std::string alone;
    sync.serialize(alone);
    // The empty id is written as null here, unlike the optional fields of the login requests,
    // which drop their key.
    EXPECT_EQ(alone, R"({"request":18446744073709551615,"operation":{"op":"write_macro",)"
                     R"("character":true,"id":null,"version":-1,"record":[1,2]}})");
    // The expected text is built from the separate output, so the nested form cannot drift from
    // what serialize writes.
    EXPECT_EQ(written({LoginRequest::Settings{"T", sync}}),
              R"({"op":"settings","session_token":"T","request":)" + alone + "}");
}

}  // namespace
}  // namespace qm::sign_in_value
