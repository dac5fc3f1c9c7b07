// test-labels: controls
#include "qm_proto/settings/action_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::settings {
namespace {

// The result keeps the order of the text, not of the slots: the mixed case comes back as slots 24,
// 1, 12. It also takes both ends of the slot range and the largest 32-bit macro id.
TEST(ParseActionBar, ReadsBothFormsInArrayOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<BarSlot> want;
    };
    const Case cases[] = {
        {"empty", "[]", {}},
        {"empty with white space", "\n [ ] \t", {}},
        {"object", R"([{"slot":1,"macro_id":7}])", {{1, 7}}},
        {"object, keys swapped", R"([{"macro_id":7,"slot":1}])", {{1, 7}}},
        {"pair", "[[1,7]]", {{1, 7}}},
        {"first and last slots, forms mixed",
         R"([[24,4294967295],{"slot":1,"macro_id":2},[12,3]])",
         {{24, 4294967295u}, {1, 2}, {12, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_action_bar(c.text);
        // ASSERT leaves the test function at the first refused case, so the dereference below runs
        // only on a value.
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.want);
    }
}

// These texts fail while being read, before the bar's own slot and macro rules apply. Columns
// count from 1: three spaces put the fault at column 4, one past the end, and in "[] 1" the stray
// digit is the fourth character.
TEST(ParseActionBar, ReadingFailuresAreTheReadersWithTheirPosition) {
    struct Case {
        const char* name;
        std::string text;
        // Only a fragment, because the full wording belongs to the reader.
        std::string_view contains;
    };
    const Case cases[] = {
        {"empty text", "", " at line 1 column 1"},
        {"only white space", "   ", " at line 1 column 4"},
        {"top-level object", R"({"slot":1,"macro_id":7})", "invalid type"},
        {"text after the array", "[] 1", " at line 1 column 4"},
        {"short pair", "[[1]]", "invalid length 1"},
        {"long pair", "[[1,7,9]]", "invalid length 3"},
        {"a number as an element", "[5]", "invalid type"},
        {"null as an element", "[null]", "invalid type"},
        {"third key", R"([{"slot":1,"macro_id":7,"icon":"x"}])", "unknown field `icon`"},
        {"missing key", R"([{"slot":1}])", "missing field `macro_id`"},
        {"doubled key", R"([{"slot":1,"slot":2,"macro_id":7}])", "duplicate field `slot`"},
        {"slot 256", "[[256,7]]", "256"},
        {"negative slot", R"([{"slot":-1,"macro_id":7}])", "-1"},
        {"macro beyond 32 bits", "[[1,4294967296]]", "4294967296"},
        {"slot as a string", R"([{"slot":"1","macro_id":7}])", "invalid type"},
        {"fault on the second line", "[\n [1, 7.5]]", " at line 2 column "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_action_bar(c.text);
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().find(c.contains), std::string::npos) << got.error();
        // A position is required even where the JSON is well formed and only a value is out of
        // range, as in [[256,7]]. The bindings parser differs: its decoding errors carry no
        // position.
        EXPECT_NE(got.error().find(" at line "), std::string::npos) << got.error();
    }
}

// The first element at fault decides the message. In [[3,7],[4,7],[25,8]] the second element
// repeats macro 7, so slot 25 is not what gets reported; in [[3,7],[0,8],[3,9]] slot 0 comes
// before the repeated slot 3.
TEST(ParseActionBar, RefusesImpossibleAndRepeatedSlotsInListOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view want;
    };
    const Case cases[] = {
        {"slot 0", "[[0,7]]", kBarSlotImpossible},
        {"slot 25", "[[25,7]]", kBarSlotImpossible},
        {"macro 0", "[[3,0]]", kBarSlotImpossible},
        {"slot 255", "[[1,7],[255,8]]", kBarSlotImpossible},
        {"slot twice", "[[3,7],[3,8]]", kBarSlotTwice},
        {"macro twice", "[[3,7],[4,7]]", kBarSlotTwice},
        {"repeat far apart", "[[3,7],[5,8],[6,9],[3,10]]", kBarSlotTwice},
        {"repeat in the second before an impossible third", "[[3,7],[4,7],[25,8]]", kBarSlotTwice},
        {"impossible second before a repeated third", "[[3,7],[0,8],[3,9]]", kBarSlotImpossible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_action_bar(c.text);
        ASSERT_FALSE(got);
        // Compares the whole text, so a line or column added to these refusals would fail here.
        EXPECT_EQ(got.error(), c.want);
    }
}

TEST(WriteActionBar, WritesObjectsWithTheSlotFirstAndReadsBack) {
    struct Case {
        std::vector<BarSlot> bar;
        std::string want;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{{1, 7}}, R"([{"slot":1,"macro_id":7}])"},
        {{{24, 4294967295u}, {2, 9}},
         R"([{"slot":24,"macro_id":4294967295},{"slot":2,"macro_id":9}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(write_action_bar(c.bar), c.want);
        // Reads the expected literal rather than the writer's output, so reading is checked even
        // when the comparison above has failed.
        const auto back = parse_action_bar(c.want);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, c.bar);
    }
}

}  // namespace
}  // namespace qm::settings
