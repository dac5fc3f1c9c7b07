// test-labels: login settings table_records
#include "qm_proto/settings/settings_sync.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::settings_sync {
namespace {

using O = Operation;

// Pins the exact bytes of each operation, with "op" first and then the fields in their described
// order, and then reads those bytes back into an equal value.
TEST(SettingsSync, OperationsRoundTripInTheirWrittenForm) {
    struct Case {
        Operation op;
        const char* written;
    };
    // The extremes must survive digit for digit: 4294967295 is the largest 32-bit id and
    // 9223372036854775807 the largest version, which a detour through a double would round. The id
    // 0x80000002 is written in decimal as 2147483650. A missing id is written as null and not left
    // out.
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
        // Serializing appends, so each case needs a fresh string.
        SyncRequest{1, c.op}.serialize(out);
        EXPECT_EQ(out, std::string(R"({"request":1,"operation":)") + c.written + "}");
        const auto back = Operation::deserialize(c.written);
        // Stops the test on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, c.op);
    }
}

// Shows what the operation reader tolerates and what it refuses; an expected value of none means
// refused.
TEST(SettingsSync, OperationReadingRules) {
    struct Case {
        const char* text;
        std::optional<Operation> expected;
    };
    // Numbers have to be whole and in range: 9223372036854775808 is one past the largest version,
    // 256 one past a byte, and even 1.0 is refused for an integer. A negative version does read,
    // as -5 shows, because range rules for versions belong to the section check. An unknown key is
    // refused in a variant that has keys, but skipped in read_account, which has none. A missing
    // "id" reads as none in write_macro, where it is optional, while delete_macro refuses null for
    // it.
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
        // The tag may come last among several keys; "id" null is the same as no "id".
        {R"({"character":false,"id":null,"version":3,"record":[1],"op":"write_macro"})",
         O{O::WriteMacro{false, std::nullopt, 3, {1}}}},
        {R"({"version":2,"op":"delete_macro","id":7})", O{O::DeleteMacro{7, 2}}},
        {R"({"op":"delete_macro","id":null,"version":2})", std::nullopt},
        {R"({"op":"write_macro","character":true,"id":1,"version":0,"record":[],"op":"x"})",
         std::nullopt},
        // The array form: the tag, then the fields in order.
        {R"(["write_section","s",1,[2]])", O{O::WriteSection{"s", 1, {2}}}},
        {R"(["read_account"])", O{O::ReadAccount{}}},
        {R"([])", std::nullopt},
        {R"(["read_macros",true,1])", std::nullopt},
        {R"("read_account")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Operation::deserialize(c.text);
        // With both sides known to agree, a value in got means that expected holds one too, so the
        // dereferences below are valid.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

// Checks that a name's position in its list is the number the lookup returns, and that a refusal
// lists what was expected.
TEST(SettingsSync, TagAndKeyLookups) {
    const auto& names = json::Variant<O::Union>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto got = O::variant_from_str(names[i]);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, i);
    }
    // Near misses: a capital, a trailing blank, nothing at all, a missing underscore, and the
    // tag's key in place of a tag. Matching is exact, with no trimming or case folding.
    for (const char* op : {"Read_account", "read_account ", "", "readaccount", "op"}) {
        SCOPED_TRACE(op);
        const auto got = O::variant_from_str(op);
        ASSERT_FALSE(got);
        for (const auto name : names) {
            // The backquotes on both sides make a name count only when it is listed whole.
            EXPECT_NE(got.error().find("`" + std::string(name) + "`"), std::string::npos)
                << got.error();
        }
    }

    // The lookups are static members, so an ordinary function pointer can hold any of them.
    struct Case {
        Lookup (*lookup)(std::string_view);
        const char* key;
        std::optional<std::size_t> field;
    };
    // Numbers belong to a variant and not to a key: "version" is 1 in WriteSection, 2 in
    // WriteMacro and 1 in DeleteMacro. The last field of one variant is unknown to another, as
    // "value" is to WriteMacro and "record" to WriteSection.
    const Case cases[] = {
        {O::ReadSection::field_from_str, "section", 0},
        {O::ReadSection::field_from_str, "version", std::nullopt},
        {O::WriteSection::field_from_str, "section", 0},
        {O::WriteSection::field_from_str, "version", 1},
        {O::WriteSection::field_from_str, "value", 2},
        {O::WriteSection::field_from_str, "record", std::nullopt},
        {O::ReadMacros::field_from_str, "character", 0},
        {O::ReadMacros::field_from_str, "Character", std::nullopt},
        {O::WriteMacro::field_from_str, "character", 0},
        {O::WriteMacro::field_from_str, "id", 1},
        {O::WriteMacro::field_from_str, "version", 2},
        {O::WriteMacro::field_from_str, "record", 3},
        {O::WriteMacro::field_from_str, "value", std::nullopt},
        {O::DeleteMacro::field_from_str, "id", 0},
        {O::DeleteMacro::field_from_str, "version", 1},
        {O::DeleteMacro::field_from_str, "character", std::nullopt},
        // The tag is taken out before the variant's keys are looked up.
        {O::WriteMacro::field_from_str, "op", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto got = c.lookup(c.key);
        ASSERT_EQ(got.has_value(), c.field.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.field);
        }
    }
    const auto refused = O::WriteMacro::field_from_str("value");
    ASSERT_FALSE(refused);
    // The keys are listed in the order of their numbers, 0 to 3, so this one search checks both
    // their presence and their order.
    EXPECT_NE(refused.error().find("`character`, `id`, `version`, `record`"), std::string::npos)
        << refused.error();
}

// The array holds the tag but not the one field that read_macros needs. The message must name the
// variant and count its fields in the singular.
TEST(SettingsSync, ShortArrayFormNamesTheVariant) {
    const auto got = Operation::deserialize(R"(["read_macros"])");
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("struct variant Operation::ReadMacros with 1 element"),
              std::string::npos)
        << got.error().message;
    // The search above would also match "1 elements", as it begins with the same text, so the
    // plural has to be ruled out separately.
    EXPECT_EQ(got.error().message.find("1 elements"), std::string::npos) << got.error().message;
}

// A copy reads with its keys in any order and with unknown ones beside them, but both of its own
// keys are required.
TEST(SettingsSync, CopyReadingRules) {
    EXPECT_EQ(Copy({-1, {1, 2}}).serialize(), R"({"version":-1,"value":[1,2]})");
    const auto extra = Copy::deserialize(R"({"value":[3],"note":"x","version":-5})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, Copy({-5, {3}}));
    // With both keys missing, "version" is the one named.
    for (const char* text : {R"({"value":[]})", "{}"}) {
        SCOPED_TRACE(text);
        const auto got = Copy::deserialize(text);
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().message.find("`version`"), std::string::npos) << got.error().message;
    }
    // In turn: a repeated key, a version one past the largest 64-bit value, a byte below 0, and
    // null where a list is required. Null does not count as an empty list.
    for (const char* text : {R"({"version":1,"version":1,"value":[]})",
                             R"({"version":9223372036854775808,"value":[]})",
                             R"({"version":1,"value":[-1]})", R"({"version":1,"value":null})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Copy::deserialize(text));
    }
}

// Every key of a reply is optional, so "{}" equals a default Reply, which means success with
// nothing attached.
TEST(SettingsSync, ReplyDefaultsSkipsUnknownKeysAndReadsItsCodes) {
    const auto empty = Reply::deserialize("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Reply{});
    // Null for "reason" and "id" gives the same result as leaving them out, and the nested value
    // of an unknown key is passed over.
    const auto skipped = Reply::deserialize(R"({"later":{"a":[1]},"reason":null,"id":null})");
    ASSERT_TRUE(skipped);
    EXPECT_EQ(*skipped, Reply{});

    // Going through the names by index also checks that they stand in the enum's order, since the
    // index is cast straight to the code.
    const auto& names = json::Enum<SyncError>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Each code reads from two forms, for example "rate" and {"rate":null}.
        for (const std::string& form :
             {"\"" + std::string(names[i]) + "\"", "{\"" + std::string(names[i]) + "\":null}"}) {
            const auto got = Reply::deserialize(R"({"reason":)" + form + "}");
            ASSERT_TRUE(got);
            EXPECT_EQ(got->reason, static_cast<SyncError>(i));
        }
    }
    // In turn: an unknown code, a wrong capital, a number, a repeated key, an id one past the
    // largest 32-bit value, a copy without its version, and two texts that are not objects.
    for (const char* text : {R"({"reason":"slow"})", R"({"reason":"Rate"})", R"({"reason":7})",
                             R"({"reason":"rate","reason":"rate"})", R"({"id":4294967296})",
                             R"({"current":{"value":[]}})", "[]", R"("rate")"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Reply::deserialize(text));
    }
}

// Covers which key texts count as a macro id, and which copy stays when several texts name the
// same id.
TEST(SettingsSync, ReplyMacroKeys) {
    struct Case {
        const char* key;
        std::optional<std::uint32_t> id;
    };
    // Accepted are decimal digits with at most one plus sign before them. Leading zeros do not
    // matter, so "007" is 7, and 4294967295 is the last number that fits. Blanks, a minus sign, a
    // fraction, a hex prefix and a plus sign alone are all refused.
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
        // A refusal was expected here, as the line above has made sure, and there is no map to
        // look into.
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
    // Four keys give two entries, because three of them name id 7.
    ASSERT_EQ(both->macros.size(), 2u);
    // Version 3 came with "7", which stood first in the text, so the winner is decided by sort
    // order and not by place.
    EXPECT_EQ(both->macros.at(7).version, 3);
    EXPECT_EQ(both->macros.at(8).version, 8);
    // A repeated text, as in the sections map, keeps the later copy.
    const auto repeated = Reply::deserialize(
        R"({"macros":{"1":{"version":1,"value":[]},"1":{"version":2,"value":[]}},)"
        R"("sections":{"interface":{"version":1,"value":[]},"interface":{"version":2,"value":[]}}})");
    ASSERT_TRUE(repeated);
    // Equal texts cannot be told apart by sorting, so here the place does decide and the second
    // copy wins.
    EXPECT_EQ(repeated->macros.at(1).version, 2);
    EXPECT_EQ(repeated->sections.at("interface").version, 2);
}

// Tests the two readers on single values, where the source can be chosen, and then once through a
// whole reply.
TEST(SettingsSync, ReasonAndCurrentForms) {
    using ReasonRead = std::optional<std::optional<SyncError>>;  // outer none: refused
    struct Case {
        const char* text;
        json::Source source;
        // In the cases, std::optional<SyncError>{} fills the outer optional with an empty inner
        // one, meaning read as no reason. A bare std::nullopt empties the outer one, meaning
        // refused.
        ReasonRead reason;
    };
    const auto text = json::Source::text;
    const auto kept = json::Source::kept;
    // The object form must hold exactly one key: both "{}" and an object with two codes are
    // refused, even from kept entries. An empty array never stands for null.
    const Case cases[] = {
        {"null", text, std::optional<SyncError>{}},
        {" null ", kept, std::optional<SyncError>{}},
        {R"("conflict")", text, SyncError::conflict},
        {R"({"conflict":null})", text, SyncError::conflict},
        {R"({"conflict":null})", kept, SyncError::conflict},
        // The empty object stands for null only in kept entries (a login answer's reply).
        {R"({"conflict":{}})", kept, SyncError::conflict},
        {R"({"conflict":{}})", text, std::nullopt},
        {R"({"conflict":[]})", kept, std::nullopt},
        {R"({"conflict":null,"rate":null})", kept, std::nullopt},
        {R"("Conflict")", text, std::nullopt},
        {"3", kept, std::nullopt},
        {"{}", kept, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.source == kept ? " (kept)" : " (text)"));
        // The document stays in a variable because the reader works on its root.
        const auto doc = json::parse(c.text);
        ASSERT_TRUE(doc);
        const auto got = Reply::deserialize_reason(doc->root(), c.source);
        ASSERT_EQ(got.has_value(), c.reason.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.reason);
        }
    }

    struct CurrentCase {
        const char* text;
        std::optional<std::optional<Copy>> current;
    };
    // A copy also reads from an array of version and value in that order, so [4,[1]] is version 4
    // with the single byte 1. Both parts are required, hence the refusal of "{}" and "[]".
    const CurrentCase current_cases[] = {
        {"null", std::optional<Copy>{}}, {R"({"version":4,"value":[1,2]})", Copy{4, {1, 2}}},
        {R"([4,[1]])", Copy{4, {1}}},    {"{}", std::nullopt},
        {R"("copy")", std::nullopt},     {"[]", std::nullopt},
    };
    for (const auto& c : current_cases) {
        SCOPED_TRACE(c.text);
        const auto doc = json::parse(c.text);
        ASSERT_TRUE(doc);
        const auto got = Reply::deserialize_current(doc->root(), json::Source::text);
        ASSERT_EQ(got.has_value(), c.current.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.current);
        }
    }

    // In a whole reply, both readers answer for their keys.
    const auto reply = Reply::deserialize(R"({"current":null,"reason":{"conflict":null}})");
    // Guards the dereferences below, which read the reply's fields.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reason, SyncError::conflict);
    EXPECT_FALSE(reply->current);
    // Reading a reply from text uses Source::text, so the empty object that kept entries allow is
    // refused here.
    EXPECT_FALSE(Reply::deserialize(R"({"reason":{"conflict":{}}})"));
}

// The answer is strict where the reply inside it is lenient: unknown keys are refused and both of
// its keys are required, though in any order.
TEST(SettingsSync, ResponseRefusesUnknownKeys) {
    const auto got = Response::from_json(
        R"({"reply":{"reason":{"rate":null},"current":null},"request":4294967296})");
    ASSERT_TRUE(got);
    // This is 2 to the power 32, one more than 32 bits can hold, so it shows that the request
    // number keeps its full 64-bit width.
    EXPECT_EQ(got->request, 4294967296u);
    EXPECT_EQ(got->reply.reason, SyncError::rate);
    EXPECT_FALSE(got->reply.current);
    // The reply "{}" is valid by itself, so each refusal comes from the outer record: an extra
    // key, a missing reply, a missing request, and a negative request number.
    for (const char* text : {R"({"request":1,"reply":{},"extra":null})", R"({"request":1})",
                             R"({"reply":{}})", R"({"request":-1,"reply":{}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Response::from_json(text));
    }
}

}  // namespace
}  // namespace qm::settings_sync
