// test-labels: frames wire
#include "qm_proto/wire/chat_frames.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::wire {
namespace {

using townsfolk_line::Key;
using townsfolk_line::Text;

// Copies the text into the byte form that the readers take.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The temporary vector lives until the call returns, and the event keeps its texts in strings of
// its own, so the result does not depend on it.
Result<ChatEvent> chat(std::string_view text) { return read_chat_event(bytes(text)); }
Result<TownsfolkEvent> townsfolk(std::string_view text) {
    return read_townsfolk_event(bytes(text));
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Name and text are pasted in unescaped, so a caller has to pass them as they would stand inside
// JSON quotes: "\\t" in a C++ literal reaches the parser as the escape \t.
std::string chat_text(std::string_view name, std::string_view text) {
    return R"({"press":0,"channel":"Say","character":17,"name":")" + std::string(name) +
           R"(","text":")" + std::string(text) + R"(","error":0})";
}

// Besides plain objects, the cases cover keys in another order, a channel given as
// {"Whisper":null}, the array form, and both ends of the number ranges. Empty names and texts are
// accepted.
TEST(ReadChatEvent, ReadsLinesAsSent) {
    struct Case {
        std::string text;
        ChatEvent expected;
    };
    const Case cases[] = {
        {chat_text("Ada", ""), {0, ChatKind::Say, 17, "Ada", "", 0}},
        {R"({"error":7,"text":"hi","name":"Bo","character":-1,"channel":{"Whisper":null},"press":4294967295})",
         {4294967295u, ChatKind::Whisper, -1, "Bo", "hi", 7}},
        {R"([12,"WhisperSent",-9223372036854775808,"Bo","to you",0])",
         {12, ChatKind::WhisperSent, -9223372036854775807 - 1, "Bo", "to you", 0}},
        // Received lines are not held to the player's text rules.
        {chat_text("", "  \\t\\u0001 "), {0, ChatKind::Say, 17, "", "  \t\x01 ", 0}},
        {chat_text(std::string(48, 'n'), std::string(255, 't')),
         {0, ChatKind::Say, 17, std::string(48, 'n'), std::string(255, 't'), 0}},
        // Limits count bytes: 24 two-byte letters fill a name, 85 three-byte ones a line.
        {chat_text(repeat("\xC3\xA9", 24), repeat("\xE2\x82\xAC", 85)),
         {0, ChatKind::Say, 17, repeat("\xC3\xA9", 24), repeat("\xE2\x82\xAC", 85), 0}},
    };
    for (const Case& c : cases) {
        // Cut to 120 characters so that the long cases keep a failure message readable.
        SCOPED_TRACE(c.text.substr(0, 120));
        const auto e = chat(c.text);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(*e, c.expected);
    }
}

// Whatever is wrong, the caller sees the same message. The cases run from texts one step over the
// byte limits, through missing, unknown and repeated keys, channel names in the wrong spelling or
// shape and numbers of the wrong kind, to arrays of five or seven values and text after the end.
TEST(ReadChatEvent, RefusesWithOneText) {
    const std::string refused[] = {
        chat_text("Ada", std::string(256, 't')),
        chat_text("Ada", repeat("\xC3\xA9", 128)),  // 128 characters in 256 bytes
        chat_text(repeat("\xC3\xA9", 25), "hi"),    // 25 characters in 50 bytes
        chat_text(std::string(49, 'n'), "hi"),
        R"({"press":0,"channel":"Say","character":17,"name":"Ada","text":"hi"})",
        R"({"press":0,"channel":"say","character":17,"name":"Ada","text":"hi","error":0})",
        R"({"press":0,"channel":"Whisper_Sent","character":17,"name":"Ada","text":"hi","error":0})",
        R"({"press":0,"channel":"Shout","character":17,"name":"Ada","text":"hi","error":0})",
        R"({"press":0,"channel":["Say"],"character":17,"name":"Ada","text":"hi","error":0})",
        R"({"press":0,"channel":{"Say":{}},"character":17,"name":"Ada","text":"hi","error":0})",
        R"({"press":0,"channel":"Say","character":17,"name":"Ada","text":"hi","error":0,"x":1})",
        R"({"press":0,"channel":"Say","character":17,"name":"Ada","text":"hi","error":0,"error":0})",
        R"({"press":-1,"channel":"Say","character":17,"name":"Ada","text":"hi","error":0})",
        R"({"press":0,"channel":"Say","character":1.0,"name":"Ada","text":"hi","error":0})",
        R"({"press":0,"channel":"Say","character":17,"name":null,"text":"hi","error":0})",
        R"([0,"Say",17,"Ada","hi"])",
        R"([0,"Say",17,"Ada","hi",0,0])",
        chat_text("Ada", "hi") + " x",
        "",
        "[]",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text.substr(0, 120));
        const auto e = chat(text);
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error(), kInvalidChatEvent);
    }
}

// The numbers are passed as text so that a case can put in something no integer could hold, such
// as "-1" for an unsigned field or "x", which is not JSON at all. The defaults make a valid
// identity, so a case names only what it wants to break.
std::string townsfolk_text(std::string_view state, std::string_view press = "3",
                           std::string_view conversation = "3", std::string_view resident = "99") {
    return R"({"press":)" + std::string(press) + R"(,"conversation":)" + std::string(conversation) +
           R"(,"resident":)" + std::string(resident) +
           R"(,"input_max_characters":120,"error":0,"state":)" + std::string(state) + "}";
}

// Lines come through with the spaces at their ends, and a line is either a Key or a Text, which
// may be mixed within one reply.
TEST(ReadTownsfolkEvent, ReadsTheConversationState) {
    const auto reply = townsfolk(townsfolk_text(
        R"({"Reply":{"reply":{"Text":"  Well met  "},"quick_picks":[{"Key":"townsfolk_goodbye"},{"Text":"Bye"}]}})"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply,
              (TownsfolkEvent{3, 3, 99, 120, 0,
                              townsfolk_state::Reply{Text{"  Well met  "},
                                                     {Key{"townsfolk_goodbye"}, Text{"Bye"}}}}));

    // The array form works at each level: the Reply holds its line and its list of picks by
    // position. The resident takes the full 64-bit range.
    const auto array = townsfolk(
        R"([1,2,18446744073709551615,0,4294967295,{"Reply":[{"Key":"townsfolk_greet"},[{"Key":"townsfolk_goodbye"}]]}])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(*array, (TownsfolkEvent{1, 2, 18446744073709551615u, 0, 4294967295u,
                                      townsfolk_state::Reply{Key{"townsfolk_greet"},
                                                             {Key{"townsfolk_goodbye"}}}}));

    // States without content may be a bare name or a name with null. An input limit of 0 and a
    // nonzero error are no reason to refuse the event.
    for (const char* other : {R"([5,6,7,0,0,"Closed"])", R"([5,6,7,4294967295,12,"Pending"])",
                              R"([5,6,7,1,4294967295,{"Closed":null}])"}) {
        SCOPED_TRACE(other);
        const auto e = townsfolk(other);
        ASSERT_TRUE(e) << e.error();
        EXPECT_FALSE(std::holds_alternative<townsfolk_state::Reply>(e->state));
    }
}

// Payloads with two faults show the order: press 0 with an empty list of picks is reported as an
// identity fault, and a resident of x as an invalid event although press and conversation are 0 as
// well.
TEST(ReadTownsfolkEvent, RefusalsInTheirOrder) {
    // Nothing is wrong with this reply, so in the cases that use it the zero number is the only
    // fault.
    const std::string valid_reply =
        R"({"Reply":{"reply":{"Key":"townsfolk_greet"},"quick_picks":[{"Key":"a"}]}})";
    struct Case {
        std::string text;
        std::string_view refusal;
    };
    // After the identity cases come replies that parse but break a rule: no picks, a text of
    // spaces only, a key with a space or a slash, a line break in the second pick, an empty key.
    // The cases after those fail while parsing, among them 4294967296, one more than a 32-bit
    // conversation number can hold.
    const Case cases[] = {
        {townsfolk_text(valid_reply, "0"), kInvalidTownsfolkIdentity},
        {townsfolk_text(valid_reply, "3", "0"), kInvalidTownsfolkIdentity},
        {townsfolk_text(valid_reply, "3", "3", "0"), kInvalidTownsfolkIdentity},
        {townsfolk_text(R"("Closed")", "0"), kInvalidTownsfolkIdentity},
        {townsfolk_text(R"({"Reply":{"reply":{"Key":"a"},"quick_picks":[]}})", "0"),
         kInvalidTownsfolkIdentity},
        {townsfolk_text(R"({"Reply":{"reply":{"Key":"a"},"quick_picks":[]}})"),
         kInvalidTownsfolkReply},
        {townsfolk_text(R"({"Reply":{"reply":{"Text":"   "},"quick_picks":[{"Key":"a"}]}})"),
         kInvalidTownsfolkReply},
        {townsfolk_text(R"({"Reply":{"reply":{"Key":"a b"},"quick_picks":[{"Key":"a"}]}})"),
         kInvalidTownsfolkReply},
        {townsfolk_text(R"({"Reply":{"reply":{"Key":"a/b"},"quick_picks":[{"Key":"a"}]}})"),
         kInvalidTownsfolkReply},
        {townsfolk_text(
             R"({"Reply":{"reply":{"Key":"a"},"quick_picks":[{"Key":"a"},{"Text":"x\ny"}]}})"),
         kInvalidTownsfolkReply},
        {townsfolk_text(R"({"Reply":{"reply":{"Key":"a"},"quick_picks":[{"Key":""}]}})"),
         kInvalidTownsfolkReply},
        {townsfolk_text(R"("Reply")"), kInvalidTownsfolkEvent},
        {townsfolk_text(R"({"Reply":{"reply":"a","quick_picks":[{"Key":"a"}]}})"),
         kInvalidTownsfolkEvent},
        {townsfolk_text(R"({"Reply":{"reply":{"Key":"a"}}})"), kInvalidTownsfolkEvent},
        {townsfolk_text(R"("closed")"), kInvalidTownsfolkEvent},
        {townsfolk_text(R"("Closed")", "-1"), kInvalidTownsfolkEvent},
        {townsfolk_text(R"("Closed")", "3", "3", "-1"), kInvalidTownsfolkEvent},
        {townsfolk_text(R"("Closed")", "3", "4294967296"), kInvalidTownsfolkEvent},
        {townsfolk_text(R"("Closed")", "0", "0", "x"), kInvalidTownsfolkEvent},
        {R"({"press":3,"conversation":3,"resident":99,"input_max_characters":120,"state":"Closed"})",
         kInvalidTownsfolkEvent},
        {R"({"press":3,"conversation":3,"resident":99,"input_max_characters":120,"error":0,"state":"Closed","mood":1})",
         kInvalidTownsfolkEvent},
        {R"([5,6,7,0,0])", kInvalidTownsfolkEvent},
        {R"([5,6,7,0,0,"Closed",0])", kInvalidTownsfolkEvent},
        {"", kInvalidTownsfolkEvent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto e = townsfolk(c.text);
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error(), c.refusal);
    }
}

// The limit is inclusive: 16777216 bytes are read, one more is refused.
TEST(ReadTownsfolkEvent, FrameLimitComesBeforeReading) {
    std::string text = townsfolk_text(R"("Closed")");
    // JSON allows white space after the value, so padding with spaces brings the text to the exact
    // limit and keeps it valid.
    text.resize(kMaxTownsfolkEventBytes, ' ');
    const auto at_limit = townsfolk(text);
    ASSERT_TRUE(at_limit) << at_limit.error();
    text.push_back(' ');
    const auto over = townsfolk(text);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), kTownsfolkEventTooLong);
    // This text would fail to parse as well, so the length message shows that the size was checked
    // first.
    const std::string garbage(kMaxTownsfolkEventBytes + 1, '{');
    EXPECT_EQ(townsfolk(garbage).error(), kTownsfolkEventTooLong);
}

// The whole text is compared, so key order, the absence of spaces and the escaping are all fixed
// here.
TEST(WriteTownsfolkRequest, WritesEachAction) {
    using namespace townsfolk_action;
    struct Case {
        TownsfolkRequestEntry entry;
        const char* text;
    };
    // An entry lists action, press, after, conversation and source, while the text puts source
    // before conversation and the action last: {Close{}, 7, 3, 5, 0} is press 7, after 3,
    // conversation 5 and source 0.
    const Case cases[] = {
        {{Close{}, 7, 3, 5, 0},
         R"({"press":7,"after":3,"source":0,"conversation":5,"action":"Close"})"},
        {{Greet{99}, 5, 0, 5, 1},
         R"({"press":5,"after":0,"source":1,"conversation":5,"action":{"Greet":{"resident":99}}})"},
        {{QuickPick{4, 0}, 6, 1, 5, 1},
         R"({"press":6,"after":1,"source":1,"conversation":5,"action":{"QuickPick":{"reply":4,"index":0}}})"},
        {{QuickPick{4, 255}, 6, 1, 5, 1},
         R"({"press":6,"after":1,"source":1,"conversation":5,"action":{"QuickPick":{"reply":4,"index":255}}})"},
        {{Line{"  hello \"you\"  "}, 8, 4294967295u, 5, 0},
         R"({"press":8,"after":4294967295,"source":0,"conversation":5,"action":{"Line":{"text":"  hello \"you\"  "}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto written = write_townsfolk_request(c.entry);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, c.text);
    }
}

// Entries that break a rule stop before anything is written. The last two pass those rules and
// fail on the finished text: the lone byte E9 is not valid UTF-8, and 2100 quote marks become 4200
// bytes once each has its backslash, over the limit of 4096.
TEST(WriteTownsfolkRequest, RefusedEntriesSendNothing) {
    using namespace townsfolk_action;
    struct Case {
        const char* what;
        TownsfolkRequestEntry entry;
        std::string_view refusal;
    };
    const Case cases[] = {
        {"greet into another conversation", {Greet{99}, 5, 0, 6, 0}, kInvalidTownsfolkIntent},
        {"greet nobody", {Greet{0}, 5, 0, 5, 0}, kInvalidTownsfolkIntent},
        {"pick from no reply", {QuickPick{0, 1}, 6, 0, 5, 0}, kInvalidTownsfolkIntent},
        {"empty line", {Line{""}, 6, 0, 5, 0}, kInvalidTownsfolkIntent},
        {"line of spaces", {Line{"   "}, 6, 0, 5, 0}, kInvalidTownsfolkIntent},
        {"line with a tab", {Line{"a\tb"}, 6, 0, 5, 0}, kInvalidTownsfolkIntent},
        {"line with a line feed", {Line{"ab\n"}, 6, 0, 5, 0}, kInvalidTownsfolkIntent},
        {"close with press 0", {Close{}, 0, 0, 5, 0}, kInvalidTownsfolkIntent},
        {"close with conversation 0", {Close{}, 7, 0, 0, 0}, kInvalidTownsfolkIntent},
        {"close from source 2", {Close{}, 7, 0, 5, 2}, kInvalidTownsfolkIntent},
        {"greet from source 3", {Greet{99}, 5, 0, 5, 3}, kInvalidTownsfolkIntent},
        {"line not UTF-8", {Line{"caf\xE9"}, 6, 0, 5, 0}, kUnencodableTownsfolkRequest},
        {"2100 quote marks", {Line{std::string(2100, '"')}, 6, 0, 5, 0}, kTownsfolkRequestTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto written = write_townsfolk_request(c.entry);
        // Has to hold before error() may be asked below.
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.refusal);
    }
}

// Measures what surrounds the line instead of fixing a number, so the test still holds if the keys
// change.
TEST(WriteTownsfolkRequest, LimitCountsEncodedBytes) {
    using townsfolk_action::Line;
    // The numbers stay the same in each entry, so the text around the line has the same length
    // every time.
    const auto entry = [](std::string text) {
        return TownsfolkRequestEntry{Line{std::move(text)}, 6, 0, 5, 0};
    };
    // The one-letter line takes a single byte, so the rest is overhead: 80 bytes written make 79,
    // which leaves room for 4017.
    const std::size_t overhead = write_townsfolk_request(entry("a"))->size() - 1;
    const std::size_t room = kMaxTownsfolkRequestBytes - overhead;

    const auto full = write_townsfolk_request(entry(std::string(room, 'a')));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->size(), kMaxTownsfolkRequestBytes);
    EXPECT_EQ(write_townsfolk_request(entry(std::string(room + 1, 'a'))).error(),
              kTownsfolkRequestTooLong);
    // A backslash takes two bytes written: half the room in them still fits, one more does not.
    std::string escaped(room / 2, '\\');
    // An odd room leaves one byte that no escaped pair can fill. With 4017, 2008 backslashes take
    // 4016 bytes and the letter takes the last, so the request is exactly full.
    if (room % 2) escaped += 'a';
    EXPECT_TRUE(write_townsfolk_request(entry(escaped)));
    // One more backslash adds two bytes and brings the request to 4098.
    EXPECT_EQ(write_townsfolk_request(entry(escaped + "\\")).error(), kTownsfolkRequestTooLong);
}

}  // namespace
}  // namespace qm::wire
