// test-labels: login settings
#include "qm_proto/settings_sync.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::settings_sync {
namespace {

using O = Operation;

// The cases reach the ends of the number types: id 0x80000002 is written as 2147483650, which a
// signed 32-bit integer could not hold, and one version is the largest signed 64-bit value. An
// absent macro id is written as null rather than left out, and bytes are written as an array of
// numbers.
TEST(SettingsSync, OperationsRoundTripInTheirWrittenForm) {
    struct Case {
        Operation op;
        // The operation alone, without the request around it; the loop adds that part before
        // comparing.
        const char* written;
    };
    const Case cases[] = {
        {{O::ReadSection{"interface"}}, R"({"op":"read_section","section":"interface"})"},
        {{O::WriteSection{"action_bar", -1, {1, 255}}},
         R"({"op":"write_section","section":"action_bar","version":-1,"value":[1,255]})"},
        {{O::ReadMacros{true}}, R"({"op":"read_macros","character":true})"},
        {{O::ReadAccount{}}, R"({"op":"read_account"})"},
        {{O::WriteMacro{false, std::nullopt, 0, {}}},
         R"({"op":"write_macro","character":false,"id":null,"version":0,"record":[]})"},
        {{O::WriteMacro{true, 0x80000002u, 9, {4}}},
         R"({"op":"write_macro","character":true,"id":2147483650,"version":9,"record":[4]})"},
        {{O::DeleteMacro{4294967295u, 9223372036854775807}},
         R"({"op":"delete_macro","id":4294967295,"version":9223372036854775807})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::string out;
        // Writing goes through the whole request, which shows how the operation is nested, while
        // reading below takes the bare operation text.
        SyncRequest{1, c.op}.serialize(out);
        EXPECT_EQ(out, std::string(R"({"request":1,"operation":)") + c.written + "}");
        const auto back = Operation::deserialize(c.written);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, c.op);
    }
}

// The "op" key chooses the form and may stand after the other keys. Strictness depends on the
// form: read_account ignores an extra key, while read_section and read_macros refuse one. In
// write_macro a missing id reads as none, but a missing record is refused.
TEST(SettingsSync, OperationReadingRules) {
    struct Case {
        const char* text;
        // An outer nullopt means the text is refused; the nullopt inside a WriteMacro row is a
        // macro without an id, which is a valid read.
        std::optional<Operation> expected;
    };
    // The number rows sit just past the limits: 9223372036854775808 is one above the signed 64-bit
    // maximum and 256 one above a byte. 1.0 is refused for a version although its value is whole.
    const Case cases[] = {
        {R"({"section":"interface","op":"read_section"})", O{O::ReadSection{"interface"}}},
        {R"({"op":"read_account","since":3})", O{O::ReadAccount{}}},
        {R"({"op":"write_macro","character":true,"version":0,"record":[]})",
         O{O::WriteMacro{true, std::nullopt, 0, {}}}},
        {R"({"op":"write_section","section":"s","version":-5,"value":[]})",
         O{O::WriteSection{"s", -5, {}}}},
        {R"({"op":"read_section","section":"interface","x":1})", std::nullopt},
        {R"({"op":"read_macros","character":true,"x":1})", std::nullopt},
        {R"({"op":"read_macros","character":1})", std::nullopt},
        {R"({"op":"write_macro","character":true,"version":0})", std::nullopt},
        {R"({"op":"Read_account"})", std::nullopt},
        {R"({"op":"read_everything"})", std::nullopt},
        {R"({"op":3})", std::nullopt},
        {R"({"section":"interface"})", std::nullopt},
        {R"({"op":"read_account","op":"read_account"})", std::nullopt},
        {R"({"op":"read_section","section":"a","section":"a"})", std::nullopt},
        {R"({"op":"write_section","section":"s","version":9223372036854775808,"value":[]})",
         std::nullopt},
        {R"({"op":"write_section","section":"s","version":1.0,"value":[]})", std::nullopt},
        {R"({"op":"write_section","section":"s","version":1,"value":[256]})", std::nullopt},
        {R"({"op":"write_section","section":"s","version":1,"value":[1.5]})", std::nullopt},
        {R"({"op":"write_section","section":"s","version":1,"value":"AQ=="})", std::nullopt},
        {R"({"op":"delete_macro","id":-1,"version":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Operation::deserialize(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

// A Copy needs both of its keys, takes them in any order and skips unknown ones. Negative versions
// are valid in both directions.
TEST(SettingsSync, CopyReadingRules) {
    EXPECT_EQ(Copy({-1, {1, 2}}).serialize(), R"({"version":-1,"value":[1,2]})");
    const auto extra = Copy::deserialize(R"({"value":[3],"note":"x","version":-5})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, Copy({-5, {3}}));
    // With both keys missing, "version" is the one named.
    for (const char* text : {R"({"value":[]})", "{}"}) {
        SCOPED_TRACE(text);
        const auto got = Copy::deserialize(text);
        // error() below has a meaning only when the read failed, so this has to stop the test
        // first.
        ASSERT_FALSE(got);
        // The backticks are part of the match, so changing how the message quotes key names breaks
        // this check.
        EXPECT_NE(got.error().message.find("`version`"), std::string::npos) << got.error().message;
    }
    // Skipping unknown keys does not make the known ones lenient: a repeated version, a version
    // above the signed 64-bit maximum, a negative byte and a null value are each refused.
    for (const char* text : {R"({"version":1,"version":1,"value":[]})",
                             R"({"version":9223372036854775808,"value":[]})",
                             R"({"version":1,"value":[-1]})", R"({"version":1,"value":null})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Copy::deserialize(text));
    }
}

// No key of a Reply is required, and null for "reason" or "id" reads the same as leaving the key
// out.
TEST(SettingsSync, ReplyDefaultsSkipsUnknownKeysAndReadsItsCodes) {
    const auto empty = Reply::deserialize("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Reply{});
    const auto skipped = Reply::deserialize(R"({"later":{"a":[1]},"reason":null,"id":null})");
    ASSERT_TRUE(skipped);
    EXPECT_EQ(*skipped, Reply{});

    // Walks the name table itself, so a code added there is tested without a change here. The
    // position in the table must equal the enumerator's value, because the cast below turns index
    // i straight into a SyncError.
    const auto& names = json::Enum<SyncError>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Both spellings of a name are tried: for rate, the string "rate" and the object
        // {"rate":null}.
        for (const std::string& form :
             {"\"" + std::string(names[i]) + "\"", "{\"" + std::string(names[i]) + "\":null}"}) {
            const auto got = Reply::deserialize(R"({"reason":)" + form + "}");
            ASSERT_TRUE(got);
            EXPECT_EQ(got->reason, static_cast<SyncError>(i));
        }
    }
    // Unlike Settings, a Reply has no array form, so [] is refused. The id 4294967296 is one above
    // the unsigned 32-bit maximum, and the "current" copy fails for want of its version.
    for (const char* text : {R"({"reason":"slow"})", R"({"reason":"Rate"})", R"({"reason":7})",
                             R"({"reason":"rate","reason":"rate"})", R"({"id":4294967296})",
                             R"({"current":{"value":[]}})", "[]", R"("rate")"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Reply::deserialize(text));
    }
}

// Macro ids arrive as object keys, that is as text, and are parsed as decimal. One leading plus
// and leading zeros are allowed; a minus, a space, a fraction, a hex prefix or an empty key is
// not. One bad key refuses the whole reply instead of dropping that entry.
TEST(SettingsSync, ReplyMacroKeys) {
    struct Case {
        const char* key;
        std::optional<std::uint32_t> id;
    };
    const Case cases[] = {
        {"7", 7},
        {"+7", 7},
        {"007", 7},
        {"0", 0},
        {"4294967295", 4294967295u},
        {"-1", std::nullopt},
        {"7.0", std::nullopt},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"+", std::nullopt},
        {"++7", std::nullopt},
        {"0x7", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto got = Reply::deserialize(R"({"macros":{")" + std::string(c.key) +
                                            R"(":{"version":1,"value":[]}}})");
        ASSERT_EQ(got.has_value(), c.id.has_value());
        // A refused key has nothing more to compare; the check above has already confirmed that
        // refusal was expected.
        if (!got) continue;
        ASSERT_EQ(got->macros.size(), 1u);
        EXPECT_EQ(got->macros.begin()->first, *c.id);
    }
    // Two texts of one id: the one that sorts last ("7" after "007" and "+7") wins,
    // wherever it stood.
    const auto both = Reply::deserialize(
        R"({"macros":{"7":{"version":3,"value":[]},"007":{"version":1,"value":[]},)"
        R"("+7":{"version":2,"value":[]},"8":{"version":8,"value":[]}}})");
    ASSERT_TRUE(both);
    // Four keys shrink to two ids. In byte order they are "+7", "007", "7", "8", so the copy under
    // "7" is the last one stored for id 7 and its version 3 stays, although it stood first in the
    // text.
    ASSERT_EQ(both->macros.size(), 2u);
    EXPECT_EQ(both->macros.at(7).version, 3);
    EXPECT_EQ(both->macros.at(8).version, 8);
    // A repeated text, as in the sections map, keeps the later copy.
    const auto repeated = Reply::deserialize(
        R"({"macros":{"1":{"version":1,"value":[]},"1":{"version":2,"value":[]}},)"
        R"("sections":{"interface":{"version":1,"value":[]},"interface":{"version":2,"value":[]}}})");
    ASSERT_TRUE(repeated);
    // Repeats are tolerated only inside these maps; a repeated key of the reply itself, such as
    // "reason", is refused.
    EXPECT_EQ(repeated->macros.at(1).version, 2);
    EXPECT_EQ(repeated->sections.at("interface").version, 2);
}

// The outer record is stricter than the reply it carries: both keys are required, and an unknown
// one is refused even when it holds null. Key order is still free.
TEST(SettingsSync, ResponseRefusesUnknownKeys) {
    const auto got = Response::from_json(
        R"({"reply":{"reason":{"rate":null},"current":null},"request":4294967296})");
    ASSERT_TRUE(got);
    // 4294967296 is 2 to the power 32, so the request number must be held in more than 32 bits,
    // unlike the macro ids.
    EXPECT_EQ(got->request, 4294967296u);
    EXPECT_EQ(got->reply.reason, SyncError::rate);
    EXPECT_FALSE(got->reply.current);
    for (const char* text : {R"({"request":1,"reply":{},"extra":null})", R"({"request":1})",
                             R"({"reply":{}})", R"({"request":-1,"reply":{}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Response::from_json(text));
    }
}

}  // namespace
}  // namespace qm::settings_sync
