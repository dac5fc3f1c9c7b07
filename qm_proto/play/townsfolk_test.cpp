// test-labels: frames play_records
#include "qm_proto/play/townsfolk.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

using townsfolk_line::Key;
using townsfolk_line::Text;

TEST(TownsfolkState, ReadsEachFormAndRefusesTheRest) {
    // Expected from three spellings: object, object with its keys swapped, and array.
    const townsfolk_state::Reply greet{Key{"townsfolk_greet"}, {Key{"townsfolk_goodbye"}}};
    struct Case {
        const char* text;
        std::optional<TownsfolkState> expected;  // none: refused
    };
    // Pending and Closed read from the bare name or from an object holding null, but an empty
    // object in place of null is refused. Reply needs its content: a missing, repeated or unknown
    // key, a short array and null are refused. An empty quick_picks list reads, yet leaving the
    // key out does not. Names are case-sensitive, and an object with two states is refused.
    const Case cases[] = {
        {R"("Pending")", townsfolk_state::Pending{}},
        {R"({"Pending": null})", townsfolk_state::Pending{}},
        {R"("Closed")", townsfolk_state::Closed{}},
        {R"({"Closed": null})", townsfolk_state::Closed{}},
        {R"({"Reply": {"reply": {"Key": "townsfolk_greet"}, "quick_picks": [{"Key": "townsfolk_goodbye"}]}})",
         greet},
        {R"({"Reply": {"quick_picks": [{"Key": "townsfolk_goodbye"}], "reply": {"Key": "townsfolk_greet"}}})",
         greet},
        {R"({"Reply": [{"Key": "townsfolk_greet"}, [{"Key": "townsfolk_goodbye"}]]})", greet},
        {R"({"Reply": {"reply": {"Text": "Well met"}, "quick_picks": []}})",
         townsfolk_state::Reply{Text{"Well met"}, {}}},
        {R"({"Pending": {}})", std::nullopt},
        {R"({"Pending": null, "Closed": null})", std::nullopt},
        {R"("Reply")", std::nullopt},
        {R"("pending")", std::nullopt},
        {R"(["Pending"])", std::nullopt},
        {R"({"Reply": {"reply": {"Key": "a"}}})", std::nullopt},
        {R"({"Reply": {"reply": {"Key": "a"}, "quick_picks": [], "mood": 1}})", std::nullopt},
        {R"({"Reply": {"reply": {"Key": "a"}, "reply": {"Key": "b"}, "quick_picks": []}})",
         std::nullopt},
        {R"({"Reply": [{"Key": "a"}]})", std::nullopt},
        {R"({"Reply": {"reply": "a", "quick_picks": []}})", std::nullopt},
        {R"({"Reply": null})", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<TownsfolkState>(c.text);
        // A mismatch ends the test here, so below this point a value that was read has an expected
        // value to compare with.
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << (r ? "" : r.error().message);
        if (r) {
            EXPECT_EQ(*r, *c.expected);
        }
    }
}

// Checks the wording as well as the refusal, since a bare failure would not tell which state was
// malformed.
TEST(TownsfolkState, RefusalsOfTheReplyNameItsVariant) {
    // The array stops after the first of two elements, so the error arises inside Reply, after the
    // state has been recognised.
    const auto r = json::read<TownsfolkState>(R"({"Reply": [{"Key": "a"}]})");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("struct variant TownsfolkState::Reply"), std::string::npos)
        << r.error().message;
    const auto named = json::read<TownsfolkState>(R"("Waiting")");
    ASSERT_FALSE(named);
    // An unknown state must be answered with the full list of accepted names.
    for (const char* name : {"Pending", "Reply", "Closed"})
        EXPECT_NE(named.error().message.find(name), std::string::npos) << named.error().message;
}

// Reading settles the shape alone; whether a line may be shown is left to is_valid.
TEST(TownsfolkLine, ReadsOnlyTheOneKeyObjectWithAString) {
    EXPECT_EQ(json::read<TownsfolkLine>(R"({"Text": "Greet"})").value(),
              TownsfolkLine{Text{"Greet"}});
    EXPECT_EQ(json::read<TownsfolkLine>(R"({"Key": "a.b"})").value(), TownsfolkLine{Key{"a.b"}});
    // A bare name fails because both kinds carry a string. The rest have a lower-case name, a
    // value that is not a string, two kinds at once, or an array in place of the object.
    for (const char* bad :
         {R"("Text")", R"("Key")", R"({"text": "Greet"})", R"({"Text": 5})", R"({"Text": null})",
          R"({"Text": "a", "Key": "b"})", R"(["Text", "a"])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::read<TownsfolkLine>(bad));
    }
}

TEST(TownsfolkLine, ValidLines) {
    struct Case {
        TownsfolkLine line;
        bool valid;
    };
    // Keys are judged byte by byte, so one space, slash or accented letter spoils them. Text is
    // searched for control characters before trimming, which is why a leading tab is refused
    // although it is white space. Spaces around a word do no harm, because trimming serves just to
    // find out whether anything is left.
    const Case cases[] = {
        {Key{"townsfolk_greet.Hello-2"}, true},
        {Key{"_"}, true},
        {Key{""}, false},
        {Key{"two words"}, false},
        {Key{"a/b"}, false},
        {Key{"caf\xC3\xA9"}, false},  // a letter outside ASCII
        {Text{"   "}, false},
        {Text{""}, false},
        {Text{"\xE3\x80\x80\xC2\xA0"}, false},  // only Unicode white space
        {Text{"a\nb"}, false},
        {Text{"\tword"}, false},
        {Text{"word\xC2\x85"}, false},  // a C1 control at the end
        {Text{"\xFF"}, false},
        {Text{"  a word  "}, true},
        {Text{"\xC3\xA9"}, true},
    };
    for (const Case& c : cases) {
        // The JSON form shows whether the failing line was a Key or a Text, which the string alone
        // would not.
        SCOPED_TRACE(json::write(c.line));
        EXPECT_EQ(is_valid(c.line), c.valid);
    }
}

TEST(ChatKind, ReadsTheThreeNamesExactly) {
    EXPECT_EQ(json::read<ChatKind>(R"("Say")").value(), ChatKind::Say);
    // The object form with null is the same value as the bare name.
    EXPECT_EQ(json::read<ChatKind>(R"({"Whisper": null})").value(), ChatKind::Whisper);
    EXPECT_EQ(json::read<ChatKind>(R"("WhisperSent")").value(), ChatKind::WhisperSent);
    // Case and spelling must match exactly, the object form takes null but not {} or 0, and the
    // enum's number is not accepted in place of its name.
    for (const char* bad :
         {R"("whisper_sent")", R"("say")", R"(["Say"])", R"({"Say": {}})", R"({"Say": 0})", "0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::read<ChatKind>(bad));
    }
    // As with the states, an unknown name is answered with the accepted ones.
    const auto named = json::read<ChatKind>(R"("Shout")");
    ASSERT_FALSE(named);
    for (const char* name : {"Say", "Whisper", "WhisperSent"})
        EXPECT_NE(named.error().message.find(name), std::string::npos) << named.error().message;
}

}  // namespace
}  // namespace qm
