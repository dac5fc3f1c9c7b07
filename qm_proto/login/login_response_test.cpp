// test-labels: login
#include "qm_proto/login/login_response.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::sign_in_value {
namespace {

using R = LoginResponse;

// An array of `count` numbers, each `value`.
std::string numbers(std::size_t count, int value) {
    // A comma goes in front of the second and later items only, so numbers(3, 7) gives [7,7,7] and
    // a count of 0 gives [].
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += std::to_string(value);
    }
    return out + "]";
}

// Constants at namespace scope are initialized from top to bottom within a file, and kOffer copies
// kHash while it is being built, so kHash must stay above it.
const std::string kHash = numbers(32, 7);
// Both byte arrays hold exactly 32 numbers, the one length that reads; 255 in the stamp is the
// largest value a byte can take.
const std::string kOffer = R"({"manifest_url":"https://c/m","manifest_hash":)" + kHash +
                           R"(,"content_stamp":)" + numbers(32, 255) + "}";

// The value that the text in kOffer must read as. The two are written separately, so a change to
// the url, the 7s or the 255s in one has to be made in the other.
PackOffer offer() {
    PackOffer p{"https://c/m", {}, {}};
    p.manifest_hash.fill(7);
    p.content_stamp.bytes.fill(255);
    return p;
}

// The text leaves out passkey_offer_expires_at, which is why kAna ends in std::nullopt: in the
// object form a missing key and an empty field are the same thing.
const std::string kIdentity = R"({"display_name":"Ana","created":false,"methods":["email_code"]})";
const SignInIdentity kAna{"Ana", false, {"email_code"}, std::nullopt};

// The text must read, and the result must equal the whole expected value, including which status
// it holds. ASSERT_TRUE leaves only this helper, before *got is touched, so a loop that calls it
// still goes on to its remaining rows. The trace names the text that failed.
void expect_reads(std::string_view text, const LoginResponse& expected) {
    SCOPED_TRACE(text);
    const auto got = LoginResponse::deserialize(text);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, expected);
}

// Whatever rule a text breaks, the caller must get the same error, kInvalidLoginResponse. A more
// specific error coming up from a nested record would fail here.
void expect_refused(std::string_view text) {
    SCOPED_TRACE(text);
    const auto got = LoginResponse::deserialize(text);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), kInvalidLoginResponse);
}

// Pairs object-form texts with the values they must give. Nothing checks that the table covers the
// whole set of statuses, so a new status needs its own row.
TEST(LoginResponse, EveryStatusReadsItsFields) {
    struct Case {
        std::string text;
        LoginResponse expected;
    };
    // 18446744073709551615 is 2^64 - 1. A double would round it to 2^64, so the rows that carry
    // this number fail if integers are ever read by way of floating point.
    ReleaseOffer release{9, "https://r", {}, 18446744073709551615u};
    release.sha256.fill(7);
    // Optional parts show up both filled and empty: a release answer without its "release" key
    // still reads, as an empty one. In the rejected row retry_after is 0, which must stay a
    // present 0 and not turn into an empty field, and attempts_left is 2^32 - 1, the top of its
    // range.
    const Case cases[] = {
        {R"({"status":"release","release":{"number":9,"url":"https://r","sha256":)" + kHash +
             R"(,"bytes":18446744073709551615}})",
         {R::Release{release}}},
        {R"({"status":"release"})", {R::Release{}}},
        {R"({"status":"settings","request":5,"reply":{}})", {R::Settings{5, {}}}},
        {R"({"status":"notice","notice":{"severity":"down","text":"Back soon"},)"
         R"("stop":{"reason":"update","seconds_left":30,"text":"Update"}})",
         {R::Notice{WorldNotice{NoticeSeverity::down, "Back soon"},
                    WorldStop{StopReason::Update, 30, "Update"}}}},
        {R"({"status":"started","flow_id":"F","expires_at":18446744073709551615,)"
         R"("challenge":{"kind":"text_code"}})",
         {R::Started{"F", 18446744073709551615u, {SignInChallenge::TextCode{}}}}},
        {R"({"status":"not_allowed","request_code":"Q","identity":)" + kIdentity + "}",
         {R::NotAllowed{"Q", kAna}}},
        {R"({"status":"authenticated","account_id":1,"identity":)" + kIdentity +
             R"(,"session_token":"S","session_expires":2,"device_token":"D","pack":)" + kOffer +
             "}",
         {R::Authenticated{1, kAna, "S", 2, "D", offer()}}},
        {R"({"status":"renewed","account_id":1,"session_token":"S","session_expires":2,)"
         R"("pack":null})",
         {R::Renewed{1, "S", 2, std::nullopt}}},
        {R"({"status":"pack","pack":)" + kOffer + "}", {R::Pack{offer()}}},
        {R"({"status":"ticket","ticket":{"payload":[1],"signature":[2]},)"
         R"("world":{"server":"w:4433","server_name":"w"}})",
         {R::Ticket{{{1}, {2}}, WorldAddress{"w:4433", "w"}}}},
        {R"({"status":"stale_content","pack":)" + kOffer + "}", {R::StaleContent{offer()}}},
        {R"({"status":"passkey_added","identity":)" + kIdentity + "}", {R::PasskeyAdded{kAna}}},
        {R"({"status":"passkey_skipped"})", {R::PasskeySkipped{}}},
        {R"({"status":"method_added","identity":)" + kIdentity + "}", {R::MethodAdded{kAna}}},
        {R"({"status":"logged_out"})", {R::LoggedOut{}}},
        {R"({"status":"rejected","reason":"busy","retry_after":0,"attempts_left":4294967295})",
         {R::Rejected{SignInRefusal::busy, 0, 4294967295u}}},
    };
    for (const auto& c : cases) expect_reads(c.text, c.expected);
}

// Unusual object texts that must still read: extra keys where they are allowed, "status" in a
// later place, optional fields left out, escaped keys and outer white space.
TEST(LoginResponse, ObjectFormEdges) {
    struct Case {
        std::string text;
        LoginResponse expected;
    };
    const Case cases[] = {
        // The kinds without fields ignore any other key, repeated ones included.
        {R"({"status":"logged_out","note":1})", {R::LoggedOut{}}},
        {R"({"note":{"a":[1]},"status":"passkey_skipped","note":null})", {R::PasskeySkipped{}}},
        // "status" anywhere in the object.
        {R"({"pack":null,"status":"pack"})", {R::Pack{}}},
        {R"({"reason":"expired","status":"rejected","attempts_left":3})",
         {R::Rejected{SignInRefusal::expired, std::nullopt, 3}}},
        {R"({"status":"pack"})", {R::Pack{}}},
        {R"({"status":"ticket","ticket":{"payload":[],"signature":[]}})", {R::Ticket{}}},
        {R"({"status":"notice"})", {R::Notice{}}},
        // Keys compare after their escapes are decoded.
        {R"({"st\u0061tus":"pack","p\u0061ck":null})", {R::Pack{}}},
        // White space around the value.
        {" \t{\"status\":\"logged_out\"}\r\n", {R::LoggedOut{}}},
        {"{\"status\":\"logged_out\"}\n", {R::LoggedOut{}}},
    };
    for (const auto& c : cases) expect_reads(c.text, c.expected);
}

// In the array form the first element names the status and the others fill its fields by position.
// Null holds the place of an empty field: ["rejected","banned",null,2] leaves retry_after empty
// and puts 2 in attempts_left.
TEST(LoginResponse, ArrayForms) {
    struct Case {
        std::string text;
        LoginResponse expected;
    };
    // Records inside an answer may use either form, independently of the answer: one ticket row
    // puts an object and an array side by side. Trailing elements may be missing for some fields,
    // as in ["notice"], but not for others: ["pack",null] reads while the refusal table below has
    // ["pack"].
    const Case cases[] = {
        {R"(["logged_out"])", {R::LoggedOut{}}},
        {R"(["passkey_skipped"])", {R::PasskeySkipped{}}},
        {R"(["notice"])", {R::Notice{}}},
        {R"(["notice",["info"]])",
         {R::Notice{WorldNotice{NoticeSeverity::info, ""}, std::nullopt}}},
        {R"(["notice",null,["maintenance",5]])",
         {R::Notice{std::nullopt, WorldStop{StopReason::Maintenance, 5, ""}}}},
        {R"(["pack",null])", {R::Pack{}}},
        {R"(["pack",["https://c/m",)" + kHash + "," + numbers(32, 255) + "]]", {R::Pack{offer()}}},
        {R"(["ticket",[[1],[]]])", {R::Ticket{{{1}, {}}, std::nullopt}}},
        {R"(["ticket",{"payload":[],"signature":[]},["h:1","h"]])",
         {R::Ticket{{}, WorldAddress{"h:1", "h"}}}},
        {R"(["rejected","banned"])", {R::Rejected{SignInRefusal::banned, {}, {}}}},
        {R"(["rejected","banned",null,2])", {R::Rejected{SignInRefusal::banned, {}, 2}}},
        {R"(["release",null])", {R::Release{}}},
        {R"(["settings",1,{}])", {R::Settings{1, {}}}},
        {R"(["started","F",1,["apple","N","S"]])",
         {R::Started{"F", 1, {SignInChallenge::Apple{"N", "S"}}}}},
        {R"(["passkey_added",["Ana",true,[],null]])",
         {R::PasskeyAdded{SignInIdentity{"Ana", true, {}, std::nullopt}}}},
        {R"(["method_added",["Ana",false,["apple"],12]])",
         {R::MethodAdded{SignInIdentity{"Ana", false, {"apple"}, 12}}}},
    };
    for (const auto& c : cases) expect_reads(c.text, c.expected);
}

// Texts that must be refused as a whole: a wrong outer shape, a bad status, a bad set of keys, a
// number out of range or in the wrong form, and broken JSON.
TEST(LoginResponse, EnvelopeRefusals) {
    // The ticket fragment reads when it stands alone with its status, so the rows that add "x" or
    // "pack" to it can only be refused for the extra key, even when that key holds null.
    const std::string ticket = R"("ticket":{"payload":[],"signature":[]})";
    // Shared by two rows that each change one thing: the first writes the status with a capital
    // letter, the second adds a "note" key.
    const std::string started_keys =
        R"("flow_id":"F","expires_at":1,"challenge":{"kind":"email_code"})";
    // For integer fields the way a number is written counts, not just its value: -0, 1.0 and 1e3
    // are refused although they are whole. 4294967296 is 2^32, one more than attempts_left can
    // hold. A repeated key is refused even if its first value is null.
    const std::string cases[] = {
        "",
        " ",
        "{}",
        "[]",
        R"("logged_out")",
        "13",
        "null",
        R"({"status":13})",
        R"({"Status":"logged_out"})",
        R"({"status":null})",
        R"({"status":"Started",)" + started_keys + "}",
        R"({"status":"started",)" + started_keys + R"(,"note":1})",
        R"({"status":"logged_out","status":"logged_out"})",
        R"({"status":"pack","status":"ticket"})",
        R"({"status":"unknown"})",
        R"({"status":"stale_content"})",
        R"({"status":"ticket",)" + ticket + R"(,"x":null})",
        R"({"status":"ticket",)" + ticket + R"(,"pack":null})",  // another kind's key
        R"({"status":"rejected","reason":"busy","retry_after":null,"retry_after":1})",
        R"({"status":"rejected"})",
        R"({"status":"rejected","reason":"busy","attempts_left":4294967296})",
        R"({"status":"started","flow_id":"F","expires_at":-1,"challenge":{"kind":"email_code"}})",
        R"({"status":"started","flow_id":"F","expires_at":-0,"challenge":{"kind":"email_code"}})",
        R"({"status":"renewed","account_id":1.0,"session_token":"S","session_expires":2,"pack":null})",
        R"({"status":"renewed","account_id":1e3,"session_token":"S","session_expires":2,"pack":null})",
        R"({"status":"renewed","account_id":"1","session_token":"S","session_expires":2,"pack":null})",
        R"({"status":"renewed","account_id":1,"session_token":5,"session_expires":2,"pack":null})",
        R"({"status":"settings","request":1})",
        // Array forms.
        R"(["logged_out",1])",
        R"(["pack"])",
        R"(["release"])",
        R"(["ticket"])",
        R"(["notice",null,null,null])",
        R"([13])",
        // Text after the value, or text that is not JSON.
        R"({"status":"logged_out"} {})",
        R"({"status":"logged_out"}x)",
        R"({"status":"logged_out",})",
        R"(["logged_out",])",
        // A challenge that reads in neither form fails the answer.
        R"({"status":"started","flow_id":"F","expires_at":1,"challenge":{"kind":"email_code","code":"1"}})",
        R"({"status":"started","flow_id":"F","expires_at":1,"challenge":{"kind":6}})",
    };
    for (const auto& c : cases) expect_refused(c);
}

TEST(LoginResponse, NestingStopsAtTheHundredTwentySeventhLevel) {
    // The answer object is level 1; n arrays inside it reach level n + 1.
    const auto nested = [](std::size_t arrays) {
        // The arrays sit under "x", a key that logged_out ignores, so the outcome depends on depth
        // alone and shows that skipped values count towards the limit too.
        return R"({"status":"logged_out","x":)" + std::string(arrays, '[') +
               std::string(arrays, ']') + "}";
    };
    // 126 arrays inside the object make 127 levels, the deepest text that reads; one more array
    // makes 128 and is refused.
    expect_reads(nested(126), {R::LoggedOut{}});
    expect_refused(nested(127));
}

TEST(LoginResponse, StartedChallengeForms) {
    // Keeps the flow id and expiry fixed, so that only the challenge text differs between the
    // checks.
    const auto started = [](std::string_view challenge) {
        return R"({"status":"started","flow_id":"F","expires_at":1,"challenge":)" +
               std::string(challenge) + "}";
    };
    // A numeric kind tag gives a passkey challenge.
    expect_reads(started(R"({"kind":2,"rp_id":"r","origin":"o","challenge":[1],)"
                         R"("allowed_credentials":[]})"),
                 {R::Started{"F", 1, {SignInChallenge::Passkey{"r", "o", {1}, {}}}}});
    // An unknown kind is kept, whole.
    const auto got =
        LoginResponse::deserialize(started(R"({"kind":"magic_link","to":"a@b","n":2})"));
    // Stops the test on a refusal, because the lines below reach into got->value.
    ASSERT_TRUE(got);
    // std::get throws if the answer holds another status, which also fails the test. The reference
    // points into got, so got must outlive it.
    const auto& challenge = std::get<R::Started>(got->value).challenge;
    const auto* u = std::get_if<SignInChallenge::Unknown>(&challenge.value);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->kind.as_str(), "magic_link");
    // The text asked for "to" before "n"; the payload comes back with its keys sorted, and it
    // still contains "kind" although u->kind holds that as well.
    EXPECT_EQ(payload_text(u->payload), R"({"kind":"magic_link","n":2,"to":"a@b"})");
}

// The records inside answers: each refuses what its own rules refuse.
TEST(LoginRecords, RecordValueRules) {
    // This builder and the ones after it wrap one record in an otherwise valid answer, so whether
    // the text reads depends only on the record passed in.
    const auto notice = [](std::string_view n) {
        return R"({"status":"notice","notice":)" + std::string(n) + "}";
    };
    const auto stop = [](std::string_view s) {
        return R"({"status":"notice","stop":)" + std::string(s) + "}";
    };
    // Only the hash varies; the stamp is always 32 zeros, which is a valid length and range.
    const auto pack = [](std::string_view hash) {
        return R"({"status":"pack","pack":{"manifest_url":"u","manifest_hash":)" +
               std::string(hash) + R"(,"content_stamp":)" + numbers(32, 0) + "}}";
    };
    const auto ticket_world = [](std::string_view w) {
        return R"({"status":"ticket","ticket":{"payload":[],"signature":[]},"world":)" +
               std::string(w) + "}";
    };
    const auto identity = [](std::string_view i) {
        return R"({"status":"passkey_added","identity":)" + std::string(i) + "}";
    };
    // The number is passed as text so that a row can hold 18446744073709551616, which is 2^64 and
    // does not fit in a 64-bit integer.
    const auto release = [](std::string_view bytes) {
        return R"({"status":"release","release":{"number":1,"url":"u","sha256":)" + numbers(32, 1) +
               R"(,"bytes":)" + std::string(bytes) + "}}";
    };
    struct Case {
        std::string text;
        bool reads;
    };
    // Many rows sit on both sides of a limit: 31 and 33 numbers around the required 32, 256 and -1
    // around a byte, 2^32 - 1 and 2^32 for seconds_left. An identity may omit its last field as an
    // object, but its array form needs exactly four elements, with null for an empty one.
    const Case cases[] = {
        {notice(R"({"severity":"info"})"), true},
        {notice(R"({"severity":"info","text":"T","url":"x"})"), false},
        {notice(R"({"severity":"info","text":null})"), false},
        {notice(R"({"severity":2})"), false},
        {notice(R"({"severity":"Info"})"), false},
        {notice(R"(["info","T","x"])"), false},
        {notice(R"("info")"), false},
        {stop(R"({"reason":"restart","text":"T"})"), false},
        {stop(R"({"reason":"restart","seconds_left":0})"), true},
        {stop(R"({"reason":"restart","seconds_left":4294967295})"), true},
        {stop(R"({"reason":"restart","seconds_left":4294967296})"), false},
        {stop(R"({"reason":"restart","seconds_left":-1})"), false},
        {stop(R"({"reason":"restart","seconds_left":30.0})"), false},
        {stop(R"(["restart"])"), false},
        {pack(kHash), true},
        {pack(numbers(31, 1)), false},
        {pack(numbers(33, 1)), false},
        {pack(numbers(32, 256)), false},
        {pack(numbers(32, -1)), false},
        {pack(R"("0707070707070707070707070707070707070707070707070707070707070707")"), false},
        {R"({"status":"pack","pack":["u",)" + kHash + "," + kHash + R"(,"x"]})", false},
        {R"({"status":"pack","pack":["u",)" + kHash + "]}", false},
        {ticket_world(R"({"server":"a","server":"a","server_name":"b"})"), false},
        {ticket_world(R"({"server":"a"})"), false},
        {R"({"status":"ticket","ticket":{"payload":"AA==","signature":[]}})", false},
        {identity(
             R"({"display_name":"N","created":false,"methods":[],"passkey_offer_expires_at":null})"),
         true},
        {identity(R"({"display_name":"N","created":"true","methods":[]})"), false},
        {identity(R"({"display_name":"N","created":1,"methods":[]})"), false},
        {identity(R"({"display_name":"N","created":true,"methods":[1]})"), false},
        {identity(R"({"display_name":"N","created":true})"), false},
        {identity(R"({"display_name":"N","created":true,"methods":[],"admin":true})"), false},
        {identity(R"(["N",true,["email_code"]])"), false},
        {identity(R"(["N",true,["email_code"],null])"), true},
        {identity(R"(["N",true,["email_code"],null,null])"), false},
        {release("18446744073709551615"), true},
        {release("18446744073709551616"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Checks only whether the text reads; the values themselves are compared in the tests
        // above.
        EXPECT_EQ(LoginResponse::deserialize(c.text).has_value(), c.reads);
    }
}

TEST(LoginRecords, CodesReadByNameOnly) {
    // Returns the reason that was read, or std::nullopt when the whole answer is refused, so one
    // comparison covers both outcomes.
    const auto stop_reason = [](std::string_view r) {
        const auto got = LoginResponse::deserialize(R"({"status":"notice","stop":{"reason":)" +
                                                    std::string(r) + R"(,"seconds_left":1}})");
        return got ? std::optional(std::get<R::Notice>(got->value).stop->reason) : std::nullopt;
    };
    struct Case {
        const char* json;
        std::optional<StopReason> expected;
    };
    // A code reads as a string or as an object with that name as its single key, holding null or
    // {}. Other contents, two names, numbers, a change of case and a leading space are refused.
    const Case cases[] = {
        {R"("maintenance")", StopReason::Maintenance},
        {R"({"maintenance":null})", StopReason::Maintenance},
        {R"({"maintenance":{}})", StopReason::Maintenance},
        {R"({"restart":null})", StopReason::Restart},
        {R"({"maintenance":0})", std::nullopt},
        {R"({"maintenance":[]})", std::nullopt},
        {R"({"maintenance":{"a":1}})", std::nullopt},
        {R"({"maintenance":null,"update":null})", std::nullopt},
        {"{}", std::nullopt},
        {R"("Maintenance")", std::nullopt},
        {R"(" maintenance")", std::nullopt},
        {"2", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
        {R"(["maintenance"])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(stop_reason(c.json), c.expected);
    }
}

TEST(LoginRecords, EachRefusalNameMapsToItsValue) {
    constexpr auto& names = json::Enum<SignInRefusal>::names;
    // A name's position in the table must equal the numeric value of its enumerator, so names and
    // enumerators have to be kept in the same order. The bound follows the table, so new names are
    // covered without a change here.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Tries both spellings of each name, for example "busy" and {"busy":{}}.
        for (const std::string& form :
             {"\"" + std::string(names[i]) + "\"", "{\"" + std::string(names[i]) + "\":{}}"}) {
            const auto got =
                LoginResponse::deserialize(R"({"status":"rejected","reason":)" + form + "}");
            ASSERT_TRUE(got);
            EXPECT_EQ(static_cast<std::size_t>(std::get<R::Rejected>(got->value).reason), i);
        }
    }
    // The loop takes its names from the table itself, so it would not notice a misspelled name.
    // These two lines pin fixed spellings to fixed positions.
    EXPECT_EQ(names[4], "rate_limited");
    EXPECT_EQ(names[12], "phone_already_used");
    // Other letter case, an unknown name and a bare number are refused, even though 4 is a valid
    // position in the table.
    for (const char* reason : {R"("Rate_limited")", R"("RATE_LIMITED")", R"("too_many")", "4"}) {
        SCOPED_TRACE(reason);
        expect_refused(R"({"status":"rejected","reason":)" + std::string(reason) + "}");
    }
}

TEST(LoginRecords, SettingsAnswerCarriesTheReply) {
    // A reply with nothing but a reason, given in its object form. The unknown key "later" inside
    // the reply is ignored.
    settings_sync::Reply reply;
    reply.reason = SyncError::rate;
    expect_reads(R"({"status":"settings","request":18446744073709551615,)"
                 R"("reply":{"reason":{"rate":{}},"later":[1]}})",
                 {R::Settings{18446744073709551615u, reply}});
    settings_sync::Reply full;
    // 0x80000001 is 2147483649, above the largest signed 32-bit number, so an id read through a
    // signed type would not match.
    full.id = 0x80000001u;
    full.current = settings_sync::Copy{3, {1}};
    // In the text this entry has the key "007", which must come back as the number 7.
    full.macros[7] = settings_sync::Copy{2, {9}};
    full.sections["interface"] = settings_sync::Copy{1, {}};
    expect_reads(
        R"({"status":"settings","request":2,"reply":{"id":2147483649,)"
        R"("current":{"version":3,"value":[1]},"macros":{"007":{"version":2,"value":[9]}},)"
        R"("sections":{"interface":{"version":1,"value":[]}}}})",
        {R::Settings{2, full}});
    // An unknown reason inside the reply refuses the whole answer.
    expect_refused(R"({"status":"settings","request":1,"reply":{"reason":"slow"}})");
    // Unlike "later" inside the reply above, an unknown key beside the reply is refused.
    expect_refused(R"({"status":"settings","request":1,"reply":{},"extra":1})");
}

}  // namespace
}  // namespace qm::sign_in_value
