// test-labels: play_records
#include "qm_proto/play/character.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

// The object lists its keys in reverse field order and must still equal the array, which depends
// on position.
TEST(Character, RequiredFieldsAloneTakeTheDefaults) {
    const auto object = json::read<Character>(
        R"({"hp":40,"heading":16384,"position":[1.5,2,-3],"name":"Ada","id":7})");
    const auto array = json::read<Character>(R"([7, "Ada", [1.5, 2, -3], 16384, 40])");
    ASSERT_TRUE(object) << object.error().message;
    ASSERT_TRUE(array) << array.error().message;
    // The four 1s are people, form, look and level, and the two 0s are class and faith: the
    // struct's initial values, as neither text gives them.
    const Character expected{7, "Ada", Position{1.5f, 2.0f, -3.0f}, 16384, 40, 1, 1, 1, 1, 0, 0};
    EXPECT_EQ(*object, expected);
    EXPECT_EQ(*array, expected);

    // A level sent as 0 stays 0; the default of 1 is for a missing value, not for a zero.
    const auto full = json::read<Character>(R"([7, "Ada", [0, 0, 0], 0, -5, 6, 2, 12, 0, 6, 3])");
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(*full, (Character{7, "Ada", Position{}, 0, -5, 6, 2, 12, 0, 6, 3}));
}

TEST(Character, RefusesWhatTheRecordDoesNotHold) {
    struct Case {
        const char* text;
        const char* why;  // a fragment of the refusal
    };
    // The second row lacks both id and hp, and the refusal names id, the earlier field. An unknown
    // key is refused even when its value is null. Heading fails at 65536 and at -1, just outside
    // 16 unsigned bits, and hp at 2147483648, one above its signed 32 bits. The four-value array
    // stops before hp; the twelve-value one has one too many.
    const Case cases[] = {
        {R"({"id":1,"name":"a","position":[0,0,0],"heading":0,"hp":1,"guild":null})",
         "`id`, `name`, `position`, `heading`, `hp`, `people`, `form`, `look`, `level`, "
         "`class`, `faith`"},
        {R"({"name":"a","position":[0,0,0],"heading":0})", "missing field `id`"},
        {R"({"id":1,"name":"a","position":[0,0,0],"heading":0})", "missing field `hp`"},
        {R"({"id":1,"name":"a","position":[0,0,0],"heading":65536,"hp":1})", "65536"},
        {R"({"id":1,"name":"a","position":[0,0,0],"heading":-1,"hp":1})", "-1"},
        {R"({"id":1,"name":"a","position":[1,2],"heading":0,"hp":1})", "length"},
        {R"({"id":1,"name":"a","position":[1,2,3,4],"heading":0,"hp":1})", "length"},
        {R"({"id":1,"name":"a","position":{"x":1,"y":2,"z":3},"heading":0,"hp":1})", "array"},
        {R"({"id":1,"name":"a","position":[0,0,0],"heading":0,"hp":1,"hp":1})", "duplicate"},
        {R"({"id":1,"name":"a","position":[0,0,0],"heading":0,"hp":2147483648})", "2147483648"},
        {R"([1, "a", [0, 0, 0], 0])", "struct Character with 11 elements"},
        {R"([1, "a", [0, 0, 0], 0, 1, 1, 1, 1, 1, 0, 0, 0])", "fewer elements"},
        {R"("Ada")", "struct Character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<Character>(c.text);
        // A row that reads by mistake ends the test here, since the next line needs an error to
        // look into.
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.why), std::string::npos) << r.error().message;
    }
}

// Code that uses a Character must do its own range checks: level 0, people 255 and class 9 all
// arrive as sent. The key "class" fills the member class_.
TEST(Character, ChecksOnlyWidthsNotRanges) {
    const auto r = json::read<Character>(
        R"({"id":1,"name":"a","position":[0,0,0],"heading":65535,"hp":-5,"level":0,"people":255,"class":9})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->hp, -5);
    EXPECT_EQ(r->level, 0);
    EXPECT_EQ(r->people, 255);
    EXPECT_EQ(r->class_, 9);
}

// Null is accepted through the optional around the record. The list has id 2 before id 1, so
// sorting by id would show as a failure.
TEST(Character, OwnCharacterMayBeNullAndTheListKeepsItsOrder) {
    const auto none = json::read<std::optional<Character>>("null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    const auto list =
        json::read<std::vector<Character>>(R"([[2,"b",[0,0,0],0,1],[1,"a",[0,0,0],0,1]])");
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "b");
    EXPECT_EQ((*list)[1].name, "a");
}

}  // namespace
}  // namespace qm
